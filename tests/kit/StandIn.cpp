#include "StandIn.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace orvex::test {

QString StandIn::write_script(const QString &folder, const QString &name, const QByteArray &body)
{
    const QString path = QDir(folder).filePath(name);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QString();
    QFile file(path);
    const QByteArray text = "#!/bin/sh\n" + body;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return QString();
    file.close();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QString();
    return path;
}

bool StandIn::process_alive(qint64 pid)
{
    // kill(pid, 0) still answers for a zombie; its state in /proc tells it apart.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    // "<pid> (<command>) <state> ...": the command may hold spaces and brackets.
    const QByteArray line = status.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close <= 0 || line.size() <= close + 2 || line.at(close + 2) != 'Z';
}

} // namespace orvex::test
