#include "batch/BatchFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace orvex {

namespace {

// Whether a folder may hold this user's address lists: a real folder (not a
// link someone put there) that this user owns.
bool usable(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return false;
#if defined(Q_OS_UNIX)
    return info.ownerId() == ::geteuid();
#else
    return true;
#endif
}

} // namespace

QString BatchFile::folder(QString *error)
{
    const QString shared = QDir(QDir::tempPath()).filePath(QStringLiteral("Orvex_Downloader"));
    if (!QFileInfo::exists(shared) && !QFileInfo(shared).isSymLink()) {
        QDir().mkpath(shared);
        QFile::setPermissions(shared, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (usable(shared))
        return shared;
    // Someone else's folder of that name: this user's own, beside it.
#if defined(Q_OS_UNIX)
    const QString own = shared + QStringLiteral("-%1").arg(::geteuid());
#else
    const QString own = shared + QStringLiteral("-own");
#endif
    if (!QFileInfo::exists(own) && !QFileInfo(own).isSymLink()) {
        QDir().mkpath(own);
        QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (usable(own))
        return own;
    if (error)
        *error = QStringLiteral("cannot use the folder %1").arg(QDir::toNativeSeparators(shared));
    return QString();
}

std::unique_ptr<BatchFile> BatchFile::create(const QString &prefix, const QByteArray &contents, QString *error)
{
    const QString where = folder(error);
    if (where.isEmpty())
        return nullptr;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    auto file = std::make_unique<QTemporaryFile>(
        QDir(where).filePath(prefix + u'_' + stamp + QStringLiteral("_XXXXXX.txt")));
    // QTemporaryFile creates the file new (never opens one that is there) with mode 0600.
    if (!file->open() || file->write(contents) != contents.size() || !file->flush()) {
        if (error)
            *error = file->errorString();
        return nullptr;
    }
    file->close();
    std::unique_ptr<BatchFile> batch(new BatchFile);
    batch->file_ = std::move(file);
    return batch;
}

BatchFile::~BatchFile() = default;

QString BatchFile::path() const
{
    return file_ ? file_->fileName() : QString();
}

} // namespace orvex
