#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace orvex {

class ProcessRunner;

// The preview of a page's thumbnail: yt-dlp's information record names the
// picture, which is fetched over HTTP(S) (at most 10 seconds without a byte
// and 15 in all), then decoded and shrunk to fit 400×300 off the UI thread.
// A new preview replaces the one under way, which then reports nothing.
class ThumbnailPreview : public QObject
{
    Q_OBJECT

public:
    static constexpr int information_timeout_ms = 30000;
    static constexpr int fetch_timeout_ms = 10000;
    // The picture's whole transfer, however steadily its bytes come.
    static constexpr int default_fetch_deadline_ms = 15000;
    static constexpr int max_width = 400;
    static constexpr int max_height = 300;
    static constexpr qint64 max_bytes = 16 * 1024 * 1024;

    explicit ThumbnailPreview(QObject *parent = nullptr);
    ~ThumbnailPreview() override;

    void start(const QString &url, const QString &ytdlp_path);
    bool is_running() const { return generation_running_; }
    // For pictures fetched from now on.
    void set_fetch_deadline_ms(int milliseconds) { fetch_deadline_ms_ = milliseconds; }
    int fetch_deadline_ms() const { return fetch_deadline_ms_; }

    // Fits the picture inside 400×300, proportions kept; a smaller one stays as it is.
    static QImage fit(const QImage &image);
    // The "thumbnail" of a single JSON record; empty when there is none.
    // Throws std::exception when the text is not one JSON record.
    static QString thumbnail_address(const QByteArray &output);

Q_SIGNALS:
    void loaded(const QImage &image);
    // The status text to show ("❌ Failed to fetch video info", "❌ No thumbnail", "❌ Error: ...").
    void failed(const QString &status);

private:
    void fetch(const QString &address, quint64 generation);
    void fail_error(const QString &error, quint64 generation);

    QNetworkAccessManager *network_ = nullptr;
    QPointer<ProcessRunner> information_;
    QPointer<QNetworkReply> reply_;
    quint64 generation_ = 0;
    int fetch_deadline_ms_ = default_fetch_deadline_ms;
    bool generation_running_ = false;
};

} // namespace orvex
