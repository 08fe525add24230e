#include "download/DirectDownload.h"

#include "app/Console.h"
#include "net/FileFetcher.h"

#include <QThread>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <string_view>
#include <utility>

namespace orvex {

namespace {

// A longer "extension" is taken for part of the name ("report.2024 final draft ...").
constexpr qsizetype max_extension_bytes = 32;

qsizetype utf8_size(QStringView text)
{
    return text.toUtf8().size();
}

bool is_dropped(char32_t c)
{
    if (c < 0x80) {
        static constexpr std::u16string_view refused = u"<>:\"/\\|?*";
        return c < 0x20 || c == 0x7f || refused.find(char16_t(c)) != std::u16string_view::npos;
    }
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate: // a half of a pair without its other half
        return true;
    case QChar::Other_Format:
        // Invisible marks, direction overrides among them, that can disguise a name; the
        // joiners stay, as Persian, Arabic and emoji need them.
        return c != 0x200C && c != 0x200D;
    default:
        return QChar::isNonCharacter(c);
    }
}

QString kept_characters(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            if (!is_dropped(QChar::surrogateToUcs4(text[i], text[i + 1])))
                kept.append(text.sliced(i, 2));
            ++i;
        } else if (!is_dropped(text[i].unicode())) {
            kept.append(text[i]);
        }
    }
    return kept;
}

bool is_space_or_dot(QChar c)
{
    return c.isSpace() || c == u'.';
}

// Without spaces at the start, nor the dots and spaces at the end that Windows drops.
QString trimmed(QString name)
{
    while (!name.isEmpty() && is_space_or_dot(name.back()))
        name.chop(1);
    qsizetype start = 0;
    while (start < name.size() && name.at(start).isSpace())
        ++start;
    return name.mid(start);
}

bool is_windows_device(QStringView base)
{
    for (const QStringView device : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"}) {
        if (base.compare(device, Qt::CaseInsensitive) == 0)
            return true;
    }
    if (base.size() != 4
        || (base.first(3).compare(u"COM", Qt::CaseInsensitive) != 0
            && base.first(3).compare(u"LPT", Qt::CaseInsensitive) != 0))
        return false;
    const QChar number = base.at(3);
    return (number >= u'0' && number <= u'9') || number == u'\u00B9' || number == u'\u00B2' || number == u'\u00B3';
}

