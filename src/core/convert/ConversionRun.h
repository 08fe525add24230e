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

// One conversion of the Convert tab: the duration probe, then the ffmpeg run
// with its progress, then exactly one of completed or failed, and always
// `finished` at the very end. A cancelled run reports neither completed nor
// failed, only `finished` once its child has gone. The children run for the
// Convert tab (owner "convert"); nothing here blocks.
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
    // Terminates the child, and kills it when it still runs after the grace time.
    void cancel();

    bool is_running() const { return running_; }
    bool is_cancelled() const { return cancelled_; }
    // The duration found by the probe, once it has answered.
    std::optional<double> conversion_duration() const { return duration_; }
    qint64 process_id() const;

    // The failure text for an exit code.
    static QString exit_code_text(int exit_code);

Q_SIGNALS:
    void duration_known(std::optional<double> duration_seconds);
    void progress(double percent);
    void completed(const QString &output_path);
    void failed(const QString &error_message);
    void finished();

private:
    void on_duration(std::optional<double> duration);
    void on_line(const QString &line);
    void end();

    QString ffmpeg_;
    QStringList arguments_;
    QString output_path_;
    DurationProbe *probe_ = nullptr;
    QPointer<ProcessRunner> process_;
    ConversionProgress progress_;
    QElapsedTimer reader_clock_;
    std::optional<double> duration_;
    bool running_ = false;
    bool cancelled_ = false;
};

} // namespace orvex
