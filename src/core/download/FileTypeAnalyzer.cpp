#include "download/FileTypeAnalyzer.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QRegularExpression>

#include <array>

namespace orvex {

namespace {

struct ExtensionTable
{
    const char *category;
    const char *word; // first word of the description
    QStringList extensions;
};

// In the order they are tested.
const std::array<ExtensionTable, 5> &extension_tables()
{
    static const std::array<ExtensionTable, 5> tables{{
        {"archive", "Archive",
         {QStringLiteral(".zip"), QStringLiteral(".rar"), QStringLiteral(".7z"), QStringLiteral(".tar"),
          QStringLiteral(".gz"), QStringLiteral(".bz2")}},
        {"executable", "Executable",
         {QStringLiteral(".exe"), QStringLiteral(".msi"), QStringLiteral(".bat"), QStringLiteral(".sh"),
          QStringLiteral(".bin"), QStringLiteral(".app"), QStringLiteral(".dmg"), QStringLiteral(".pkg"),
          QStringLiteral(".deb"), QStringLiteral(".rpm"), QStringLiteral(".apk")}},
        {"document", "Document",
         {QStringLiteral(".pdf"), QStringLiteral(".doc"), QStringLiteral(".docx"), QStringLiteral(".xls"),
          QStringLiteral(".xlsx"), QStringLiteral(".txt")}},
        {"image", "Image",
         {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".gif"),
          QStringLiteral(".bmp"), QStringLiteral(".svg")}},
        {"media", "Media",
         {QStringLiteral(".mp4"), QStringLiteral(".mp3"), QStringLiteral(".avi"), QStringLiteral(".mkv"),
          QStringLiteral(".mov"), QStringLiteral(".wav"), QStringLiteral(".flac"), QStringLiteral(".aac"),
          QStringLiteral(".ogg"), QStringLiteral(".wma"), QStringLiteral(".wmv"), QStringLiteral(".flv"),
          QStringLiteral(".webm"), QStringLiteral(".m4a"), QStringLiteral(".m4v")}},
    }};
    return tables;
}

bool contains_any(const QString &text, const QStringList &needles)
{
    for (const QString &needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

} // namespace

const QStringList &FileTypeAnalyzer::media_site_domains()
{
    // X is written with the "//" that precedes a host: the bare "x.com" is also
    // the tail of dropbox.com, box.com, netflix.com and many more, which would
    // turn every file link on those hosts into a media page and skip its warning.
    static const QStringList domains{
        QStringLiteral("youtube.com"),    QStringLiteral("youtu.be"),        QStringLiteral("youtube-nocookie.com"),
        QStringLiteral("vimeo.com"),      QStringLiteral("dailymotion.com"), QStringLiteral("dai.ly"),
        QStringLiteral("facebook.com"),   QStringLiteral("fb.watch"),        QStringLiteral("instagram.com"),
        QStringLiteral("instagr.am"),     QStringLiteral("tiktok.com"),      QStringLiteral("tiktokcdn.com"),
        QStringLiteral("twitch.tv"),      QStringLiteral("clips.twitch.tv"), QStringLiteral("twitter.com"),
        QStringLiteral("//x.com"),        QStringLiteral("reddit.com"),      QStringLiteral("bilibili.com"),
        QStringLiteral("soundcloud.com"), QStringLiteral("bandcamp.com"),    QStringLiteral("mixcloud.com"),
        QStringLiteral("spotify.com"),    QStringLiteral("deezer.com"),      QStringLiteral("tidal.com"),
    };
    return domains;
}

const QStringList &FileTypeAnalyzer::ytdlp_site_domains()
{
    // The media sites without the embed, content-delivery and clips domains
    // (clips.twitch.tv still matches through twitch.tv).
    static const QStringList domains = [] {
        QStringList list = media_site_domains();
        list.removeOne(QStringLiteral("youtube-nocookie.com"));
        list.removeOne(QStringLiteral("tiktokcdn.com"));
        list.removeOne(QStringLiteral("clips.twitch.tv"));
        return list;
    }();
    return domains;
}

const QStringList &FileTypeAnalyzer::direct_media_markers()
{
    static const QStringList markers{QStringLiteral(".mp4"), QStringLiteral(".mp3"), QStringLiteral(".avi"),
                                     QStringLiteral(".mkv"), QStringLiteral(".mov"), QStringLiteral(".wav"),
                                     QStringLiteral(".flac")};
    return markers;
}

QString FileTypeAnalyzer::path_extension(const QString &url)
{
    QString rest = url.toLower();
    // Fragment, then query.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0)
        rest.truncate(hash);
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0)
        rest.truncate(question);
    // Scheme, then the host part after "//".
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*:"));
    if (const auto match = scheme.match(rest); match.hasMatch())
        rest.remove(0, match.capturedLength());
    if (rest.startsWith(QLatin1String("//"))) {
        const qsizetype slash = rest.indexOf(u'/', 2);
        rest = slash < 0 ? QString() : rest.mid(slash);
    }
    QString last = rest.mid(rest.lastIndexOf(u'/') + 1);
    // ";parameters" of the last component are not part of the path.
    if (const qsizetype semicolon = last.indexOf(u';'); semicolon >= 0)
        last.truncate(semicolon);
    // Leading dots do not start an extension (".hidden" has none).
    qsizetype first = 0;
    while (first < last.size() && last.at(first) == u'.')
        ++first;
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < first)
        return QString();
    return last.mid(dot);
}

