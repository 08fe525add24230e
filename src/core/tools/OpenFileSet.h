#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>

#include <utility>

namespace orvex {

// Tells whether some process is still using a file, so the clean-up can leave it alone.
//
// On Linux, `scan` reads the descriptor links under /proc/<pid>/fd once and keeps the
// device and inode of every regular file open in any process it may inspect (processes
// it cannot read are passed over). Elsewhere the set is empty and only the lock probe
// speaks.
class OpenFileSet
{
public:
    static OpenFileSet scan();

    // True when the file at `path` (the entry itself, never a link's target) was open when
    // the set was made.
    bool contains(const QString &path) const;
    // True when the file cannot be taken for exclusive use right now: on POSIX systems a
    // non-blocking exclusive flock() on a fresh descriptor fails, on Windows opening it
    // without sharing fails. A file that cannot even be opened for the probe counts as
    // locked, so the clean-up errs on the side of keeping it.
    static bool is_locked(const QString &path);
    // `contains` or `is_locked`; the cheap test first, so the probe never touches a file
    // this process itself has open.
    bool in_use(const QString &path) const { return contains(path) || is_locked(path); }

    qsizetype size() const { return ids_.size(); }

private:
    QSet<std::pair<quint64, quint64>> ids_;
};

} // namespace orvex
