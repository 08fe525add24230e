#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvex {

// Readable size texts ("512 B", "1.5 KB", "3.2 MB", "1.0 GB"). Pure; callable from any thread.
class ByteFormat
{
public:
    // No value: the catalogue's "unknown" text. Below 1024: the number and " B"; otherwise
    // the value in KB, MB or GB (units of 1024) with one decimal.
    static QString format_bytes(std::optional<qint64> bytes_value);
};

} // namespace orvex
