#include "app/LineSplitter.h"

#include <QString>

namespace orvex {

QStringList LineSplitter::feed(const QByteArray &bytes)
{
    QStringList lines;
    for (const char c : bytes) {
        if (c == '\n') {
            // "\r\n" ends one line, not two.
            if (!last_was_cr_)
                lines.append(QString::fromUtf8(pending_));
            pending_.clear();
            last_was_cr_ = false;
        } else if (c == '\r') {
            lines.append(QString::fromUtf8(pending_));
            pending_.clear();
            last_was_cr_ = true;
        } else {
            pending_.append(c);
            last_was_cr_ = false;
        }
    }
    return lines;
}

QStringList LineSplitter::finish()
{
    QStringList lines;
    if (!pending_.isEmpty())
        lines.append(QString::fromUtf8(pending_));
    pending_.clear();
    last_was_cr_ = false;
    return lines;
}

} // namespace orvex
