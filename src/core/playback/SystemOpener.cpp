/*
 * Hands addresses, files and programs over to the desktop, through QDesktopServices on Windows and
 * through an external opener command elsewhere. For an address the result tells only whether the
 * hand-over worked, and outside Windows it goes through start_detached. A path is opened outside
 * Windows by a ProcessRunner child whose end decides the answer, which arrives later through a
 * callback. Nothing is kept between calls.
 */
#include "playback/SystemOpener.h"

#include "app/Platform.h"
#include "app/ProcessRunner.h"

#include <QDir>
#include <QMetaObject>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#if defined(Q_OS_WIN)
#include <QDesktopServices>
#endif

namespace orvex {

namespace {

QString opener_name()
{
    return IS_MAC ? QStringLiteral("open") : QStringLiteral("xdg-open");
}

} // namespace

bool SystemOpener::start_detached(const QString &program, const QStringList &arguments, QString *error)
{
    // All three streams go to the null device because the program may outlive this one and must
    // not depend on its console or pipes.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(ProcessRunner::default_working_directory());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

bool SystemOpener::open_address(const QString &address, QString *error)
{
#if defined(Q_OS_WIN)
    // StrictMode turns a malformed address into an invalid QUrl instead of repairing it, and
    // opening that returns false.
    if (QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode)))
        return true;
    if (error)
        *error = QStringLiteral("the system could not open the address");
    return false;
#else
    const QString program = QStandardPaths::findExecutable(opener_name());
    if (program.isEmpty()) {
        if (error)
            *error = opener_name() + QStringLiteral(" not found");
        return false;
    }
    return start_detached(program, {address}, error);
#endif
}

void SystemOpener::open_path(const QString &path, QObject *context, std::function<void(const QString &error)> done)
{
#if defined(Q_OS_WIN)
    const QString error = QDesktopServices::openUrl(QUrl::fromLocalFile(path))
                              ? QString()
                              : QStringLiteral("the system has no program to open ") + path;
    // Queued even though the result is already known, so `done` runs on the context's thread and
    // not inside this call.
    QMetaObject::invokeMethod(context, [done = std::move(done), error] { done(error); }, Qt::QueuedConnection);
#else
    // An absolute path, so the opener never takes it for an option.
    const QString target = QDir::toNativeSeparators(QDir(path).absolutePath());
    ProcessRunner::run(opener_name(), {target}, 0, context, [done = std::move(done)](const ProcessRunner::Result &result) {
        if (result.succeeded()) {
            done(QString());
            return;
        }
        // The opener's own error output comes first, then the runner's error, then the exit code:
        // a silent exit with 3 gives "exit code 3". The text must not stay empty, since empty
        // means success to the caller.
        QString error = QString::fromLocal8Bit(result.error_output).trimmed();
        if (error.isEmpty())
            error = result.error;
        if (error.isEmpty())
            error = QStringLiteral("exit code %1").arg(result.exit_code);
        done(error);
    });
#endif
}

} // namespace orvex
