#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace orvex {

// Reads what "yt-dlp --dump-single-json" prints about a page: its information
// record and the exact size of each of its formats. Pure; callable from any thread.
class PageInformation
{
public:
    struct Reading
    {
        bool ok = false;
        QString error; // why nothing could be read, when !ok
        // Every field of the page's record except its "formats" list.
        QVariantMap fields;
        // Format id → readable size of the format's exact "filesize", or the
        // catalogue's "unknown" text when it has none (or 0). Approximate sizes do not count.
        QMap<QString, QString> format_sizes;
    };

    // The information record before anything is known: title, uploader and
    // channel "unknown", duration, view_count and like_count 0, description
    // "", thumbnail and upload_date empty, format_sizes an empty map.
    static QVariantMap default_info();
    static Reading read(const QByteArray &json);
    // `fields` copied over `info`, each field replacing the default.
    static void merge_into(QVariantMap &info, const QVariantMap &fields);
};

} // namespace orvex
