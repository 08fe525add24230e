#include "search/SearchDownload.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "download/DownloadRunner.h"
#include "download/ProgressParser.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "tools/YtdlpCommand.h"

#include <QTimer>

#include <algorithm>

namespace orvex {

namespace {

constexpr int cancel_grace_ms = 500;

QString or_dashes(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("--") : text;
}

// "<downloading> | Speed: 2.50 MiB/s | File Size: 150.50 MiB | Remaining: 00:42", from one progress line.
QString status_text(const ProgressParser::Update &update)
{
    return orvex::tr("downloading_status") + QStringLiteral(" | ") + orvex::tr("speed") + u' ' +
           TextFormat::isolate(or_dashes(update.speed)) + QStringLiteral(" | ") + orvex::tr("file_size") + u' ' +
           TextFormat::isolate(or_dashes(update.size)) + QStringLiteral(" | ") + orvex::tr("remaining") + u' ' +
           TextFormat::isolate(or_dashes(update.eta));
}

} // namespace

SearchDownload::SearchDownload(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<orvex::SearchDownload::Outcome>();
}

SearchDownload::~SearchDownload()
{
    // The process runner ends a child that is still running, with its tree.
    if (process_)
        process_->disconnect(this);
}

bool SearchDownload::is_running() const
{
    return running_;
}

qint64 SearchDownload::process_id() const
{
    if (!process_ || !process_->is_running())
        return 0;
    // Known as soon as the child is forked, before its start is reported.
    return process_->process_id() > 0 ? process_->process_id() : process_->process()->processId();
}

void SearchDownload::start(const Request &request)
{
    if (running_)
        return;
    running_ = true;
    cancelled_ = false;
    witness_.reset();
    request_ = request;

    YtdlpDownloadRequest download;
    download.url = request.url;
    download.format = request.format;
    download.output_folder = request.download_directory;
    download.audio_only = request.audio_only;
    download.ffmpeg_path = request.ffmpeg_path;
    const CommandArguments arguments = YtdlpCommand::search_download(download);
    if (!arguments.ok()) {
        Console::line(QStringLiteral("❌ Download error: the address would read as an option: ") +
                      AddressRedaction::address(request.url));
        // The refusal says itself what is wrong with the address.
        fail_later(orvex::tr(arguments.error));
        return;
    }

    Console::line(QStringLiteral("🚀 Starting search download with command: ") +
                  AddressRedaction::command_line(request.ytdlp_path, arguments.arguments));

    auto *process = new ProcessRunner(this);
    process->set_owner(QStringLiteral("search_download"));
    process->set_channels(ProcessRunner::Channels::Merged);
    process_ = process;
    connect(process, &ProcessRunner::line, this, &SearchDownload::on_line);
    connect(process, &ProcessRunner::finished, this, &SearchDownload::on_process_finished);
    process->start(request.ytdlp_path, arguments.arguments);
}

void SearchDownload::cancel()
{
    if (!running_ || cancelled_ || !process_)
        return;
    cancelled_ = true;
    Console::line(QStringLiteral("📌 Cancelling the search download"));
    // Signals at once; a child that ignores them (or a stalled transfer) is
    // killed with its tree when the grace period ends. No output line is
    // waited for.
    process_->stop(cancel_grace_ms);
}

void SearchDownload::on_line(const QString &raw_line)
{
    const QString line = raw_line.trimmed();
    if (line.isEmpty())
        return;
    Console::line(QStringLiteral("[yt-dlp-search]: ") + AddressRedaction::scrub(line, request_.url));
    const ProgressParser::Update parsed = ProgressParser::parse_line(line);
    // Files named while the child is being stopped still count for the end.
    witness_.observe(parsed);
    if (cancelled_)
        return;

    if (parsed.percent) {
        // A size estimate that was too small can take yt-dlp past 100%.
        const double percent = std::clamp(*parsed.percent, 0.0, 100.0);
        Q_EMIT progress(percent, QString::number(percent, 'f', 1) + u'%');
    } else if (parsed.complete) {
        Q_EMIT progress(100.0, QStringLiteral("100%"));
    }
    const bool progress_line =
        parsed.percent || parsed.complete || !parsed.speed.isEmpty() || !parsed.size.isEmpty() || !parsed.eta.isEmpty();
    if (progress_line)
        Q_EMIT status(status_text(parsed));
}

void SearchDownload::on_process_finished(const ProcessRunner::Result &result)
{
    ProcessRunner *process = process_;
    process_ = nullptr;
    if (process) {
        process->disconnect(this);
        // After a stop the runner still kills what is left of the tree when
        // the grace period ends, so it stays until then.
        QTimer::singleShot(result.stopped ? cancel_grace_ms * 2 : 0, process, &QObject::deleteLater);
    }

    if (result.failed_to_start) {
        Console::line(QStringLiteral("❌ Download error: ") + result.error);
        finish(Outcome::Kind::Failure, orvex::tr("download_error") + QStringLiteral(": ") + result.error.left(50));
        return;
    }

    // yt-dlp's exit code decides, except that the file this run named in its
    // own output, there and finished, is a download whatever came after it
    // (a failing last step, or a cancel once the file was complete). Any
    // other file of the folder proves nothing.
    const QString proof = witness_.proof_file(request_.format.contains(u'+'));
    const bool own_file_finished = DownloadRunner::is_finished_file(proof);
    if (cancelled_) {
        if (own_file_finished) {
            Console::line(QStringLiteral("📌 Search download cancelled after its file was finished: ") + proof);
            finish(Outcome::Kind::Success, orvex::tr("download_completed"));
        } else {
            Console::line(QStringLiteral("📌 Search download cancelled"));
            finish(Outcome::Kind::Cancelled, orvex::tr("download_cancelled"));
        }
        return;
    }
    if (result.exit_code == 0 && !result.crashed) {
        Console::line(QStringLiteral("✅ Search download completed"));
        finish(Outcome::Kind::Success, orvex::tr("download_completed"));
        return;
    }
    if (own_file_finished) {
        Console::line(QStringLiteral("📌 yt-dlp ended with exit code %1, but the file is there: ").arg(result.exit_code) +
                      proof);
        finish(Outcome::Kind::Success, orvex::tr("download_completed"));
        return;
    }
    Console::line(QStringLiteral("❌ Search download failed with exit code %1").arg(result.exit_code));
    finish(Outcome::Kind::Failure,
           orvex::tr("download_failed") + QStringLiteral(" (code: ") + QString::number(result.exit_code) + u')');
}

void SearchDownload::finish(Outcome::Kind kind, const QString &status)
{
    running_ = false;
    Outcome outcome;
    outcome.kind = kind;
    outcome.status = status;
    Q_EMIT finished(outcome);
}

void SearchDownload::fail_later(const QString &status)
{
    QMetaObject::invokeMethod(
        this, [this, status] { finish(Outcome::Kind::Failure, status); }, Qt::QueuedConnection);
}

} // namespace orvex
