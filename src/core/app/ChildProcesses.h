#pragma once

#include <QList>
#include <QMutex>
#include <QString>

namespace orvex {

class ProcessRunner;

// The one place that knows every outside program the window has running, and
// for which part of the window it runs ("download", "search", "search_download",
// "player", ...). Every ProcessRunner joins when its child starts and leaves when
// the child has ended or the runner goes away, so nothing escapes the list. The
// window's close ends them all. Used on the UI thread; guarded all the same.
class ChildProcesses
{
public:
    static ChildProcesses &instance();

    // Asks every running child of `owner` to end (terminate, kill after the grace time).
    void stop(const QString &owner, int grace_ms = 500);
    // Asks every running child to end.
    void stop_all(int grace_ms = 500);
    // Kills every running child with its tree at once (the window is closing).
    void kill_all();

    bool any_running(const QString &owner) const;
    int running_count() const;
    // The process ids of the running children of `owner` (all owners when empty).
    QList<qint64> process_ids(const QString &owner = QString()) const;

private:
    friend class ProcessRunner;
    void join(ProcessRunner *runner);
    void leave(ProcessRunner *runner);
    QList<ProcessRunner *> snapshot(const QString &owner) const;

    mutable QMutex mutex_;
    QList<ProcessRunner *> runners_;
};

} // namespace orvex
