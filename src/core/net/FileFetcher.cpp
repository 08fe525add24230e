#include "net/FileFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvex {

namespace {

enum class Renamed { Done, Taken, Failed };

// Gives `from` the name `to` unless something (a file, a folder, a link) already has
// it; an existing `to` is never replaced. Where the system can check and rename in one
// step it does; on file systems that offer neither that nor hard links, a look just
// before the rename is the last resort.
Renamed rename_without_replacing(const QString &from, const QString &to, QString &error)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), 0))
        return Renamed::Done;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)
        return Renamed::Taken;
    error = qt_error_string(int(code));
    return Renamed::Failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const auto failed = [&error](int code) {
        error = qt_error_string(code);
        return Renamed::Failed;
    };
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Renamed::Done;
    if (errno == EEXIST)
        return Renamed::Taken;
    // File systems without the flag answer EINVAL, kernels without the call ENOSYS.
    if (errno != EINVAL && errno != ENOSYS)
        return failed(errno);
#elif defined(Q_OS_DARWIN) && defined(RENAME_EXCL)
    if (::renamex_np(source.constData(), target.constData(), RENAME_EXCL) == 0)
        return Renamed::Done;
    if (errno == EEXIST)
        return Renamed::Taken;
    if (errno != ENOTSUP && errno != EINVAL)
        return failed(errno);
#endif
    // A hard link refuses an existing name in one step; then the temporary name goes.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return Renamed::Done;
    }
    if (errno == EEXIST)
        return Renamed::Taken;
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return failed(errno);
    // No hard links here (FAT, exFAT, some network shares).
    struct stat existing;
    if (::lstat(target.constData(), &existing) == 0)
        return Renamed::Taken;
    if (::rename(source.constData(), target.constData()) == 0)
        return Renamed::Done;
    return failed(errno);
#endif
}

QString random_letters(int count)
{
    static constexpr char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString letters(count, Qt::Uninitialized);
    for (QChar &letter : letters)
        letter = QChar(alphabet[QRandomGenerator::global()->bounded(int(std::size(alphabet)) - 1)]);
    return letters;
}

// A Content-Range value: "bytes <first>-<last>/<total>", "bytes */<total>" (416), with
// "*" for an unknown total. Parts that are missing or unreadable stay -1.
struct FetchedContentRange
{
    qint64 first = -1;
    qint64 last = -1;
    qint64 total = -1;
};

FetchedContentRange fetched_content_range(const QByteArray &value)
{
    FetchedContentRange range;
    const QByteArray trimmed = value.trimmed();
    if (!trimmed.startsWith("bytes"))
        return range;
    const QByteArray spec = trimmed.mid(5).trimmed();
    const qsizetype slash = spec.indexOf('/');
    if (slash < 0)
        return range;
    bool ok = false;
    const qint64 total = spec.mid(slash + 1).trimmed().toLongLong(&ok);
    if (ok && total >= 0)
        range.total = total;
    const QByteArray span = spec.left(slash).trimmed();
    const qsizetype dash = span.indexOf('-');
    if (dash <= 0)
        return range;
    const qint64 first = span.left(dash).trimmed().toLongLong(&ok);
    if (!ok || first < 0)
        return range;
    const qint64 last = span.mid(dash + 1).trimmed().toLongLong(&ok);
    if (!ok || last < first)
        return range;
    range.first = first;
    range.last = last;
    return range;
}

} // namespace

FileFetcher::FileFetcher(QObject *parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this))
{
}

FileFetcher::~FileFetcher()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    discard_file();
}

void FileFetcher::start(const QUrl &url, const QString &destination, const Options &options)
{
    Q_ASSERT(!reply_);
    Q_ASSERT(!options.next_free_destination || !options.sync_to_disk);
    Q_ASSERT(options.resume_from.isEmpty() || !options.sync_to_disk);
    options_ = options;
    url_ = url;
    received_ = 0;
    total_ = 0;
    status_ = 0;
    offset_ = 0;
    range_judged_ = true;
    already_complete_ = false;
    paused_ = false;
    cancelled_ = false;
    write_error_.clear();
    file_error_.clear();
    reply_finished_ = false;
    drain_scheduled_ = false;
    progress_clock_.invalidate();
    // One buffer for the whole transfer: each chunk is copied out of the reply once, into
    // memory that stays warm in the cache, and written from there.
    chunk_.resize(qsizetype(std::max<qint64>(1, options_.chunk_size)));

    if (!open_file(destination)) {
        const QString error = file_error();
        discard_file();
        // Report after the caller has connected and returned, as for every other outcome.
        QMetaObject::invokeMethod(
            this, [this, error] { Q_EMIT finished(false, error); }, Qt::QueuedConnection);
        return;
    }
    if (part_file_) {
        // A kept file goes on from its end; the progress counts from its first byte.
        offset_ = part_file_->size();
        received_ = offset_;
        Q_EMIT part_file_created(part_file_->fileName());
    }
    send_request(offset_ > 0);
}

