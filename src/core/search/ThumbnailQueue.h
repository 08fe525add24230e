#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSize>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace orvex {

// Loads the thumbnails of the result cards: one network manager, at most a
// few transfers at once, the rest waiting in order. Each picture is decoded
// and shrunk to fit 120×80 (proportions kept, never enlarged) on a worker
// thread, and handed to its receiver on this object's thread, unless the
// receiver has gone meanwhile: then it is dropped. Failures (network, error
// status, 5 s without a byte or 15 s in all, bytes that are no picture) are
// silent.
class ThumbnailQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int default_in_flight = 6;
    static constexpr int timeout_ms = 5000;
    // The whole transfer, however steadily its bytes come.
    static constexpr int default_request_deadline_ms = 15000;
    // A body larger than this is no thumbnail; the transfer is dropped.
    static constexpr qint64 max_bytes = 8 * 1024 * 1024;
    static QSize box() { return {120, 80}; }

    explicit ThumbnailQueue(QObject *parent = nullptr);
    ~ThumbnailQueue() override;

    // Queues one picture for `receiver`; `on_image` runs once on this object's
    // thread with the shrunk picture, only while `receiver` still exists.
    void load(const QUrl &url, QObject *receiver, std::function<void(const QImage &)> on_image);
    // Drops everything waiting and aborts the transfers under way (a new search).
    void clear();

    // For transfers started from now on.
    void set_request_deadline_ms(int milliseconds) { request_deadline_ms_ = milliseconds; }
    int request_deadline_ms() const { return request_deadline_ms_; }

    void set_max_in_flight(int count);
    int max_in_flight() const { return max_in_flight_; }
    // Transfers under way, and waiting.
    int in_flight() const;
    int waiting() const;
    // The most transfers that were ever under way at once (tests, bench).
    int peak_in_flight() const { return peak_in_flight_; }

    // The picture shrunk to fit `box` keeping its proportions, never enlarged. Pure.
    static QImage fit(const QImage &image, QSize box = ThumbnailQueue::box());
    // Decodes JPEG, PNG or WebP bytes and fits them; a null image when they are no picture. Pure.
    static QImage decode_and_fit(const QByteArray &bytes, QSize box = ThumbnailQueue::box());

Q_SIGNALS:
    // Every queued load ended, whatever it gave (tests, bench).
    void idle();

private:
    struct Job;
    void start_next();

    QNetworkAccessManager *network_ = nullptr;
    int max_in_flight_ = default_in_flight;
    int request_deadline_ms_ = default_request_deadline_ms;
    int peak_in_flight_ = 0;
    quint64 generation_ = 0;
    struct Waiting
    {
        QUrl url;
        QPointer<QObject> receiver;
        std::function<void(const QImage &)> on_image;
    };
    QQueue<Waiting> waiting_;
    int in_flight_ = 0;
    int decoding_ = 0;
};

} // namespace orvex
