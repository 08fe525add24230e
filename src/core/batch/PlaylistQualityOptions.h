#pragma once

#include <QList>
#include <QString>

namespace orvex {

// The qualities the playlist tab offers for all ticked items, per type, the
// first the default: a catalogue key for the label and yt-dlp's selector.
// The audio selectors only choose a stream; nothing is converted.
class PlaylistQualityOptions
{
public:
    struct Option
    {
        const char *key;
        const char *selector;
    };

    // "audio" gives the audio list; any other type the video list.
    static const QList<Option> &options(const QString &format_type);
};

} // namespace orvex
