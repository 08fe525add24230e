/*
 * Keeps one process-wide set of desktop options, read and replaced as whole copies.
 */
#include "options/DesktopOptions.h"

namespace orvex {

namespace {
DesktopOptions current;
}

DesktopOptions DesktopOptions::in_force()
{
    return current;
}

void DesktopOptions::put_in_force(const DesktopOptions &options)
{
    current = options;
}

} // namespace orvex
