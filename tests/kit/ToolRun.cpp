#include "ToolRun.h"

#include <QStandardPaths>

namespace orvex::test {

namespace {

// How much of the end of each output a failure message shows.
constexpr qsizetype describe_tail = 3000;

} // namespace

QString ToolRun::Result::describe() const
{
    return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3")
        .arg(exit_code)
        .arg(QString::fromUtf8(out.right(describe_tail)), QString::fromUtf8(err.right(describe_tail)));
}

ToolRun::Result ToolRun::run(const QString &program, const QStringList &arguments, int timeout_ms)
{
    Options options;
    options.timeout_ms = timeout_ms;
    return run(program, arguments, options);
}

ToolRun::Result ToolRun::run(const QString &program, const QStringList &arguments, const Options &options)
{
    QProcess process;
    process.setProcessEnvironment(options.environment);
    if (!options.working_dir.isEmpty())
        process.setWorkingDirectory(options.working_dir);
    if (options.merged_channels)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return wait_for(process, options.timeout_ms);
}

ToolRun::Result ToolRun::wait_for(QProcess &process, int timeout_ms)
{
    Result result;
    if (!process.waitForStarted() && process.error() == QProcess::FailedToStart) {
        result.err = process.errorString().toUtf8();
        return result;
    }
    result.started = true;
    result.finished = process.waitForFinished(timeout_ms);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    if (process.processChannelMode() != QProcess::MergedChannels)
        result.err = process.readAllStandardError();
    return result;
}

QString ToolRun::find(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

QProcessEnvironment ToolRun::headless_player_environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("dummy"));
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    return environment;
}

} // namespace orvex::test
