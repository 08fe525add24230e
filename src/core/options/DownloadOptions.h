#pragma once

#include "app/JsonFile.h"

#include <QString>
#include <QStringList>

namespace orvex {

// The user's download settings that reach every yt-dlp run: a proxy, a speed
// limit, cookies (a cookies.txt file or a browser's), embedding the page's
// metadata and chapters, and the pattern of file names. Kept in config.json
// under "download_options" once the user saved them; a file without that key
// means the defaults below.
//
// One set is in force for the whole process (in_force / put_in_force); the
// command builders read it at each run, so a change reaches the next run.
// Callable from any thread.
struct DownloadOptions
{
    enum class Cookies {
        None,
        File,      // cookies_file, a Netscape cookies.txt; yt-dlp is given a private copy
        Browser,   // cookies_browser, read by yt-dlp from that browser's profile
    };

    // "" for none; otherwise http://, https://, socks5:// or socks5h:// with a host.
    QString proxy;
    // "" for none; bytes per second as yt-dlp reads them: "500K", "2M", "1.5M", "80000".
    QString speed_limit;
    Cookies cookies = Cookies::None;
    QString cookies_file;
    QString cookies_browser;
    // --embed-metadata --embed-chapters (only where FFmpeg is known).
    bool embed_metadata = true;
    // The file name part of yt-dlp's output template, ending in ".%(ext)s";
    // "" means default_template().
    QString file_name_template;

    bool operator==(const DownloadOptions &other) const = default;

    // "%(title)s.%(ext)s", the name every download had before there was a choice.
    static QString default_template();
    // The template in force: file_name_template, or the default when it is empty.
    QString name_template() const;
    // The browsers whose cookies yt-dlp can read.
    static QStringList browsers();

    // Each check gives the catalogue key of the problem, or "" when the value may be used.
    static QString check_proxy(const QString &proxy);
    static QString check_speed_limit(const QString &limit);
    static QString check_template(const QString &name_template);
    // Cookies: a file that can be read, or a browser of the list.
    QString check_cookies() const;
    // The first problem of all the fields, or "".
    QString check() const;

    // yt-dlp options of every run that reaches the web: --proxy, --cookies
    // (with `cookies_copy`, the private copy to hand over, in place of the
    // user's file), --cookies-from-browser.
    QStringList network_arguments(const QString &cookies_copy) const;
    // yt-dlp options of a run that downloads media: --limit-rate, and the
    // embedding of metadata and chapters when `ffmpeg_known`.
    QStringList download_arguments(bool ffmpeg_known) const;

    // The "download_options" object of config.json, every field written.
    ordered_json to_json() const;
    // Fields missing, of the wrong type or failing their check keep their defaults.
    static DownloadOptions from_json(const ordered_json &value);

    static QString cookies_name(Cookies cookies);

    // The set in force for this process: none() (no proxy, no limit, no
    // cookies, no embedding, the default name) until the program puts the
    // user's settings in force at its start.
    static DownloadOptions in_force();
    static void put_in_force(const DownloadOptions &options);
    // Nothing in force at all (tests).
    static DownloadOptions none();
};

} // namespace orvex
