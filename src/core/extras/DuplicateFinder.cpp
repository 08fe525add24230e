#include "extras/DuplicateFinder.h"

#include "extras/FolderWalk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <QSet>

#include <cstring>
#include <utility>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace orvex {

namespace {

// The whole contents are compared through a digest that nobody can make two
// different files share on purpose; the head only filters, so MD5 serves there.
constexpr auto content_algorithm = QCryptographicHash::Blake2b_256;
constexpr qint64 read_chunk = 1 << 20;

struct Candidate
{
    QString path;
    qint64 size = 0;
    qsizetype group = 0;
};

} // namespace

DuplicateFinder::DuplicateFinder(QString folder, int threads, const std::atomic_bool *stop)
    : folder_(std::move(folder)),
      // Twice the cores: most reads are short, and a thread spends much of
      // each in the kernel opening the file.
      threads_(threads > 0 ? threads : 2 * QThread::idealThreadCount()),
      stop_(stop)
{
}

std::optional<std::pair<quint64, quint64>> DuplicateFinder::file_identity(const QString &path)
{
#if defined(Q_OS_WIN)
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return std::make_pair(quint64(information.dwVolumeSerialNumber),
                          (quint64(information.nFileIndexHigh) << 32) | quint64(information.nFileIndexLow));
#else
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return std::make_pair(quint64(status.st_dev), quint64(status.st_ino));
#endif
}

QByteArray DuplicateFinder::head_digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    char head[head_bytes];
    const qint64 got = file.read(head, head_bytes);
    if (got < 0)
        return {};
    return QCryptographicHash::hash(QByteArrayView(head, got), QCryptographicHash::Md5);
}

QByteArray DuplicateFinder::content_digest(const QString &path, qint64 size, const std::atomic_bool *stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    QCryptographicHash hash(content_algorithm);
    // One buffer per thread, kept: a fresh megabyte per file costs more than reading most files.
    thread_local QByteArray buffer(read_chunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (FolderWalk::stopped(stop))
            return {};
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            return {};
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), got));
        total += got;
        if (total > size)
            return {};
    }
    // A file that changed its size since the walk is no longer what was measured.
    if (total != size)
        return {};
    return hash.result();
}

