#include "app/ProcessRunner.h"

#include "app/ChildProcesses.h"
#include "app/Platform.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#endif
#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace orvex {

namespace {

#if defined(Q_OS_WIN)
constexpr int tree_kill_wait_ms = 5000;

QStringList taskkill_arguments(qint64 pid)
{
    return {QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/PID"), QString::number(pid)};
}

void hide_console(QProcess &process)
{
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *args) { args->flags |= CREATE_NO_WINDOW; });
}

// Suspends or resumes every thread of a program. The process id is only
// opened while QProcess still holds its own handle on the child, so Windows
// cannot have given the id to another program yet.
bool suspend_or_resume(qint64 pid, bool suspend, QString *error)
{
    using ProcessCall = LONG(NTAPI *)(HANDLE);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    FARPROC entry = ntdll ? GetProcAddress(ntdll, suspend ? "NtSuspendProcess" : "NtResumeProcess") : nullptr;
    if (!entry) {
        if (error)
            *error = QStringLiteral("this system cannot hold a program still");
        return false;
    }
    const auto call = reinterpret_cast<ProcessCall>(reinterpret_cast<void *>(entry));
    HANDLE handle = OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, DWORD(pid));
    if (!handle) {
        if (error)
            *error = qt_error_string(int(GetLastError()));
        return false;
    }
    const LONG status = call(handle);
    CloseHandle(handle);
    if (status < 0) {
        if (error)
            *error = QStringLiteral("the system refused (status 0x%1)").arg(quint32(status), 8, 16, QLatin1Char('0'));
        return false;
    }
    return true;
}
#endif

} // namespace

QString ProcessRunner::default_working_directory()
{
    static const QString folder = [] {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!cache.isEmpty()) {
            const QString path = QDir(cache).filePath(QStringLiteral("run"));
            if (QDir().mkpath(path))
                return path;
        }
        return QDir::tempPath();
    }();
    // Made again should someone have removed it meanwhile (a child cannot start in a missing folder).
    if (!QDir(folder).exists())
        QDir().mkpath(folder);
    return folder;
}

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<orvex::ProcessRunner::Result>();
    timeout_timer_.setSingleShot(true);
    kill_timer_.setSingleShot(true);
    connect(&timeout_timer_, &QTimer::timeout, this, [this] {
        result_.timed_out = true;
        kill_tree();
    });
    connect(&kill_timer_, &QTimer::timeout, this, &ProcessRunner::kill_tree);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &ProcessRunner::read_output);
    connect(&process_, &QProcess::readyReadStandardError, this, &ProcessRunner::read_error_output);
    connect(&process_, &QProcess::finished, this, &ProcessRunner::on_finished);
    connect(&process_, &QProcess::errorOccurred, this, &ProcessRunner::on_error);
    connect(&process_, &QProcess::started, this, [this] {
        pid_ = process_.processId();
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_open)
        // The child has only just started, so the id is surely still its own.
        close_process_handle();
        pidfd_ = int(::syscall(SYS_pidfd_open, pid_t(pid_), 0));
#endif
        if (!keep_stdin_open_)
            process_.closeWriteChannel();
        Q_EMIT started();
    });
}

ProcessRunner::~ProcessRunner()
{
    ChildProcesses::instance().leave(this);
    if (running_) {
        // Nobody is left to hear about it; make sure nothing outlives us.
        process_.disconnect(this);
#if defined(Q_OS_UNIX)
        signal_tree(SIGKILL);
#elif defined(Q_OS_WIN)
        // The program is going away: there is no later turn of the event loop
        // to wait for taskkill in, so it is waited for here, briefly.
        if (pid_ > 0) {
            QProcess killer;
            hide_console(killer);
            killer.start(QStringLiteral("taskkill"), taskkill_arguments(pid_));
            killer.waitForFinished(3000);
        }
#endif
        kill_child();
        process_.waitForFinished(2000);
    }
    close_process_handle();
}

