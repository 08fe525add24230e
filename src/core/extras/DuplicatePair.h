#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace orvex {

// Two files with the same contents: `original` is the first one the walk met,
// `duplicate` a later one; `size` is the size of each, in bytes.
struct DuplicatePair
{
    QString original;
    QString duplicate;
    qint64 size = 0;

    friend bool operator==(const DuplicatePair &, const DuplicatePair &) = default;
};

} // namespace orvex
