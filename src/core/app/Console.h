#pragma once

#include <QString>

namespace orvex {

// Diagnostic lines on standard output. Each line is written whole, so lines
// from different threads never interleave.
class Console
{
public:
    static void line(const QString &text);
    // Silences the console (tests that do not want the noise); returns the previous state.
    static bool set_quiet(bool quiet);
};

} // namespace orvex