void ProcessRunner::start(const QString &program, const QStringList &arguments)
{
    Q_ASSERT(!running_);
    result_ = Result();
    out_splitter_ = LineSplitter();
    err_splitter_ = LineSplitter();
    pid_ = 0;
    running_ = true;
    ChildProcesses::instance().join(this);

    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(channels_ == Channels::Merged ? QProcess::MergedChannels
                                                                 : QProcess::SeparateChannels);
    process_.setWorkingDirectory(working_directory_.isEmpty() ? default_working_directory() : working_directory_);
#if defined(Q_OS_UNIX)
    // The child leads a process group of its own, so a stop reaches its children too.
    process_.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
#if defined(Q_OS_WIN)
    hide_console(process_);
#endif
    if (timeout_ms_ > 0)
        timeout_timer_.start(timeout_ms_);
    process_.start(QIODevice::ReadWrite);
}

bool ProcessRunner::is_running() const
{
    return running_;
}

qint64 ProcessRunner::process_id() const
{
    return pid_;
}

void ProcessRunner::stop(int grace_ms)
{
    if (!running_)
        return;
    result_.stopped = true;
#if defined(Q_OS_UNIX)
    signal_tree(SIGTERM);
    // A child held still by suspend() would keep the request pending until the kill.
    signal_tree(SIGCONT);
    kill_timer_.start(std::max(0, grace_ms));
#else
    Q_UNUSED(grace_ms);
    kill_tree();
#endif
}

void ProcessRunner::kill()
{
    if (!running_)
        return;
    result_.stopped = true;
    kill_tree();
}

bool ProcessRunner::suspend(QString *error)
{
#if defined(Q_OS_UNIX)
    return signal_child(SIGTSTP, error);
#else
    return signal_child(0, error) && suspend_or_resume(pid_, true, error);
#endif
}

bool ProcessRunner::resume(QString *error)
{
#if defined(Q_OS_UNIX)
    return signal_child(SIGCONT, error);
#else
    return signal_child(0, error) && suspend_or_resume(pid_, false, error);
#endif
}

bool ProcessRunner::signal_child(int signal_number, QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!running_ || pid_ <= 0 || process_.state() != QProcess::Running)
        return fail(QStringLiteral("the program is not running"));
#if defined(Q_OS_UNIX)
#if defined(Q_OS_LINUX) && defined(SYS_pidfd_send_signal)
    if (pidfd_ >= 0) {
        if (::syscall(SYS_pidfd_send_signal, pidfd_, signal_number, nullptr, 0) == 0)
            return true;
        return fail(qt_error_string(errno));
    }
#endif
    // Without a handle: the id is still this child's, as Qt has not reported its end.
    if (::kill(pid_t(pid_), signal_number) == 0)
        return true;
    return fail(qt_error_string(errno));
#else
    Q_UNUSED(signal_number);
    return true;
#endif
}

void ProcessRunner::close_process_handle()
{
#if defined(Q_OS_UNIX)
    if (pidfd_ >= 0)
        ::close(pidfd_);
#endif
    pidfd_ = -1;
}

void ProcessRunner::signal_tree(int signal_number)
{
#if defined(Q_OS_UNIX)
    if (pid_ > 0)
        ::kill(-pid_t(pid_), signal_number);
#else
    Q_UNUSED(signal_number);
#endif
}

void ProcessRunner::kill_tree()
{
#if defined(Q_OS_UNIX)
    signal_tree(SIGKILL);
#elif defined(Q_OS_WIN)
    // taskkill /T finds the tree through the child, so the child must still be
    // there while taskkill walks it: it is killed only once taskkill is done
    // (or, should taskkill hang, after a while anyway).
    if (pid_ > 0 && process_.state() != QProcess::NotRunning) {
        if (tree_killer_)
            return; // under way
        tree_killer_ = new QProcess(this);
        hide_console(*tree_killer_);
        const auto done = [this] {
            if (tree_killer_) {
                tree_killer_->deleteLater();
                tree_killer_ = nullptr;
            }
            kill_child();
        };
        connect(tree_killer_, &QProcess::finished, this, done);
        connect(tree_killer_, &QProcess::errorOccurred, this, [done](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                done();
        });
        QTimer::singleShot(tree_kill_wait_ms, this, &ProcessRunner::kill_child);
        tree_killer_->start(QStringLiteral("taskkill"), taskkill_arguments(pid_));
        return;
    }
#endif
    kill_child();
}

