#include "app/Console.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cstdio>

namespace orvex {

namespace {
QMutex console_mutex;
std::atomic<bool> console_quiet{false};
}

void Console::line(const QString &text)
{
    if (console_quiet.load())
        return;
    const QByteArray bytes = text.toUtf8() + '\n';
    QMutexLocker locker(&console_mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

bool Console::set_quiet(bool quiet)
{
    return console_quiet.exchange(quiet);
}

} // namespace orvex
