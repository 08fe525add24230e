#pragma once

#include "app/LineSplitter.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace orvex {

// Runs one outside program for whoever needs it: an argument list, never a
// shell; output cut into lines as it arrives; an optional time-out; a stop
// that ends the whole tree (the child and what it started, such as the ffmpeg
// a yt-dlp download runs). Everything is reported by signals, nothing blocks.
class ProcessRunner : public QObject
{
    Q_OBJECT

public:
    enum class Channels { Merged, Separate };

    struct Result
    {
        int exit_code = -1;
        bool failed_to_start = false;
        bool crashed = false;
        bool timed_out = false;
        bool stopped = false;
        // The program called exit itself (exit_code is its own), even when it
        // had been asked to stop meanwhile; false when a signal ended it.
        bool exited = false;
        QString error;
        // Collected output when capture is on (standard output, or both when merged).
        QByteArray output;
        QByteArray error_output;

        // The program ran to its end by itself (any exit code).
        bool completed() const { return !failed_to_start && !crashed && !timed_out && !stopped; }
        bool succeeded() const { return completed() && exit_code == 0; }
    };

    explicit ProcessRunner(QObject *parent = nullptr);
    // Ends a child still running, with its tree.
    ~ProcessRunner() override;

    void set_channels(Channels channels) { channels_ = channels; }
    // Collect the output into the result (short runs such as version checks).
    void set_capture(bool capture) { capture_ = capture; }
    // 0: no time-out.
    void set_timeout_ms(int timeout_ms) { timeout_ms_ = timeout_ms; }
    // Where the child runs; empty (the default): default_working_directory().
    void set_working_directory(const QString &folder) { working_directory_ = folder; }
    // Feed nothing on standard input (the default) or keep it open for a writer.
    void set_keep_stdin_open(bool keep) { keep_stdin_open_ = keep; }
    // The part of the window the child runs for, as ChildProcesses lists it.
    void set_owner(const QString &owner) { owner_ = owner; }
    QString owner() const { return owner_; }

    void start(const QString &program, const QStringList &arguments);
    // Asks the tree to end, and kills what is left after `grace_ms`.
    void stop(int grace_ms = 500);
    // Kills the tree at once.
    void kill();
    // Holds the child still, and lets it go on (a player's pause and resume):
    // the stop and continue signals on POSIX systems, a suspend of every
    // thread on Windows. Only the child itself is signalled, and only while it
    // runs: a child that has ended is never signalled, so its process id,
    // perhaps another program's by now, is left alone. False with `error` set
    // when the child is not running or the system refuses.
    bool suspend(QString *error = nullptr);
    bool resume(QString *error = nullptr);
    bool is_running() const;
    qint64 process_id() const;
    QProcess *process() { return &process_; }

    // Lets go of a run whose answer nobody wants any more: `listener` hears
    // nothing more from it, a child still running is stopped, and the runner
    // deletes itself once its tree has ended. A running runner leaves its
    // parent, so that deleting the parent right after never waits for the child.
    static void discard(ProcessRunner *run, QObject *listener, int grace_ms = 500);

    // Runs a short program to its end and hands the result to `done` on the
    // caller's thread. The runner deletes itself afterwards.
    static ProcessRunner *run(const QString &program, const QStringList &arguments, int timeout_ms,
                              QObject *context, std::function<void(const Result &)> done);

    // The folder children run in unless told otherwise: an empty folder of the
    // program's own in the per-user cache, made when missing. Never the
    // program folder or a download folder, where files from the web land that
    // a tool might read as its own (yt-dlp looks for "yt-dlp.conf" in its
    // working folder).
    static QString default_working_directory();

Q_SIGNALS:
    void started();
    // One line of output (standard output, or both when merged).
    void line(const QString &text);
    // One line of standard error, when the channels are separate.
    void error_line(const QString &text);
    // Exactly once per start.
    void finished(const orvex::ProcessRunner::Result &result);

private:
    void read_output();
    void read_error_output();
    void on_finished(int exit_code, QProcess::ExitStatus status);
    void on_error(QProcess::ProcessError error);
    void signal_tree(int signal_number);
    void kill_tree();
    void kill_child();
    void complete();
    bool signal_child(int signal_number, QString *error);
    void close_process_handle();

    QProcess process_;
    QTimer timeout_timer_;
    QTimer kill_timer_;
    // Windows: the taskkill run that ends the tree before the child itself is killed.
    QProcess *tree_killer_ = nullptr;
    LineSplitter out_splitter_;
    LineSplitter err_splitter_;
    Result result_;
    Channels channels_ = Channels::Merged;
    bool capture_ = false;
    int timeout_ms_ = 0;
    bool keep_stdin_open_ = false;
    bool running_ = false;
    qint64 pid_ = 0;
    // Linux: a handle on the child taken when it starts, through which it is
    // signalled; it always names this child, never a later one with its id.
    int pidfd_ = -1;
    QString working_directory_;
    QString owner_;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::ProcessRunner::Result)
