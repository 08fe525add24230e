#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

struct _Mix_Music;

namespace orvex {

// Plays one audio file at a time (MP3 or WAV) through SDL2_mixer. The audio
// device is opened at the first play, not before, and closed when the player
// goes away. A timer on the player's thread notices the end of the audio; no
// thread of its own is needed. SDL_mixer has one music stream per process:
// a play on one player ends what another one plays.
class SpeechPlayer : public QObject
{
    Q_OBJECT

public:
    static constexpr int poll_interval_ms = 100;
    static constexpr int max_volume = 128;

    explicit SpeechPlayer(QObject *parent = nullptr);
    // Stops what plays and closes the audio device if this player opened it.
    ~SpeechPlayer() override;

    // The version of the SDL_mixer library in use ("2.6.2"); empty when it
    // does not answer.
    static QString library_version();

    // Plays `path` once at `volume` (0–128). False with `error` (SDL's own
    // words) when the device cannot be opened or the file not loaded.
    bool play(const QString &path, int volume, QString *error);
    // Ends the playback, if any; ended() is not emitted.
    void stop();
    bool is_playing() const { return music_ != nullptr; }
    // The volume of the music playing now, 0–128; -1 when nothing plays.
    int current_volume() const;

Q_SIGNALS:
    // The audio played to its end (or another player took the music stream).
    void ended();

private:
    bool open_device(QString *error);
    void poll();
    void release();

    _Mix_Music *music_ = nullptr;
    QTimer poll_timer_;
    bool device_open_ = false;
};

} // namespace orvex
