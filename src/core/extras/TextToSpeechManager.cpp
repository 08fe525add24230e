/*
 * Speaks one text at a time: it fetches the audio from the web service, falls back to espeak-ng
 * when that fails, and plays the resulting file. The current speech sits in one optional record
 * whose phase says which helper is at work; each helper's signal is checked against that phase, so
 * one that arrives after a stop is ignored. speak() starts the chain, the signal handlers carry it
 * on, and a speech ends through end_speech() or finish_without_end(), which both delete its audio
 * file and clear the record. Callbacks are queued, so they run after the record has been updated.
 */
#include "extras/TextToSpeechManager.h"

#include "app/Console.h"
#include "extras/OfflineVoice.h"
#include "extras/SpeechFetch.h"
#include "extras/SpeechPlayer.h"
#include "extras/SpeechText.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>
#include <utility>

namespace orvex {

namespace {

// An empty file of the system's temporary folder that stays until removed;
// its path, or empty with `error` set.
QString make_temp_file(const QString &suffix, QString *error)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/orvex-speech-XXXXXX") + suffix);
    // The object is destroyed on return and would take the file with it. From then on whoever
    // holds the path must call remove_file().
    file.setAutoRemove(false);
    if (!file.open()) {
        *error = QStringLiteral("cannot make a temporary file: ") + file.errorString();
        return {};
    }
    return file.fileName();
}

void remove_file(const QString &path)
{
    if (!path.isEmpty())
        QFile::remove(path); // already gone is fine
}

} // namespace

// Phases run Fetching, Starting, Playing when the service answers, and pass through Offline after
// Fetching when it does not.
struct TextToSpeechManager::Private
{
    // Starting: waiting for the player to start (it may be opening the device).
    enum class Phase { Fetching, Offline, Starting, Playing };

    // Everything that belongs to one speech, so that resetting the record forgets it whole.
    struct Speech
    {
        QString text;
        QString lang;  // resolved: never "auto"
        ResultCallback result;
        EndCallback end;
        Phase phase = Phase::Fetching;
        // The temporary file this speech owns, empty when there is none; it must be removed before
        // the record is reset.
        QString audio_path;
        // Kept so that fail() can name both causes if the offline voice fails too.
        QString online_error;
        QString voice;
        bool offline = false;
    };

    QNetworkAccessManager *network = nullptr;
    SpeechFetch *fetch = nullptr;
    OfflineVoice *voice = nullptr;
    SpeechPlayer *player = nullptr;
    // Holds a value from speak() until the speech ends, fails or is stopped; is_speaking() is just
    // this test.
    std::optional<Speech> speech;
    // These two outlive the speech and change when playback starts, so a speech that never got to
    // play leaves them alone.
    QString last_voice;
    bool last_offline = false;
    int fetch_timeout_ms = default_fetch_timeout_ms;
    int offline_timeout_ms = default_offline_timeout_ms;
};

TextToSpeechManager::TextToSpeechManager(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent),
      d(std::make_unique<Private>())
{
    // A manager made here is a child of this object; one passed in stays the caller's to delete.
    d->network = network ? network : new QNetworkAccessManager(this);
    d->fetch = new SpeechFetch(d->network, this);
    d->voice = new OfflineVoice(this);
    d->player = new SpeechPlayer(this);
    connect(d->fetch, &SpeechFetch::finished, this, &TextToSpeechManager::on_fetched);
    connect(d->voice, &OfflineVoice::finished, this, &TextToSpeechManager::on_spoken_offline);
    connect(d->player, &SpeechPlayer::started, this, &TextToSpeechManager::on_playback_started);
    connect(d->player, &SpeechPlayer::failed, this, &TextToSpeechManager::on_playback_failed);
    connect(d->player, &SpeechPlayer::ended, this, &TextToSpeechManager::on_playback_ended);

    speech_client_available = true;
    const QString mixer = SpeechPlayer::library_version();
    // An empty version means that the library does not answer, and speak() then refuses each
    // request.
    audio_player_available = !mixer.isEmpty();
    Console::line(QStringLiteral("✅ Text to speech: web speech client available"));
    Console::line(audio_player_available
                      ? QStringLiteral("✅ Text to speech: audio player available (SDL_mixer ") + mixer
                            + QStringLiteral(")")
                      : QStringLiteral("⚠️ Text to speech: audio player not available (SDL_mixer does not answer)"));
}

