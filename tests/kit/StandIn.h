#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orvex::test {

// Stand-ins for outside programs, and a look at the processes a test started.
class StandIn
{
public:
    // Writes a shell script (the "#!/bin/sh" line, then `body`) as `name` into
    // `folder` and makes it executable; missing folders on the way are made, and
    // `name` may hold some ("sub/tool"). Answers its path, or an empty string
    // when it cannot be written.
    static QString write_script(const QString &folder, const QString &name, const QByteArray &body);

    // A stand-in that writes its arguments, one a line, to "<folder>/<name>.args"
    // (whole, once it has them all). Answers the path of that file, or an empty
    // string when the script cannot be written. Only absolute paths inside:
    // PATH may hold nothing but the stand-ins.
    static QString write_recorder(const QString &folder, const QString &name);
    // The lines of a text file (a recorder's arguments); empty when unreadable.
    static QStringList read_lines(const QString &path);

    // Whether the process of that id still runs. A zombie, ended but not yet
    // reaped by its parent, counts as gone.
    static bool process_alive(qint64 pid);
    // The arguments a running process was started with, its program first (Linux).
    static QStringList command_line(qint64 pid);
    // The scheduler's state letter of a process (Linux): 'T' while a signal
    // holds it still, 'R' or 'S' while it runs, 'Z' once ended but not reaped;
    // 0 when there is no such process.
    static char scheduler_state(qint64 pid);
};

} // namespace orvex::test
