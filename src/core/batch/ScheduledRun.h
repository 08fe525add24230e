#pragma once

#include "app/JsonFile.h"
#include "downloads/DownloadRecord.h"
#include "tools/CommandArguments.h"

#include <QString>

namespace orvex {

// A scheduled download that has fallen due, as the downloads list runs it:
// the check that it can run at all, the row it becomes, and the history
// record it leaves when the row ends (the scheduled record with its outcome
// appended). Pure.
class ScheduledRun
{
public:
    struct Request
    {
        QString ytdlp_path;
        ordered_json item;          // the scheduled record
        QString download_folder;
        QString ffmpeg_path;        // empty: no merging
    };

    // The error text of a row cancelled or taken off the downloads list.
    static QString cancelled_error() { return QStringLiteral("Cancelled in the downloads list"); }

    // The yt-dlp arguments of a record, or the reason it cannot run (the
    // error text itself, in the language now in use): no yt-dlp, or an
    // address that would read as an option.
    static CommandArguments command(const Request &request);

    // The downloads-list row of a record: its address, title and format, into
    // `folder`; a format that names "audio" is an audio download (no merging).
    static DownloadRecord row(const ordered_json &item, const QString &folder);

    // A record marked completed: `status`, `download_time`, `time`, and
    // `size` (the size of `file`, 0 when it cannot be read; left out when no
    // file is known).
    static ordered_json completed_record(ordered_json item, double download_time, double time, const QString &file);
    // A record marked failed: `status`, `error` and `time` set.
    static ordered_json failed_record(ordered_json item, const QString &error, double time);
};

} // namespace orvex
