#pragma once

#include "batch/MultiItemRun.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QWidget;

namespace orvex {

class BatchFile;
class DownloadTab;
class YouTubeDownloaderApp;

// The playlist and batch runs as the Download tab shows them: the start
// message, the details row, the overall progress, the count of finished
// files, the end report, and the cancel button. One multi-item run at a
// time, and none while a single download runs.
class MultiItemJobs : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Playlist, Batch };

    MultiItemJobs(YouTubeDownloaderApp &app, DownloadTab &tab, QObject *parent = nullptr);

    // Whether a new download of any kind may start now; if not, the user is
    // told why (a box over `parent`) and false comes back.
    bool may_start(QWidget *parent);
    // Starts a run of yt-dlp with `arguments` over `item_count` addresses
    // listed in `batch_file` (removed at the end). Refused, with a box, while
    // another download runs.
    bool start_playlist_download(const QStringList &arguments, int item_count, std::shared_ptr<BatchFile> batch_file);
    bool start_batch_download_process(const QStringList &arguments, int item_count,
                                      std::shared_ptr<BatchFile> batch_file);
    // The Download tab's cancel: ends the run's yt-dlp with its tree at once.
    void cancel();
    bool running() const { return run_->is_running(); }
    MultiItemRun *run() const { return run_; }

Q_SIGNALS:
    // The batch tab's status line follows a batch run.
    void batch_status(const QString &text);
    // A run has ended and the Download tab is reset (after its report).
    void run_finished(orvex::MultiItemJobs::Kind kind, const orvex::MultiItemRun::Outcome &outcome);

private:
    bool start(Kind kind, const QStringList &arguments, int item_count, std::shared_ptr<BatchFile> batch_file);
    void on_finished(const MultiItemRun::Outcome &outcome);
    void show_percent(double percent);
    // The Download tab's error report of a run that failed as a whole, with the reason.
    void report_failure(const QString &reason);
    // "📁 Folder: …", "✅ Successful: …" and "❌ Failed: …", one a line.
    QString batch_counts(int successful, int failed) const;
    // An information or warning box (QMessageBox::Icon) 100 ms from now.
    void show_box_later(int icon, const QString &title, const QString &text);

    YouTubeDownloaderApp &app_;
    DownloadTab &tab_;
    MultiItemRun *run_;
    Kind kind_ = Kind::Playlist;
};

} // namespace orvex
