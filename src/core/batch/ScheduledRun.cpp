#include "batch/ScheduledRun.h"

#include "app/Console.h"
#include "batch/DownloadManager.h"
#include "batch/ScheduleText.h"
#include "download/ProgressParser.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QFileInfo>

namespace orvex {

ScheduledRun::ScheduledRun(QObject *parent)
    : QObject(parent)
{
}

ScheduledRun::~ScheduledRun()
{
    if (process_)
        ProcessRunner::discard(process_, this, 0);
}

CommandArguments ScheduledRun::command(const Request &request)
{
    if (request.ytdlp_path.isEmpty())
        return CommandArguments::refused(QStringLiteral("yt-dlp not found"));
    CommandArguments command = YtdlpCommand::scheduled_download(
        ScheduleText::member_text(request.item, "url"), ScheduleText::member_text(request.item, "format_id"),
        request.download_folder, request.ffmpeg_path);
    if (!command.ok())
        command.error = orvex::tr(command.error);
    return command;
}

QString ScheduledRun::title() const
{
    return ScheduleText::member_text(record_.is_null() ? request_.item : record_, "title", QStringLiteral("Unknown"));
}

qint64 ScheduledRun::process_id() const
{
    return process_ ? process_->process_id() : 0;
}

double ScheduledRun::now() const
{
    return request_.now ? request_.now() : DownloadManager::system_now();
}

ordered_json ScheduledRun::failed_record(ordered_json item, const QString &error, double time)
{
    item["status"] = "failed";
    item["error"] = error.toStdString();
    item["time"] = time;
    return item;
}

void ScheduledRun::start(Request request)
{
    request_ = std::move(request);
    record_ = ordered_json();
    witness_.reset();
    const CommandArguments arguments = command(request_);
    running_ = true;
    elapsed_.start();
    process_ = new ProcessRunner(this);
    process_->set_owner(QStringLiteral("scheduled"));
    process_->set_channels(ProcessRunner::Channels::Merged);
    connect(process_, &ProcessRunner::line, this, &ScheduledRun::on_line);
    connect(process_, &ProcessRunner::finished, this, &ScheduledRun::on_process_finished);
    process_->start(request_.ytdlp_path, arguments.arguments);
}

void ScheduledRun::stop()
{
    if (!running_)
        return;
    ProcessRunner *process = process_;
    process_ = nullptr;
    if (process) {
        disconnect(process, nullptr, this, nullptr);
        process->kill();
        ProcessRunner::discard(process, this, 0);
    }
    end(Ending::Stopped, QStringLiteral("Stopped when the program closed"));
}

void ScheduledRun::on_line(const QString &line)
{
    const QString text = line.trimmed();
    if (text.isEmpty())
        return;
    Console::line(QStringLiteral("[scheduled-download]: ") + text);
    const ProgressParser::Update update = ProgressParser::parse_line(text);
    witness_.observe(update);
    if (update.percent)
        Q_EMIT progress(*update.percent);
}

void ScheduledRun::on_process_finished(const ProcessRunner::Result &result)
{
    if (process_) {
        process_->deleteLater();
        process_ = nullptr;
    }
    if (result.failed_to_start || result.crashed || result.timed_out || result.stopped) {
        end(Ending::Error, result.error.isEmpty() ? QStringLiteral("yt-dlp did not finish") : result.error);
        return;
    }
    if (result.exit_code != 0) {
        end(Ending::ExitCode, QStringLiteral("Download failed with error code: ") + QString::number(result.exit_code));
        return;
    }
    end(Ending::Completed, QString());
}

void ScheduledRun::end(Ending ending, const QString &error)
{
    if (!running_)
        return;
    running_ = false;
    const double download_time = double(elapsed_.nsecsElapsed()) / 1e9;
    if (ending != Ending::Completed) {
        record_ = failed_record(request_.item, error, now());
    } else {
        record_ = request_.item;
        record_["status"] = "completed";
        record_["download_time"] = download_time;
        record_["time"] = now();
        // The size of the file this run's own output named; none named: no size.
        const QString file =
            witness_.merged_file().isEmpty() ? witness_.last_named_file() : witness_.merged_file();
        if (!file.isEmpty()) {
            const QFileInfo info(file);
            record_["size"] = info.isFile() ? info.size() : qint64(0);
        }
    }
    Q_EMIT finished(ending, error);
}

} // namespace orvex
