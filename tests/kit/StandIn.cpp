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

QString StandIn::write_recorder(const QString &folder, const QString &name)
{
    const QString out = QDir(folder).filePath(name + QStringLiteral(".args"));
    QFile::remove(out);
    const QByteArray script = "out='" + out.toUtf8() + "'\n"
                              ": > \"$out.tmp\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                              "/bin/mv \"$out.tmp\" \"$out\"\n";
    return write_script(folder, name, script).isEmpty() ? QString() : out;
}

QStringList StandIn::read_lines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool StandIn::process_alive(qint64 pid)
{
    // kill(pid, 0) still answers for a zombie; its state in /proc tells it apart.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    const char state = scheduler_state(pid);
    return state != 'Z';
}

QStringList StandIn::command_line(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (pid <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList arguments;
    for (const QByteArray &part : file.readAll().split('\0'))
        arguments.append(QString::fromLocal8Bit(part));
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

char StandIn::scheduler_state(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return 0;
    // "<pid> (<command>) <state> ...": the command may hold spaces and brackets.
    const QByteArray line = status.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 ? line.at(close + 2) : char(0);
}

} // namespace orvex::test
