#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace orvex {

// Decides from the text of an address alone (no connection, no content) what
// it points to: a page of a known media site, a direct media file, or a direct
// file of another kind (archive, executable, document, image). The answer picks
// the road of a download (yt-dlp or a plain download) and the warning the user
// must confirm first. Stateless; every function may be called from any thread.
class FileTypeAnalyzer
{
public:
    // (category, description). Categories: "media", "archive", "executable",
    // "document", "image". Descriptions stay English in both languages:
    // "Media" for a media site, "Archive (.zip)" and the like for a known
    // extension, "Unknown (will be treated as media)" otherwise.
    static std::pair<QString, QString> get_file_category(const QString &url);
    // "yt-dlp" or "direct".
    static QString get_download_method(const QString &url);
    // An address of a list rather than of one video: a playlist ("list="), a
    // channel or user page, a TikTok profile. Such addresses go to the playlist tab.
    static bool is_list_address(const QString &url);
    // True for archives, executables and documents.
    static bool should_warn_before_download(const QString &url);
    // The confirmation text for a download of that category (the current
    // language), with the description filled in. Categories without a text of
    // their own ("media") get the fixed Arabic text in both languages.
    static QString get_warning_message(const QString &category, const QString &description);

    // The 24 media-site domains; any of them anywhere in an address makes it a media page.
    static const QStringList &media_site_domains();
    // The 21 domains that send a media address to yt-dlp rather than to a plain download.
    static const QStringList &ytdlp_site_domains();
    // The seven markers of a direct media link.
    static const QStringList &direct_media_markers();

    // The extension of the last component of the address's path, dot
    // included, in lower case; empty when it has none. Query, fragment and
    // ";parameters" of the last component are not part of the path.
    static QString path_extension(const QString &url);
};

} // namespace orvex
