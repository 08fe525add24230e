#include "download/DownloadRunner.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "download/ProgressParser.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "options/DownloadOptions.h"
#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace orvex {

namespace {

const QString audio_only_type = QStringLiteral("audio_only");
constexpr int cancel_grace_ms = 500;

// yt-dlp's files of a download still in progress (or left by a broken one).
bool is_unfinished_download(const QString &name)
{
    return name.endsWith(QLatin1String(".part")) || name.endsWith(QLatin1String(".ytdl")) ||
           name.contains(QLatin1String(".part-Frag"));
}

bool program_exists(const QString &program)
{
    if (program.isEmpty())
        return false;
    if (program.contains(u'/') || program.contains(u'\\'))
        return QFileInfo::exists(program);
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

DownloadRunner::DownloadRunner(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<orvex::DownloadRunner::LineUpdate>();
    qRegisterMetaType<orvex::DownloadRunner::Outcome>();
}

DownloadRunner::~DownloadRunner()
{
    // The process runner ends a child that is still running, with its tree.
    if (process_)
        process_->disconnect(this);
}

qint64 DownloadRunner::process_id() const
{
    if (!process_ || !process_->is_running())
        return 0;
    // Known as soon as the child is forked, before its start is reported.
    return process_->process_id() > 0 ? process_->process_id() : process_->process()->processId();
}

bool DownloadRunner::has_video_only_marker(const QString &display_text)
{
    static const QStringList markers{QStringLiteral("فيديو فقط"), QStringLiteral("🎥"),
                                     QStringLiteral("[فيديو فقط]"), QStringLiteral("hls"),
                                     QStringLiteral("dash"),      QStringLiteral("DASH"),
                                     QStringLiteral("HLS"),       QStringLiteral("video only"),
                                     QStringLiteral("Video only")};
    for (const QString &marker : markers) {
        if (display_text.contains(marker))
            return true;
    }
    return false;
}

QString DownloadRunner::format_specifier(const Request &request)
{
    if (request.download_type == audio_only_type)
        return request.audio_id;
    if (has_video_only_marker(request.selected_quality_text) && !request.audio_id.isEmpty())
        return request.format_id + u'+' + request.audio_id;
    return request.format_id;
}

CommandArguments DownloadRunner::command(const Request &request)
{
    const QString url = request.url.trimmed();
    if (url.isEmpty())
        return CommandArguments::refused(QStringLiteral("enter_url"));
    const bool audio_only = request.download_type == audio_only_type;
    if (audio_only && request.audio_id.isEmpty())
        return CommandArguments::refused(QStringLiteral("please_select_audio_quality"));
    if (!audio_only && request.format_id.isEmpty())
        return CommandArguments::refused(QStringLiteral("please_select_video_quality"));

    YtdlpDownloadRequest download;
    download.url = url;
    download.format = format_specifier(request);
    download.output_folder = request.download_directory;
    download.audio_only = audio_only;
    download.ffmpeg_path = request.ffmpeg_path;
    download.name_template = request.name_template;
    download.clip = request.clip;
    return YtdlpCommand::download(download);
}

bool DownloadRunner::is_finished_file(const QString &path)
{
    if (path.isEmpty())
        return false;
    // yt-dlp names files as the output template gives them (absolute here); a
    // relative one is taken where yt-dlp runs.
    const QFileInfo info(QDir(ProcessRunner::default_working_directory()).filePath(path));
    return info.isFile() && !is_unfinished_download(info.fileName());
}

QString DownloadRunner::proof_file() const
{
    return witness_.proof_file(format_specifier(request_).contains(u'+'));
}

QString DownloadRunner::finished_file() const
{
    if (!witness_.merged_file().isEmpty())
        return witness_.merged_file();
    return witness_.last_named_file();
}

bool DownloadRunner::is_processing_line(const QString &line)
{
    static const QStringList steps{QStringLiteral("[Merger] "),        QStringLiteral("[ExtractAudio] "),
                                   QStringLiteral("[VideoConvertor] "), QStringLiteral("[VideoRemuxer] "),
                                   QStringLiteral("[Metadata] "),       QStringLiteral("[EmbedSubtitle] "),
                                   QStringLiteral("[EmbedThumbnail] "), QStringLiteral("[ModifyChapters] ")};
    if (line.startsWith(QLatin1String("[Fixup")) && line.indexOf(QLatin1String("] ")) > 0)
        return true;
    for (const QString &step : steps)
        if (line.startsWith(step))
            return true;
    return false;
}

void DownloadRunner::start(const Request &request)
{
    if (running_)
        return;
    running_ = true;
    cancelled_ = false;
    interpreting_ = true;
    witness_.reset();
    last_speed_.clear();
    last_size_.clear();
    last_eta_.clear();
    last_error_.clear();
    phase_ = Phase::Fetching;
    request_ = request;
    proxy_ = DownloadOptions::in_force().proxy;

    const CommandArguments arguments = command(request);
    if (!arguments.ok()) {
        Console::line(QStringLiteral("❌ Download refused: ") + arguments.error);
        fail_later(orvex::tr(arguments.error));
        return;
    }

    const bool audio_only = request.download_type == audio_only_type;
    if (!audio_only && request.ffmpeg_path.isEmpty())
        Q_EMIT status(QStringLiteral("⏳ Status: Starting download... (without FFmpeg)"));

    Console::line(QStringLiteral("⬇️ Command: ") + AddressRedaction::command_line(request.ytdlp_path, arguments.arguments));
    Q_EMIT phase_changed(phase_);

    auto *process = new ProcessRunner(this);
    process->set_channels(ProcessRunner::Channels::Merged);
    process_ = process;
    connect(process, &ProcessRunner::line, this, &DownloadRunner::on_line);
    connect(process, &ProcessRunner::finished, this, &DownloadRunner::on_process_finished);
    process->start(request.ytdlp_path, arguments.arguments);
}

void DownloadRunner::cancel()
{
    if (!running_ || cancelled_ || !process_)
        return;
    cancelled_ = true;
    interpreting_ = false;
    Console::line(QStringLiteral("📌 Cancelling the download"));
    // The output is still read (so the child never blocks on it) but no longer interpreted.
    process_->stop(cancel_grace_ms);
}

void DownloadRunner::on_line(const QString &raw_line)
{
    const QString line = raw_line.trimmed();
    if (line.isEmpty() || cancelled_)
        return;
    Console::line(QStringLiteral("[yt-dlp]: ")
                  + AddressRedaction::scrub(AddressRedaction::scrub(line, request_.url), proxy_));
    const ProgressParser::Update parsed = ProgressParser::parse_line(line);
    witness_.observe(parsed);
    if (line.startsWith(QLatin1String("ERROR: ")))
        last_error_ = line.mid(7).trimmed();
    if (!parsed.file.isEmpty())
        Q_EMIT file_named(parsed.file);
    Phase phase = phase_;
    if (is_processing_line(line) || parsed.file_role == ProgressParser::FileRole::Merged)
        phase = Phase::Merging;
    else if (phase_ == Phase::Fetching && (parsed.percent || parsed.file_role == ProgressParser::FileRole::Destination))
        phase = Phase::Downloading;
    else if (phase_ == Phase::Merging && parsed.file_role == ProgressParser::FileRole::Destination)
        phase = Phase::Downloading;
    if (phase != phase_) {
        phase_ = phase;
        Q_EMIT phase_changed(phase_);
    }
    if (!interpreting_)
        return;

    LineUpdate update;
    if (parsed.already_downloaded) {
        update.bar = 100.0;
        update.progress_label = QStringLiteral("100% (Existing)");
    }
    if (parsed.percent) {
        // A size estimate that was too small can take yt-dlp past 100%.
        const double percent = std::clamp(*parsed.percent, 0.0, 100.0);
        update.bar = percent;
        update.progress_label = QString::number(percent, 'f', 1) + u'%';
    }
    if (!parsed.speed.isEmpty()) {
        last_speed_ = parsed.speed;
        update.speed = parsed.speed;
        update.speed_label = orvex::tr("speed") + u' ' + TextFormat::isolate(parsed.speed);
    }
    if (!parsed.size.isEmpty()) {
        last_size_ = parsed.size;
        update.size = parsed.size;
        update.size_label = orvex::tr("file_size") + u' ' + TextFormat::isolate(parsed.size);
    }
    if (!parsed.eta.isEmpty()) {
        last_eta_ = parsed.eta;
        update.eta = parsed.eta;
        update.eta_label = orvex::tr("remaining") + u' ' + TextFormat::isolate(parsed.eta);
    }
    // While FFmpeg cuts a clip yt-dlp writes no progress of its own: FFmpeg's
    // time in the clip tells how far the cut is.
    if (!parsed.percent && request_.clip.to) {
        if (const std::optional<double> at = ProgressParser::ffmpeg_output_time(line)) {
            const double length = double(*request_.clip.to - request_.clip.from);
            const double percent = std::clamp(*at / length * 100.0, 0.0, 99.9);
            update.bar = percent;
            update.progress_label = QString::number(percent, 'f', 1) + u'%';
        }
    }
    update.status = ProgressParser::status_text(last_speed_, last_size_, last_eta_);
    if (parsed.complete) {
        update.status = orvex::tr("download_complete");
        update.bar = 100.0;
        update.progress_label = QStringLiteral("100%");
    }
    // After the end of the transfer, or a file that is there already, the rest
    // of the output (a second stream, the merge, yt-dlp's closing progress
    // line) is still read for the files it names, only no longer shown.
    if (parsed.complete || parsed.already_downloaded)
        interpreting_ = false;
    Q_EMIT line_update(update);
}

void DownloadRunner::on_process_finished(const ProcessRunner::Result &result)
{
    ProcessRunner *process = process_;
    process_ = nullptr;
    if (process) {
        process->disconnect(this);
        // After a stop the runner still kills what is left of the tree when
        // the grace period ends, so it stays until then.
        QTimer::singleShot(result.stopped ? cancel_grace_ms * 2 : 0, process, &QObject::deleteLater);
    }

    if (cancelled_) {
        Console::line(QStringLiteral("📌 Download cancelled"));
        finish({Outcome::Kind::Cancelled, orvex::tr("download_cancelled_msg")});
        return;
    }
    if (result.failed_to_start) {
        Console::line(QStringLiteral("❌ yt-dlp did not start: ") + result.error);
        if (!program_exists(request_.ytdlp_path))
            finish({Outcome::Kind::Failure, QStringLiteral("Please ensure yt-dlp is available in the correct path.")});
        else
            finish({Outcome::Kind::Failure, QStringLiteral("Download failed: ") + result.error});
        return;
    }

    // yt-dlp's exit code decides, except that a run whose last steps failed
    // after the file was written is still a download: the file that this run
    // named in its own output is there, finished. Any other file of the
    // folder proves nothing.
    bool success = result.exit_code == 0 && !result.crashed;
    if (!success) {
        const QString proof = proof_file();
        success = is_finished_file(proof);
        if (success)
            Console::line(QStringLiteral("📌 yt-dlp ended with exit code %1, but the file is there: ").arg(result.exit_code)
                          + proof);
    }
    if (success) {
        Console::line(QStringLiteral("✅ Download completed"));
        finish({Outcome::Kind::Success, orvex::tr("download_completed")});
    } else {
        Console::line(QStringLiteral("❌ Download failed with exit code %1").arg(result.exit_code));
        finish({Outcome::Kind::Failure, orvex::tr("download_failed_check_url")});
    }
}

void DownloadRunner::finish(const Outcome &outcome)
{
    running_ = false;
    Q_EMIT finished(outcome);
}

void DownloadRunner::fail_later(const QString &message)
{
    QMetaObject::invokeMethod(
        this, [this, message] { finish({Outcome::Kind::Failure, message}); }, Qt::QueuedConnection);
}

} // namespace orvex
