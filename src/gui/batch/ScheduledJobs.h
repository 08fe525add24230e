#pragma once

#include "app/JsonFile.h"
#include "downloads/DownloadQueue.h"

#include <memory>

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace orvex {

class ScheduledRowStore;
class YouTubeDownloaderApp;

// The scheduler's work behind the tab: the tick that hands the scheduled
// downloads that have fallen due (also those that fell due while the program
// was closed) to the downloads list, one row each, which runs them as its
// places allow; the progress and status on the Download tab, the history
// record of every row's end and the one-shot notices. Rows that have not
// ended are kept in scheduled_rows.json, so one paused by the close still
// writes its record when it ends in a later run. The tick runs every 60
// seconds; nothing waits.
class ScheduledJobs : public QObject
{
    Q_OBJECT

public:
    static constexpr int tick_ms = 60000;
    static constexpr int notice_delay_ms = 100;
    static constexpr int notice_quiet_ms = 5000;

    ScheduledJobs(YouTubeDownloaderApp &app, QObject *parent = nullptr);
    ~ScheduledJobs() override;

    // Hands every record due now to the downloads list, then waits 60 seconds for the next look.
    void check_schedule_timer();
    void execute_scheduled_download(const ordered_json &item);
    void show_scheduled_download_completion(const ordered_json &item);
    void show_scheduled_download_failure(const ordered_json &item, const QString &error_msg);
    // The window is closing: the rows that have not ended stay in the
    // downloads list, paused, and are written to scheduled_rows.json with the
    // time worked so far; every file is on the disk when this returns.
    void stop_all();

    // Rows of scheduled downloads that yt-dlp works on now.
    int running_count() const;
    // Rows of scheduled downloads that have not ended (waiting, running or paused).
    int pending_count() const { return int(pending_.size()); }
    // The downloads-list ids of those rows.
    QList<quint64> pending_ids() const { return pending_.keys(); }
    const QTimer &tick_timer() const { return tick_timer_; }

    bool scheduled_completion_shown = false;
    bool scheduled_failure_shown = false;

Q_SIGNALS:
    // Records left the schedule (the list needs refreshing).
    void schedule_changed();
    // A run has ended and its history record is kept.
    void run_finished(const QString &status);

private:
    // A scheduled download in the downloads list, until its row ends.
    struct Pending
    {
        ordered_json item;
        // The time yt-dlp has worked on it, over every start (a pause stops the clock).
        qint64 worked_ms = 0;
        QElapsedTimer running_since;
    };

    void on_row_changed(int row);
    void on_row_ended(quint64 id, const DownloadQueue::Ending &ending);
    void on_row_removed(int row);
    void record_failure(const ordered_json &item, const QString &error);
    double now() const;
    // Reads the rows of an earlier run that are still in the downloads list.
    void restore_rows();
    void save_rows();

    YouTubeDownloaderApp &app_;
    QTimer tick_timer_;
    QHash<quint64, Pending> pending_;
    // Missing in a copy of the program that does not own the data folder.
    std::unique_ptr<ScheduledRowStore> rows_store_;
    bool closing_ = false;
};

} // namespace orvex
