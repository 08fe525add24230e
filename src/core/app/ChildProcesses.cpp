#include "app/ChildProcesses.h"

#include "app/ProcessRunner.h"
#include "download/FilesInUse.h"

#include <QMutexLocker>

namespace orvex {

ChildProcesses &ChildProcesses::instance()
{
    static ChildProcesses registry;
    return registry;
}

void ChildProcesses::join(ProcessRunner *runner)
{
    {
        QMutexLocker lock(&mutex_);
        if (!runners_.contains(runner))
            runners_.append(runner);
    }
    // The files a running download writes are not to be moved meanwhile.
    FilesInUse::instance().follow(runner);
}

void ChildProcesses::leave(ProcessRunner *runner)
{
    {
        QMutexLocker lock(&mutex_);
        runners_.removeAll(runner);
    }
    FilesInUse::instance().release(runner);
}

QList<ProcessRunner *> ChildProcesses::snapshot(const QString &owner) const
{
    QMutexLocker lock(&mutex_);
    QList<ProcessRunner *> found;
    for (ProcessRunner *runner : runners_) {
        if (owner.isEmpty() || runner->owner() == owner)
            found.append(runner);
    }
    return found;
}

void ChildProcesses::stop(const QString &owner, int grace_ms)
{
    // A stop may finish a runner at once and make it leave: work on a copy.
    for (ProcessRunner *runner : snapshot(owner)) {
        if (snapshot(QString()).contains(runner))
            runner->stop(grace_ms);
    }
}

void ChildProcesses::stop_all(int grace_ms)
{
    stop(QString(), grace_ms);
}

void ChildProcesses::kill_all()
{
    for (ProcessRunner *runner : snapshot(QString())) {
        if (snapshot(QString()).contains(runner))
            runner->kill();
    }
}

bool ChildProcesses::any_running(const QString &owner) const
{
    return !snapshot(owner).isEmpty();
}

int ChildProcesses::running_count() const
{
    QMutexLocker lock(&mutex_);
    return int(runners_.size());
}

QList<qint64> ChildProcesses::process_ids(const QString &owner) const
{
    QList<qint64> ids;
    for (ProcessRunner *runner : snapshot(owner)) {
        if (runner->process_id() > 0)
            ids.append(runner->process_id());
    }
    return ids;
}

} // namespace orvex
