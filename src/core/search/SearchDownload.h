#pragma once

#include "app/ProcessRunner.h"
#include "download/DownloadFileWitness.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orvex {

// The download of one search result's chosen format: one yt-dlp run into the
// download folder, its progress read from yt-dlp's own line shapes, and the
// end judged as on the Download tab: exit 0 is success, and a failing exit is
// success only when the file this download's own output named is there,
// finished. Cancel ends the child at once (terminate, kill after 0.5 s), even
// while the transfer is stalled. Nothing blocks; everything is reported by
// signals on this object's thread.
class SearchDownload : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString ytdlp_path;
        QString url;
        QString format;              // a format id or "<video id>+<audio id>"
        QString download_directory;
        bool audio_only = false;     // never merges
        QString ffmpeg_path;         // empty: no merge options
    };

    struct Outcome
    {
        enum class Kind { Success, Failure, Cancelled };
        Kind kind = Kind::Failure;
        // The status line to show: "✅ Download completed successfully",
        // "🛑 Download cancelled", "❌ Download failed (code: 1)", or the
        // download-error text with the first 50 characters of the error.
        QString status;
    };

    explicit SearchDownload(QObject *parent = nullptr);
    ~SearchDownload() override;

    // Starts a download; `finished` follows exactly once (also for a refused
    // request, after this call has returned). Ignored while one runs.
    void start(const Request &request);
    // Ends the running download at once. A download whose own file was already
    // finished still counts as completed; otherwise the end is Cancelled.
    void cancel();
    bool is_running() const;
    qint64 process_id() const;

Q_SIGNALS:
    // A progress line's percentage (0..100) and its label ("45.3%", "100%").
    void progress(double percent, const QString &label);
    // The running status line: "<downloading> | Speed: 2.50 MiB/s | File Size: 150.50 MiB | Remaining: 00:42".
    void status(const QString &text);
    void finished(const orvex::SearchDownload::Outcome &outcome);

private:
    void on_line(const QString &line);
    void on_process_finished(const orvex::ProcessRunner::Result &result);
    void finish(Outcome::Kind kind, const QString &status);
    void fail_later(const QString &status);

    QPointer<ProcessRunner> process_;
    bool running_ = false;
    bool cancelled_ = false;
    Request request_;
    // The files this download's own output named.
    DownloadFileWitness witness_;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::SearchDownload::Outcome)
