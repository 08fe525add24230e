#pragma once

#include <QByteArray>
#include <QString>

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

    // Whether the process of that id still runs. A zombie, ended but not yet
    // reaped by its parent, counts as gone.
    static bool process_alive(qint64 pid);
};

} // namespace orvex::test
