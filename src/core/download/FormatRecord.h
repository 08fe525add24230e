#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace orvex {

// One row of yt-dlp's format table ("yt-dlp -F"), as the program reads it.
struct FormatRecord
{
    QString format_id;
    QString ext;
    QString resolution;  // first token from the third on with "x", or ending in "p" or "s"; "غير معروف" otherwise
    QString vcodec;      // "none" for audio-only and image rows, else "h264"
    QString acodec;      // "none" for video-only and image rows, else "aac"
    QString format_note; // same as resolution
    // Size in bytes read from the table row, when it shows one in a known unit.
    std::optional<double> filesize_bytes;
    // The size text of the page's metadata for this format, once known (replaces the table's size).
    QString filesize_text;
    QString filesize_str; // the row's size as "12.0 MIB", or ""
    std::optional<double> abr;
    QString protocol; // "dash", "hls" or "https"
    QString type;     // "image", "audio_only", "video_only" or "both"

    bool operator==(const FormatRecord &) const = default;
};

// What a format listing found about a page.
struct ListingResult
{
    // The page's information record: the extractor's fields over the defaults
    // (title and uploader and channel "Unknown", duration, view_count and
    // like_count 0, description "", thumbnail and upload_date empty).
    QVariantMap info;
    QList<FormatRecord> formats;
    // Format id → size text (ByteFormat), for every format the metadata knows.
    QMap<QString, QString> format_sizes;

    int video_count() const;
    int audio_count() const;
    int image_count() const;
};

} // namespace orvex
