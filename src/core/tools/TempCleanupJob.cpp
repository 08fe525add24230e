#include "tools/TempCleanupJob.h"

#include "app/Console.h"

#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace orvex {

namespace {

TempCleaner::Result guarded_run(const TempCleaner::Folders &folders, const QDateTime &now)
{
    try {
        return TempCleaner::run(folders, now);
    } catch (const std::exception &error) {
        TempCleaner::Result result;
        result.failure = QString::fromLocal8Bit(error.what());
        Console::line(QStringLiteral("❌ Cleanup error: ") + result.failure);
        return result;
    }
}

} // namespace

TempCleanupJob::TempCleanupJob(QObject *parent)
    : QObject(parent)
    , watcher_(this)
{
    connect(&watcher_, &QFutureWatcher<TempCleaner::Result>::finished, this,
            [this] {
                running_ = false;
                Q_EMIT finished(watcher_.result());
            });
}

bool TempCleanupJob::start(const TempCleaner::Folders &folders, const QDateTime &now)
{
    if (is_running())
        return false;
    const QDateTime at = now.isValid() ? now : QDateTime::currentDateTime();
    running_ = true;
    watcher_.setFuture(QtConcurrent::run(guarded_run, folders, at));
    return true;
}

} // namespace orvex
