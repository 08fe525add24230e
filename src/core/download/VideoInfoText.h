#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace orvex {

// The texts the Download tab shows about a listed page. Pure; callable from any thread.
class VideoInfoText
{
public:
    // Seven lines: title (first 150 characters and "..."), duration, views,
    // likes, channel, upload date (YYYY-MM-DD), description (80 characters
    // and "..." when longer), each after its emoji and caption.
    static QString build(const QVariantMap &info);
    // "✅ Found: 12 video, 5 audio, 1 image (Total: 18)".
    static QString found_text(int video, int audio, int image, int total);

    // "1.5M views", "12.3K views", "999 views"; unknown when `count` is no number.
    static QString count_text(const QVariant &count, const QString &noun);
    // "20240131" → "2024-01-31"; a text that is no such date comes back unchanged; unset: unknown.
    static QString date_text(const QVariant &upload_date);
    static QString description_preview(const QVariant &description);
};

} // namespace orvex
