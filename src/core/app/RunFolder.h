#pragma once

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace orvex {

// The program's own folder in the system's temporary folder, made at start
// ("orvex_run_" and a random part, readable by its owner only) for whatever
// temporary files a run needs. A lock file inside it, held for the whole run,
// tells other instances that the folder is in use; a run that ends abnormally
// leaves its folder behind with the lock of a process that no longer exists,
// and the next clean close of any instance removes it (remove_stale).
class RunFolder
{
public:
    // What every run folder's name begins with.
    static QString prefix();
    // The lock file's name inside a run folder.
    static QString lock_name();

    // Makes a fresh folder in `temp_dir` (the system's temporary folder when
    // empty) and takes its lock. Never throws: without a folder path() is empty.
    explicit RunFolder(const QString &temp_dir = QString());
    // Lets go of the lock and removes the folder with its contents.
    ~RunFolder();
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    // The folder; empty when it could not be made or has been removed.
    QString path() const { return path_; }
    // Lets go of the lock and removes the folder now (the program is closing).
    void remove();

    struct Cleanup
    {
        QStringList in_use;  // folders another running instance holds
        QStringList removed; // stale folders deleted
        QStringList failed;  // stale folders that could not be deleted entirely
    };
    // Looks at every entry of `temp_dir` named with the prefix and deletes the
    // folders no running process holds, except `own`. An entry that is a link,
    // or not a folder, or not owned by this user, is left alone: the
    // temporary folder is shared with everyone. A folder without its lock file
    // is being made right now unless it is older than a minute.
    static Cleanup remove_stale(const QString &temp_dir, const QString &own = QString());

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace orvex
