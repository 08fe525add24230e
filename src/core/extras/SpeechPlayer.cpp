#include "extras/SpeechPlayer.h"

#include <QFile>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>

namespace orvex {

namespace {

// The player whose music the process's one music stream holds.
SpeechPlayer *music_owner = nullptr;

QString sdl_error()
{
    const QString text = QString::fromUtf8(SDL_GetError());
    return text.isEmpty() ? QStringLiteral("unknown SDL error") : text;
}

} // namespace

SpeechPlayer::SpeechPlayer(QObject *parent)
    : QObject(parent)
{
    poll_timer_.setInterval(poll_interval_ms);
    connect(&poll_timer_, &QTimer::timeout, this, &SpeechPlayer::poll);
}

SpeechPlayer::~SpeechPlayer()
{
    release();
    if (device_open_) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

QString SpeechPlayer::library_version()
{
    const SDL_version *version = Mix_Linked_Version();
    if (!version || version->major == 0)
        return {};
    return QStringLiteral("%1.%2.%3").arg(version->major).arg(version->minor).arg(version->patch);
}

bool SpeechPlayer::open_device(QString *error)
{
    if (device_open_)
        return true;
    // Qt handles the signals; SDL must not take SIGINT and SIGTERM over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = sdl_error();
        return false;
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        *error = sdl_error();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_open_ = true;
    return true;
}

bool SpeechPlayer::play(const QString &path, int volume, QString *error)
{
    stop();
    if (!open_device(error))
        return false;
    if (music_owner && music_owner != this) {
        // Only one music plays at a time: the other player's ends here.
        SpeechPlayer *other = music_owner;
        other->release();
        QMetaObject::invokeMethod(other, &SpeechPlayer::ended, Qt::QueuedConnection);
    }
    music_ = Mix_LoadMUS(QFile::encodeName(path).constData());
    if (!music_) {
        *error = sdl_error();
        return false;
    }
    music_owner = this;
    Mix_VolumeMusic(std::clamp(volume, 0, max_volume));
    if (Mix_PlayMusic(music_, 0) != 0) {
        *error = sdl_error();
        release();
        return false;
    }
    poll_timer_.start();
    return true;
}

void SpeechPlayer::stop()
{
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
