#pragma once

#include "tools/TempCleaner.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>

namespace orvex {

// Runs TempCleaner::run on a worker thread and reports on the thread that owns the job,
// so the walks (the system's temporary folder can be large) never stall the window.
class TempCleanupJob : public QObject
{
    Q_OBJECT

public:
    // A job destroyed while its clean-up runs lets the clean-up finish unseen.
    explicit TempCleanupJob(QObject *parent = nullptr);

    // Starts a clean-up; false (and nothing started) while the previous one still runs.
    // `now` invalid: the time of the start.
    bool start(const TempCleaner::Folders &folders, const QDateTime &now = QDateTime());
    bool is_running() const { return running_; }

Q_SIGNALS:
    // Exactly once per successful start. A clean-up that failed as a whole carries the
    // error in `failure`.
    void finished(const orvex::TempCleaner::Result &result);

private:
    QFutureWatcher<TempCleaner::Result> watcher_;
    bool running_ = false;
};

} // namespace orvex
