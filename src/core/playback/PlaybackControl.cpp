#include "playback/PlaybackControl.h"

#include "app/ProcessRunner.h"
#include "playback/StreamPipeline.h"
#include "tools/CommandArguments.h"
#include "tools/FfmpegCommand.h"
#include "tools/YtdlpCommand.h"

#include <QProcess>

#include <algorithm>

namespace orvex {

PlaybackControl::PlaybackControl(QObject *parent)
    : QObject(parent)
{
}

PlaybackControl::~PlaybackControl()
{
    // The runners and pipelines are children of this object and end their
    // programs as they go; nobody is to hear about it any more.
    if (file_player_)
        file_player_->disconnect(this);
    if (stream_)
        stream_->disconnect(this);
}

QString PlaybackControl::owner()
{
    return QStringLiteral("playback");
}

int PlaybackControl::adjust_volume(int delta)
{
    volume_ = std::clamp(volume_ + delta, 0, 100);
    return volume_;
}

bool PlaybackControl::play_file(const QString &ffplay_path, const QString &file, QString *error)
{
    release();
    auto *runner = new ProcessRunner(this);
    runner->set_owner(owner());
    // The player's statistics line is of no use here.
    runner->set_channels(ProcessRunner::Channels::Separate);
    runner->process()->setStandardOutputFile(QProcess::nullDevice());
    runner->process()->setStandardErrorFile(QProcess::nullDevice());
    connect(runner, &ProcessRunner::finished, this, [this, runner](const ProcessRunner::Result &result) {
        on_file_player_finished(runner, result);
    });
    file_player_ = runner;
    kind_ = Kind::File;
    set_state(State::Playing);

    starting_ = true;
    start_error_.clear();
    runner->start(ffplay_path, FfmpegCommand::play_file(file, volume_));
    starting_ = false;
    if (!start_error_.isEmpty()) {
        if (error)
            *error = start_error_;
        return false;
    }
    return true;
}

bool PlaybackControl::play_stream(const QString &ytdlp_path, const QString &url, const QString &format,
                                  const QString &ffplay_path, QString *error)
{
    const CommandArguments feed = YtdlpCommand::stream_to_stdout(url, format);
    if (!feed.ok()) {
        if (error)
            *error = feed.error;
        return false;
    }
    release();
    auto *pipeline = new StreamPipeline(owner(), this);
    connect(pipeline, &StreamPipeline::finished, this,
            [this, pipeline](const QString &failure) { on_stream_finished(pipeline, failure); });
    stream_ = pipeline;
    kind_ = Kind::Stream;
    set_state(State::Playing);
    pipeline->start(ytdlp_path, feed.arguments, ffplay_path, FfmpegCommand::direct_stream_player());
    return true;
}

ProcessRunner *PlaybackControl::play_process() const
{
    if (file_player_)
        return file_player_;
    if (stream_)
        return stream_->player();
    return nullptr;
}

ProcessRunner *PlaybackControl::feeder_process() const
{
    return stream_ ? stream_->feeder() : nullptr;
}

bool PlaybackControl::pause(QString *error)
{
    ProcessRunner *player = play_process();
    if (!player || !playback_in_progress()) {
        if (error)
            *error = QStringLiteral("nothing is playing");
        return false;
    }
    // Held still already: a second hold would have to be let go twice where
    // the system counts them (Windows), and one resume would no longer resume.
    if (state_ == State::Paused)
        return true;
    if (!player->suspend(error))
        return false;
    set_state(State::Paused);
    return true;
}

bool PlaybackControl::resume(QString *error)
{
    ProcessRunner *player = play_process();
    if (!player) {
        if (error)
            *error = QStringLiteral("nothing is playing");
        return false;
    }
    if (!player->resume(error))
        return false;
    set_state(State::Playing);
    return true;
}

bool PlaybackControl::stop()
{
    ProcessRunner *player = play_process();
    if (!player || !player->is_running())
        return false;
    release();
    return true;
}

void PlaybackControl::release()
{
    // What is let go of ends in the background and is never heard of again.
    if (file_player_) {
        ProcessRunner::discard(file_player_, this, stop_grace_ms);
        file_player_.clear();
    }
    if (stream_) {
        StreamPipeline *pipeline = stream_;
        stream_.clear();
        pipeline->disconnect(this);
        if (pipeline->is_running()) {
            connect(pipeline, &StreamPipeline::finished, pipeline, &QObject::deleteLater);
            pipeline->stop();
        } else {
            pipeline->deleteLater();
        }
    }
    kind_ = Kind::None;
    set_state(State::Idle);
}

void PlaybackControl::on_file_player_finished(ProcessRunner *runner, const ProcessRunner::Result &result)
{
    runner->deleteLater();
    if (runner != file_player_)
        return; // stopped or replaced meanwhile
    file_player_.clear();
    kind_ = Kind::None;
    set_state(State::Idle);
    if (result.failed_to_start) {
        if (starting_) {
            start_error_ = result.error;
            return;
        }
        Q_EMIT failed(Kind::File, result.error);
        return;
    }
    // ffplay ends with 0 when the file is over or its window is closed; it
    // gives up with another code (no screen, no sound device, an option it
    // refuses), or it crashes.
    if (result.crashed) {
        Q_EMIT failed(Kind::File, result.error.isEmpty() ? QStringLiteral("ffplay crashed") : result.error);
        return;
    }
    if (result.exited && result.exit_code != 0) {
        Q_EMIT failed(Kind::File, QStringLiteral("ffplay ended with exit code %1").arg(result.exit_code));
        return;
    }
    Q_EMIT finished();
}

void PlaybackControl::on_stream_finished(StreamPipeline *pipeline, const QString &error)
{
    pipeline->deleteLater();
    if (pipeline != stream_)
        return;
    stream_.clear();
    kind_ = Kind::None;
    set_state(State::Idle);
    if (!error.isEmpty())
        Q_EMIT failed(Kind::Stream, error);
    else if (pipeline->feeder_failed())
        Q_EMIT stream_failed();
    else
        Q_EMIT finished();
}

void PlaybackControl::set_state(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    Q_EMIT state_changed(state);
}

} // namespace orvex
