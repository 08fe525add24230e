#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace orvex {

// Reads a text aloud. The text goes to the speech service (its host is the
// setting "speech_host"), whose MP3 answer is streamed into a temporary file
// and played through SDL2_mixer (whose audio device the first speech opens in
// the background). When the service cannot be reached, does not
// answer in time or answers with something that is not audio, espeak-ng
// speaks the text into a temporary WAV file instead, played the same way.
//
// Nothing blocks: speak() starts the fetch and returns; its callbacks run
// later on the manager's thread (never from inside the call). A temporary
// file is removed as soon as its speech has ended, however it ended.
class TextToSpeechManager : public QObject
{
    Q_OBJECT

public:
    // (true, "Speaking...") once playback has started, or (false, why not).
    using ResultCallback = std::function<void(bool ok, const QString &message)>;
    using EndCallback = std::function<void()>;

    static constexpr int default_fetch_timeout_ms = 15000;
    static constexpr int default_offline_timeout_ms = 30000;
    // A spoken answer longer than this is not an answer.
    static constexpr qint64 max_audio_bytes = 32 * 1024 * 1024;

    // `network` empty: the manager makes its own.
    explicit TextToSpeechManager(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~TextToSpeechManager() override;

    int volume = 80;  // 0–100; taken when a speech starts playing
    int speed = 150;  // 50–300, words per minute of the offline voice
    QString temp_file; // the audio file of the latest speech
    bool speech_client_available = false;
    bool audio_player_available = false;

    // Speaks `text` in language `lang` (a code of the translation languages,
    // "auto" guesses from the text's letters).
    // - An empty text, or a missing component: `result` gets (false, "Empty
    //   text") or (false, "Libraries not available"); `end` is never called.
    // - Otherwise any speech in progress is stopped first (its `end` runs),
    //   and then exactly one of these follows:
    //   * `result(true, "Speaking...")` when playback starts, and `end` once
    //     when it ends (at the end of the audio, by stop_speaking or by the
    //     next speak);
    //   * `result(false, message)` when neither the service nor the offline
    //     voice gave audio, or the player refused it; `end` is not called;
    //   * only `end`, when the speech was stopped before it began to play.
    void speak(const QString &text, const QString &lang = QStringLiteral("ar"), ResultCallback result = {},
               EndCallback end = {});
    // Ends the current speech, fetched or playing, if any. Always true.
    bool stop_speaking();
    // A speech is under way: being fetched, spoken by the offline voice or playing.
    bool is_speaking() const;

    void set_volume(int value); // clamped to 0–100
    void set_speed(int value);  // stored as it comes

    // The voice of the latest speech that started playing: "online" when the
    // service spoke it, else the offline voice's name (e.g. "espeak-ng ar").
    QString last_voice() const;
    // True when the latest speech that started playing used the offline voice.
    bool last_speech_offline() const;
    // The volume the player plays the current speech at, 0–128; -1 when
    // nothing plays. A set_volume() meanwhile does not change it.
    int playing_mixer_volume() const;

    void set_fetch_timeout_ms(int milliseconds);
    void set_offline_timeout_ms(int milliseconds);

    // "ar" when most letters of `text` are Arabic, else "en".
    static QString guess_language(const QString &text);

Q_SIGNALS:
    // The volume the player was given for the speech that started, 0–128.
    void playback_started(int mixer_volume);

private:
    void on_fetched(bool ok, const QString &error);
    void speak_offline(const QString &online_error);
    void on_spoken_offline(bool ok, const QString &voice, const QString &error);
    void fail(const QString &offline_error);
    void finish_without_end(const QString &message);
    void start_playback(const QString &voice, bool offline);
    void on_playback_started(int mixer_volume);
    void on_playback_failed(const QString &error);
    void on_playback_ended();
    void end_speech();
    void post_result(ResultCallback result, bool ok, const QString &message);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace orvex
