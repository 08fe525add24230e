#pragma once

#include <QString>
#include <QTemporaryFile>

namespace orvex::test {

// Everything written to standard output while it lives (the program's
// console), with the console switched on meanwhile.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Ends the capture and gives what was written.
    QString text();

private:
    void restore();

    QTemporaryFile file_;
    int saved_ = -1;
    bool quiet_ = true;
};

} // namespace orvex::test
