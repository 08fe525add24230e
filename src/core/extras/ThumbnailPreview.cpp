/*
 * Turns a page address into a small picture in three asynchronous steps: yt-dlp prints the page's
 * record, the picture it names is downloaded, and a pool thread decodes and shrinks it. Each
 * start() takes a new number from generation_, and every step carries that number along and stops
 * silently once it is no longer the current one. A preview that is not replaced ends in one
 * signal, loaded or failed, and generation_running_ is cleared just before it is emitted.
 */
#include "extras/ThumbnailPreview.h"

#include "app/JsonFile.h"
#include "app/ProcessRunner.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <memory>
#include <stdexcept>

namespace orvex {

ThumbnailPreview::ThumbnailPreview(QObject *parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this))
{
}

ThumbnailPreview::~ThumbnailPreview()
{
    if (information_)
        ProcessRunner::discard(information_, this);
    if (reply_)
        reply_->abort();
}

// Pictures are only ever shrunk: 1280×720 becomes 400×225, while 320×180 comes back untouched. A
// null image passes through as null, which is how the caller learns that decoding failed.
QImage ThumbnailPreview::fit(const QImage &image)
{
    if (image.isNull() || (image.width() <= max_width && image.height() <= max_height))
        return image;
    return image.scaled(max_width, max_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QString ThumbnailPreview::thumbnail_address(const QByteArray &output)
{
    // Parsing with exceptions off yields a discarded value for bad text, so this function throws
    // its own short message, which fits the status line.
    const ordered_json record = ordered_json::parse(output.constBegin(), output.constEnd(), nullptr, false);
    if (record.is_discarded() || !record.is_object())
        throw std::runtime_error("the information is not one JSON record");
    // A "thumbnail" that is null or another non-string type counts as absent, not as an error.
    const auto found = record.find("thumbnail");
    if (found == record.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

// Shared end of the failing steps. The running flag is cleared before the signal, so a slot that
// asks is_running() or starts a new preview sees the finished state. The detail is cut to 30
// characters.
void ThumbnailPreview::fail_error(const QString &error, quint64 generation)
{
    if (generation != generation_)
        return;
    generation_running_ = false;
    Q_EMIT failed(orvex::tr("error") + QStringLiteral(": ") + error.left(30));
}

void ThumbnailPreview::start(const QString &url, const QString &ytdlp_path)
{
    // The number must grow before the old work is stopped: abort() makes the old reply emit
    // finished at once, and its handler stays quiet only because its number is already out of
    // date.
    const quint64 generation = ++generation_;
    generation_running_ = true;
    if (information_)
        ProcessRunner::discard(information_, this);
    if (reply_)
        reply_->abort();
    const CommandArguments command = YtdlpCommand::thumbnail_preview(url);
    if (!command.ok() || ytdlp_path.isEmpty()) {
        const QString error = ytdlp_path.isEmpty() ? QStringLiteral("yt-dlp not found") : orvex::tr(command.error);
        // Reported from the event loop, so `failed` is not emitted inside start(). The captured
        // number silences it if another start() comes first.
        QTimer::singleShot(0, this, [this, error, generation] { fail_error(error, generation); });
        return;
    }
    information_ = ProcessRunner::run(
        ytdlp_path, command.arguments, information_timeout_ms, this,
        [this, generation](const ProcessRunner::Result &result) {
            if (generation != generation_)
                return;
            if (!result.completed()) {
                fail_error(result.error, generation);
                return;
            }
            // The child ran but refused the page: a fixed translated text is shown instead of its
            // error output.
            if (result.exit_code != 0) {
                generation_running_ = false;
                Q_EMIT failed(orvex::tr("failed_fetch_video_info"));
                return;
            }
            QString address;
            // thumbnail_address throws when the output is not a single JSON object; the exception
            // must be caught here because this lambda is called from the event loop.
            try {
                address = thumbnail_address(result.output);
            } catch (const std::exception &error) {
                fail_error(QString::fromUtf8(error.what()), generation);
                return;
            }
            if (address.isEmpty()) {
                generation_running_ = false;
                Q_EMIT failed(orvex::tr("no_thumbnail"));
                return;
            }
            fetch(address, generation);
        });
}

void ThumbnailPreview::fetch(const QString &address, quint64 generation)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // A page decides what the address is: only pictures on the web are fetched, never local files.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail_error(QStringLiteral("not a web address: ") + address, generation);
        return;
    }
    QNetworkRequest request(url);
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(fetch_timeout_ms);
    QNetworkReply *reply = network_->get(request);
    reply_ = reply;
    // The whole transfer is bounded too, not only each pause in it: a server
    // that trickles bytes would otherwise hold the preview for minutes.
    const auto past_deadline = std::make_shared<bool>(false);
    // The timer is a child of the reply and goes away with it. The flag is shared because the
    // timer's handler sets it and the finished handler reads it.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, past_deadline] {
        *past_deadline = true;
        // The flag is set first, since abort() emits finished immediately; this way the status
        // names the timeout and not a cancelled operation.
        reply->abort();
    });
    deadline->start(fetch_deadline_ms_);
    // The limit is checked against the bytes received, not the announced total, which a server may
    // leave out or misstate. Going over it ends as an ordinary reply error.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > max_bytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation, past_deadline] {
        // Scheduled before the generation check, so that the reply of a replaced preview is
        // released as well.
        reply->deleteLater();
        if (generation != generation_)
            return;
        if (*past_deadline) {
            fail_error(QStringLiteral("picture fetch timed out"), generation);
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            fail_error(reply->errorString(), generation);
            return;
        }
        const QByteArray bytes = reply->readAll();
        // The watcher brings the decoded picture back to this object's thread; its signal is
        // connected before the future is set, so a quick result is not missed.
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
            watcher->deleteLater();
            const QImage image = watcher->result();
            // Asked again because start() may have been called while the picture was being
            // decoded.
            if (generation != generation_)
                return;
            if (image.isNull()) {
                fail_error(QStringLiteral("cannot identify image file"), generation);
                return;
            }
            generation_running_ = false;
            Q_EMIT loaded(image);
        });
        // The worker gets its own copy of the byte array and touches no member, so it does not
        // depend on this object still existing.
        watcher->setFuture(QtConcurrent::run([bytes] {
            QBuffer buffer;
            buffer.setData(bytes);
            QImageReader reader(&buffer);
            return fit(reader.read());
        }));
    });
}

} // namespace orvex
