#include "app/InstanceLock.h"

#include <QDir>

namespace orvex {

QString InstanceLock::file_name()
{
    return QStringLiteral("orvex_instance.lock");
}

InstanceLock::InstanceLock(const QString &data_dir)
    : path_(QDir(data_dir).filePath(file_name())),
      lock_(path_)
{
    // Stale only when its process is gone, however long the other copy runs.
    lock_.setStaleLockTime(0);
}

InstanceLock::~InstanceLock()
{
    if (held_)
        lock_.unlock();
}

InstanceLock::Claim InstanceLock::acquire()
{
    if (!held_)
        held_ = lock_.tryLock(0);
    if (held_)
        return Claim::Held;
    return lock_.error() == QLockFile::LockFailedError ? Claim::HeldElsewhere : Claim::Unavailable;
}

qint64 InstanceLock::holder_pid() const
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (held_ || !lock_.getLockInfo(&pid, &host, &application))
        return 0;
    return pid;
}

} // namespace orvex
