#include "extras/DuplicateFinder.h"

#include "extras/FolderWalk.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <utility>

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

DuplicateFinder::DuplicateFinder(QString folder, int threads)
    : folder_(std::move(folder)),
      threads_(threads > 0 ? threads : QThread::idealThreadCount())
{
}

QByteArray DuplicateFinder::head_digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(head_bytes);
    if (file.error() != QFileDevice::NoError)
        return {};
    return QCryptographicHash::hash(head, QCryptographicHash::Md5);
}

QByteArray DuplicateFinder::content_digest(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(content_algorithm);
    QByteArray buffer(read_chunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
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

QList<DuplicatePair> DuplicateFinder::find() const
{
    // Sizes, in the order the walk first meets them, each with its files in walk order.
    QHash<qint64, qsizetype> group_of_size;
    QList<QStringList> groups;
    QList<qint64> group_sizes;
    FolderWalk::walk(folder_, [&](const FolderWalk::Folder &folder) {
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
    });

    // Only files that share their size with another are opened.
    QList<Candidate> candidates;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        if (groups[g].size() < 2)
            continue;
        for (const QString &path : std::as_const(groups[g]))
            candidates.append({path, group_sizes[g], g});
    }
    if (candidates.isEmpty())
        return {};

    QThreadPool pool;
    pool.setMaxThreadCount(threads_);
    const QList<QByteArray> heads = QtConcurrent::blockingMapped<QList<QByteArray>>(
        &pool, candidates, [](const Candidate &candidate) { return head_digest(candidate.path); });

    // A file whose head no other file of its size shares has no twin. Of the
    // others, a file no longer than the head was read whole already.
    QHash<QByteArray, int> head_count;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (!heads[i].isEmpty())
            ++head_count[heads[i] + QByteArray::number(candidates[i].group)];
    }
    QList<qsizetype> to_read;
    QList<QByteArray> contents(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (heads[i].isEmpty() || head_count.value(heads[i] + QByteArray::number(candidates[i].group)) < 2)
            continue;
        if (candidates[i].size <= head_bytes)
            contents[i] = heads[i];
        else
            to_read.append(i);
    }
    const QList<QByteArray> read = QtConcurrent::blockingMapped<QList<QByteArray>>(
        &pool, to_read, [&candidates](qsizetype i) { return content_digest(candidates[i].path, candidates[i].size); });
    for (qsizetype k = 0; k < to_read.size(); ++k)
        contents[to_read[k]] = read[k];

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
