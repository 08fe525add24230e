#include "tools/ToolAnswers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace orvex {

ToolAnswers &ToolAnswers::instance()
{
    // Owned by the application object, so it goes with it, runs and all.
    static QPointer<ToolAnswers> one;
    if (!one)
        one = new ToolAnswers(QCoreApplication::instance());
    return *one;
}

ToolAnswers::ToolAnswers(QObject *parent)
    : QObject(parent)
{
}

QString ToolAnswers::identity(const QString &program)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::stat(QFile::encodeName(program).constData(), &info) != 0)
        return QString();
    return QStringLiteral("%1:%2:%3:%4.%5")
        .arg(qulonglong(info.st_dev))
        .arg(qulonglong(info.st_ino))
        .arg(qlonglong(info.st_size))
        .arg(qlonglong(info.st_mtim.tv_sec))
        .arg(qlonglong(info.st_mtim.tv_nsec));
#else
    const QFileInfo info(program);
    if (!info.exists())
        return QString();
    return QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
#endif
}

void ToolAnswers::ask(const QString &program, const QStringList &arguments, int timeout_ms, QObject *context,
                      Done done)
{
    const QString file = identity(program);
    // Unit separators cannot appear in a path or an argument typed by anyone.
    const QString answer_key = program + QChar(0x1f) + file + QChar(0x1f) + arguments.join(QChar(0x1f));
    const QString run_key = answer_key + QChar(0x1e) + QString::number(timeout_ms);

    if (!file.isEmpty()) {
        const auto kept = kept_.constFind(answer_key);
        if (kept != kept_.constEnd() && kept->age.isValid() && kept->age.elapsed() < reuse_ms_) {
            QTimer::singleShot(0, context, [done = std::move(done), result = kept->result] { done(result); });
            return;
        }
    }

    const bool joining = running_.contains(run_key);
    running_[run_key].append(Waiter{context, std::move(done)});
    if (joining)
        return;
    ++runs_started_;
    ProcessRunner::run(program, arguments, timeout_ms, this,
                       [this, run_key, answer_key, keep = !file.isEmpty()](const ProcessRunner::Result &result) {
                           finish(run_key, keep ? answer_key : QString(), result);
                       });
}

void ToolAnswers::finish(const QString &run_key, const QString &answer_key, const ProcessRunner::Result &result)
{
    if (!answer_key.isEmpty()) {
        if (result.completed()) {
            Kept kept{result, QElapsedTimer()};
            kept.age.start();
            kept_.insert(answer_key, kept);
        } else {
            kept_.remove(answer_key);
        }
    }
    const QList<Waiter> waiters = running_.take(run_key);
    for (const Waiter &waiter : waiters) {
        // A callback may end another asker's object: each is looked at in turn.
        if (waiter.context)
            waiter.done(result);
    }
}

} // namespace orvex