void ProcessRunner::kill_child()
{
    if (process_.state() != QProcess::NotRunning)
        process_.kill();
}

void ProcessRunner::read_output()
{
    // Both outputs sent elsewhere (a pipe into another child, a file): nothing to read.
    if (!process_.isReadable())
        return;
    const QByteArray bytes = process_.readAllStandardOutput();
    if (capture_)
        result_.output += bytes;
    for (const QString &text : out_splitter_.feed(bytes))
        Q_EMIT line(text);
}

void ProcessRunner::read_error_output()
{
    if (channels_ == Channels::Merged || !process_.isReadable())
        return;
    const QByteArray bytes = process_.readAllStandardError();
    if (capture_)
        result_.error_output += bytes;
    for (const QString &text : err_splitter_.feed(bytes))
        Q_EMIT error_line(text);
}

void ProcessRunner::on_finished(int exit_code, QProcess::ExitStatus status)
{
    read_output();
    read_error_output();
    for (const QString &text : out_splitter_.finish())
        Q_EMIT line(text);
    for (const QString &text : err_splitter_.finish())
        Q_EMIT error_line(text);
    result_.exit_code = exit_code;
    result_.exited = status == QProcess::NormalExit;
    result_.crashed = status == QProcess::CrashExit && !result_.stopped && !result_.timed_out;
    if (result_.crashed && result_.error.isEmpty())
        result_.error = process_.errorString();
    complete();
}

void ProcessRunner::on_error(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return; // the other errors are followed by finished()
    result_.failed_to_start = true;
    result_.error = process_.errorString();
    complete();
}

void ProcessRunner::complete()
{
    if (!running_)
        return;
    running_ = false;
    close_process_handle();
    ChildProcesses::instance().leave(this);
    timeout_timer_.stop();
    if (result_.timed_out && result_.error.isEmpty())
        result_.error = QStringLiteral("timed out after %1 ms").arg(timeout_ms_);
    // Children of a stopped tree may linger a moment; the kill timer still catches them.
    if (!result_.stopped)
        kill_timer_.stop();
    Q_EMIT finished(result_);
}

void ProcessRunner::discard(ProcessRunner *run, QObject *listener, int grace_ms)
{
    if (!run)
        return;
    if (listener)
        disconnect(run, nullptr, listener, nullptr);
    if (run->is_running()) {
        // It no longer belongs to its owner: an owner that goes away meanwhile
        // (a search result's card, say) must not take the runner with it, as a
        // runner destroyed with its child still running has to end and reap it
        // there and then, on the caller's thread.
        run->setParent(nullptr);
        connect(run, &ProcessRunner::finished, run, &QObject::deleteLater);
        run->stop(grace_ms);
    } else {
        run->deleteLater();
    }
}

ProcessRunner *ProcessRunner::run(const QString &program, const QStringList &arguments, int timeout_ms,
                                  QObject *context, std::function<void(const Result &)> done)
{
    auto *runner = new ProcessRunner();
    runner->set_capture(true);
    runner->set_channels(Channels::Separate);
    runner->set_timeout_ms(timeout_ms);
    connect(runner, &ProcessRunner::finished, context, [runner, done = std::move(done)](const Result &result) {
        runner->deleteLater();
        done(result);
    });
    // Without the context there is nobody to tell; the runner still cleans up after itself.
    connect(context, &QObject::destroyed, runner, [runner] { runner->deleteLater(); });
    runner->start(program, arguments);
    return runner;
}

} // namespace orvex
