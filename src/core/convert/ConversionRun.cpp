/*
 * Runs ffmpeg and a duration probe side by side and turns their signals into one outcome. `start`
 * raises `running_`, `probing_` and `converting_`; each child lowers its own flag when it ends,
 * and `end_if_done` emits `finished` once both are down. Output lines pass through `on_line` to
 * `show`, with the newest position held back while the probe is still looking. `cancelled_`
 * silences the reports but not the flags, so a cancelled run still waits for both children.
 */
#include "convert/ConversionRun.h"

#include "app/Console.h"
#include "app/ProcessRunner.h"
#include "convert/DurationProbe.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace orvex {

ConversionRun::ConversionRun(QObject *parent)
    : QObject(parent),
      probe_(new DurationProbe(this))
{
    connect(probe_, &DurationProbe::finished, this, &ConversionRun::on_duration);
    // A cancelled probe emits this instead of its `finished`, so without this handler `probing_`
    // would stay set and the run would never end.
    connect(probe_, &DurationProbe::cancelled, this, [this] {
        probing_ = false;
        end_if_done();
    });
}

ConversionRun::~ConversionRun()
{
    // The children end with the run (their runners stop them); nothing of theirs reaches it any more.
    disconnect(probe_, nullptr, this, nullptr);
    if (process_) {
        // Disconnected first, so that deleting the runner cannot call back into a half-destroyed
        // run; the file is removed only after the runner is gone.
        disconnect(process_, nullptr, this, nullptr);
        // A conversion cut short (the window closes) leaves no half-written file.
        delete process_.data();
        discard_output();
    }
}

void ConversionRun::discard_output()
{
    // A file that ffmpeg refused to write over is someone else's.
    if (output_taken_)
        return;
    if (!output_path_.isEmpty() && QFileInfo(output_path_).isFile() && !QFile::remove(output_path_))
        Console::line(QStringLiteral("⚠️ Cannot remove the unfinished ") + output_path_);
}

bool ConversionRun::is_output_refusal(const QString &line, const QString &output_path)
{
    // ffmpeg's own words when "-n" finds the output there already.
    return !output_path.isEmpty()
           && line.trimmed() == QStringLiteral("File '") + output_path + QStringLiteral("' already exists. Exiting.");
}

QString ConversionRun::output_exists_text(const QString &output_path)
{
    return TextFormat::fill(orvex::tr("conversion_output_exists"),
                            {{QStringLiteral("file"), TextFormat::isolate_ltr(output_path)}});
}

QString ConversionRun::exit_code_text(int exit_code)
{
    return QStringLiteral("فشل التحويل برمز خروج: ") + QString::number(exit_code);
}

qint64 ConversionRun::process_id() const
{
    return process_ ? process_->process_id() : 0;
}

void ConversionRun::start(const QString &ffmpeg, const QString &input, const QStringList &arguments,
                          const QString &output_path)
{
    // A second start during a run is ignored, because both children share this object's flags and
    // output path.
    if (running_)
        return;
    running_ = true;
    cancelled_ = false;
    probing_ = true;
    converting_ = true;
    output_path_ = output_path;
    output_taken_ = false;
    held_line_.clear();
    // A fresh object brings the shown percentage back to 0; the old one would swallow each value
    // below where the last run ended.
    progress_ = ConversionProgress();
    probe_->start(ffmpeg, input);

    auto *process = new ProcessRunner(this);
    process->set_owner(QStringLiteral("convert"));
    // ffmpeg writes its progress to standard error, so the channels are merged to have it arrive
    // through the `line` signal.
    process->set_channels(ProcessRunner::Channels::Merged);
    process_ = process;
    connect(process, &ProcessRunner::line, this, &ConversionRun::on_line);
    connect(process, &ProcessRunner::finished, this, [this, process](const ProcessRunner::Result &result) {
        // Deleted later because this handler runs inside the runner's own signal.
        process->deleteLater();
        process_ = nullptr;
        converting_ = false;
        // A file ffmpeg did not finish is no conversion: it does not stay behind.
        if (cancelled_ || !result.succeeded())
            discard_output();
        if (!cancelled_) {
            // Tested before the exit status, because a refusal also ends ffmpeg and would
            // otherwise be reported as a bare exit code.
            if (output_taken_) {
                Console::line(QStringLiteral("❌ The output file appeared meanwhile: ") + output_path_);
                Q_EMIT failed(output_exists_text(output_path_));
            } else if (result.failed_to_start) {
                Console::line(QStringLiteral("❌ Cannot start ffmpeg: ") + result.error);
                Q_EMIT failed(result.error);
            } else if (result.succeeded()) {
                Q_EMIT completed(output_path_);
            } else {
                Q_EMIT failed(exit_code_text(result.exit_code));
            }
        }
        // Nobody needs the duration any more.
        if (probing_)
            probe_->cancel(cancel_grace_ms);
        // Ends the run now if the probe has already answered; otherwise the probe's `finished` or
        // `cancelled` does it.
        end_if_done();
    });
    reader_clock_.start();
    Console::line(QStringLiteral("🔄 Converting: ") + ffmpeg + u' ' + arguments.join(u' '));
    process->start(ffmpeg, arguments);
}

void ConversionRun::on_duration(std::optional<double> duration)
{
    probing_ = false;
    if (!cancelled_) {
        duration_ = duration;
        progress_.set_duration(duration);
        Q_EMIT duration_known(duration);
        // The held line is shown only now that the duration is set, so its position becomes a true
        // percentage. `std::exchange` empties the member before `progress` is emitted. Once the
        // conversion has ended the line is stale and is not shown.
        if (!held_line_.isEmpty() && converting_)
            show(std::exchange(held_line_, QString()));
    }
    end_if_done();
}

void ConversionRun::on_line(const QString &raw_line)
{
    const QString line = raw_line.trimmed();
    // Checked ahead of the `cancelled_` test: even in a cancelled run `discard_output` must know
    // that the file belongs to someone else.
    if (is_output_refusal(line, output_path_))
        output_taken_ = true;
    if (line.isEmpty() || cancelled_)
        return;
    if (line.contains(QStringLiteral("Error")) || line.contains(QStringLiteral("error")))
        Console::line(QStringLiteral("⚠️ ffmpeg: ") + line);
    // Without the duration a position means nothing yet; the newest one waits for it.
    if (probing_ && ConversionProgress::time_position(line)) {
        // Overwrites the previous held line, since only the latest position matters when the
        // duration arrives.
        held_line_ = line;
        return;
    }
    show(line);
}

void ConversionRun::show(const QString &line)
{
    if (const std::optional<double> percent = progress_.feed(line, reader_clock_.elapsed() / 1000.0))
        Q_EMIT progress(*percent);
}

void ConversionRun::cancel()
{
    if (!running_ || cancelled_)
        return;
    // Set before the children are stopped, so that whatever they still deliver is treated as part
    // of a cancelled run.
    cancelled_ = true;
    if (probing_)
        probe_->cancel(cancel_grace_ms);
    if (process_)
        process_->stop(cancel_grace_ms);
}

void ConversionRun::end_if_done()
{
    if (!running_ || probing_ || converting_)
        return;
    // Cleared before the signal, so that a slot connected to `finished` can start the next run at
    // once.
    running_ = false;
    Q_EMIT finished();
}

} // namespace orvex
