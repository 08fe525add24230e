#pragma once

#include "batch/DownloadGroup.h"
#include "downloads/DownloadRecord.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace orvex {

class DownloadQueue;
class DownloadTab;
class YouTubeDownloaderApp;

// The playlist and batch runs as the Download tab shows them. A run is a
// group of rows of the downloads list, added at once; the queue downloads
// them, a few at a time, and this follows them: the start message, the
// details row with the overall progress and the count of finished rows, the
// end report once every row has ended, and the cancel button. Runs may
// overlap; the Download tab shows the newest.
class MultiItemJobs : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Playlist, Batch };

    // How a run ended.
    struct Outcome
    {
        int total = 0;
        int completed = 0;
        int failed = 0;
        int cancelled = 0;
        // The Download tab's cancel ended it.
        bool cancelled_by_user = false;
        // The one-line reason of the row that failed last, or empty.
        QString reason;
    };

    // Follows the rows of the application's downloads list, which outlives no run of it.
    MultiItemJobs(YouTubeDownloaderApp &app, DownloadTab &tab, QObject *parent = nullptr);

    // Adds the rows to the downloads list in one go and follows them on the
    // Download tab. Returns the ids of the rows.
    QList<quint64> start_playlist_download(const QList<DownloadRecord> &rows);
    QList<quint64> start_batch_download_process(const QList<DownloadRecord> &rows);
    // The Download tab's cancel: cancels every unfinished row of the runs.
    void cancel();
    bool running() const { return !runs_.isEmpty(); }

Q_SIGNALS:
    // The batch tab's status line follows a batch run.
    void batch_status(const QString &text);
    // A run has ended and the Download tab is reset (after its report).
    void run_finished(orvex::MultiItemJobs::Kind kind, const orvex::MultiItemJobs::Outcome &outcome);

private:
    struct Run
    {
        Kind kind = Kind::Playlist;
        DownloadGroup group;
        // Where its files go.
        QString folder;
        int shown_completed = 0;
        bool cancelled_by_user = false;
        // Every row has ended; the report is on its way.
        bool finishing = false;
    };

    QList<quint64> start(Kind kind, const QList<DownloadRecord> &rows);
    std::shared_ptr<Run> run_of(quint64 id) const;
    bool shown(const std::shared_ptr<Run> &run) const { return !runs_.isEmpty() && runs_.last() == run; }
    void on_row_changed(int row);
    void on_row_removed(int row);
    void refresh(const std::shared_ptr<Run> &run);
    void finish(const std::shared_ptr<Run> &run);
    // The Download tab after a run's report: at rest, or still showing what runs.
    void settle_tab();
    void show_percent(double percent);
    // The Download tab's error report of a run that failed as a whole, with the reason.
    void report_failure(Kind kind, const QString &reason);
    // "📁 Folder: …", "✅ Successful: …" and "❌ Failed: …", one a line.
    QString batch_counts(const QString &folder, int successful, int failed) const;
    // An information or warning box (QMessageBox::Icon) 100 ms from now.
    void show_box_later(int icon, const QString &title, const QString &text);

    YouTubeDownloaderApp &app_;
    DownloadTab &tab_;
    DownloadQueue &queue_;
    // Oldest first; the last is the one the Download tab shows.
    QList<std::shared_ptr<Run>> runs_;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::MultiItemJobs::Outcome)
