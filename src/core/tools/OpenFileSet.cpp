#include "tools/OpenFileSet.h"

#include <QDir>
#include <QFile>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(Q_OS_LINUX)
#include <dirent.h>
#endif

#if defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace orvex {

#if defined(Q_OS_LINUX)
namespace {

bool all_digits(const char *text)
{
    if (*text == '\0')
        return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

// Adds the regular files open in one process; a process that ended or that we may not
// inspect simply adds nothing.
void add_open_files(int proc_fd, const char *pid, QSet<std::pair<quint64, quint64>> &ids)
{
    char fd_path[sizeof(dirent::d_name) + sizeof("/fd")];
    std::snprintf(fd_path, sizeof fd_path, "%s/fd", pid);
    const int fd_dir = ::openat(proc_fd, fd_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_dir < 0)
        return;
    DIR *dir = ::fdopendir(fd_dir);
    if (dir == nullptr) {
        ::close(fd_dir);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        if (!all_digits(entry->d_name))
            continue;
        struct stat st {};
        // Follows the descriptor link to the open file itself.
        if (::fstatat(fd_dir, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            ids.insert({quint64(st.st_dev), quint64(st.st_ino)});
    }
    ::closedir(dir);
}

} // namespace
#endif

OpenFileSet OpenFileSet::scan()
{
    OpenFileSet set;
#if defined(Q_OS_LINUX)
    const int proc_fd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc_fd < 0)
        return set;
    DIR *proc = ::fdopendir(proc_fd);
    if (proc == nullptr) {
        ::close(proc_fd);
        return set;
    }
    while (const dirent *entry = ::readdir(proc)) {
        if (all_digits(entry->d_name))
            add_open_files(proc_fd, entry->d_name, set.ids_);
    }
    ::closedir(proc);
#endif
    return set;
}

bool OpenFileSet::contains(const QString &path) const
{
#if defined(Q_OS_UNIX)
    if (ids_.isEmpty())
        return false;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return ids_.contains({quint64(st.st_dev), quint64(st.st_ino)});
#else
    Q_UNUSED(path);
    return false;
#endif
}

bool OpenFileSet::is_locked(const QString &path)
{
#if defined(Q_OS_UNIX)
    // O_NOFOLLOW: a link put in the file's place is never opened; O_NONBLOCK: nor does a
    // FIFO put there stall the probe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return locked;
#elif defined(Q_OS_WIN)
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return true;
    ::CloseHandle(handle);
    return false;
#else
    Q_UNUSED(path);
    return false;
#endif
}

} // namespace orvex