bool DuplicateFinder::same_contents(const QString &first, const QString &second, qint64 size,
                                    const std::atomic_bool *stop)
{
    QFile one(first);
    QFile two(second);
    if (!one.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !two.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    thread_local QByteArray buffer_one(read_chunk, Qt::Uninitialized);
    thread_local QByteArray buffer_two(read_chunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        if (FolderWalk::stopped(stop))
            return false;
        const qint64 got = one.read(buffer_one.data(), buffer_one.size());
        if (got < 0 || two.read(buffer_two.data(), got) != got)
            return false;
        if (got == 0)
            break;
        if (std::memcmp(buffer_one.constData(), buffer_two.constData(), size_t(got)) != 0)
            return false;
        total += got;
        if (total > size)
            return false;
    }
    // Both at their end, and neither changed its size since the walk.
    char extra = 0;
    return total == size && two.read(&extra, 1) == 0;
}

QList<DuplicatePair> DuplicateFinder::find() const
{
    // Sizes, in the order the walk first meets them, each with its files in walk order.
    QHash<qint64, qsizetype> group_of_size;
    QList<QStringList> groups;
    QList<qint64> group_sizes;
    FolderWalk::walk(
        folder_,
        [&](const FolderWalk::Folder &folder) {
            for (const QFileInfo &file : folder.files) {
                if (file.isSymLink() || !file.isFile())
                    continue;
                const qint64 size = file.size();
                if (size <= 0)
                    continue;
                const auto found = group_of_size.constFind(size);
                if (found == group_of_size.constEnd()) {
                    group_of_size.insert(size, groups.size());
                    groups.append(QStringList{file.filePath()});
                    group_sizes.append(size);
                } else {
                    groups[*found].append(file.filePath());
                }
            }
        },
        stop_);

    // Only files that share their size with another are opened. Of the names
    // a file has (hard links), only the first one the walk met takes part.
    QList<Candidate> candidates;
    for (qsizetype g = 0; g < groups.size() && !FolderWalk::stopped(stop_); ++g) {
        if (groups[g].size() < 2)
            continue;
        QStringList distinct;
        QSet<std::pair<quint64, quint64>> identities;
        for (const QString &path : std::as_const(groups[g])) {
            const std::optional<std::pair<quint64, quint64>> identity = file_identity(path);
            if (identity) {
                if (identities.contains(*identity))
                    continue;
                identities.insert(*identity);
            }
            distinct.append(path);
        }
        if (distinct.size() < 2)
            continue;
        for (const QString &path : std::as_const(distinct))
            candidates.append({path, group_sizes[g], g});
    }
    if (candidates.isEmpty() || FolderWalk::stopped(stop_))
        return {};

    QThreadPool pool;
    pool.setMaxThreadCount(threads_);
    const std::atomic_bool *stop = stop_;
    const QList<QByteArray> heads = QtConcurrent::blockingMapped<QList<QByteArray>>(
        &pool, candidates, [stop](const Candidate &candidate) {
            return FolderWalk::stopped(stop) ? QByteArray() : head_digest(candidate.path);
        });
    if (FolderWalk::stopped(stop_))
        return {};

    // Files of one size that share their head, in walk order. Two such files
    // are compared byte for byte; of three or more, each is read whole into a
    // digest. Short files too: MD5 can be made to agree for different contents.
    QHash<QByteArray, QList<qsizetype>> same_head;
    QList<QByteArray> head_keys;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (heads[i].isEmpty())
            continue;
        const QByteArray key = heads[i] + QByteArray::number(candidates[i].group);
        auto found = same_head.find(key);
        if (found == same_head.end()) {
            same_head.insert(key, {i});
            head_keys.append(key);
        } else {
            found->append(i);
        }
    }
    struct Job
    {
        qsizetype first = 0;
        qsizetype second = -1;   // -1: a digest of `first`
    };
    QList<Job> jobs;
    QList<QByteArray> contents(candidates.size());
    for (const QByteArray &key : std::as_const(head_keys)) {
        const QList<qsizetype> &members = same_head[key];
        if (members.size() < 2)
            continue;
        if (members.size() == 2) {
            jobs.append({members[0], members[1]});
        } else {
            for (qsizetype i : members)
                jobs.append({i, -1});
        }
    }
    const QList<QByteArray> done = QtConcurrent::blockingMapped<QList<QByteArray>>(
        &pool, jobs, [&candidates, stop](const Job &job) {
            if (job.second < 0)
                return content_digest(candidates[job.first].path, candidates[job.first].size, stop);
            return same_contents(candidates[job.first].path, candidates[job.second].path, candidates[job.first].size,
                                 stop)
                       ? QByteArray("=") + QByteArray::number(job.first)
                       : QByteArray();
        });
    if (FolderWalk::stopped(stop_))
        return {};
    for (qsizetype k = 0; k < jobs.size(); ++k) {
        contents[jobs[k].first] = done[k];
        if (jobs[k].second >= 0)
            contents[jobs[k].second] = done[k];
    }

    // Candidates of one size are consecutive, in walk order.
    QList<DuplicatePair> pairs;
    QHash<QByteArray, QString> first_with;
    qsizetype group = -1;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (candidates[i].group != group) {
            group = candidates[i].group;
            first_with.clear();
        }
        if (contents[i].isEmpty())
            continue;
        const auto original = first_with.constFind(contents[i]);
        if (original == first_with.constEnd())
            first_with.insert(contents[i], candidates[i].path);
        else
            pairs.append({*original, candidates[i].path, candidates[i].size});
    }
    return pairs;
}

} // namespace orvex
