#pragma once

#include <QString>
#include <QVariant>

namespace orvex {

// Durations as "MM:SS" or "HH:MM:SS". Pure; callable from any thread.
class DurationFormat
{
public:
    // A number of seconds (a fraction is cut off toward zero) or a text
    // holding a whole number. No value, null, or anything that is not a
    // number: the catalogue's "unknown" text. 59.9 → "00:59", 3725 → "01:02:05".
    static QString format_duration_hms(const QVariant &seconds);
};

} // namespace orvex
