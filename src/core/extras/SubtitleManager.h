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

    // The language codes of a listing, in the order printed. yt-dlp prints
    // "[info] Available subtitles for <id>:" before the table; a listing
    // without that line (as --quiet prints it) is read from its last table
    // header ("Language ..."). Codes longer than 5 characters are skipped.
    static QStringList parse_listing(const QString &output);
    // The subtitle files that the output of a download names.
    static QStringList written_files(const QString &output);

    // Empty list on any failure (also a refused address), which the console hears of.
    static void get_available_subtitles(const QString &url, const QString &ytdlp_path, QObject *context,
                                        std::function<void(const QStringList &)> done);
    static void download_subtitles(const QString &url, const QString &ytdlp_path, const QString &lang,
                                   const QString &output_dir, bool embed, QObject *context,
                                   std::function<void(const Download &)> done);
    // The outcome of a finished download run.
    static Download download_outcome(const ProcessRunner::Result &result);
};

} // namespace orvex
