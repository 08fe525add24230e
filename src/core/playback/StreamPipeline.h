#pragma once

#include "app/ProcessRunner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace orvex {

// yt-dlp writing a stream to its standard output, ffplay playing it from its
// standard input: two children joined by a pipe, no shell. yt-dlp's error
// output is read only for the sign of a pipe nobody reads. When ffplay ends (window closed, end of the stream),
// the feeder is ended too; `finished` comes once, after both are gone. Both
// children are listed in ChildProcesses under the owner given.
class StreamPipeline : public QObject
{
    Q_OBJECT

public:
    explicit StreamPipeline(const QString &owner, QObject *parent = nullptr);
    // Ends both children.
    ~StreamPipeline() override;

    void start(const QString &ytdlp_path, const QStringList &feeder_arguments, const QString &ffplay_path,
               const QStringList &player_arguments);
    // Ends both (terminate, kill after 0.5 s); `finished` follows once they are gone.
    void stop();
    bool is_running() const;
    qint64 feeder_pid() const;
    qint64 player_pid() const;
    // Whether yt-dlp ended by itself with a failure (the address or the
    // format could not be fetched), rather than with the whole stream
    // written, on being told to end, or on a pipe that the player no longer
    // read (its window closed). Which of the two children the system reports
    // first does not matter. Read it when `finished` comes.
    bool feeder_failed() const { return feeder_failed_; }
    // The two children, for pause and resume of the player (nothing once ended).
    ProcessRunner *feeder() const { return feeder_; }
    ProcessRunner *player() const { return player_; }

Q_SIGNALS:
    // Both children started.
    void started();
    // Exactly once per start: both children have ended. `error` is empty
    // unless one of them could not start.
    void finished(const QString &error);

private:
    void on_player_finished(const ProcessRunner::Result &result);
    void on_feeder_finished(const ProcessRunner::Result &result);
    void on_child_started();
    void note_error(const ProcessRunner::Result &result);
    void finish_if_done();
    void release_children();

    QString owner_;
    QPointer<ProcessRunner> feeder_;
    QPointer<ProcessRunner> player_;
    bool active_ = false;        // between start() and finished()
    bool starting_ = false;      // inside start()
    bool feeder_launched_ = false;
    bool player_done_ = true;
    bool feeder_done_ = true;
    bool feeder_failed_ = false;
    bool feeder_pipe_broken_ = false; // yt-dlp said its output pipe was closed
    int children_started_ = 0;
    QString error_;
};

} // namespace orvex
