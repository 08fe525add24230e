/*
 * Takes a scheduled JSON record through the stages of its download. command builds the yt-dlp
 * arguments or a refusal, row makes the entry for the downloads list, and completed_record or
 * failed_record adds the outcome once it has ended.
 */
#include "batch/ScheduledRun.h"

#include "batch/ScheduleText.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QFileInfo>

namespace orvex {

CommandArguments ScheduledRun::command(const Request &request)
{
    if (request.ytdlp_path.isEmpty())
        return CommandArguments::refused(QStringLiteral("yt-dlp not found"));
    CommandArguments command = YtdlpCommand::scheduled_download(
        ScheduleText::member_text(request.item, "url"), ScheduleText::member_text(request.item, "format_id"),
        request.download_folder, request.ffmpeg_path);
    // The builder's error serves as a catalogue key and is replaced by its text here, so the
    // caller must not translate it again.
    if (!command.ok())
        command.error = orvex::tr(command.error);
    return command;
}

DownloadRecord ScheduledRun::row(const ordered_json &item, const QString &folder)
{
    DownloadRecord record;
    record.kind = DownloadRecord::Kind::Media;
    record.url = ScheduleText::member_text(item, "url");
    record.title = ScheduleText::member_text(item, "title");
    record.folder = folder;
    // The fallback comes before the audio test, so a record without a format becomes "best" and is
    // not audio only, while "bestaudio" is.
    record.format = ScheduleText::member_text(item, "format_id", QStringLiteral("best"));
    record.audio_only = record.format.contains(QStringLiteral("audio"));
    record.origin = QStringLiteral("scheduled");
    return record;
}

// The record is taken by value: the caller's own stays as it was, members already present such as
// url and title are carried over, and those set here overwrite earlier ones.
ordered_json ScheduledRun::completed_record(ordered_json item, double download_time, double time, const QString &file)
{
    item["status"] = "completed";
    item["download_time"] = download_time;
    item["time"] = time;
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        // isFile() is false for a missing path and for a folder, and both then give 0.
        item["size"] = info.isFile() ? info.size() : qint64(0);
    }
    return item;
}

ordered_json ScheduledRun::failed_record(ordered_json item, const QString &error, double time)
{
    item["status"] = "failed";
    item["error"] = error.toStdString();
    item["time"] = time;
    return item;
}

} // namespace orvex
