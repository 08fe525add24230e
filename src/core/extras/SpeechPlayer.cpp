#include "extras/SpeechPlayer.h"

#include <QFile>
#include <QFutureWatcher>
#include <QMutex>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <utility>

namespace orvex {

namespace {

// The player whose music the process's one music stream holds.
SpeechPlayer *music_owner = nullptr;

// Opening and closing the device change SDL's and SDL_mixer's process-wide
// state; they never run at the same time, whichever thread runs them.
QMutex &speech_device_mutex()
{
    static QMutex mutex;
    return mutex;
}

QString speech_sdl_error()
{
    const QString text = QString::fromUtf8(SDL_GetError());
    return text.isEmpty() ? QStringLiteral("unknown SDL error") : text;
}

// Runs on a worker thread: empty when the device is open, else SDL's words.
QString open_speech_device()
{
    QMutexLocker lock(&speech_device_mutex());
    // Qt handles the signals; SDL must not take SIGINT and SIGTERM over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return speech_sdl_error();
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        const QString error = speech_sdl_error();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return error;
    }
    return {};
}

void close_speech_device()
{
    QMutexLocker lock(&speech_device_mutex());
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace

// Shared by the player and the worker that opens the device for it, so that a
// device opened after its player went away is closed again.
struct SpeechPlayer::DeviceOpening
{
    QMutex mutex;
    bool player_gone = false;
    bool opened = false;
};

SpeechPlayer::SpeechPlayer(QObject *parent)
    : QObject(parent)
{
    poll_timer_.setInterval(poll_interval_ms);
    connect(&poll_timer_, &QTimer::timeout, this, &SpeechPlayer::poll);
}

SpeechPlayer::~SpeechPlayer()
{
    release();
    if (opening_) {
        // The worker closes what it opens from now on.
        QMutexLocker lock(&opening_->mutex);
        opening_->player_gone = true;
        device_open_ = device_open_ || opening_->opened;
    }
    if (device_open_)
        close_speech_device();
}

QString SpeechPlayer::library_version()
{
    const SDL_version *version = Mix_Linked_Version();
    if (!version || version->major == 0)
        return {};
    return QStringLiteral("%1.%2.%3").arg(version->major).arg(version->minor).arg(version->patch);
}

void SpeechPlayer::play(const QString &path, int volume)
{
    stop();
    if (device_open_)
        return start_music(path, volume);
    waiting_ = true;
    waiting_path_ = path;
    waiting_volume_ = volume;
    if (!opening_)
        open_device();
}

void SpeechPlayer::open_device()
{
    auto opening = std::make_shared<DeviceOpening>();
    opening_ = opening;
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QString error = watcher->result();
        on_device_opened(error.isEmpty(), error);
    });
    watcher->setFuture(QtConcurrent::run([opening] {
        // SDL keeps per-thread data (its error text) for this pool thread,
        // which it never started and so never cleans up by itself.
        const auto forget_thread = qScopeGuard([] { SDL_TLSCleanup(); });
        QString error = open_speech_device();
        QMutexLocker lock(&opening->mutex);
        if (error.isEmpty() && opening->player_gone) {
            close_speech_device();
            return QStringLiteral("the player went away");
        }
        opening->opened = error.isEmpty();
        return error;
    }));
}

void SpeechPlayer::on_device_opened(bool ok, const QString &error)
{
    opening_.reset();
    device_open_ = ok;
    if (!waiting_)
        return;
    waiting_ = false;
    if (!ok) {
        Q_EMIT failed(error);
        return;
    }
    start_music(std::exchange(waiting_path_, QString()), waiting_volume_);
}

void SpeechPlayer::start_music(const QString &path, int volume)
{
    if (music_owner && music_owner != this) {
        // Only one music plays at a time: the other player's ends here.
        SpeechPlayer *other = music_owner;
        other->release();
        QMetaObject::invokeMethod(other, &SpeechPlayer::ended, Qt::QueuedConnection);
    }
    music_ = Mix_LoadMUS(QFile::encodeName(path).constData());
    if (!music_) {
        Q_EMIT failed(speech_sdl_error());
        return;
    }
    music_owner = this;
    const int level = std::clamp(volume, 0, max_volume);
    Mix_VolumeMusic(level);
    if (Mix_PlayMusic(music_, 0) != 0) {
        const QString error = speech_sdl_error();
        release();
        Q_EMIT failed(error);
        return;
    }
    poll_timer_.start();
    Q_EMIT started(level);
}

void SpeechPlayer::stop()
{
    waiting_ = false;
    waiting_path_.clear();
    release();
}

int SpeechPlayer::current_volume() const
{
    return music_ ? Mix_GetMusicVolume(music_) : -1;
}

void SpeechPlayer::poll()
{
    if (!music_ || Mix_PlayingMusic())
        return;
    release();
    Q_EMIT ended();
}

void SpeechPlayer::release()
{
    poll_timer_.stop();
    if (!music_)
        return;
    if (music_owner == this)
        Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
    if (music_owner == this)
        music_owner = nullptr;
}

} // namespace orvex
