#include "playback/StreamPipeline.h"

#include "app/Console.h"

#include <QMetaObject>

namespace orvex {

namespace {

constexpr int stop_grace_ms = 500;

} // namespace

StreamPipeline::StreamPipeline(const QString &owner, QObject *parent)
    : QObject(parent)
    , owner_(owner)
{
}

StreamPipeline::~StreamPipeline()
{
    // The runners end their children as they go; nobody is left to tell.
    for (ProcessRunner *runner : {player_.data(), feeder_.data()}) {
        if (runner) {
            runner->disconnect(this);
            delete runner;
        }
    }
}

void StreamPipeline::start(const QString &ytdlp_path, const QStringList &feeder_arguments, const QString &ffplay_path,
                           const QStringList &player_arguments)
{
    Q_ASSERT(!active_);
    if (active_)
        return;
    release_children();
    active_ = true;
    starting_ = true;
    player_done_ = false;
    feeder_done_ = false;
    feeder_launched_ = false;
    feeder_failed_ = false;
    feeder_pipe_broken_ = false;
    children_started_ = 0;
    error_.clear();

    feeder_ = new ProcessRunner(this);
    player_ = new ProcessRunner(this);
    feeder_->set_owner(owner_);
    player_->set_owner(owner_);

    // yt-dlp's standard output is the player's standard input. Of its
    // messages only "ERROR: unable to write data: [Errno 32] Broken pipe"
    // matters: the player had gone, and that is no fault of the stream.
    feeder_->set_channels(ProcessRunner::Channels::Separate);
    feeder_->process()->setStandardOutputProcess(player_->process());
    connect(feeder_, &ProcessRunner::error_line, this, [this](const QString &text) {
        // The whole start of yt-dlp's own line: an address quoted in another
        // error line cannot pass for it.
        if (text.startsWith(QLatin1String("ERROR: unable to write data: [Errno 32]")))
            feeder_pipe_broken_ = true;
    });
    // The player's input is the pipe, which the feeder closes when it is done.
    player_->set_keep_stdin_open(true);
    player_->set_channels(ProcessRunner::Channels::Merged);

    connect(player_, &ProcessRunner::started, this, &StreamPipeline::on_child_started);
    connect(feeder_, &ProcessRunner::started, this, &StreamPipeline::on_child_started);
    connect(player_, &ProcessRunner::finished, this, &StreamPipeline::on_player_finished);
    connect(feeder_, &ProcessRunner::finished, this, &StreamPipeline::on_feeder_finished);

    player_->start(ffplay_path, player_arguments);
    if (player_ && player_->is_running()) {
        feeder_launched_ = true;
        feeder_->start(ytdlp_path, feeder_arguments);
    } else {
        feeder_done_ = true;
    }
    starting_ = false;
    // A player that could not start at all: the caller hears of it once start() has returned.
    if (player_done_ && feeder_done_)
        QMetaObject::invokeMethod(this, &StreamPipeline::finish_if_done, Qt::QueuedConnection);
}

void StreamPipeline::stop()
{
    if (!active_)
        return;
    if (player_ && player_->is_running())
        player_->stop(stop_grace_ms);
    if (feeder_ && feeder_->is_running())
        feeder_->stop(stop_grace_ms);
}

bool StreamPipeline::is_running() const
{
    return active_;
}

qint64 StreamPipeline::feeder_pid() const
{
    return feeder_ ? feeder_->process_id() : 0;
}

qint64 StreamPipeline::player_pid() const
{
    return player_ ? player_->process_id() : 0;
}

void StreamPipeline::on_child_started()
{
    if (++children_started_ == 2)
        Q_EMIT started();
}

void StreamPipeline::note_error(const ProcessRunner::Result &result)
{
    if (result.failed_to_start && error_.isEmpty())
        error_ = result.error;
}

void StreamPipeline::on_player_finished(const ProcessRunner::Result &result)
{
    player_done_ = true;
    note_error(result);
    if (result.failed_to_start)
        Console::line(QStringLiteral("❌ ffplay failed: ") + result.error);
    // The window closed or the stream ended: nobody reads the feeder's output any more.
    if (feeder_launched_ && feeder_ && feeder_->is_running())
        feeder_->stop(stop_grace_ms);
    else if (!feeder_launched_)
        feeder_done_ = true;
    finish_if_done();
}

void StreamPipeline::on_feeder_finished(const ProcessRunner::Result &result)
{
    feeder_done_ = true;
    note_error(result);
    // Once the player has gone (its window closed), yt-dlp fails on the pipe
    // nobody reads, or is ended by on_player_finished: no fault of the stream.
    // A failure of its own counts even when the player's end, which that
    // failure caused, is reported first and its stop came too late.
    feeder_failed_ = result.exited && result.exit_code != 0 && !feeder_pipe_broken_;
    if (result.failed_to_start) {
        Console::line(QStringLiteral("❌ yt-dlp failed: ") + result.error);
        // Without a feeder the player would wait for bytes that never come.
        if (player_ && player_->is_running())
            player_->stop(stop_grace_ms);
    }
    // Otherwise the player reads the end of its input and closes by itself.
    finish_if_done();
}

void StreamPipeline::finish_if_done()
{
    if (!active_ || !player_done_ || !feeder_done_)
        return;
    if (starting_)
        return; // start() posts the end once it is done
    active_ = false;
    release_children();
    const QString error = error_;
    Q_EMIT finished(error);
}

void StreamPipeline::release_children()
{
    for (ProcessRunner *runner : {player_.data(), feeder_.data()}) {
        if (runner) {
            runner->disconnect(this);
            runner->deleteLater();
        }
    }
    player_.clear();
    feeder_.clear();
}

} // namespace orvex
