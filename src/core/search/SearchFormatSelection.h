#pragma once

#include <QString>

namespace orvex {

// Which yt-dlp format a search result's download or play button asks for,
// from the card's two boxes, or the catalogue key of the warning to show
// instead. Pure.
class SearchFormatSelection
{
public:
    // What a card's boxes hold. A box is usable when the card has it and
    // something is chosen in it.
    struct Boxes
    {
        bool has_video_box = false;
        QString video_text;   // the chosen display text
        QString video_id;     // its format id
        bool has_audio_box = false;
        QString audio_text;
        QString audio_id;

        bool video_usable() const { return has_video_box && !video_text.isEmpty(); }
        bool audio_usable() const { return has_audio_box && !audio_text.isEmpty(); }
    };

    struct Choice
    {
        QString format;    // "137", "137+140"; empty with a warning
        QString warning;   // catalogue key; empty when a format was found
        bool ok() const { return warning.isEmpty(); }
    };

    // The chosen video text names a video-only format (a stream without sound).
    static bool is_video_only(const QString &display_text);

    // The download button; `type` is "video_and_audio" or "audio_only".
    static Choice for_download(const QString &type, const Boxes &boxes);
    static Choice for_play_audio(const Boxes &boxes);
    static Choice for_play_video(const Boxes &boxes);
};

} // namespace orvex
