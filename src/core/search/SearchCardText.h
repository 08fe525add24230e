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
};

} // namespace orvex
