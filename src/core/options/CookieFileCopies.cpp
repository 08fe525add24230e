#include "options/CookieFileCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <memory>

namespace orvex {

namespace {

// A cookies file is a few kilobytes; a browser export of every site stays far below this.
constexpr qint64 max_cookies_size = 64LL * 1024 * 1024;

struct Copies
{
    QMutex mutex;
    // Made on first use, removed with the copies when the process ends.
    std::unique_ptr<QTemporaryDir> folder;
    quint64 next = 0;
};

Copies &copies()
{
    static Copies instance;
    return instance;
}

// The folder, made on first use; null when it cannot be made. Called with the mutex held.
QTemporaryDir *private_folder(Copies &state)
{
    if (!state.folder) {
        // QTemporaryDir makes the folder for its owner only.
        auto folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("orvex-cookies-XXXXXX")));
        if (!folder->isValid())
            return nullptr;
        QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        state.folder = std::move(folder);
    }
    return state.folder.get();
}

} // namespace

QString CookieFileCopies::copy(const QString &cookies_file)
{
    if (cookies_file.isEmpty())
        return {};
    QFile source(cookies_file);
    if (!QFileInfo(cookies_file).isFile() || source.size() > max_cookies_size || !source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return {};

    Copies &state = copies();
    QMutexLocker lock(&state.mutex);
    QTemporaryDir *folder = private_folder(state);
    if (!folder)
        return {};
    const QString path = folder->filePath(QStringLiteral("cookies-%1.txt").arg(++state.next));
    QFile target(path);
    // Made for the owner only before a byte is written.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    if (target.write(content) != content.size() || !target.flush()) {
        target.close();
        QFile::remove(path);
        return {};
    }
    target.close();
    return path;
}

QString CookieFileCopies::folder()
{
    Copies &state = copies();
    QMutexLocker lock(&state.mutex);
    return state.folder ? state.folder->path() : QString();
}

} // namespace orvex
