#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

struct _Mix_Music;

namespace orvex {

// Plays one audio file at a time (MP3 or WAV) through SDL2_mixer. The audio
// device is opened at the first play, not before, on a worker thread (a sound
// server can take seconds to answer), and closed when the player goes away.
// Everything else happens on the player's thread: loading, playing, stopping,
// and a timer that notices the end of the audio. SDL_mixer has one music
// stream per process: a play on one player ends what another one plays.
class SpeechPlayer : public QObject
{
    Q_OBJECT

public:
    static constexpr int poll_interval_ms = 100;
    static constexpr int max_volume = 128;

    explicit SpeechPlayer(QObject *parent = nullptr);
    // Stops what plays and closes the audio device if this player opened it;
    // a device still being opened is closed as soon as it is open.
    ~SpeechPlayer() override;

    // The version of the SDL_mixer library in use ("2.6.2"); empty when it
    // does not answer.
    static QString library_version();

    // Plays `path` once at `volume` (0–128). started() or failed() follows:
    // at once when the device is open, else once it has been opened. A later
    // play() or stop() before then replaces or drops this one.
    void play(const QString &path, int volume);
    // Ends the playback, if any, or drops the play waiting for the device;
    // ended() is not emitted.
    void stop();
    bool is_playing() const { return music_ != nullptr; }
    // The volume of the music playing now, 0–128; -1 when nothing plays.
    int current_volume() const;

Q_SIGNALS:
    // The audio began to play at this volume (0–128).
    void started(int volume);
    // The audio cannot play: SDL's own words (the device or the file).
    void failed(const QString &error);
    // The audio played to its end (or another player took the music stream).
    void ended();

private:
    struct DeviceOpening;

    void open_device();
    void on_device_opened(bool ok, const QString &error);
    void start_music(const QString &path, int volume);
    void poll();
    void release();

    _Mix_Music *music_ = nullptr;
    QTimer poll_timer_;
    bool device_open_ = false;
    // The opening under way on a worker thread, if any.
    std::shared_ptr<DeviceOpening> opening_;
    // The play that waits for the device.
    bool waiting_ = false;
    QString waiting_path_;
    int waiting_volume_ = 0;
};

} // namespace orvex
