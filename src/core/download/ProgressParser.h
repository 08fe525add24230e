#pragma once

#include <QString>

#include <optional>

namespace orvex {

// Reads one output line of a yt-dlp download (the progress template of the
// Download tab, or yt-dlp's own messages) and tells what it says. Pure;
// callable from any thread.
class ProgressParser
{
public:
    struct Update
    {
        // The first "<digits>.<digits>%" of the line.
        std::optional<double> percent;
        // "2.50 MiB/s": the number, a space, the unit as written and "/s".
        QString speed;
        // "150.50 MiB": the number, a space and the unit as written.
        QString size;
        // The digits and colons after "ETA".
        QString eta;
        // yt-dlp said the file is there already.
        bool already_downloaded = false;
        // The line marks the end of the download ("100%", "Downloaded", "already downloaded").
        bool complete = false;

        bool operator==(const Update &) const = default;
    };

    // The line is trimmed first (a carriage return left by a redraw is dropped).
    static Update parse_line(const QString &line);

    // The status line of a running download: "⏳ Downloading... | Speed:: 2.50 MiB/s |
    // Total: 150.50 MiB | ETA: 00:42" in the current language, "--" for an empty part.
    static QString status_text(const QString &speed, const QString &size, const QString &eta);
};

} // namespace orvex