std::pair<QString, QString> FileTypeAnalyzer::get_file_category(const QString &url)
{
    const QString address = url.trimmed().toLower();
    if (contains_any(address, media_site_domains()))
        return {QStringLiteral("media"), QStringLiteral("Media")};

    const QString extension = path_extension(address);
    if (!extension.isEmpty()) {
        for (const ExtensionTable &table : extension_tables()) {
            if (table.extensions.contains(extension))
                return {QString::fromLatin1(table.category),
                        QString::fromLatin1(table.word) + QStringLiteral(" (") + extension + u')'};
        }
    }
    return {QStringLiteral("media"), QStringLiteral("Unknown (will be treated as media)")};
}

bool FileTypeAnalyzer::is_list_address(const QString &url)
{
    if (url.contains(QLatin1String("list=")) || url.contains(QLatin1String("/c/"))
        || url.contains(QLatin1String("/channel/")) || url.contains(QLatin1String("/user/")))
        return true;
    return url.contains(QLatin1String("tiktok.com/@")) && !url.contains(QLatin1String("/video/"));
}

QString FileTypeAnalyzer::get_download_method(const QString &url)
{
    const QString category = get_file_category(url).first;
    if (category != QLatin1String("media"))
        return QStringLiteral("direct");
    const QString address = url.toLower();
    if (contains_any(address, ytdlp_site_domains()))
        return QStringLiteral("yt-dlp");
    if (contains_any(address, direct_media_markers()))
        return QStringLiteral("direct");
    return QStringLiteral("yt-dlp");
}

bool FileTypeAnalyzer::should_warn_before_download(const QString &url)
{
    const QString category = get_file_category(url).first;
    return category == QLatin1String("archive") || category == QLatin1String("executable")
        || category == QLatin1String("document");
}

QString FileTypeAnalyzer::get_warning_message(const QString &category, const QString &description)
{
    static const QStringList with_text{QStringLiteral("archive"), QStringLiteral("executable"),
                                       QStringLiteral("program"), QStringLiteral("document"),
                                       QStringLiteral("image")};
    if (with_text.contains(category))
        return TextFormat::fill(orvex::tr(QStringLiteral("warning_") + category),
                                {{QStringLiteral("description"), description}});
    return QStringLiteral("⚠️ تحذير: هذا الرابط يشير إلى ") + description + QStringLiteral(".\n\n")
         + QStringLiteral("هل أنت متأكد من تنزيل هذا الملف؟\n\n") + QStringLiteral("سيتم تنزيل الملف بصيغته الأصلية.");
}

} // namespace orvex
