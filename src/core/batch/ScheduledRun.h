#pragma once

#include "app/JsonFile.h"
#include "app/ProcessRunner.h"
#include "download/DownloadFileWitness.h"
#include "tools/CommandArguments.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace orvex {

// One scheduled download that has fallen due: its own yt-dlp child (owner
// "scheduled"), the progress read from yt-dlp's own lines, and at the end the
// history record: the scheduled record with its outcome appended. Nothing
// blocks; the end is reported once by `finished`.
class ScheduledRun : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString ytdlp_path;
        ordered_json item;          // the scheduled record
        QString download_folder;
        QString ffmpeg_path;        // empty: no merging
        std::function<double()> now;
    };

    enum class Ending {
        Completed,   // yt-dlp ended with code 0
        ExitCode,    // yt-dlp ended with another code
        Error,       // yt-dlp could not start or did not end by itself
        Stopped,     // the program closed while it ran
    };
    Q_ENUM(Ending)

    explicit ScheduledRun(QObject *parent = nullptr);
    ~ScheduledRun() override;

    // The yt-dlp arguments of a record, or the reason it cannot run (the
    // error text itself, in the language now in use).
    static CommandArguments command(const Request &request);

    // Starts the child; the request must have passed command().
    void start(Request request);
    // Ends the child at once with its tree (the window is closing); `finished`
    // follows at once with Ending::Stopped.
    void stop();
    bool is_running() const { return running_; }
    qint64 process_id() const;

    // After `finished`: the history record ("completed" or "failed").
    const ordered_json &record() const { return record_; }
    QString title() const;

    // A record marked failed: `status`, `error` and `time` set.
    static ordered_json failed_record(ordered_json item, const QString &error, double time);

Q_SIGNALS:
    void progress(double percent);
    // Once per start; `error` is empty for Ending::Completed.
    void finished(orvex::ScheduledRun::Ending ending, const QString &error);

private:
    void on_line(const QString &line);
    void on_process_finished(const ProcessRunner::Result &result);
    void end(Ending ending, const QString &error);
    double now() const;

    QPointer<ProcessRunner> process_;
    Request request_;
    ordered_json record_;
    QElapsedTimer elapsed_;
    DownloadFileWitness witness_;
    bool running_ = false;
};

} // namespace orvex
