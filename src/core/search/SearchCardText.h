#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace orvex {

// What a result card shows of one entry of a search's result list: title,
// duration, uploader, the address the card acts on and its thumbnail. Entries
// are the records yt-dlp lists (a JSON null becomes an invalid or null QVariant).
// Texts follow the current language.
class SearchCardText
{
public:
    static constexpr int title_limit = 60;
    static constexpr int uploader_limit = 20;

    // An entry that is no record or an empty one: it gets no card.
    static bool is_empty(const QVariantMap &entry);
    // The title, cut to its first 60 characters followed by "..." when longer;
    // a missing or null title gives the unknown-file text.
    static QString title(const QVariantMap &entry);
    // "03:25", "01:02:03"; a missing duration counts as 0 s ("00:00"), a null one is "Unknown".
    static QString duration(const QVariantMap &entry);
    // The first 20 characters of the uploader; a missing or null one is "Unknown".
    static QString uploader(const QVariantMap &entry);
    // "⏱️ <duration> | 👤 <uploader>", the two values kept in their own direction.
    static QString info_line(const QVariantMap &entry);
    // The entry's webpage_url, or its url when that is empty.
    static QString address(const QVariantMap &entry);
    // The entry's thumbnail, or the url of the first of its thumbnails; empty with neither.
    static QUrl thumbnail_url(const QVariantMap &entry);
    // The whole title, for the downloads list; empty when missing or null
    // (yt-dlp's file name names the row then).
    static QString full_title(const QVariantMap &entry);
    // The card's status line while its download runs, from the figures of one
    // progress line as yt-dlp wrote them, "--" for each one the line lacks:
    // "<downloading> | Speed: 2.50 MiB/s | File Size: 150.50 MiB | Remaining: 00:42".
    static QString download_status(const QString &speed, const QString &size, const QString &eta);
};

} // namespace orvex