void FileFetcher::send_request(bool with_range)
{
    QNetworkRequest request(url_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(options_.timeout_ms);
    // A compressed body would make the announced length disagree with what arrives.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!options_.user_agent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, options_.user_agent);
    if (with_range)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset_) + '-');
    range_judged_ = !with_range;

    reply_ = network_->get(request);
    // Bounded, so one burst of data never keeps the event loop busy for long.
    reply_->setReadBufferSize(options_.read_buffer_size);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &FileFetcher::on_meta_data);
    connect(reply_, &QNetworkReply::readyRead, this, &FileFetcher::on_ready_read);
    connect(reply_, &QNetworkReply::finished, this, &FileFetcher::on_finished);
}

void FileFetcher::cancel()
{
    if (!reply_)
        return;
    cancelled_ = true;
    reply_->abort();
}

void FileFetcher::pause()
{
    if (!reply_ || cancelled_ || paused_ || reply_finished_)
        return;
    if (save_file_) {
        // A file written for a flush at the end cannot be kept half done.
        cancel();
        return;
    }
    paused_ = true;
    reply_->abort();
}

void FileFetcher::on_meta_data()
{
    status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    total_ = length.isValid() ? length.toLongLong() : 0;
    // The answer to a range request decides what becomes of the kept bytes (a redirect
    // on the way is no answer yet).
    if (range_judged_ || status_ < 200 || (status_ >= 300 && status_ < 400))
        return;
    range_judged_ = true;
    const FetchedContentRange range = fetched_content_range(reply_->rawHeader("Content-Range"));
    if (status_ == 206) {
        // Appended only when the slice goes on exactly where the file ends, up to the end.
        if (range.first != offset_ || (range.total >= 0 && range.last + 1 != range.total))
            return restart_from_zero();
        total_ = range.total >= 0 ? range.total : (length.isValid() ? offset_ + length.toLongLong() : 0);
        return;
    }
    if (status_ == 416) {
        // Nothing from there on: the kept file is whole if it is as long as the resource.
        if (range.total != offset_)
            return restart_from_zero();
        already_complete_ = true;
        total_ = offset_;
        return;
    }
    if (status_ >= 300)
        return;   // an error, reported as for any transfer
    // The whole body from byte 0 (a server that ignores ranges): it replaces the kept bytes.
    offset_ = 0;
    received_ = 0;
    if (!part_file_->resize(0)) {
        write_error_ = part_file_->errorString();
        reply_->abort();
    }
}

void FileFetcher::restart_from_zero()
{
    QNetworkReply *answered = reply_;
    reply_ = nullptr;
    answered->disconnect(this);
    answered->abort();
    answered->deleteLater();
    status_ = 0;
    total_ = 0;
    offset_ = 0;
    received_ = 0;
    if (!part_file_->resize(0))
        return fail(part_file_->errorString());
    send_request(false);
}

void FileFetcher::on_ready_read()
{
    drain_scheduled_ = false;
    if (!reply_ || (!save_file_ && !part_file_))
        return;
    // Error pages are not the file.
    if (status_ >= 400 || !write_error_.isEmpty()) {
        reply_->readAll();
        return;
    }
    // A bounded share of the buffered body per turn of the event loop, so the window stays responsive.
    qint64 budget = options_.max_bytes_per_turn;
    while (budget > 0 && reply_->bytesAvailable() > 0) {
        const qint64 size = reply_->read(chunk_.data(), chunk_.size());
        if (size <= 0)
            break;
        if (!write_chunk(chunk_.constData(), size)) {
            write_error_ = file_error();
            reply_->abort(); // finishes the transfer, reporting the write error
            return;
        }
        received_ += size;
        budget -= size;
        const bool last = total_ > 0 && received_ >= total_;
        if (options_.progress_interval_ms <= 0 || last || !progress_clock_.isValid()
            || progress_clock_.elapsed() >= options_.progress_interval_ms) {
            progress_clock_.start();
            Q_EMIT progress(received_, total_);
        }
    }
    if (reply_->bytesAvailable() > 0) {
        if (!drain_scheduled_) {
            drain_scheduled_ = true;
            QTimer::singleShot(0, this, &FileFetcher::on_ready_read);
        }
        return;
    }
    if (reply_finished_)
        complete();
}

void FileFetcher::on_finished()
{
    reply_finished_ = true;
    // Whatever is still buffered belongs to the body: write it first, then complete.
    if (reply_->error() == QNetworkReply::NoError && write_error_.isEmpty() && status_ < 400
        && reply_->bytesAvailable() > 0) {
        on_ready_read();
        return;
    }
    complete();
}

