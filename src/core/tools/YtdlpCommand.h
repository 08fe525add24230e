#pragma once

#include "app/Platform.h"
#include "download/ClipRange.h"
#include "tools/CommandArguments.h"

#include <QString>
#include <QStringList>

namespace orvex {

// One download of a single address: a row of the downloads list.
struct YtdlpDownloadRequest
{
    QString url;
    QString format;            // the -f value: a format id, "<video id>+<audio id>" or a selector such as "best"
    QString output_folder;     // the download folder
    bool audio_only = false;   // an audio download never gets the merge options
    QString ffmpeg_path;       // the ffmpeg executable in use; empty: no merge options
    // The file name part of the output template; "" means the pattern in force
    // (DownloadOptions::in_force). A resumed row passes the one it began with.
    // (Initialized, so that brace lists of the fields above stay complete.)
    QString name_template = {};
    // Only this part of the video; the whole video when whole(). A clip is cut
    // by FFmpeg, so it is refused without ffmpeg_path.
    ClipRange clip = {};
};

// Every yt-dlp argument list of the program, one function per use. The lists
// do not hold the program itself. An address is always the last argument,
// after "--", so yt-dlp never reads it as an option whatever it holds; an
// address that looks like an option is refused before that with
// invalid_address_key(), so the user learns why nothing runs.
//
// The user's download options in force (DownloadOptions::in_force) are read
// at each build: every run that reaches the web gets the proxy and cookies
// (between "--ignore-config" and "--"; a cookies file as a private copy for
// that run, see CookieFileCopies, and a file that cannot be copied refuses the
// run with "options_cookies_file_missing"), the downloads also the speed limit
// and the embedding of metadata, and every -o the file name pattern.
class YtdlpCommand
{
public:
    // Catalogue key of the refusal of an address that begins with "-".
    static QString invalid_address_key();
    // The address, trimmed, begins with "-".
    static bool is_option_like(const QString &address);
    // Empty when the address may be passed on; otherwise the catalogue key to show.
    static QString check_address(const QString &address);

    // The --progress-template value: one "[download] ..." line per update.
    static QString progress_template();
    // The browser identification of downloads.
    static QString browser_user_agent();
    // The -o value: the folder joined by the system's separator with the file
    // name pattern in force ("%(title)s.%(ext)s" by default). A "%" of the
    // folder is doubled so that yt-dlp keeps it as written instead of reading
    // it as a template field.
    static QString output_template(const QString &folder, Os os = Platform::current());
    // The same with a given file name pattern ("" for the one in force).
    static QString output_template(const QString &folder, const QString &name_template,
                                   Os os = Platform::current());
    // The output template with `suffix` just before its ".%(ext)s" (at its end
    // when it has none): "<folder>/%(title)s [0.01.05-0.02.10].%(ext)s".
    static QString with_name_suffix(const QString &output_template, const QString &suffix);
    // Catalogue key of the refusal of a clip without FFmpeg.
    static QString clip_needs_ffmpeg_key();
    // The --ffmpeg-location value: the folder that holds the ffmpeg executable.
    static QString ffmpeg_folder(const QString &ffmpeg_path);

    // Version checks of the tool status line, the Tools tab and the update checks.
    static QStringList version();
    // The -F table of the format listing and of a search result's formats.
    static CommandArguments format_table(const QString &url);
    // The format listing of the Download tab in one run: the -F table, then
    // the page's information record as one line of JSON.
    static CommandArguments format_listing(const QString &url);
    // A site search ("ytsearch10:words", "scsearch5:words") or an address, listed flat.
    static CommandArguments search(const QString &address);
    // The information check of a search result before its formats are fetched.
    static CommandArguments search_result_information(const QString &url);
    // A download of the downloads list, with the progress template and the
    // browser identification. A clip adds --download-sections and
    // --force-keyframes-at-cuts, names its file after its range, and starts
    // afresh every time (--no-continue): FFmpeg writes it, and FFmpeg cannot
    // go on from a partial file.
    static CommandArguments download(const YtdlpDownloadRequest &request);
    // The media addresses of a format (-g) for mpv, VLC and the system's player.
    // An empty format is "best".
    static CommandArguments stream_address(const QString &url, const QString &format);
    // The media bytes of a format on standard output, to feed ffplay. An empty format is "best".
    static CommandArguments stream_to_stdout(const QString &url, const QString &format);
    // The flat listing of a playlist or channel.
    static CommandArguments playlist_listing(const QString &url);
    // The title of a scheduled download.
    static CommandArguments scheduled_title(const QString &url);
    // A scheduled download; a format that does not name "audio" merges when ffmpeg is known.
    static CommandArguments scheduled_download(const QString &url, const QString &format_id,
                                               const QString &output_folder, const QString &ffmpeg_path);
    // The subtitle languages of a page.
    static CommandArguments subtitle_listing(const QString &url);
    // The subtitle files of one language (or "all"); no -o when output_folder is empty.
    // `automatic`: the site's automatic captions (--write-auto-subs) instead of its subtitles.
    static CommandArguments subtitle_download(const QString &url, const QString &language,
                                              const QString &output_folder, bool embed, bool automatic = false);
    // The information record whose "thumbnail" the preview shows.
    static CommandArguments thumbnail_preview(const QString &url);
    // The thumbnail file: quality "max" converts to PNG, "jpg" to JPG, any other
    // (also "normal", and the second try after a failed "max") converts nothing.
    // No -o when output_folder is empty.
    static CommandArguments thumbnail_download(const QString &url, const QString &output_folder,
                                               const QString &quality);
};

} // namespace orvex
