#include "net/FileFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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

    file_ = std::make_unique<QSaveFile>(destination);
    file_->setDirectWriteFallback(false);
    if (!file_->open(QIODevice::WriteOnly)) {
        const QString error = file_->errorString();
        file_.reset();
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
    if (!reply_ || !file_)
        return;
    // Error pages are not the file.
    if (status_ >= 400 || !write_error_.isEmpty()) {
        reply_->readAll();
        return;
    }
    while (reply_->bytesAvailable() > 0) {
        const QByteArray chunk = reply_->read(options_.chunk_size);
        if (chunk.isEmpty())
            break;
        if (file_->write(chunk) != chunk.size()) {
            write_error_ = file_->errorString();
            reply_->abort();
            return;
        }
        received_ += chunk.size();
        Q_EMIT progress(received_, total_);
    }
}

void FileFetcher::on_finished()
{
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();

    // Anything still buffered belongs to the body.
    if (reply->error() == QNetworkReply::NoError && write_error_.isEmpty()) {
        reply_ = reply;
        on_ready_read();
        reply_ = nullptr;
    }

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
    if (!file_->commit()) {
        const QString error = file_->errorString();
        file_.reset();
        return fail(error);
    }
    file_.reset();
    Q_EMIT finished(true, QString());
}

void FileFetcher::fail(const QString &error)
{
    if (file_) {
        file_->cancelWriting();
        file_.reset();
    }
    Q_EMIT finished(false, error);
}

} // namespace orvex
