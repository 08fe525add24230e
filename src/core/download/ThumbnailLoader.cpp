#include "download/ThumbnailLoader.h"

#include "app/Console.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace orvex {

ThumbnailLoader::ThumbnailLoader(QObject *parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this))
{
}

ThumbnailLoader::~ThumbnailLoader()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

QImage ThumbnailLoader::scale_to_thumbnail(const QImage &image)
{
    if (image.isNull())
        return image;
    return image.scaled(thumbnail_width, thumbnail_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ThumbnailLoader::load(const QUrl &url, int timeout_ms)
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeout_ms);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::finished, this, &ThumbnailLoader::on_finished);
}

void ThumbnailLoader::on_finished()
{
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    if (!reply)
        return;
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        Console::line(QStringLiteral("⚠️ Thumbnail not loaded: ") + reply->errorString());
        Q_EMIT failed();
    } else if (status.toInt() != 200) {
        Console::line(QStringLiteral("⚠️ Thumbnail answer with status %1").arg(status.toInt()));
    } else if (reply->error() != QNetworkReply::NoError) {
        // The status line came, the body did not (cut off, timed out).
        Console::line(QStringLiteral("⚠️ Thumbnail not loaded: ") + reply->errorString());
        Q_EMIT failed();
    } else {
        const QImage image = QImage::fromData(reply->readAll());
        if (image.isNull()) {
            Console::line(QStringLiteral("⚠️ Thumbnail could not be decoded: ") + reply->url().toDisplayString(QUrl::RemovePassword));
            Q_EMIT failed();
        } else {
            Q_EMIT loaded(image);
        }
    }
    Q_EMIT done();
}

} // namespace orvex
