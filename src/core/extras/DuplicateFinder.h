#pragma once

#include "extras/DuplicatePair.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>
#include <utility>

namespace orvex {

// Finds the files below a folder whose whole contents agree, in three stages:
// files are grouped by size (a file whose size no other file has is never
// opened; empty files are never reported); within a size, the digest of the
// first 8192 bytes sorts out most files that differ; files that pass it are
// read whole and paired only when their whole contents agree (two files
// compared byte for byte, more through digests of their whole contents).
// Pairs come in the order of the sizes as the walk first met them, and within
// a size in walk order; three copies give two pairs, both naming the first
// copy. Links are not followed, so a link and the file it points to are never
// a pair, and two hard links to one file (one device, one inode) are two
// names of that file, not a pair: only the first name the walk meets takes
// part. Files that cannot be read are left out. Synchronous; callable from
// any thread; the files are read on `threads` threads (by default twice the
// cores). A set stop flag ends the search between two files (and between two
// chunks of a large one); what it found by then is of no use and is dropped.
class DuplicateFinder
{
public:
    static constexpr qint64 head_bytes = 8192;

    explicit DuplicateFinder(QString folder, int threads = 0, const std::atomic_bool *stop = nullptr);

    QList<DuplicatePair> find() const;

    // The digest of the first `head_bytes` bytes of a file; empty when it cannot be read.
    static QByteArray head_digest(const QString &path);
    // The digest of the whole file; empty when it cannot be read or its size
    // is no longer `size`.
    static QByteArray content_digest(const QString &path, qint64 size, const std::atomic_bool *stop = nullptr);
    // Whether two files of `size` bytes hold the same bytes, read side by side;
    // false when either cannot be read or is no longer `size` bytes long.
    static bool same_contents(const QString &first, const QString &second, qint64 size,
                              const std::atomic_bool *stop = nullptr);
    // The device and the file number on it that a name leads to (the inode
    // on POSIX systems); nothing when the file cannot be asked.
    static std::optional<std::pair<quint64, quint64>> file_identity(const QString &path);

private:
    QString folder_;
    int threads_ = 0;
    const std::atomic_bool *stop_ = nullptr;
};

} // namespace orvex
