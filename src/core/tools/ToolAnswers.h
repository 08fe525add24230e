#pragma once

#include "app/ProcessRunner.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvex {

// Short questions put to a tool ("yt-dlp --version", "ffmpeg -version"),
// answered once for everyone who asks. Several parts of the window ask the
// same tools the same thing as it opens (the status line, the Tools tab, the
// update check): a question already being run is not run again, its answer
// goes to each asker, and an answer that came back in full is handed out
// again for a few seconds, as long as the tool's file has not changed (an
// update replaces it). Runs that did not end by themselves (a time-out, a
// start failure) are never kept.
// Used on the thread of the program's objects (the UI thread).
class ToolAnswers : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const ProcessRunner::Result &)>;

    // How long a finished answer is handed out again.
    static constexpr int default_reuse_ms = 10000;

    static ToolAnswers &instance();

    // Runs `program` with `arguments` (or joins the same run, or takes a recent
    // answer) and gives the result to `done` later on `context`'s thread;
    // nothing reaches a context that is gone by then.
    void ask(const QString &program, const QStringList &arguments, int timeout_ms, QObject *context, Done done);

    void set_reuse_ms(int reuse_ms) { reuse_ms_ = reuse_ms; }
    // Drops every kept answer.
    void forget() { kept_.clear(); }
    // How many runs this object has started.
    int runs_started() const { return runs_started_; }

private:
    explicit ToolAnswers(QObject *parent);

    struct Waiter
    {
        QPointer<QObject> context;
        Done done;
    };
    struct Kept
    {
        ProcessRunner::Result result;
        QElapsedTimer age;
    };

    // The tool's file as it is now: a changed file is another tool.
    static QString identity(const QString &program);
    void finish(const QString &run_key, const QString &answer_key, const ProcessRunner::Result &result);

    QHash<QString, QList<Waiter>> running_;
    QHash<QString, Kept> kept_;
    int reuse_ms_ = default_reuse_ms;
    int runs_started_ = 0;
};

} // namespace orvex
