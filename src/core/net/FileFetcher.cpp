#include "net/FileFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>

namespace orvex {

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
    options_ = options;
    received_ = 0;
    total_ = 0;
    status_ = 0;
    cancelled_ = false;
    write_error_.clear();
    rename_error_.clear();
    reply_finished_ = false;
    drain_scheduled_ = false;
    progress_clock_.invalidate();

    if (!open_file(destination)) {
        const QString error = file_error();
        discard_file();
        // Report after the caller has connected and returned, as for every other outcome.
        QMetaObject::invokeMethod(
            this, [this, error] { Q_EMIT finished(false, error); }, Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(options_.timeout_ms);
    // A compressed body would make the announced length disagree with what arrives.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!options_.user_agent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, options_.user_agent);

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

void FileFetcher::on_meta_data()
{
    status_ = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    total_ = length.isValid() ? length.toLongLong() : 0;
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
        const QByteArray chunk = reply_->read(options_.chunk_size);
        if (chunk.isEmpty())
            break;
        if (!write_chunk(chunk)) {
            write_error_ = file_error();
            reply_->abort(); // finishes the transfer, reporting the write error
            return;
        }
        received_ += chunk.size();
        budget -= chunk.size();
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
    if (status >= 400) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return fail(QStringLiteral("%1 %2 for url: %3").arg(status).arg(reason, reply->url().toString()));
    }
    if (reply->error() != QNetworkReply::NoError)
        return fail(reply->errorString());
    if (total_ > 0 && received_ != total_)
        return fail(QStringLiteral("connection closed after %1 of %2 bytes").arg(received_).arg(total_));
    if (!commit_file()) {
        const QString error = file_error();
        discard_file();
        return fail(error);
    }
    Q_EMIT finished(true, QString());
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
    // A hidden ".part" file beside the target; the clean-up knows such leftovers.
    const QFileInfo target(destination);
    auto part = std::make_unique<QTemporaryFile>(target.dir().filePath(QLatin1Char('.') + target.fileName()
                                                                       + QStringLiteral(".XXXXXX.part")));
    part->setAutoRemove(false);
    const bool opened = part->open();
    part_file_ = std::move(part);
    return opened;
}

bool FileFetcher::write_chunk(const QByteArray &chunk)
{
    QFileDevice *file = save_file_ ? static_cast<QFileDevice *>(save_file_.get()) : part_file_.get();
    return file->write(chunk) == chunk.size();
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
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(part_file_->fileName()).toStdString(),
                            QFile::encodeName(destination_).toStdString(), error);
    if (error) {
        rename_error_ = QString::fromStdString(error.message());
        return false;
    }
    part_file_.reset();
    return true;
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
    if (!rename_error_.isEmpty())
        return rename_error_;
    if (save_file_)
        return save_file_->errorString();
    if (part_file_)
        return part_file_->errorString();
    return QStringLiteral("cannot write the file");
}

} // namespace orvex
