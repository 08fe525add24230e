#pragma once

#include "app/JsonFile.h"
#include "batch/DownloadHistoryStore.h"
#include "batch/DownloadStatistics.h"
#include "batch/ScheduleStore.h"

#include <QList>
#include <QString>

#include <functional>

namespace orvex {

// The download history and the scheduled downloads, each kept in its file of
// the data folder (download_history.json, schedule.json) by its own store.
// The clock is the system's unless a test sets another.
class DownloadManager
{
public:
    using Clock = std::function<double()>;

    // The files in `data_dir`; loads the history, then the schedule.
    explicit DownloadManager(const QString &data_dir);

    QString download_history_file() const { return history_.path(); }
    QString schedule_file() const { return schedule_.path(); }
    DownloadHistoryStore &history() { return history_; }
    ScheduleStore &schedule() { return schedule_; }

    QList<ordered_json> completed_downloads() const { return history_.completed(); }
    QList<ordered_json> failed_downloads() const { return history_.failed(); }
    QList<ordered_json> scheduled_downloads() const { return schedule_.records(); }

    void load_history() { history_.load(); }
    void save_history() { history_.save(); }
    void load_schedule() { schedule_.load(); }
    void save_schedule() { schedule_.save(); }

    // Makes a scheduled record, appends it, saves the schedule and returns its id.
    QString add_scheduled_download(const QString &url, const QString &format_id, const QString &title,
                                   double schedule_time, const ordered_json &options = ordered_json::object());
    DownloadStatistics get_download_statistics() const { return history_.statistics(); }

    // Another running copy of the program owns both files: changes are kept
    // in memory only, and neither file is written again.
    void set_read_only(bool read_only);
    bool read_only() const { return schedule_.read_only(); }

    // Waits until both files hold every change made so far.
    void flush();

    // Seconds since the epoch, with fraction.
    double now() const { return clock_(); }
    void set_clock(Clock clock);
    static double system_now();
    // The first 8 hexadecimal digits of the MD5 digest of "<url>_<time>".
    static QString make_id(const QString &url, double time);

private:
    DownloadHistoryStore history_;
    ScheduleStore schedule_;
    Clock clock_;
};

} // namespace orvex
