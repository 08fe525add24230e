#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace orvex {

// One entry of a playlist's flat listing, as a row of the playlist tab shows it.
struct PlaylistItem
{
    int index = 0;         // 1-based position in the listing's entries (empty entries counted)
    QString id;            // the entry's id; "video_<index>" when missing
    QString title;         // the entry's title; "Video <index>" when missing
    QString url;           // url, else webpage_url, else the watch page built from the id
    // Seconds; 0 when the listing gives none, no value when it gives null.
    std::optional<double> duration = 0.0;
    QString uploader;      // "Unknown" when missing
    bool selected = true;  // follows the row's check box

    bool operator==(const PlaylistItem &) const = default;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::PlaylistItem)
