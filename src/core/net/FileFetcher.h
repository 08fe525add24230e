#pragma once

#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QUrl>

#include <memory>

#include <QNetworkReply>

class QNetworkAccessManager;

namespace orvex {

// Streams one web resource into a file. The body goes to a temporary file
// beside the destination, read in fixed chunks, and replaces the destination
// only when the whole body arrived; on any failure the destination is left as
// it was. Redirects are followed and TLS certificates verified.
class FileFetcher : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QByteArray user_agent;
        int timeout_ms = 60000;
        qint64 chunk_size = 8192;
    };

    explicit FileFetcher(QObject *parent = nullptr);
    ~FileFetcher() override;

    // Starts the transfer; `finished` follows exactly once.
    void start(const QUrl &url, const QString &destination, const Options &options);
    void cancel();
    bool is_running() const { return reply_ != nullptr; }

    qint64 bytes_received() const { return received_; }
    // The announced body length, 0 when the server sent none.
    qint64 total_bytes() const { return total_; }

Q_SIGNALS:
    // After each chunk written; `total` is 0 when the length is unknown.
    void progress(qint64 received, qint64 total);
    void finished(bool ok, const QString &error);

private:
    void on_meta_data();
    void on_ready_read();
    void on_finished();
    void fail(const QString &error);

    QNetworkAccessManager *network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QSaveFile> file_;
    Options options_;
    qint64 received_ = 0;
    qint64 total_ = 0;
    int status_ = 0;
    bool cancelled_ = false;
    QString write_error_;
};

} // namespace orvex
