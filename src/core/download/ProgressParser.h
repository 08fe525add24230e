#pragma once

#include <QString>

#include <optional>

namespace orvex {

// Reads one output line of a yt-dlp download and tells what it says. Only
// yt-dlp's own line shapes count: a progress line ("[download]  45.3% of
// 150.50MiB at 2.50MiB/s ETA 00:42", the Download tab's template or yt-dlp's
// own), "[download] Destination: <file>", "[download] <file> has already been
// downloaded" as a whole line and "[Merger] Merging formats into "<file>"".
// Words inside titles, addresses and error texts ("Clip 99.5%", "Got error:
// Downloaded 1000 bytes") change nothing. Pure; callable from any thread.
class ProgressParser
{
public:
    // What a line says about the files of the download.
    enum class FileRole {
        None,
        Destination,   // a stream is being written to this file
        Existing,      // the file is there already; nothing is downloaded
        Merged,        // the streams are being merged into this file
    };

    struct Update
    {
        // The percentage of a progress line, when written with decimals ("45.3%").
        std::optional<double> percent;
        // "2.50 MiB/s": the number, a space, the unit as written and "/s".
        QString speed;
        // "150.50 MiB": the number, a space and the unit as written.
        QString size;
        // The digits and colons after "ETA".
        QString eta;
        // yt-dlp said the file is there already.
        bool already_downloaded = false;
        // A progress line that marks the end of the download ("100%").
        bool complete = false;
        // The file the line names, and how.
        QString file;
        FileRole file_role = FileRole::None;

        bool operator==(const Update &) const = default;
    };

    // The line is trimmed first (a carriage return left by a redraw is dropped).
    static Update parse_line(const QString &line);

    // How far FFmpeg has written, in seconds of output, by its own status line
    // ("frame=   36 fps= 19 ... time=00:00:01.43 bitrate=...", or "size=...
    // time=..." for sound only), which yt-dlp passes on while FFmpeg cuts a
    // clip. Nothing for any other line.
    static std::optional<double> ffmpeg_output_time(const QString &line);

    // The status line of a running download: "⏳ Downloading... | Speed:: 2.50 MiB/s |
    // Total: 150.50 MiB | ETA: 00:42" in the current language, "--" for an empty part.
    static QString status_text(const QString &speed, const QString &size, const QString &eta);
};

} // namespace orvex
