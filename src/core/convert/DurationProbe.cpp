/*
 * Runs ffmpeg on the input alone and parses the duration from its captured error output. `runner_`
 * names the current child, and a result from any other runner is ignored. `stop` drops the child
 * silently, whereas `cancel` keeps it as current until it ends, so that `cancelled` can be
 * emitted.
 */
#include "convert/DurationProbe.h"

#include "app/ProcessRunner.h"
#include "convert/ConversionProgress.h"
#include "tools/FfmpegCommand.h"

namespace orvex {

DurationProbe::DurationProbe(QObject *parent)
    : QObject(parent)
{
}

DurationProbe::~DurationProbe()
{
    stop();
}

void DurationProbe::start(const QString &ffmpeg, const QString &input)
{
    // A probe still running is dropped without a signal, so only the newest start gets an answer.
    stop();
    cancelling_ = false;
    auto *runner = new ProcessRunner(this);
    runner->set_owner(QStringLiteral("convert"));
    runner->set_capture(true);
    runner->set_channels(ProcessRunner::Channels::Separate);
    runner->set_timeout_ms(timeout_ms);
    runner_ = runner;
    connect(runner, &ProcessRunner::finished, this, [this, runner](const ProcessRunner::Result &result) {
        runner->deleteLater();
        // True for a runner that `stop` has let go, whose late result must not answer for a newer
        // probe.
        if (runner_ != runner)
            return;
        runner_ = nullptr;
        if (cancelling_) {
            Q_EMIT cancelled();
            return;
        }
        // The exit code says nothing: "ffmpeg -i" without an output always fails.
        std::optional<double> duration;
        if (!result.failed_to_start && !result.timed_out)
            duration = ConversionProgress::parse_duration(QString::fromUtf8(result.error_output));
        Q_EMIT finished(duration);
    });
    runner->start(ffmpeg, FfmpegCommand::duration_probe(input));
}

void DurationProbe::stop()
{
    if (ProcessRunner *runner = runner_) {
        // Cleared before the runner is discarded, so a `finished` arriving meanwhile fails the
        // handler's identity test.
        runner_ = nullptr;
        ProcessRunner::discard(runner, this);
    }
}

void DurationProbe::cancel(int grace_ms)
{
    if (!runner_ || cancelling_)
        return;
    cancelling_ = true;
    runner_->stop(grace_ms);
}

bool DurationProbe::is_running() const
{
    return runner_ != nullptr;
}

} // namespace orvex
