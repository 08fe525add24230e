#pragma once

#include "batch/PlaylistItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace orvex {

// Reads the flat listing of a playlist or channel ("yt-dlp --flat-playlist
// --dump-single-json") into the playlist tab's items, and writes the texts of
// a row. Pure; callable from any thread.
class PlaylistListing
{
public:
    struct Result
    {
        bool ok = false;
        // When not ok: the status text for the tab's status line (current language).
        QString error;
        QString title;           // "Playlist" when the listing has none
        QList<PlaylistItem> items;
    };

    // `watch_host` is the scheme and host of the watch page built for an
    // entry that has only an id ("https://www.youtube.com").
    static Result parse(const QByteArray &json, const QString &watch_host);

    // "007": the index in three digits.
    static QString index_text(int index);
    // The title cut to 80 characters and "..." when longer.
    static QString row_title(const QString &title);
    // "⏱️ Duration: 03:25 | 👤 Uploader: name" in the current language;
    // a null duration shows the catalogue's "Unknown".
    static QString info_line(const PlaylistItem &item);
    // "📋 " and the playlist's title, cut to 30 characters and "..." when longer.
    static QString tab_title(const QString &playlist_title);
};

} // namespace orvex
