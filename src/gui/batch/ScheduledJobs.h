#pragma once

#include "app/JsonFile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace orvex {

class ScheduledRun;
class YouTubeDownloaderApp;

// The scheduler's work behind the tab: the tick that starts the scheduled
// downloads that have fallen due (also those that fell due while the program
// was closed), one run each with its own child, the progress and status on
// the Download tab, the history record of every outcome and the one-shot
// notices. The tick runs every 60 seconds; nothing waits.
class ScheduledJobs : public QObject
{
    Q_OBJECT

public:
    static constexpr int tick_ms = 60000;
    static constexpr int notice_delay_ms = 100;
    static constexpr int notice_quiet_ms = 5000;

    ScheduledJobs(YouTubeDownloaderApp &app, QObject *parent = nullptr);
    ~ScheduledJobs() override;

    // Starts every record due now, then waits 60 seconds for the next look.
    void check_schedule_timer();
    void execute_scheduled_download(const ordered_json &item);
    void show_scheduled_download_completion(const ordered_json &item);
    void show_scheduled_download_failure(const ordered_json &item, const QString &error_msg);
    // The window is closing: every run is ended with its child, recorded as
    // failed, and both files are written before this returns.
    void stop_all();

    int running_count() const;
    // The process ids of the running downloads.
    QList<qint64> process_ids() const;
    const QTimer &tick_timer() const { return tick_timer_; }

    bool scheduled_completion_shown = false;
    bool scheduled_failure_shown = false;

Q_SIGNALS:
    // Records left the schedule (the list needs refreshing).
    void schedule_changed();
    // A run has ended and its history record is kept.
    void run_finished(const QString &status);

private:
    void on_run_finished(ScheduledRun *run, int ending, const QString &error);
    void record_failure(const ordered_json &item, const QString &error);

    YouTubeDownloaderApp &app_;
    QTimer tick_timer_;
    QList<QPointer<ScheduledRun>> runs_;
};

} // namespace orvex
