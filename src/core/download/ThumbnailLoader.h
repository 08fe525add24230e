#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>

namespace orvex {

// Fetches a video's thumbnail (JPEG, PNG, WebP) for the Download tab.
// Asynchronous; a new load() drops the one still running without a report.
class ThumbnailLoader : public QObject
{
    Q_OBJECT

public:
    static constexpr int thumbnail_width = 200;
    static constexpr int thumbnail_height = 100;

    explicit ThumbnailLoader(QObject *parent = nullptr);
    ~ThumbnailLoader() override;

    void load(const QUrl &url, int timeout_ms = 10000);
    bool is_loading() const { return reply_ != nullptr; }

    // The image at exactly 200×100, whatever its proportions (smooth scaling).
    // A null image stays null.
    static QImage scale_to_thumbnail(const QImage &image);

Q_SIGNALS:
    // Status 200 and a picture that decodes.
    void loaded(const QImage &image);
    // No answer (network error, time-out), or status 200 with bytes that are no picture.
    void failed();
    // After every load that ran to its end, whatever it gave (also an answer
    // with another status, which reports nothing else).
    void done();

private:
    void on_finished();

    QNetworkAccessManager *network_ = nullptr;
    QPointer<QNetworkReply> reply_;
};

} // namespace orvex
