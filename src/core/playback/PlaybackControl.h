#pragma once

#include "app/ProcessRunner.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace orvex {

class StreamPipeline;

// The window's one playback: a local file in ffplay, or an address streamed
// into ffplay by yt-dlp through a pipe. Holds its state (idle, playing,
// paused), the children and the volume for the next file. Nothing here
// waits: a stop asks the children to end (terminate, kill after half a
// second) and returns at once. When a playback ends by itself, `finished`
// tells so, but only for the playback that is current: one that was stopped
// or replaced never touches the state of its successor.
class PlaybackControl : public QObject
{
    Q_OBJECT

public:
    enum class State { Idle, Playing, Paused };
    Q_ENUM(State)
    enum class Kind { None, File, Stream };
    Q_ENUM(Kind)

    static constexpr int default_volume = 80;
    static constexpr int stop_grace_ms = 500;

    explicit PlaybackControl(QObject *parent = nullptr);
    // Ends whatever still plays.
    ~PlaybackControl() override;

    State state() const { return state_; }
    Kind kind() const { return kind_; }
    bool playback_in_progress() const { return state_ != State::Idle; }
    bool is_paused() const { return state_ == State::Paused; }

    int volume_level() const { return volume_; }
    // Adds `delta` and keeps the level within 0…100; answers the new level.
    // A running player keeps its volume: the level is for the next file.
    int adjust_volume(int delta);

    // Plays a local file in the ffplay at `ffplay_path` with the volume level.
    // False (with the reason in `error`) when nothing could be started.
    bool play_file(const QString &ffplay_path, const QString &file, QString *error = nullptr);
    // Streams `url` (in `format`, or "best" when empty) from yt-dlp into ffplay.
    // False when the address is refused; `error` is then a catalogue key.
    bool play_stream(const QString &ytdlp_path, const QString &url, const QString &format, const QString &ffplay_path,
                     QString *error = nullptr);

    // Holds the player still, and lets it go on. False, with the state
    // unchanged, when there is no player or the system refuses. A pause while
    // paused does nothing, so one resume always lets the player go on.
    bool pause(QString *error = nullptr);
    bool resume(QString *error = nullptr);
    // Ends the current playback at once as far as the state goes; its children
    // are ended in the background. False when no player was running.
    bool stop();

    // The current children, for a look at them; nothing when idle.
    ProcessRunner *play_process() const;
    ProcessRunner *feeder_process() const;

    // The owner under which the children are listed in ChildProcesses.
    static QString owner();

Q_SIGNALS:
    // The current playback has ended by itself (the player's window closed,
    // the file or the stream came to its end). The state is idle again.
    void finished();
    // The current stream has ended because yt-dlp could not fetch it (the
    // address or the format is not there, the site refused): nothing, or
    // not all of it, reached the player. The state is idle again.
    void stream_failed();
    // The current playback could not start: ffplay or yt-dlp failed to run,
    // or ffplay gave up with an error code or crashed. The state is idle
    // again; `error` is the reason.
    void failed(orvex::PlaybackControl::Kind kind, const QString &error);
    void state_changed(orvex::PlaybackControl::State state);

private:
    void set_state(State state);
    void release();
    void on_file_player_finished(ProcessRunner *runner, const ProcessRunner::Result &result);
    void on_stream_finished(StreamPipeline *pipeline, const QString &error);

    State state_ = State::Idle;
    Kind kind_ = Kind::None;
    int volume_ = default_volume;
    QPointer<ProcessRunner> file_player_;
    QPointer<StreamPipeline> stream_;
    // Inside play_file(): a player that cannot start is answered by its return value.
    bool starting_ = false;
    QString start_error_;
};

} // namespace orvex