void FileFetcher::complete()
{
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!write_error_.isEmpty())
        return fail(write_error_);
    if (cancelled_)
        return fail(QStringLiteral("cancelled"));
    if (paused_)
        return keep_paused();
    // A 416 answer that found the kept file complete carries nothing more to judge.
    if (!already_complete_) {
        if (status >= 400) {
            const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            return fail(QStringLiteral("%1 %2 for url: %3").arg(status).arg(reason, reply->url().toString()));
        }
        if (reply->error() != QNetworkReply::NoError)
            return fail(reply->errorString());
    }
    if (total_ > 0 && received_ != total_)
        return fail(QStringLiteral("connection closed after %1 of %2 bytes").arg(received_).arg(total_));
    // No body came, so no progress either: the kept file is all of it.
    if (already_complete_)
        Q_EMIT progress(received_, total_);
    if (!commit_file()) {
        const QString error = file_error();
        discard_file();
        return fail(error);
    }
    Q_EMIT saved(destination_);
    Q_EMIT finished(true, QString());
}

void FileFetcher::keep_paused()
{
    // What reached the disk is a beginning of the body, whatever is lost from the buffer
    // here: the next transfer goes on from the file's size.
    part_file_->close();
    const QString path = part_file_->fileName();
    part_file_.reset();
    Q_EMIT paused(path, QFileInfo(path).size());
    Q_EMIT finished(false, QStringLiteral("paused"));
}

void FileFetcher::fail(const QString &error)
{
    discard_file();
    Q_EMIT finished(false, error);
}

bool FileFetcher::open_file(const QString &destination)
{
    destination_ = destination;
    if (options_.sync_to_disk) {
        save_file_ = std::make_unique<QSaveFile>(destination);
        save_file_->setDirectWriteFallback(false);
        return save_file_->open(QIODevice::WriteOnly);
    }
    return open_part_file(destination);
}

bool FileFetcher::open_part_file(const QString &destination)
{
    if (!options_.resume_from.isEmpty()) {
        const QFileInfo kept(options_.resume_from);
        if (kept.isFile() && !kept.isSymLink()) {
            auto part = std::make_unique<QFile>(options_.resume_from);
            if (!part->open(QIODevice::WriteOnly | QIODevice::Append)) {
                file_error_ = part->errorString();
                return false;
            }
            part_file_ = std::move(part);
            return true;
        }
    }
    // A hidden ".part" file beside the target; the clean-up knows such leftovers. It is
    // made like any new file (0666 less the umask), not private as temporary files are,
    // so the finished file has the permissions the user expects.
    const QFileInfo target(destination);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QLatin1Char('.') + target.fileName() + QLatin1Char('.') + random_letters(6)
                             + QStringLiteral(".part");
        auto part = std::make_unique<QFile>(target.dir().filePath(name));
        if (part->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            part_file_ = std::move(part);
            return true;
        }
        // Not ours: kept only as an error text, so that nothing removes it.
        file_error_ = part->errorString();
        if (!part->exists() && !QFileInfo(part->fileName()).isSymLink())
            return false;
    }
    return false;
}

bool FileFetcher::write_chunk(const char *data, qint64 size)
{
    // A chunk larger than the file's own buffer (16 KiB) goes to the system as it is;
    // smaller ones gather in that buffer first.
    QFileDevice *file = save_file_ ? static_cast<QFileDevice *>(save_file_.get()) : part_file_.get();
    return file->write(data, size) == size;
}

bool FileFetcher::commit_file()
{
    if (save_file_) {
        const bool committed = save_file_->commit();
        if (committed)
            save_file_.reset();
        return committed;
    }
    part_file_->close();
    if (part_file_->error() != QFileDevice::NoError)
        return false;
    if (!move_part_file())
        return false;
    part_file_.reset();
    return true;
}

bool FileFetcher::move_part_file()
{
    const QString part = part_file_->fileName();
    if (!options_.next_free_destination) {
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(destination_).toStdString(),
                                error);
        if (error)
            file_error_ = QString::fromStdString(error.message());
        return !error;
    }
    // Something may have taken the name while the body arrived: it is kept, and the
    // file goes to the next free name.
    QString destination = destination_;
    for (int attempt = 0; attempt < 1000 && !destination.isEmpty(); ++attempt) {
        switch (rename_without_replacing(part, destination, file_error_)) {
        case Renamed::Done:
            destination_ = destination;
            return true;
        case Renamed::Failed:
            return false;
        case Renamed::Taken:
            destination = options_.next_free_destination(destination);
            break;
        }
    }
    file_error_ = QStringLiteral("no free name for ") + destination_;
    return false;
}

void FileFetcher::discard_file()
{
    if (save_file_) {
        save_file_->cancelWriting();
        save_file_.reset();
    }
    if (part_file_) {
        part_file_->close();
        QFile::remove(part_file_->fileName());
        part_file_.reset();
    }
}

QString FileFetcher::file_error() const
{
    if (!file_error_.isEmpty())
        return file_error_;
    if (save_file_)
        return save_file_->errorString();
    if (part_file_)
        return part_file_->errorString();
    return QStringLiteral("cannot write the file");
}

} // namespace orvex
