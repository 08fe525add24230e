#pragma once

#include "tools/ToolCheck.h"

#include <QString>

namespace orvex {

// Texts that describe the state of yt-dlp and FFmpeg: the Download tab's tool
// status line and the Tools tab's information lines.
class ToolStatus
{
public:
    struct Part
    {
        QString text;
        QString colour; // a colour name or "#rrggbb"; empty: the widget's default
    };

    // The FFmpeg half of the tool status line.
    static Part ffmpeg_part(const ToolCheck &check, bool ffplay_present);
    // The yt-dlp half of the tool status line.
    static QString ytdlp_part(const ToolCheck &check);
    // Both halves joined, coloured as the FFmpeg half.
    static Part status_line(const ToolCheck &ffmpeg, bool ffplay_present, const ToolCheck &ytdlp);

    // The Tools tab's yt-dlp line; `file_exists` tells whether the known path still holds a file.
    static QString ytdlp_info_line(const ToolCheck &check, bool file_exists);
    // The Tools tab's FFmpeg line.
    static QString ffmpeg_info_line(const ToolCheck &check);
    // The version in "ffmpeg -version" output, or "غير معروف" when it cannot be found.
    static QString ffmpeg_version(const QString &output);
};

} // namespace orvex
