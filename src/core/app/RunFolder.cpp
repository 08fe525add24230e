#include "app/RunFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvex {

namespace {

// How long a folder without its lock file counts as being made by a starting instance.
constexpr qint64 unlocked_grace_ms = 60 * 1000;

QString same_path(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A real folder of this user's, looked at without following a link.
bool is_own_plain_folder(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
#else
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && !info.isJunction();
#endif
}

// Only a folder named in full: an empty or relative name would mean the working folder.
bool usable_base(const QString &folder)
{
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) && QFileInfo(folder).isDir();
}

} // namespace

QString RunFolder::prefix()
{
    return QStringLiteral("orvex_run_");
}

QString RunFolder::lock_name()
{
    return QStringLiteral("run.lock");
}

RunFolder::RunFolder(const QString &temp_dir)
{
    const QString base = temp_dir.isEmpty() ? QDir::tempPath() : temp_dir;
    if (!usable_base(base))
        return;
    // QTemporaryDir makes the folder under a fresh name with mode 0700.
    QTemporaryDir folder(QDir(base).filePath(prefix() + QStringLiteral("XXXXXX")));
    if (!folder.isValid())
        return;
    folder.setAutoRemove(false);
    auto lock = std::make_unique<QLockFile>(QDir(folder.path()).filePath(lock_name()));
    // Stale only when its process is gone, however long a run lasts.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        QDir(folder.path()).removeRecursively();
        return;
    }
    path_ = folder.path();
    lock_ = std::move(lock);
}

RunFolder::~RunFolder()
{
    remove();
}

void RunFolder::remove()
{
    if (path_.isEmpty())
        return;
    if (lock_)
        lock_->unlock();
    lock_.reset();
    if (is_own_plain_folder(path_))
        QDir(path_).removeRecursively();
    path_.clear();
}

RunFolder::Cleanup RunFolder::remove_stale(const QString &temp_dir, const QString &own)
{
    Cleanup cleanup;
    if (!usable_base(temp_dir))
        return cleanup;
    const QString own_path = own.isEmpty() ? QString() : same_path(own);
    const QDir base(temp_dir);
    const QDir::Filters every = QDir::Dirs | QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    const QStringList names = base.entryList({prefix() + QLatin1Char('*')}, every, QDir::Name);
    for (const QString &name : names) {
        const QString path = base.filePath(name);
        if (!own_path.isEmpty() && same_path(path) == own_path)
            continue;
        if (!is_own_plain_folder(path))
            continue;
        const QString lock_path = QDir(path).filePath(lock_name());
        const QFileInfo lock_info(lock_path);
        if (!lock_info.exists() && !lock_info.isSymLink()) {
            const QDateTime made = QFileInfo(path).lastModified();
            if (made.isValid() && qAbs(made.msecsTo(QDateTime::currentDateTime())) < unlocked_grace_ms) {
                cleanup.in_use.append(path);
                continue;
            }
        }
        // Held by a live process: in use. The lock of a process that is gone is
        // taken over, which also keeps a second closing instance away meanwhile.
        QLockFile lock(lock_path);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0)) {
            cleanup.in_use.append(path);
            continue;
        }
        // Removing the folder takes the lock file with it.
        if (QDir(path).removeRecursively())
            cleanup.removed.append(path);
        else
            cleanup.failed.append(path);
    }
    return cleanup;
}

} // namespace orvex
