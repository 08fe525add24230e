#include "download/DirectDownload.h"

#include "app/Console.h"
#include "net/FileFetcher.h"

#include <QThread>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace orvex {

namespace {

bool is_kept(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'_' || u == u'.' || u == u'(' || u == u')' || u == u' ';
}

bool only_dots(const QString &name)
{
    for (const QChar c : name) {
        if (c != u'.')
            return false;
    }
    return true;
}

// Splits like the usual "stem.ext" reading: the extension starts at the last
// dot, unless everything before that dot is dots (".profile" has none).
std::pair<QString, QString> split_extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || only_dots(name.left(dot)))
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

DirectDownload::DirectDownload(QObject *parent)
    : QObject(parent)
{
}

DirectDownload::~DirectDownload()
{
    stop_worker();
}

void DirectDownload::stop_worker()
{
    if (!worker_)
        return;
    if (fetcher_) {
        // Abandoned mid-transfer: the fetcher drops its partial file as it goes.
        QMetaObject::invokeMethod(fetcher_, &FileFetcher::cancel, Qt::QueuedConnection);
    }
    worker_->quit();
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
}

QString DirectDownload::safe_file_name(const QUrl &url, qint64 now_seconds)
{
    const QString path = url.path(QUrl::FullyDecoded);
    // An encoded "/" or "\" separates components once decoded.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString last = path.mid(cut + 1);
    if (last.isEmpty())
        return QStringLiteral("downloaded_file_") + QString::number(now_seconds);

    QString name;
    name.reserve(last.size());
    for (const QChar c : last) {
        if (is_kept(c))
            name.append(c);
    }
    if (only_dots(name))
        return QString();
    return name;
}

QString DirectDownload::unique_target(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const bool plain = !name.isEmpty() && !only_dots(name) && !name.contains(u'/') && !name.contains(u'\\');
    const QString first = plain ? name : QString();
    if (!first.isEmpty() && !occupied(dir.filePath(first)))
        return dir.filePath(first);
    const auto [stem, extension] = split_extension(first);
    for (int counter = 1;; ++counter) {
        const QString candidate = dir.filePath(stem + u'_' + QString::number(counter) + extension);
        if (!occupied(candidate))
            return candidate;
    }
}

bool DirectDownload::is_running() const
{
    return running_;
}

void DirectDownload::start(const QUrl &url, const QString &download_directory)
{
    if (is_running())
        return;
    stop_worker();

    const QString name = safe_file_name(url, QDateTime::currentSecsSinceEpoch());
    target_ = unique_target(download_directory, name);
    Console::line(QStringLiteral("⬇️ Direct download: %1 -> %2")
                      .arg(url.toDisplayString(QUrl::RemovePassword), target_));

    worker_ = new QThread();
    worker_->setObjectName(QStringLiteral("direct-download"));
    auto *fetcher = new FileFetcher();
    fetcher->moveToThread(worker_);
    connect(worker_, &QThread::finished, fetcher, &QObject::deleteLater);
    fetcher_ = fetcher;
    running_ = true;

    connect(fetcher, &FileFetcher::progress, this, [this](qint64 received, qint64 total) {
        if (total > 0 && received > 0)
            Q_EMIT progress(double(received) / double(total) * 100.0);
    });
    connect(fetcher, &FileFetcher::finished, this, [this](bool ok, const QString &error) {
        running_ = false;
        if (ok) {
            Console::line(QStringLiteral("✅ Downloaded ") + target_);
            Q_EMIT finished(true, target_);
        } else {
            Console::line(QStringLiteral("❌ Direct download failed: ") + error);
            Q_EMIT finished(false, QStringLiteral("فشل تنزيل الملف: ") + error);
        }
    });

    FileFetcher::Options options;
    options.timeout_ms = timeout_ms;
    options.chunk_size = chunk_size;
    // A media file needs no flush to the disk before it takes its name; the rename keeps it whole.
    options.sync_to_disk = false;
    // Every piece is counted, but the window hears about it at most every 50 ms.
    options.progress_interval_ms = 50;
    worker_->start();
    QMetaObject::invokeMethod(
        fetcher, [fetcher, url, target = target_, options] { fetcher->start(url, target, options); },
        Qt::QueuedConnection);
}

} // namespace orvex
