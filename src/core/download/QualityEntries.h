#pragma once

#include "download/FormatRecord.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

namespace orvex {

// The entries of the Download tab's two quality boxes, built from a listing.
// Pure; callable from any thread.
class QualityEntries
{
public:
    struct Lists
    {
        // Image, video-only and combined entries, sorted for display.
        QStringList video;
        // Audio entries, sorted for display (largest first).
        QStringList audio;
        // Display text → format id of every video-list entry.
        QMap<QString, QString> video_ids;
        // Display text → format id of every audio entry, in table order.
        QList<std::pair<QString, QString>> audio_entries;
    };

    // video: descending by (combined, size number, video-only, image), audio:
    // descending by size number; entries with equal keys keep table order.
    static Lists build(const ListingResult &result);

    // "[ID: 137] 🎥 Video only | 1920x1080 [DASH] | MP4 | Size: 150.5 MB". The size part
    // is left out when the size is unknown. Size: the metadata's text
    // (`filesize_text`) when set, else the table's bytes as a readable size,
    // else `format_sizes[id]`, else unknown.
    static QString display_text(const FormatRecord &record, const QMap<QString, QString> &format_sizes);

    // The size in a display text in bytes ("Size: 1.5 MB" → 1572864), 0 without one.
    static double size_number(const QString &display_text);

    // The chosen text names a video-only format, which needs an audio format beside it.
    static bool is_video_only(const QString &display_text);
    static const QStringList &video_only_markers();
};

} // namespace orvex
