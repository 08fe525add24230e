#pragma once

#include "app/JsonFile.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvex {

// A part of a video by time, for downloading that part only: from a second of
// the video to a later one, or to its end. The whole video (from the start to
// the end) is no clip at all. Pure; callable from any thread.
//
// Times are read as "H:MM:SS", "M:SS" or a number of seconds, in whole
// seconds; Arabic-Indic digits read as their ASCII twins.
struct ClipRange
{
    // The longest time read (999:59:59); longer texts are not a time.
    static constexpr qint64 max_seconds = 999 * 3600 + 59 * 60 + 59;

    // Seconds from the start of the video.
    qint64 from = 0;
    // Seconds from the start of the video; none: to the end.
    std::optional<qint64> to;

    bool operator==(const ClipRange &) const = default;

    // From the start to the end: the whole video.
    bool whole() const { return from == 0 && !to; }

    // Why two texts make no clip.
    enum class Problem {
        None,
        FromUnreadable,    // "From" is not a time
        ToUnreadable,      // "To" is not a time
        Negative,          // a time below zero
        FromNotBeforeTo,   // "From" at or after "To"
        FromBeyondEnd,     // "From" at or after the end of the video
        ToBeyondEnd,       // "To" after the end of the video
    };

    // What check() makes of two texts (below).
    struct Checked;

    // One text: its seconds, or nothing when it is not a time. Empty text is
    // not a time either; `negative` is set when the text is a time with a minus sign.
    static std::optional<qint64> parse_time(const QString &text, bool *negative = nullptr);

    // Reads the two fields of the Download tab. An empty "From" is the start,
    // an empty "To" the end. `duration`: the video's length in seconds when
    // the listing knows it (0 or less: not known), against which both times
    // are checked ("To" may round the length up to the next whole second).
    static Checked check(const QString &from_text, const QString &to_text, double duration = 0);

    // The refusal of a check as the user reads it (catalogue text, language in
    // use); empty when the check passed.
    static QString problem_message(const Checked &checked);

    // A time as "H:MM:SS": 65 → "0:01:05", 3725 → "1:02:05".
    static QString clock(qint64 seconds);

    // The range as the downloads list shows it: "0:01:05–0:02:10", or
    // "0:01:05–" and the catalogue's word for the end.
    QString display_text() const;

    // The --download-sections value: "*65-130"; a range to the end runs to a
    // far time that yt-dlp and FFmpeg cut down to the real end.
    QString sections_argument() const;

    // What the clip's file name carries before its extension, so that it never
    // takes the name of the whole video or of another clip of it:
    // " [0.01.05-0.02.10]", " [0.01.05-end]". Safe in a file name on every
    // system (no ":"), and free of "%", which an output template would read.
    QString file_suffix() const;

    // {"from": 65, "to": 130}; "to" is null for a range to the end.
    ordered_json to_json() const;
    // Nothing unless the object holds a range as to_json() writes it, and not the whole video.
    static std::optional<ClipRange> from_json(const ordered_json &value);
};

struct ClipRange::Checked
{
    // The range read (the whole video when both texts are empty). When
    // refused: the times as read, for the message (both 0 for an unreadable text).
    ClipRange range;
    Problem problem = Problem::None;
    // The length of the video the texts were checked against (0: not known).
    double duration = 0;

    bool ok() const { return problem == Problem::None; }
};

} // namespace orvex
