#include "search/ThumbnailQueue.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace orvex {

namespace {

// A thumbnail this large in memory is no thumbnail (a picture crafted to take
// the memory of the program when decoded).
constexpr int allocation_limit_mb = 64;

// The picture formats of thumbnails, known by their first bytes; anything else
// is not handed to a decoder at all.
QByteArray picture_format(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QByteArrayLiteral("jpeg");
    if (bytes.startsWith("\x89PNG\r\n\x1A\n"))
        return QByteArrayLiteral("png");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    return {};
}

bool is_web_address(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace

// One transfer under way and whom its picture is for.
struct ThumbnailQueue::Job
{
    quint64 generation = 0;
    QPointer<QObject> receiver;
    std::function<void(const QImage &)> on_image;
};

ThumbnailQueue::ThumbnailQueue(QObject *parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
{
    // Redirects are followed, but never from https to http.
    network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// Transfers and decodings still under way end with their owners (the network
// manager and the watchers are children), after every connection to this object is gone.
ThumbnailQueue::~ThumbnailQueue() = default;

void ThumbnailQueue::load(const QUrl &url, QObject *receiver, std::function<void(const QImage &)> on_image)
{
    if (!receiver || !on_image || !is_web_address(url)) {
        // Nothing to fetch; whoever waits for the queue to be idle still hears of it.
        QTimer::singleShot(0, this, [this] {
            if (waiting_.isEmpty() && in_flight_ == 0 && decoding_ == 0)
                Q_EMIT idle();
        });
        return;
    }
    waiting_.enqueue({url, receiver, std::move(on_image)});
    start_next();
}

void ThumbnailQueue::clear()
{
    ++generation_;
    waiting_.clear();
    // Each aborted reply reports its end at once and is dropped as one of an older generation.
    const QList<QNetworkReply *> replies = network_->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
}

void ThumbnailQueue::set_max_in_flight(int count)
{
    max_in_flight_ = std::max(1, count);
    if (!waiting_.isEmpty())
        start_next();
}

int ThumbnailQueue::in_flight() const
{
    return in_flight_;
}

int ThumbnailQueue::waiting() const
{
    return int(waiting_.size());
}

void ThumbnailQueue::start_next()
{
    while (in_flight_ < max_in_flight_ && !waiting_.isEmpty()) {
        Waiting next = waiting_.dequeue();
        if (!next.receiver)
            continue; // its card is gone: nothing to load for
        QNetworkRequest request(next.url);
        request.setTransferTimeout(timeout_ms);
        QNetworkReply *reply = network_->get(request);
        ++in_flight_;
        peak_in_flight_ = std::max(peak_in_flight_, in_flight_);

        // The whole transfer is bounded too, not only each pause in it: a server
        // that trickles bytes would otherwise hold its place for minutes.
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        deadline->start(request_deadline_ms_);

        const auto job = std::make_shared<Job>(Job{generation_, next.receiver, std::move(next.on_image)});
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
            if (received > max_bytes || total > max_bytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, job] {
            reply->deleteLater();
            --in_flight_;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (job->generation == generation_ && job->receiver && reply->error() == QNetworkReply::NoError
                && status == 200) {
                const QByteArray bytes = reply->read(max_bytes + 1);
                if (!bytes.isEmpty() && bytes.size() <= max_bytes) {
                    ++decoding_;
                    auto *watcher = new QFutureWatcher<QImage>(this);
                    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, job] {
                        watcher->deleteLater();
                        --decoding_;
                        const QImage image = watcher->result();
                        if (job->generation == generation_ && job->receiver && !image.isNull())
                            job->on_image(image);
                        start_next();
                    });
                    watcher->setFuture(QtConcurrent::run([bytes] { return decode_and_fit(bytes); }));
                }
            }
            start_next();
        });
    }
    if (waiting_.isEmpty() && in_flight_ == 0 && decoding_ == 0)
        Q_EMIT idle();
}

QImage ThumbnailQueue::fit(const QImage &image, QSize box)
{
    if (image.isNull() || box.isEmpty())
        return {};
    if (image.width() <= box.width() && image.height() <= box.height())
        return image;
    // At least one pixel each way, also for a picture far wider than high.
    const QSize size = image.size().scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ThumbnailQueue::decode_and_fit(const QByteArray &bytes, QSize box)
{
    const QByteArray format = picture_format(bytes);
    if (format.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAllocationLimit(allocation_limit_mb);
    reader.setAutoTransform(true);
    return fit(reader.read(), box);
}

} // namespace orvex
