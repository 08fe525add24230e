#pragma once

#include "app/JsonFile.h"
#include "download/DownloadRunner.h"
#include "downloads/DownloadRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace orvex {

class DirectDownload;
class JsonFileWriter;

// The downloads list: every download of this run and of earlier ones, in the
// order they were added, and the scheduling of the ones that wait. At most
// limit() run at a time, each its own yt-dlp process tree or its own direct
// transfer; the rest wait in list order. Pausing ends the process tree and
// keeps the partial file; resuming starts it again, and the transfer goes on
// from where it stopped (a clip of a video starts over: FFmpeg cuts it, and a
// cut cannot go on from a partial file). The list is kept in downloads.json (written in the
// background, whole, never two writes at once); after a restart or a kill,
// every unfinished row comes back paused.
//
// Lives on the UI thread; nothing here blocks. Row numbers are positions in
// the list as it is when the signal is emitted.
class DownloadQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int min_limit = 1;
    static constexpr int max_limit = 5;
    static constexpr int default_limit = 3;
    // The list file is rewritten at most this often while only figures change
    // (a state change is written at once).
    static constexpr int progress_save_interval_ms = 2000;
    // activity_changed follows changing figures at most this often (a row
    // that starts or ends is announced at once).
    static constexpr int activity_interval_ms = 250;

    // The programs a download starts with, asked for at each start, so a
    // yt-dlp or FFmpeg found or updated meanwhile is used at once.
    struct Tools
    {
        QString ytdlp_path;
        QString ffmpeg_path;   // empty: no merging
    };
    using ToolsSource = std::function<Tools()>;

    // How a download ended (or stopped, for Paused).
    struct Ending
    {
        DownloadRecord::State state = DownloadRecord::State::Failed;
        // The text the Download tab shows for this end: the completion text,
        // the error to report, the cancel text.
        QString message;
        // Completed: the finished file.
        QString file;
    };

    // `list_path`: the list file (downloads.json); empty keeps the list in memory only.
    explicit DownloadQueue(QString list_path, QObject *parent = nullptr);
    // Running downloads are stopped with their trees; their rows are written as paused.
    ~DownloadQueue() override;

    // Reads the list file once, before anything is added. Rows that were
    // waiting or running come back paused; an unusable file is kept as
    // "downloads.json.bad" and a fresh list written.
    JsonFile::Loaded load();
    void set_tools_source(ToolsSource source);
    // Clamped to min_limit…max_limit; more may start at once when raised.
    void set_limit(int limit);
    int limit() const { return limit_; }
    // Another copy of the program owns the list file: it is not written.
    void set_read_only(bool read_only);

    // Adds a row at the end (id and time given here, state Waiting) and starts
    // it when a place is free. Returns its id.
    quint64 add(DownloadRecord record);
    // Adds many rows with one signal and one write (a batch, a playlist).
    QList<quint64> add(const QList<DownloadRecord> &records);

    // Row actions; each does nothing where it does not apply.
    void pause(quint64 id);    // waiting or running → paused
    void resume(quint64 id);   // paused → waiting (starts when a place is free)
    void cancel(quint64 id);   // waiting, running or paused → cancelled
    void retry(quint64 id);    // failed or cancelled → waiting, from the partial file if any
    // Takes the row off the list; a running download is stopped first. The
    // finished or partial file stays where it is.
    void remove(quint64 id);
    void pause_all();
    void resume_all();
    // The window closes: every waiting and running row is paused, and the list
    // file is on the disk when this returns.
    void pause_for_close();

    int count() const { return int(rows_.size()); }
    const DownloadRecord &at(int row) const { return rows_.at(row); }
    // -1 when no row has this id.
    int row_of(quint64 id) const;
    const DownloadRecord *find(quint64 id) const;
    // Rows fetching, downloading or merging.
    int running_count() const;
    // Rows that wait or run.
    int active_count() const;
    // The mean percent of the rows that run, or -1 when none runs.
    double overall_percent() const;
    // Path prefixes of the partial files that unfinished rows go on from (a
    // direct row's partial file; "<folder>/<title>." of a yt-dlp row), for
    // clean-ups that must leave them alone.
    QStringList resumable_file_prefixes() const;
    // The process id of a running yt-dlp download, 0 when it has none.
    qint64 process_id(quint64 id) const;
    // Waits until every write of the list file asked for has been done (tests).
    void flush();

Q_SIGNALS:
    void rows_added(int first, int last);
    void row_about_to_be_removed(int row);
    void row_removed(int row);
    // Any field of the row changed (state, figures, title, error).
    void row_changed(int row);
    // The lines of a running yt-dlp download as the Download tab shows them.
    void media_update(quint64 id, const orvex::DownloadRunner::LineUpdate &update);
    void media_status(quint64 id, const QString &text);
    // A download ended: completed, failed, cancelled, or paused.
    void ended(quint64 id, const orvex::DownloadQueue::Ending &ending);
    // How many run, and their overall percent (-1 when none runs).
    void activity_changed(int running, double percent);
    // set_limit changed how many may run at once.
    void limit_changed(int limit);

private:
    // The process or transfer of a row that runs (or is being stopped).
    struct Job
    {
        QPointer<DownloadRunner> media;
        QPointer<DirectDownload> direct;
        bool stopping = false;
        // What the row becomes once a stopped job has ended: paused,
        // cancelled, or waiting (resumed before the old run was over).
        DownloadRecord::State then = DownloadRecord::State::Paused;
    };

    void schedule();
    void start_row(int row);
    void start_media(DownloadRecord &record, const Tools &tools);
    void start_direct(DownloadRecord &record);
    // Removes the kept partial file of an unfinished direct row.
    void discard_partial(DownloadRecord &record);
    // Stops the row's job; the row becomes `then` once it has ended.
    void stop_job(quint64 id, DownloadRecord::State then);
    void set_state(int row, DownloadRecord::State state);
    void changed(quint64 id);
    void on_job_ended(quint64 id, Ending ending, const QString &reason);
    int jobs_running() const;
    void save_now();
    // Soon: at the next turn of the event loop.
    void save_changes();
    // Later: figures that change all the time.
    void save_soon();
    void report_activity();
    void announce_activity();
    ordered_json list_json() const;

    QString list_path_;
    std::unique_ptr<JsonFileWriter> writer_;
    QList<DownloadRecord> rows_;
    QHash<quint64, Job> jobs_;
    ToolsSource tools_;
    QTimer save_timer_;
    QTimer activity_timer_;
    quint64 next_id_ = 1;
    int limit_ = default_limit;
    // Above 0 while many rows change at once: nothing starts meanwhile.
    int holding_ = 0;
    int last_running_ = -1;
    double last_percent_ = -2;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::DownloadQueue::Ending)