TextToSpeechManager::~TextToSpeechManager()
{
    // Nobody is left to be told: no callback runs from here.
    d->fetch->cancel();
    // Deleted by hand, because as children they would go only in QObject's destructor, after `d`
    // is gone. The player also has to let go of the audio file before it is removed below, as some
    // systems refuse to delete an open file.
    delete d->voice;  // kills espeak-ng, removes its file
    d->voice = nullptr;
    delete d->player; // stops the music, closes the device it opened
    d->player = nullptr;
    if (d->speech)
        remove_file(d->speech->audio_path);
    d->speech.reset();
}

void TextToSpeechManager::speak(const QString &text, const QString &lang, ResultCallback result, EndCallback end)
{
    // Both refusals come before stop_speaking(), so a request that cannot be met leaves a running
    // speech alone.
    if (text.trimmed().isEmpty())
        return post_result(std::move(result), false, QStringLiteral("Empty text"));
    if (!speech_client_available || !audio_player_available)
        return post_result(std::move(result), false, QStringLiteral("Libraries not available"));
    // The earlier speech gets its end callback; if it had not begun to play, its result callback
    // is dropped.
    stop_speaking();

    Private::Speech speech;
    speech.text = text;
    speech.lang = SpeechText::resolve_language(lang, text);
    speech.result = std::move(result);
    speech.end = std::move(end);
    // Stored before any helper starts, since the handlers and speak_offline() work on this record.
    d->speech = std::move(speech);

    QString error;
    const QString path = make_temp_file(QStringLiteral(".mp3"), &error);
    // Without a file for the service's audio the offline voice is tried, with this error standing
    // as the online one.
    if (path.isEmpty())
        return speak_offline(error);
    d->speech->audio_path = path;
    temp_file = path;
    d->fetch->start(SpeechText::chunks(d->speech->text), d->speech->lang, path, d->fetch_timeout_ms,
                    max_audio_bytes);
}

void TextToSpeechManager::on_fetched(bool ok, const QString &error)
{
    if (!d->speech || d->speech->phase != Private::Phase::Fetching)
        return;
    if (ok)
        return start_playback(QStringLiteral("online"), false);
    // The path is emptied along with the file, so if no .wav file can be made,
    // finish_without_end() has nothing left to remove.
    remove_file(std::exchange(d->speech->audio_path, QString()));
    Console::line(QStringLiteral("⚠️ Speech service unavailable (") + error
                  + QStringLiteral("): speaking with the offline voice"));
    speak_offline(error);
}

// Reached from on_fetched() or straight from speak(). The phase changes first, so that the answer
// of the voice passes the check in on_spoken_offline().
void TextToSpeechManager::speak_offline(const QString &online_error)
{
    d->speech->phase = Private::Phase::Offline;
    d->speech->online_error = online_error;
    QString error;
    const QString path = make_temp_file(QStringLiteral(".wav"), &error);
    if (path.isEmpty())
        return fail(error);
    d->speech->audio_path = path;
    temp_file = path;
    // `speed` is read here and goes to the offline voice alone; audio from the service is not
    // affected by it.
    d->voice->start(d->speech->text, SpeechText::espeak_voice(d->speech->lang), speed, path,
                    d->offline_timeout_ms);
}

void TextToSpeechManager::on_spoken_offline(bool ok, const QString &voice, const QString &error)
{
    if (!d->speech || d->speech->phase != Private::Phase::Offline)
        return;
    if (ok)
        return start_playback(QStringLiteral("espeak-ng ") + voice, true);
    fail(error);
}

void TextToSpeechManager::fail(const QString &offline_error)
{
    const QString message = QStringLiteral("The speech service could not be reached (") + d->speech->online_error
                            + QStringLiteral(") and the offline voice failed too (") + offline_error
                            + QStringLiteral(")");
    Console::line(QStringLiteral("❌ ") + message);
    finish_without_end(message);
}

// For a speech that never played: the result callback gets false and the end callback is discarded
// with the record.
void TextToSpeechManager::finish_without_end(const QString &message)
{
    remove_file(d->speech->audio_path);
    // Moved out first, since the reset destroys the callbacks still in the record.
    ResultCallback result = std::move(d->speech->result);
    d->speech.reset();
    post_result(std::move(result), false, message);
}

