#include "StdoutCapture.h"

#include "app/Console.h"

#include <cstdio>

#include <unistd.h>

namespace orvex::test {

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    file_.open();
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(file_.handle(), STDOUT_FILENO);
    quiet_ = Console::set_quiet(false);
}

StdoutCapture::~StdoutCapture()
{
    restore();
}

QString StdoutCapture::text()
{
    restore();
    file_.seek(0);
    return QString::fromUtf8(file_.readAll());
}

void StdoutCapture::restore()
{
    if (saved_ < 0)
        return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
    Console::set_quiet(quiet_);
}

} // namespace orvex::test
