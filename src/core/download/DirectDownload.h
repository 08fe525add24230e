#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QThread;

namespace orvex {

class FileFetcher;

// Fetches a direct file link into the download folder, under a name taken
// from the address and made safe, numbered when the name is taken. The body
// goes to a temporary file in the folder and gets its name only when all of
// it arrived; a failed transfer leaves nothing behind.
class DirectDownload : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeout_ms = 30000;
    static constexpr qint64 chunk_size = 8192;

    explicit DirectDownload(QObject *parent = nullptr);
    ~DirectDownload() override;

    // The last component of the address's decoded path, kept to ASCII
    // letters, digits, "-", "_", ".", "(", ")" and spaces;
    // "downloaded_file_<now_seconds>" when the path ends without a name.
    // Empty when nothing usable is left (every character dropped, or only
    // dots such as "." and ".."): unique_target() then names the file "_1".
    static QString safe_file_name(const QUrl &url, qint64 now_seconds);
    // A path directly inside `folder` that nothing occupies: the name, else
    // "<stem>_1<ext>", "<stem>_2<ext>" ... An empty name (or one that would
    // not stay a plain file name inside the folder) starts at "_1", so the
    // target is never the folder itself nor outside it.
    static QString unique_target(const QString &folder, const QString &name);

    // Starts the transfer; `finished` follows exactly once. Ignored while one runs.
    void start(const QUrl &url, const QString &download_directory);
    bool is_running() const;
    // The path the running (or last) transfer writes to.
    QString target() const { return target_; }

Q_SIGNALS:
    // After each piece, only when the server announced the length.
    void progress(double percent);
    // ok: the path of the finished file; otherwise "فشل تنزيل الملف: " and the error.
    void finished(bool ok, const QString &target_or_message);

private:
    void stop_worker();

    // The transfer runs on a thread of its own, so neither the network nor the
    // disk ever keeps the window waiting.
    QThread *worker_ = nullptr;
    QPointer<FileFetcher> fetcher_;
    QString target_;
    bool running_ = false;
};

} // namespace orvex