void TextToSpeechManager::start_playback(const QString &voice, bool offline)
{
    d->speech->phase = Private::Phase::Starting;
    d->speech->voice = voice;
    d->speech->offline = offline;
    // Multiplied before dividing, because in whole numbers 50 / 100 would be 0. A volume of 50
    // gives half of max_volume, and values outside 0 to 100 count as the nearer end.
    const int mixer_volume = std::clamp(volume, 0, 100) * SpeechPlayer::max_volume / 100;
    // The first speech opens the audio device in the background; started() or failed() follows.
    d->player->play(d->speech->audio_path, mixer_volume);
}

void TextToSpeechManager::on_playback_started(int mixer_volume)
{
    if (!d->speech || d->speech->phase != Private::Phase::Starting)
        return;
    d->speech->phase = Private::Phase::Playing;
    d->last_voice = d->speech->voice;
    d->last_offline = d->speech->offline;
    Q_EMIT playback_started(mixer_volume);
    post_result(std::move(d->speech->result), true, QStringLiteral("Speaking..."));
}

void TextToSpeechManager::on_playback_failed(const QString &error)
{
    if (!d->speech || d->speech->phase != Private::Phase::Starting)
        return;
    Console::line(QStringLiteral("❌ The audio player refused the speech: ") + error);
    finish_without_end(error);
}

void TextToSpeechManager::on_playback_ended()
{
    // Ends signalled in other phases are ignored, so the end callback follows only a playback that
    // was reported as started.
    if (!d->speech || d->speech->phase != Private::Phase::Playing)
        return;
    end_speech();
}

void TextToSpeechManager::end_speech()
{
    remove_file(d->speech->audio_path);
    // The callback is taken out, the record cleared and the call queued, in that order, so the
    // callback finds no trace of this speech and can call speak() again. Being queued on the same
    // object, it also runs after a result posted earlier.
    EndCallback end = std::move(d->speech->end);
    d->speech.reset();
    if (end)
        QMetaObject::invokeMethod(this, std::move(end), Qt::QueuedConnection);
}

bool TextToSpeechManager::stop_speaking()
{
    if (!d->speech)
        return true;
    // The helper at work has to be silenced, because the phase check alone could not tell its late
    // signal from that of a new speech in the same phase.
    switch (d->speech->phase) {
    case Private::Phase::Fetching:
        d->fetch->cancel();
        break;
    case Private::Phase::Offline:
        d->voice->cancel();
        break;
    case Private::Phase::Starting:
    case Private::Phase::Playing:
        d->player->stop();
        break;
    }
    end_speech();
    return true;
}

bool TextToSpeechManager::is_speaking() const
{
    return d->speech.has_value();
}

void TextToSpeechManager::set_volume(int value)
{
    // Stored for the next playback; a speech already playing keeps the volume it was started with.
    volume = std::clamp(value, 0, 100);
}

void TextToSpeechManager::set_speed(int value)
{
    speed = value;
}

QString TextToSpeechManager::last_voice() const
{
    return d->last_voice;
}

bool TextToSpeechManager::last_speech_offline() const
{
    return d->last_offline;
}

int TextToSpeechManager::playing_mixer_volume() const
{
    // Gives -1 when there is no player, as after the destructor has deleted it.
    return d->player ? d->player->current_volume() : -1;
}

void TextToSpeechManager::set_fetch_timeout_ms(int milliseconds)
{
    // At least 1 ms, so zero and negative values become the shortest wait. A fetch already running
    // keeps the limit it was given.
    d->fetch_timeout_ms = std::max(1, milliseconds);
}

void TextToSpeechManager::set_offline_timeout_ms(int milliseconds)
{
    d->offline_timeout_ms = std::max(1, milliseconds);
}

QString TextToSpeechManager::guess_language(const QString &text)
{
    return SpeechText::guess_language(text);
}

void TextToSpeechManager::post_result(ResultCallback result, bool ok, const QString &message)
{
    if (!result)
        return;
    // Queued even for immediate refusals, so a caller never has its callback run inside speak().
    // The message is copied into the lambda because the reference may be gone by then, and Qt
    // drops the call if this object is destroyed first.
    QMetaObject::invokeMethod(
        this, [result = std::move(result), ok, message] { result(ok, message); }, Qt::QueuedConnection);
}

} // namespace orvex
