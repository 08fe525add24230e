#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace orvex {

class ProcessRunner;

// Finds a media file's duration with "ffmpeg -i <file>" (the "Duration:"
// line of its standard error), without blocking: the answer comes by signal,
// after at most the time-out. Any failure, the time-out included, answers
// "unknown". The child runs for the Convert tab (owner "convert").
class DurationProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeout_ms = 10000;

    explicit DurationProbe(QObject *parent = nullptr);
    ~DurationProbe() override;

    void start(const QString &ffmpeg, const QString &input);
    // Ends a probe still running; `finished` is not emitted for it.
    void stop();
    // Ends a probe still running and says `cancelled` once its child has gone.
    void cancel(int grace_ms = 500);
    bool is_running() const;

Q_SIGNALS:
    void finished(std::optional<double> duration_seconds);
    void cancelled();

private:
    QPointer<ProcessRunner> runner_;
    bool cancelling_ = false;
};

} // namespace orvex
