#pragma once

#include "app/ProcessRunner.h"
#include "tools/CommandArguments.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvex {

// The subtitles of a page, through yt-dlp: the languages it offers and the
// subtitle files of one language (or all) without the video. Runs are
// asynchronous; each answer reaches its callback on the caller's thread
// exactly once, unless `context` is gone by then.
class SubtitleManager
{
public:
    static constexpr int listing_timeout_ms = 30000;
    static constexpr int download_timeout_ms = 60000;

    struct Download
    {
        bool success = false;
        QString message;
        // The subtitle files yt-dlp said it wrote (or found already there).
        QStringList files;
    };

    // What a page offers: its subtitles, and the automatic captions the site
    // made (downloaded with --write-auto-subs rather than --write-subs).
    struct Listing
    {
        QStringList subtitles;
        QStringList automatic_captions;
    };

    // The language codes of the subtitles table of a listing, in the order
    // printed: the rows after "[info] Available subtitles for <id>:". Without
    // that line (a page with automatic captions only, or none at all) there
    // are none, whatever other table is printed. Codes longer than 5
    // characters are skipped.
    static QStringList parse_listing(const QString &output);
    // The same for the table after "[info] Available automatic captions for <id>:".
    static QStringList parse_automatic_captions(const QString &output);
    // The subtitle files that the output of a download names.
    static QStringList written_files(const QString &output);

    // Empty lists on any failure (also a refused address), which the console hears of.
    static void get_available_subtitles(const QString &url, const QString &ytdlp_path, QObject *context,
                                        std::function<void(const Listing &)> done);
    // `automatic`: the language is one of the automatic captions.
    static void download_subtitles(const QString &url, const QString &ytdlp_path, const QString &lang,
                                   const QString &output_dir, bool embed, bool automatic, QObject *context,
                                   std::function<void(const Download &)> done);
    // The outcome of a finished download run.
    static Download download_outcome(const ProcessRunner::Result &result);
};

} // namespace orvex
