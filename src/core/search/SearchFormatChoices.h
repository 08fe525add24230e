#pragma once

#include "download/FormatRecord.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace orvex {

// One quality a search result's panel offers.
struct SearchFormatChoice
{
    // "[ID: 137] 🎥 Video only | 1920x1080 | MP4 | 💾 12.0 MIB"
    QString display_text;
    QString format_id;
    QString type;         // "combined", "video_only" or "audio"
    QString resolution;   // combined and video-only choices

    bool operator==(const SearchFormatChoice &) const = default;
};

// A result's formats sorted into the panel's three lists, in table order;
// image formats are left out.
struct SearchFormatChoices
{
    QList<SearchFormatChoice> combined;
    QList<SearchFormatChoice> video_only;
    QList<SearchFormatChoice> audio;

    bool empty() const { return combined.isEmpty() && video_only.isEmpty() && audio.isEmpty(); }
    // The video box's choices: the combined ones, then the video-only ones.
    QList<SearchFormatChoice> video_choices() const { return combined + video_only; }

    static SearchFormatChoices from_records(const QList<FormatRecord> &records);
    // The choice a record becomes; nothing for an image format.
    static std::optional<SearchFormatChoice> choice(const FormatRecord &record);
    // "✅ Found: 2 video+audio, 1 video only, 3 audio" in the current language.
    QString found_text() const;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::SearchFormatChoices)
