#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QFileInfo>

namespace orvex {

namespace {

// Every run ignores yt-dlp's configuration files: a "yt-dlp.conf" that lands
// beside the program or in a folder yt-dlp looks in could otherwise add any
// option (--exec among them), and the program reads yt-dlp's output, which a
// user's own --quiet, -o or progress template would change.
QStringList with_ignore_config(const QStringList &options)
{
    return QStringList{QStringLiteral("--ignore-config")} + options;
}

// The options, then "--" and the address: nothing after "--" is an option to yt-dlp.
CommandArguments with_address(const QStringList &options, const QString &url)
{
    const QString error = YtdlpCommand::check_address(url);
    if (!error.isEmpty())
        return CommandArguments::refused(error);
    return {with_ignore_config(options) << QStringLiteral("--") << url, QString()};
}

QStringList merge_options(const QString &ffmpeg_path)
{
    return {QStringLiteral("--merge-output-format"), QStringLiteral("mp4"), QStringLiteral("--ffmpeg-location"),
            YtdlpCommand::ffmpeg_folder(ffmpeg_path)};
}

QString or_best(const QString &format)
{
    return format.isEmpty() ? QStringLiteral("best") : format;
}

} // namespace

QString YtdlpCommand::invalid_address_key()
{
    return QStringLiteral("invalid_url_option");
}

bool YtdlpCommand::is_option_like(const QString &address)
{
    return address.trimmed().startsWith(u'-');
}

QString YtdlpCommand::check_address(const QString &address)
{
    return is_option_like(address) ? invalid_address_key() : QString();
}

QString YtdlpCommand::progress_template()
{
    return QStringLiteral("[download] %(progress._percent_str)s of %(progress._total_bytes_str)s "
                          "at %(progress._speed_str)s ETA %(progress._eta_str)s");
}

QString YtdlpCommand::browser_user_agent()
{
    return QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                          "Chrome/146.0.0.0 Safari/537.36");
}

QString YtdlpCommand::output_template(const QString &folder, Os os)
{
    const QString name = QStringLiteral("%(title)s.%(ext)s");
    if (folder.isEmpty())
        return name;
    QString escaped = folder;
    escaped.replace(u'%', QStringLiteral("%%"));
    const bool windows = os == Os::Windows;
    const bool ends_with_separator = escaped.endsWith(u'/') || (windows && escaped.endsWith(u'\\'));
    if (ends_with_separator)
        return escaped + name;
    return escaped + (windows ? u'\\' : u'/') + name;
}

QString YtdlpCommand::with_name_suffix(const QString &output_template, const QString &suffix)
{
    static const QString extension = QStringLiteral(".%(ext)s");
    const qsizetype at = output_template.lastIndexOf(extension);
    if (at < 0)
        return output_template + suffix;
    return output_template.left(at) + suffix + output_template.mid(at);
}

QString YtdlpCommand::clip_needs_ffmpeg_key()
{
    return QStringLiteral("clip_needs_ffmpeg");
}

QString YtdlpCommand::ffmpeg_folder(const QString &ffmpeg_path)
{
    return QDir::toNativeSeparators(QFileInfo(ffmpeg_path).absolutePath());
}

QStringList YtdlpCommand::version()
{
    return with_ignore_config({QStringLiteral("--version")});
}