// Windows opens the device for "con.txt" as for "con": such a name gets a "_" before its first dot.
QString avoiding_devices(QString name)
{
    qsizetype end = name.indexOf(u'.');
    if (end < 0)
        end = name.size();
    while (end > 0 && name.at(end - 1).isSpace())
        --end;
    if (is_windows_device(QStringView(name).first(end)))
        name.insert(end, u'_');
    return name;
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

// The split by which a name is shortened and numbered.
std::pair<QString, QString> stem_and_extension(const QString &name)
{
    auto split = split_extension(name);
    if (utf8_size(split.second) > max_extension_bytes)
        return {name, QString()};
    return split;
}

// stem + tail, the stem shortened as far as the whole must be to fit the file
// systems: between two code points, and where possible between two characters
// as the user sees them (a letter and its marks stay together).
QString fitted(const QString &stem, const QString &tail)
{
    const qsizetype budget = DirectDownload::max_name_bytes - utf8_size(tail);
    if (utf8_size(stem) <= budget)
        return stem + tail;
    qsizetype cut = 0;
    qsizetype bytes = 0;
    while (cut < stem.size()) {
        const qsizetype width =
            stem.at(cut).isHighSurrogate() && cut + 1 < stem.size() && stem.at(cut + 1).isLowSurrogate() ? 2 : 1;
        const qsizetype size = utf8_size(QStringView(stem).sliced(cut, width));
        if (bytes + size > budget)
            break;
        bytes += size;
        cut += width;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, stem);
    graphemes.setPosition(cut);
    if (!graphemes.isAtBoundary()) {
        const qsizetype previous = graphemes.toPreviousBoundary();
        if (previous > 0)
            cut = previous;
    }
    QString shortened = stem.left(cut);
    while (!shortened.isEmpty() && is_space_or_dot(shortened.back()))
        shortened.chop(1);
    return shortened + tail;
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
    if (fetcher_ && pause_requested_) {
        // A pause on its way keeps the partial file: it reaches the transfer before the
        // transfer is abandoned, which would drop the file.
        QMetaObject::invokeMethod(fetcher_, &FileFetcher::pause, Qt::BlockingQueuedConnection);
    } else if (fetcher_) {
        // Abandoned mid-transfer: the fetcher drops its partial file as it goes.
        QMetaObject::invokeMethod(fetcher_, &FileFetcher::cancel, Qt::QueuedConnection);
    }
    worker_->quit();
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
}

void DirectDownload::release_worker()
{
    if (!worker_)
        return;
    // The fetcher goes first, on its own thread (taking the network thread it started
    // with it), and that thread ends after it; the thread object then deletes itself.
    // Nothing here waits for either.
    QThread *worker = std::exchange(worker_, nullptr);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (fetcher_) {
        FileFetcher *fetcher = fetcher_;
        connect(fetcher, &QObject::destroyed, worker, &QThread::quit, Qt::DirectConnection);
        fetcher->deleteLater();
    } else {
        worker->quit();
    }
    fetcher_ = nullptr;
}

QString DirectDownload::safe_file_name(const QUrl &url, qint64 now_seconds)
{
    const QString path = url.path(QUrl::FullyDecoded);
    // An encoded "/" or "\" separates components once decoded.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = trimmed(kept_characters(QStringView(path).sliced(cut + 1)));

    // The extension starts at the last dot; dots and spaces before the stem go, so no
    // name is hidden, and a name without a stem gets one.
    const qsizetype dot = name.lastIndexOf(u'.');
    QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    qsizetype start = 0;
    while (start < stem.size() && is_space_or_dot(stem.at(start)))
        ++start;
    stem.remove(0, start);
    if (stem.isEmpty())
        stem = QStringLiteral("downloaded_file_") + QString::number(now_seconds);

    const auto [safe_stem, safe_extension] = stem_and_extension(avoiding_devices(stem + extension));
    return fitted(safe_stem, safe_extension);
}

QString DirectDownload::unique_target(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const bool plain = !name.isEmpty() && !only_dots(name) && !name.contains(u'/') && !name.contains(u'\\');
    const auto [stem, extension] = stem_and_extension(plain ? name : QString());
    const QString first = plain ? fitted(stem, extension) : QString();
    if (!first.isEmpty() && !occupied(dir.filePath(first)))
        return dir.filePath(first);
    for (int counter = 1;; ++counter) {
        const QString candidate = dir.filePath(fitted(stem, u'_' + QString::number(counter) + extension));
        if (!occupied(candidate))
            return candidate;
    }
}

bool DirectDownload::is_partial_file(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    const QString name = info.fileName();
    if (name.size() <= 6 || !name.startsWith(u'.') || !name.endsWith(QLatin1String(".part")))
        return false;
    const QString here = QFileInfo(info.absolutePath()).canonicalFilePath();
    return !here.isEmpty() && here == QFileInfo(folder).canonicalFilePath();
}

bool DirectDownload::is_running() const
{
    return running_;
}

void DirectDownload::start(const QUrl &url, const QString &download_directory, const QString &partial)
{
    if (is_running())
        return;
    stop_worker();

    const QString name = safe_file_name(url, QDateTime::currentSecsSinceEpoch());
    target_ = unique_target(download_directory, name);
    Console::line(QStringLiteral("⬇️ Direct download: %1 -> %2")
                      .arg(url.toDisplayString(QUrl::RemovePassword), target_));
    // Only a partial file of this folder is continued (and so, on a cancel, removed).
    QString resume_from;
    if (is_partial_file(partial, download_directory)) {
        resume_from = partial;
        Console::line(QStringLiteral("📌 Going on from ") + partial);
    } else if (!partial.isEmpty()) {
        Console::line(QStringLiteral("⚠️ Not a partial file of the download folder, starting over: ") + partial);
    }
    partial_.clear();
    kept_bytes_ = 0;
    kept_ = false;
    pause_requested_ = false;

    worker_ = new QThread();
    worker_->setObjectName(QStringLiteral("direct-download"));
    auto *fetcher = new FileFetcher();
    fetcher->moveToThread(worker_);
    connect(worker_, &QThread::finished, fetcher, &QObject::deleteLater);
    fetcher_ = fetcher;
    running_ = true;
    cancel_requested_ = false;

    connect(fetcher, &FileFetcher::progress, this, [this](qint64 received, qint64 total) {
        Q_EMIT bytes(received, total);
        if (total > 0 && received > 0)
            Q_EMIT progress(double(received) / double(total) * 100.0);
    });
    connect(fetcher, &FileFetcher::part_file_created, this, [this](const QString &path) {
        partial_ = path;
        Q_EMIT partial_file_created(path);
    });
    // Delivered before `finished`: the transfer stopped and kept the partial file.
    connect(fetcher, &FileFetcher::paused, this, [this](const QString &path, qint64 size) {
        partial_ = path;
        kept_bytes_ = size;
        kept_ = true;
    });
    // Delivered before `finished`: the name the file really got.
    connect(fetcher, &FileFetcher::saved, this, [this](const QString &path) { target_ = path; });
    connect(fetcher, &FileFetcher::finished, this, &DirectDownload::on_fetched);

    FileFetcher::Options options;
    options.timeout_ms = timeout_ms;
    options.chunk_size = chunk_size;
    options.read_buffer_size = read_buffer_size;
    // A media file needs no flush to the disk before it takes its name; the rename keeps it whole.
    options.sync_to_disk = false;
    // Every piece is counted, but the window hears about it at most every 50 ms.
    options.progress_interval_ms = 50;
    // A file that took the name meanwhile stays; the download takes the next free one.
    options.next_free_destination = [download_directory, name](const QString &) {
        return unique_target(download_directory, name);
    };
    options.resume_from = resume_from;
    worker_->start();
    QMetaObject::invokeMethod(
        fetcher, [fetcher, url, target = target_, options] { fetcher->start(url, target, options); },
        Qt::QueuedConnection);
}

void DirectDownload::cancel()
{
    if (!running_ && kept_) {
        // Paused: nothing runs, only the kept partial file goes.
        Console::line(QStringLiteral("⚠️ Direct download cancelled: ") + partial_);
        QFile::remove(std::exchange(partial_, QString()));
        kept_ = false;
        kept_bytes_ = 0;
        Q_EMIT cancelled();
        return;
    }
    if (!running_ || cancel_requested_)
        return;
    cancel_requested_ = true;
    Console::line(QStringLiteral("⚠️ Cancelling direct download: ") + target_);
    // The fetcher drops its temporary file, then reports; `cancelled` follows that report.
    if (fetcher_)
        QMetaObject::invokeMethod(fetcher_, &FileFetcher::cancel, Qt::QueuedConnection);
}

void DirectDownload::pause()
{
    if (!running_ || cancel_requested_ || pause_requested_)
        return;
    pause_requested_ = true;
    Console::line(QStringLiteral("📌 Pausing direct download: ") + target_);
    if (fetcher_)
        QMetaObject::invokeMethod(fetcher_, &FileFetcher::pause, Qt::QueuedConnection);
}

void DirectDownload::on_fetched(bool ok, const QString &error)
{
    running_ = false;
    release_worker();
    if (cancel_requested_) {
        // The body was complete before the cancel reached the transfer: the file goes too.
        if (ok)
            QFile::remove(target_);
        // A pause that reached the transfer first kept the partial file.
        if (kept_)
            QFile::remove(partial_);
        partial_.clear();
        kept_ = false;
        kept_bytes_ = 0;
        Console::line(QStringLiteral("⚠️ Direct download cancelled: ") + target_);
        Q_EMIT cancelled();
        return;
    }
    if (kept_) {
        Console::line(QStringLiteral("📌 Direct download paused at %1 bytes: %2").arg(kept_bytes_).arg(partial_));
        Q_EMIT paused(partial_, kept_bytes_);
        return;
    }
    // Finished or failed: the partial file became the file, or is gone.
    partial_.clear();
    if (ok) {
        Console::line(QStringLiteral("✅ Downloaded ") + target_);
        Q_EMIT finished(true, target_);
    } else {
        Console::line(QStringLiteral("❌ Direct download failed: ") + error);
        Q_EMIT finished(false, QStringLiteral("فشل تنزيل الملف: ") + error);
    }
}

} // namespace orvex
