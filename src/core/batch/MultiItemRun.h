#pragma once

#include "app/ProcessRunner.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace orvex {

class BatchFile;

// One yt-dlp run over many addresses (a playlist's ticked items, a batch):
// the address list in a private file, one child, and the progress of the
// whole run: the finished files counted in the download folder (files that
// were there before, partial downloads and fragments do not count) plus the
// share of the file under way. The folder is read off the UI thread, at most
// once per scan interval and when a file is reported done, and twice at the
// end. A cancel ends the child with its tree at once. The address-list file
// is removed when the run ends, whatever its outcome.
class MultiItemRun : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString ytdlp_path;
        QStringList arguments;              // yt-dlp's arguments, the batch file among them
        int item_count = 0;
        QString folder;                     // the download folder, where files are counted
        std::shared_ptr<BatchFile> batch_file;   // removed at the end of the run
        int scan_interval_ms = 3000;
        int final_scan_delay_ms = 2000;     // between the two scans after the end
    };

    struct Outcome
    {
        bool cancelled = false;
        bool failed_to_start = false;
        int exit_code = -1;
        // Why yt-dlp did not start, for the user.
        QString error;
        int completed = 0;   // files counted
        int total = 0;       // items of the run
        // yt-dlp's own "ERROR:" lines: how many, and the last one's text (after "ERROR: ").
        int error_lines = 0;
        QString last_error;

        // How many of the run's addresses failed, by yt-dlp's word: none when
        // it exits with 0; else one per "ERROR:" line (at least one, at most
        // every address); without such a line, the addresses that left no
        // file. Meaningful for a run that started and was not cancelled.
        int failed_items() const;
        // Why the run failed, for the user: why yt-dlp did not start, its last
        // error, or its exit code.
        QString failure_reason() const;
    };

    explicit MultiItemRun(QObject *parent = nullptr);
    // Ends a child still running.
    ~MultiItemRun() override;

    void start(Request request);
    // Ends the child and its tree at once; `finished` follows with `cancelled`.
    void cancel();
    bool is_running() const { return running_; }
    int completed() const { return int(counted_.size()); }
    int total() const { return total_; }

    // The overall percentage while a file is under way: counted files plus
    // the file's share, of the total, never above 99.9. Pure.
    static double overall_percent(int completed, double file_percent, int total);

Q_SIGNALS:
    void started();
    // The overall percentage, 0…99.9 while running.
    void progress(double percent);
    void speed_changed(const QString &speed);
    void eta_changed(const QString &eta);
    // A scan found more finished files.
    void counted(int completed, int total);
    // Exactly once per start.
    void finished(const orvex::MultiItemRun::Outcome &outcome);

private:
    void launch();
    void on_line(const QString &line);
    void on_child_finished(const ProcessRunner::Result &result);
    void scan();
    void finish();

    QPointer<ProcessRunner> runner_;
    Request request_;
    QSet<QString> initial_;
    QSet<QString> counted_;
    QTimer scan_timer_;
    Outcome outcome_;
    int total_ = 0;
    bool running_ = false;
    bool scanning_ = false;
    bool scan_again_ = false;
    // After the child: the number of scans still to come before the end.
    int closing_scans_ = -1;
    quint64 generation_ = 0;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::MultiItemRun::Outcome)