CommandArguments YtdlpCommand::format_table(const QString &url)
{
    return with_address({QStringLiteral("--ignore-errors"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet"),
                         QStringLiteral("-F")},
                        url);
}

CommandArguments YtdlpCommand::format_listing(const QString &url)
{
    return with_address({QStringLiteral("--ignore-errors"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet"),
                         QStringLiteral("-F"), QStringLiteral("--dump-single-json")},
                        url);
}

CommandArguments YtdlpCommand::search(const QString &address)
{
    return with_address({QStringLiteral("--flat-playlist"), QStringLiteral("--dump-single-json"),
                         QStringLiteral("--no-warnings"), QStringLiteral("--quiet")},
                        address);
}

CommandArguments YtdlpCommand::search_result_information(const QString &url)
{
    return with_address({QStringLiteral("--ignore-errors"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet"),
                         QStringLiteral("--dump-json")},
                        url);
}

CommandArguments YtdlpCommand::download(const YtdlpDownloadRequest &request)
{
    const bool clip = !request.clip.whole();
    if (clip && request.ffmpeg_path.isEmpty())
        return CommandArguments::refused(clip_needs_ffmpeg_key());
    QString name = output_template(request.output_folder);
    if (clip)
        name = with_name_suffix(name, request.clip.file_suffix());
    QStringList options{QStringLiteral("-f"),
                        request.format,
                        QStringLiteral("-o"),
                        name,
                        QStringLiteral("--progress"),
                        QStringLiteral("--newline"),
                        QStringLiteral("--progress-template"),
                        progress_template(),
                        QStringLiteral("--no-warnings"),
                        QStringLiteral("--retries"),
                        QStringLiteral("10"),
                        clip ? QStringLiteral("--no-continue") : QStringLiteral("--continue"),
                        QStringLiteral("--no-overwrites"),
                        QStringLiteral("--user-agent"),
                        browser_user_agent()};
    if (!request.audio_only && !request.ffmpeg_path.isEmpty())
        options += merge_options(request.ffmpeg_path);
    if (clip) {
        // FFmpeg reads only the range; the cut is re-encoded around its ends
        // so that it begins and ends where asked, not at the nearest keyframe.
        options << QStringLiteral("--download-sections") << request.clip.sections_argument()
                << QStringLiteral("--force-keyframes-at-cuts");
        if (request.audio_only)
            options << QStringLiteral("--ffmpeg-location") << ffmpeg_folder(request.ffmpeg_path);
    }
    return with_address(options, request.url);
}

CommandArguments YtdlpCommand::stream_address(const QString &url, const QString &format)
{
    return with_address({QStringLiteral("-g"), QStringLiteral("-f"), or_best(format)}, url);
}

CommandArguments YtdlpCommand::stream_to_stdout(const QString &url, const QString &format)
{
    return with_address({QStringLiteral("--ignore-errors"), QStringLiteral("--quiet"), QStringLiteral("--no-warnings"),
                         QStringLiteral("-f"), or_best(format), QStringLiteral("--output"), QStringLiteral("-")},
                        url);
}

CommandArguments YtdlpCommand::playlist_listing(const QString &url)
{
    return with_address({QStringLiteral("--flat-playlist"), QStringLiteral("--dump-single-json"),
                         QStringLiteral("--no-warnings"), QStringLiteral("--ignore-errors")},
                        url);
}

CommandArguments YtdlpCommand::scheduled_title(const QString &url)
{
    return with_address({QStringLiteral("--dump-json"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet")},
                        url);
}

CommandArguments YtdlpCommand::scheduled_download(const QString &url, const QString &format_id,
                                                  const QString &output_folder, const QString &ffmpeg_path)
{
    QStringList options{QStringLiteral("-f"),
                        format_id,
                        QStringLiteral("-o"),
                        output_template(output_folder),
                        QStringLiteral("--progress"),
                        QStringLiteral("--newline"),
                        QStringLiteral("--progress-template"),
                        progress_template(),
                        QStringLiteral("--no-warnings"),
                        QStringLiteral("--retries"),
                        QStringLiteral("3")};
    if (!format_id.contains(QStringLiteral("audio")) && !ffmpeg_path.isEmpty())
        options += merge_options(ffmpeg_path);
    return with_address(options, url);
}

CommandArguments YtdlpCommand::subtitle_listing(const QString &url)
{
    // No --quiet: it would also hide the "Available subtitles for" line that
    // the listing is read from.
    return with_address({QStringLiteral("--list-subs"), QStringLiteral("--skip-download"),
                         QStringLiteral("--no-warnings")},
                        url);
}

CommandArguments YtdlpCommand::subtitle_download(const QString &url, const QString &language,
                                                 const QString &output_folder, bool embed, bool automatic)
{
    QStringList options{QStringLiteral("--skip-download"),
                        automatic ? QStringLiteral("--write-auto-subs") : QStringLiteral("--write-subs"),
                        QStringLiteral("--sub-langs=") + language,
                        QStringLiteral("--sub-format"),
                        QStringLiteral("vtt/srt/ass"),
                        // Not quiet: the lines that name the files written are read.
                        QStringLiteral("--no-warnings")};
    if (embed)
        options << QStringLiteral("--embed-subs");
    if (!output_folder.isEmpty())
        options << QStringLiteral("-o") << output_template(output_folder);
    return with_address(options, url);
}

CommandArguments YtdlpCommand::thumbnail_preview(const QString &url)
{
    return with_address({QStringLiteral("--dump-json"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet")},
                        url);
}

CommandArguments YtdlpCommand::thumbnail_download(const QString &url, const QString &output_folder,
                                                  const QString &quality)
{
    // Not quiet: the lines that name the picture written are read.
    QStringList options{QStringLiteral("--skip-download"), QStringLiteral("--write-thumbnail"),
                        QStringLiteral("--no-warnings")};
    if (quality == QStringLiteral("max"))
        options << QStringLiteral("--convert-thumbnails") << QStringLiteral("png");
    else if (quality == QStringLiteral("jpg"))
        options << QStringLiteral("--convert-thumbnails") << QStringLiteral("jpg");
    if (!output_folder.isEmpty())
        options << QStringLiteral("-o") << output_template(output_folder);
    return with_address(options, url);
}

} // namespace orvex
