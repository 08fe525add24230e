/*
 * Turns the state of a card's two boxes into a format id or a warning key, leaving the other half
 * of the result empty. Usability is checked before the id, so a box with nothing chosen and a
 * chosen text without an id give different warnings. Video-only choices also need the audio box.
 */
#include "search/SearchFormatSelection.h"

namespace orvex {

namespace {

SearchFormatSelection::Choice warn(const char *key)
{
    return {QString(), QString::fromLatin1(key)};
}

SearchFormatSelection::Choice format(const QString &id)
{
    return {id, QString()};
}

} // namespace

bool SearchFormatSelection::is_video_only(const QString &display_text)
{
    // The entry's mark, in either language ("🎥 Video only", "🎥 فيديو فقط").
    return display_text.contains(QStringLiteral("🎥")) || display_text.contains(QLatin1String("video only"));
}

SearchFormatSelection::Choice SearchFormatSelection::for_download(const QString &type, const Boxes &boxes)
{
    QString chosen;
    if (type == QLatin1String("audio_only")) {
        if (!boxes.audio_usable())
            return warn("please_select_audio_quality");
        chosen = boxes.audio_id;
    } else {
        // Any type other than "audio_only" lands here, unknown ones included.
        if (!boxes.video_usable())
            return warn("please_select_video_quality");
        chosen = boxes.video_id;
        if (is_video_only(boxes.video_text)) {
            if (!boxes.audio_usable())
                return warn("video_only_format_warning");
            // Joined only when both ids exist: "137" and "140" give "137+140". With no audio id,
            // "137" goes out alone; with no video id, the check below warns.
            if (!chosen.isEmpty() && !boxes.audio_id.isEmpty())
                chosen += u'+' + boxes.audio_id;
        }
    }
    if (chosen.isEmpty())
        return warn("format_id_not_found");
    return format(chosen);
}

SearchFormatSelection::Choice SearchFormatSelection::for_play_audio(const Boxes &boxes)
{
    if (!boxes.audio_usable())
        return warn("please_select_audio_to_play");
    if (boxes.audio_id.isEmpty())
        return warn("audio_format_id_not_found");
    return format(boxes.audio_id);
}

SearchFormatSelection::Choice SearchFormatSelection::for_play_video(const Boxes &boxes)
{
    if (!boxes.video_usable())
        return warn("please_select_video_first");
    if (is_video_only(boxes.video_text)) {
        if (!boxes.audio_usable())
            return warn("video_only_play_warning");
        // Stricter than for_download: a missing audio id is refused here instead of playing the
        // video id alone.
        if (boxes.video_id.isEmpty() || boxes.audio_id.isEmpty())
            return warn("format_ids_not_found");
        return format(boxes.video_id + u'+' + boxes.audio_id);
    }
    if (boxes.video_id.isEmpty())
        return warn("format_ids_not_found");
    return format(boxes.video_id);
}

} // namespace orvex
