#pragma once

#include <QByteArray>
#include <QStringList>

namespace orvex {

// Cuts a stream of output bytes into lines. A line ends at "\n", at "\r"
// (progress lines redraw themselves with it) or at "\r\n"; an unfinished
// last line is kept until more bytes or the end arrive. Lines are decoded as
// UTF-8 only when whole, so a character split across two reads stays intact.
class LineSplitter
{
public:
    QStringList feed(const QByteArray &bytes);
    // The unfinished last line, if any; the splitter is empty afterwards.
    QStringList finish();

private:
    QByteArray pending_;
    bool last_was_cr_ = false;
};

} // namespace orvex
