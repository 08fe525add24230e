#include "tools/YtdlpCommand.h"

#include "options/CookieFileCopies.h"
#include "options/DownloadOptions.h"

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

// The options of the user's settings for a run that reaches the web, or the
// refusal when its cookies file cannot be handed over.
CommandArguments network_options(const DownloadOptions &options)
{
    QString copy;
    if (options.cookies == DownloadOptions::Cookies::File) {
        copy = CookieFileCopies::copy(options.cookies_file);
        if (copy.isEmpty())
            return CommandArguments::refused(QStringLiteral("options_cookies_file_missing"));
    }
    return {options.network_arguments(copy), QString()};
}

// The options, the user's network options, then "--" and the address: nothing
// after "--" is an option to yt-dlp.
CommandArguments with_address(const QStringList &options, const QString &url,
                              const DownloadOptions &settings = DownloadOptions::in_force())
{
    const QString error = YtdlpCommand::check_address(url);
    if (!error.isEmpty())
        return CommandArguments::refused(error);
    const CommandArguments network = network_options(settings);
    if (!network.ok())
        return network;
    return {with_ignore_config(network.arguments + options) << QStringLiteral("--") << url, QString()};
}

QStringList merge_options(const QString &ffmpeg_path)
{
    return {QStringLiteral("--merge-output-format"), QStringLiteral("mp4"), QStringLiteral("--ffmpeg-location"),
            YtdlpCommand::ffmpeg_folder(ffmpeg_path)};
}

// The options of a media download: the merge (video with ffmpeg), the
// speed limit and the embedding of metadata. Embedding is FFmpeg's work, so a
// download that does not merge still tells yt-dlp where FFmpeg is.
QStringList media_options(const DownloadOptions &settings, bool merge, const QString &ffmpeg_path)
{
    const bool ffmpeg_known = !ffmpeg_path.isEmpty();
    QStringList options;
    if (merge && ffmpeg_known)
        options += merge_options(ffmpeg_path);
    const QStringList download = settings.download_arguments(ffmpeg_known);
    options += download;
    if (!(merge && ffmpeg_known) && download.contains(QStringLiteral("--embed-metadata")))
        options << QStringLiteral("--ffmpeg-location") << YtdlpCommand::ffmpeg_folder(ffmpeg_path);
    return options;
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
    return output_template(folder, QString(), os);
}

QString YtdlpCommand::output_template(const QString &folder, const QString &name_template, Os os)
{
    const QString name = name_template.isEmpty() ? DownloadOptions::in_force().name_template() : name_template;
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
    // Reaches no web: none of the user's options.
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
    const DownloadOptions settings = DownloadOptions::in_force();
    const QString name_template = request.name_template.isEmpty() ? settings.name_template() : request.name_template;
    const bool clip = !request.clip.whole();
    if (clip && request.ffmpeg_path.isEmpty())
        return CommandArguments::refused(clip_needs_ffmpeg_key());
    QString name = output_template(request.output_folder, name_template);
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
    options += media_options(settings, !request.audio_only, request.ffmpeg_path);
    if (clip) {
        // FFmpeg reads only the range; the cut is re-encoded around its ends
        // so that it begins and ends where asked, not at the nearest keyframe.
        options << QStringLiteral("--download-sections") << request.clip.sections_argument()
                << QStringLiteral("--force-keyframes-at-cuts");
        if (!options.contains(QStringLiteral("--ffmpeg-location")))
            options << QStringLiteral("--ffmpeg-location") << ffmpeg_folder(request.ffmpeg_path);
    }
    return with_address(options, request.url, settings);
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
    const DownloadOptions settings = DownloadOptions::in_force();
    QStringList options{QStringLiteral("-f"),
                        format_id,
                        QStringLiteral("-o"),
                        output_template(output_folder, settings.name_template()),
                        QStringLiteral("--progress"),
                        QStringLiteral("--newline"),
                        QStringLiteral("--progress-template"),
                        progress_template(),
                        QStringLiteral("--no-warnings"),
                        QStringLiteral("--retries"),
                        QStringLiteral("3")};
    options += media_options(settings, !format_id.contains(QStringLiteral("audio")), ffmpeg_path);
    return with_address(options, url, settings);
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
    const DownloadOptions settings = DownloadOptions::in_force();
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
        options << QStringLiteral("-o") << output_template(output_folder, settings.name_template());
    return with_address(options, url, settings);
}

CommandArguments YtdlpCommand::thumbnail_preview(const QString &url)
{
    return with_address({QStringLiteral("--dump-json"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet")},
                        url);
}

CommandArguments YtdlpCommand::thumbnail_download(const QString &url, const QString &output_folder,
                                                  const QString &quality)
{
    const DownloadOptions settings = DownloadOptions::in_force();
    // Not quiet: the lines that name the picture written are read.
    QStringList options{QStringLiteral("--skip-download"), QStringLiteral("--write-thumbnail"),
                        QStringLiteral("--no-warnings")};
    if (quality == QStringLiteral("max"))
        options << QStringLiteral("--convert-thumbnails") << QStringLiteral("png");
    else if (quality == QStringLiteral("jpg"))
        options << QStringLiteral("--convert-thumbnails") << QStringLiteral("jpg");
    if (!output_folder.isEmpty())
        options << QStringLiteral("-o") << output_template(output_folder, settings.name_template());
    return with_address(options, url, settings);
}

} // namespace orvex
