#pragma once

#include "download/FormatRecord.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvex {

// Reads the format table that "yt-dlp -F" prints, and turns yt-dlp's error
// text into a short message. Pure; callable from any thread.
class FormatTableParser
{
public:
    // One record per table row, in the order of the rows. The rows start on
    // the line after the first line holding both "ID" and "EXT"; without such
    // a header, at the first line that begins with a number and a word.
    // Neither: an empty list. `filesize_bytes` holds the row's size in bytes
    // when it shows one in B, KB, MB, MiB or GiB; `filesize_text` stays empty.
    static QList<FormatRecord> parse_formats_output(const QString &output);

    // The message for a failed table run. `error_text` is what yt-dlp wrote
    // (its standard error, else its standard output); an empty or blank text
    // stands for "Unknown error". The messages are English in both languages.
    static QString error_message(const QString &error_text);

    // A number as the table parser writes it: the shortest form that reads
    // back the same, with at least one digit after the point (12 → "12.0").
    static QString decimal_text(double value);
};

} // namespace orvex
