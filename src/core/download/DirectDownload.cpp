#include "download/DirectDownload.h"

#include "app/Console.h"
#include "net/FileFetcher.h"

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

DirectDownload::~DirectDownload() = default;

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
    return fetcher_ && fetcher_->is_running();
}

void DirectDownload::start(const QUrl &url, const QString &download_directory)
{
    if (is_running())
        return;
    if (fetcher_)
        fetcher_->deleteLater();

    const QString name = safe_file_name(url, QDateTime::currentSecsSinceEpoch());
    target_ = unique_target(download_directory, name);
    Console::line(QStringLiteral("⬇️ Direct download: %1 -> %2")
                      .arg(url.toDisplayString(QUrl::RemovePassword), target_));

    auto *fetcher = new FileFetcher(this);
    fetcher_ = fetcher;
    connect(fetcher, &FileFetcher::progress, this, [this](qint64 received, qint64 total) {
        if (total > 0 && received > 0)
            Q_EMIT progress(double(received) / double(total) * 100.0);
    });
    connect(fetcher, &FileFetcher::finished, this, [this, fetcher](bool ok, const QString &error) {
        fetcher->deleteLater();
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
    fetcher->start(url, target_, options);
}

} // namespace orvex
