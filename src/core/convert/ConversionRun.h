#pragma once

#include "convert/ConversionProgress.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvex {

class DurationProbe;
class ProcessRunner;

// One conversion of the Convert tab: ffmpeg converting, with its progress,
// then exactly one of completed or failed, and always `finished` at the very
// end. The duration probe runs beside the conversion rather than before it,
// so the conversion takes no longer than ffmpeg alone; progress lines that
// arrive before the duration is known wait for it. A cancelled run reports
// neither completed nor failed, only `finished` once its children have gone.
// A conversion that does not finish (failed, cancelled, or cut short when the
// run goes away) leaves no output file behind. ffmpeg never writes over a
// file: one that takes the output name after it was chosen stays as it is,
// and the run fails saying so.
// The children run for the Convert tab (owner "convert"); nothing blocks.
class ConversionRun : public QObject
{
    Q_OBJECT

public:
    static constexpr int cancel_grace_ms = 500;

    explicit ConversionRun(QObject *parent = nullptr);
    ~ConversionRun() override;

    // `arguments` is the ffmpeg argument list (without the program), writing `output_path`.
    void start(const QString &ffmpeg, const QString &input, const QStringList &arguments,
               const QString &output_path);
    // Terminates the children, and kills them when they still run after the grace time.
    void cancel();

    bool is_running() const { return running_; }
    // ffmpeg still converts, and nobody has cancelled it: the run has not reported yet.
    bool is_converting() const { return converting_ && !cancelled_; }
    bool is_cancelled() const { return cancelled_; }
    // The duration found by the probe, once it has answered.
    std::optional<double> conversion_duration() const { return duration_; }
    // The converting ffmpeg's process id; 0 when it does not run.
    qint64 process_id() const;

    // The failure text for an exit code.
    static QString exit_code_text(int exit_code);
    // The failure text when the output name was taken meanwhile.
    static QString output_exists_text(const QString &output_path);
    // ffmpeg's line refusing to write over `output_path`.
    static bool is_output_refusal(const QString &line, const QString &output_path);

Q_SIGNALS:
    void duration_known(std::optional<double> duration_seconds);
    void progress(double percent);
    void completed(const QString &output_path);
    void failed(const QString &error_message);
    void finished();

private:
    // Removes the output file of a conversion that did not finish.
    void discard_output();
    void on_duration(std::optional<double> duration);
    void on_line(const QString &line);
    void show(const QString &line);
    void end_if_done();

    QString output_path_;
    DurationProbe *probe_ = nullptr;
    QPointer<ProcessRunner> process_;
    ConversionProgress progress_;
    QElapsedTimer reader_clock_;
    std::optional<double> duration_;
    // The newest progress line read while the duration was still being looked up.
    QString held_line_;
    bool probing_ = false;
    bool converting_ = false;
    bool running_ = false;
    bool cancelled_ = false;
    // ffmpeg found the output name taken and wrote nothing.
    bool output_taken_ = false;
};

} // namespace orvex
