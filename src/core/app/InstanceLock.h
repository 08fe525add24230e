#pragma once

#include <QLockFile>
#include <QString>

namespace orvex {

// Tells whether this process is the one running copy of the program on a data
// folder. The first copy takes a lock file in the data folder and holds it for
// its whole life; a second copy started on the same folder is refused the lock
// and must leave the schedule and the download history to the first, which
// would otherwise both start the same due downloads and each rewrite the files
// from its own memory. A copy that ended without letting go (a crash, a kill)
// leaves a lock naming a process that no longer runs, which the next copy
// takes over.
class InstanceLock
{
public:
    // The lock file's name in the data folder.
    static QString file_name();

    explicit InstanceLock(const QString &data_dir);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    enum class Claim {
        Held,          // this process holds the lock
        HeldElsewhere, // another running copy holds it
        Unavailable,   // no lock can be made there (permissions, a full disk)
    };
    // Takes the lock when no running copy holds it. Never waits.
    Claim acquire();
    bool held() const { return held_; }
    // The process that holds the lock after acquire() was refused, when known (else 0).
    qint64 holder_pid() const;
    QString path() const { return path_; }

private:
    QString path_;
    QLockFile lock_;
    bool held_ = false;
};

} // namespace orvex
