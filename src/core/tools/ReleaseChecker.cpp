#include "tools/ReleaseChecker.h"

#include "app/Endpoints.h"
#include "tools/VersionCompare.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace orvex {

namespace {

int http_status(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Errors that mean no complete HTTP answer arrived. Content and server errors
// (4xx and 5xx) come with a status and are judged by it.
bool is_transfer_error(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError)
        return false;
    const bool content_error = error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError;
    const bool server_error = error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError;
    return !content_error && !server_error;
}

ReleaseChecker::Outcome failure(ReleaseChecker::Outcome::Kind kind, const QString &error, int status = 0)
{
    ReleaseChecker::Outcome outcome;
    outcome.kind = kind;
    outcome.status = status;
    outcome.error = error;
    return outcome;
}

} // namespace

ReleaseChecker::ReleaseChecker(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent),
      network_(network ? network : new QNetworkAccessManager(this))
{
    qRegisterMetaType<orvex::ReleaseChecker::Outcome>();
}

ReleaseChecker::~ReleaseChecker()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

QUrl ReleaseChecker::release_url()
{
    return Endpoints::url(Endpoints::release_api_host, QString::fromLatin1(release_path));
}

ReleaseChecker::Outcome ReleaseChecker::read_answer(int status, const QByteArray &body)
{
    using Kind = Outcome::Kind;
    if (status != 200)
        return failure(Kind::BadStatus, QStringLiteral("HTTP status %1").arg(status), status);

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        return failure(Kind::OtherError, QStringLiteral("Invalid JSON in release answer: ") + parse_error.errorString(),
                       status);
    if (!document.isObject())
        return failure(Kind::OtherError, QStringLiteral("Release answer is not a JSON object"), status);

    const QJsonObject release = document.object();
    const auto tag = release.constFind(QLatin1String("tag_name"));
    if (tag != release.constEnd() && !tag->isString())
        return failure(Kind::OtherError, QStringLiteral("Release tag_name is not a text"), status);

    Outcome outcome;
    outcome.kind = Kind::Ok;
    outcome.status = status;
    if (tag != release.constEnd())
        outcome.latest = VersionCompare::latest_from_tag(tag->toString());
    return outcome;
}

void ReleaseChecker::check(int timeout_ms)
{
    Q_ASSERT(!reply_);
    body_.clear();
    too_large_ = false;
    timeout_ms_ = timeout_ms;

    QNetworkRequest request(release_url());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeout_ms);
    request.setRawHeader("Accept", "application/json");

    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::readyRead, this, &ReleaseChecker::on_ready_read);
    connect(reply_, &QNetworkReply::finished, this, &ReleaseChecker::on_finished);
}

void ReleaseChecker::on_ready_read()
{
    // A reply given up (time-out, size) is closed and has nothing more to read.
    if (!reply_ || too_large_ || !reply_->isOpen())
        return;
    // Only a 200 answer is read; other bodies are dropped as they come.
    if (http_status(reply_) != 200) {
        reply_->skip(reply_->bytesAvailable());
        return;
    }
    const qint64 room = max_body_bytes - body_.size();
    if (reply_->bytesAvailable() > room) {
        too_large_ = true;
        reply_->abort();
        return;
    }
    body_ += reply_->readAll();
}

void ReleaseChecker::on_finished()
{
    on_ready_read();
    QNetworkReply *reply = reply_;
    reply_ = nullptr;
    reply->deleteLater();
    const QByteArray body = std::exchange(body_, QByteArray());

    using Kind = Outcome::Kind;
    const QNetworkReply::NetworkError error = reply->error();
    const int status = http_status(reply);
    Outcome outcome;
    if (too_large_) {
        outcome = failure(Kind::OtherError,
                          QStringLiteral("Release answer larger than %1 bytes").arg(max_body_bytes), status);
    } else if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
        // This checker aborts only for an oversized body, so a cancel is the transfer time-out.
        outcome = failure(Kind::NetworkError, QStringLiteral("Read timed out after %1 ms").arg(timeout_ms_));
    } else if (is_transfer_error(error) || status == 0) {
        outcome = failure(Kind::NetworkError, reply->errorString());
    } else {
        outcome = read_answer(status, body);
    }
    Q_EMIT finished(outcome);
}

} // namespace orvex
