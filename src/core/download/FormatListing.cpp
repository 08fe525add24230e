#include "download/FormatListing.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "download/FormatTableParser.h"
#include "download/PageInformation.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QTimer>

namespace orvex {

FormatListing::FormatListing(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<orvex::ListingResult>();
}

FormatListing::~FormatListing()
{
    cancel();
}

bool FormatListing::is_running() const
{
    return running_;
}

void FormatListing::set_timeouts(int table_ms, int information_ms)
{
    table_timeout_ms_ = table_ms;
    information_timeout_ms_ = information_ms;
}

void FormatListing::try_fetch_formats(const QString &ytdlp_path, const QString &url)
{
    cancel();
    ++listing_;
    running_ = true;
    table_done_ = false;
    information_done_ = false;
    ytdlp_path_ = ytdlp_path;
    url_ = url;
    formats_.clear();
    information_ = PageInformation::default_info();
    format_sizes_.clear();

    const CommandArguments table = YtdlpCommand::format_table(url);
    const CommandArguments information = YtdlpCommand::page_information(url);
    if (!table.ok() || !information.ok()) {
        Console::line(QStringLiteral("❌ Address refused, it would read as an option: ") + AddressRedaction::address(url));
        answer_later(orvex::tr(table.ok() ? information.error : table.error));
        return;
    }

    // Both start on the next pass of the event loop, so that even a program
    // that cannot start at all is answered after this call has returned.
    const quint64 listing = listing_;
    QTimer::singleShot(0, this, [this, listing, table, information] {
        if (listing != listing_ || !running_)
            return;
        Console::line(QStringLiteral("🔍 Listing formats: ") + AddressRedaction::address(url_));
        information_run_ = make_run(information_timeout_ms_);
        connect(information_run_, &ProcessRunner::finished, this, &FormatListing::on_information_finished);
        table_run_ = make_run(table_timeout_ms_);
        connect(table_run_, &ProcessRunner::finished, this, &FormatListing::on_table_finished);
        // The table first: when yt-dlp cannot be started at all, the listing
        // ends there and the information run is never started.
        table_run_->start(ytdlp_path_, table.arguments);
        if (information_run_ && running_ && listing == listing_)
            information_run_->start(ytdlp_path_, information.arguments);
    });
}

ProcessRunner *FormatListing::make_run(int timeout_ms)
{
    auto *run = new ProcessRunner(this);
    run->set_channels(ProcessRunner::Channels::Separate);
    run->set_capture(true);
    run->set_timeout_ms(timeout_ms);
    return run;
}

void FormatListing::answer_later(const QString &message)
{
    const quint64 listing = listing_;
    QTimer::singleShot(0, this, [this, listing, message] {
        if (listing == listing_ && running_)
            finish(false, message, ListingResult());
    });
}

void FormatListing::on_table_finished(const ProcessRunner::Result &result)
{
    if (!running_ || sender() != table_run_)
        return;
    table_done_ = true;
    if (result.timed_out) {
        finish(false, QStringLiteral("yt-dlp timeout. The URL may be unavailable or slow."), ListingResult());
        return;
    }
    if (result.failed_to_start || result.crashed) {
        finish(false, result.error.isEmpty() ? QStringLiteral("yt-dlp could not be run") : result.error,
               ListingResult());
        return;
    }
    if (!result.completed())
        return; // stopped: cancel() has dealt with it
    if (result.exit_code != 0) {
        QString error_text = QString::fromUtf8(result.error_output);
        if (error_text.trimmed().isEmpty())
            error_text = QString::fromUtf8(result.output);
        Console::line(QStringLiteral("❌ yt-dlp -F failed (exit code ") + QString::number(result.exit_code)
                      + QStringLiteral("): ") + AddressRedaction::scrub(error_text.trimmed(), url_).left(300));
        finish(false, FormatTableParser::error_message(error_text), ListingResult());
        return;
    }
    formats_ = FormatTableParser::parse_formats_output(QString::fromUtf8(result.output));
    if (formats_.isEmpty()) {
        Console::line(QStringLiteral("❌ No format table in the output of yt-dlp -F"));
        finish(false, orvex::tr("no_formats_found"), ListingResult());
        return;
    }
    if (!information_done_)
        Console::line(QStringLiteral("📌 Format table read, waiting for the page information"));
    complete_when_ready();
}

void FormatListing::on_information_finished(const ProcessRunner::Result &result)
{
    if (!running_ || sender() != information_run_)
        return;
    information_done_ = true;
    if (result.completed() || !result.output.isEmpty()) {
        const PageInformation::Reading reading = PageInformation::read(result.output);
        if (reading.ok) {
            PageInformation::merge_into(information_, reading.fields);
            format_sizes_ = reading.format_sizes;
        } else {
            QString reason = result.timed_out ? QStringLiteral("no answer in time") : reading.error;
            const QString error_text = QString::fromUtf8(result.error_output).trimmed();
            if (!error_text.isEmpty())
                reason += QStringLiteral(" (") + AddressRedaction::scrub(error_text, url_).left(200) + u')';
            Console::line(QStringLiteral("⚠️ Error fetching page information: ") + reason);
        }
    } else {
        Console::line(QStringLiteral("⚠️ Error fetching page information: ")
                      + (result.timed_out ? QStringLiteral("no answer in time") : result.error));
    }
    complete_when_ready();
}

void FormatListing::complete_when_ready()
{
    if (!table_done_ || !information_done_ || !running_)
        return;
    ListingResult result;
    result.formats = formats_;
    result.format_sizes = format_sizes_;
    for (FormatRecord &record : result.formats) {
        if (const auto it = format_sizes_.constFind(record.format_id); it != format_sizes_.constEnd())
            record.filesize_text = it.value();
    }
    QVariantMap sizes;
    for (auto it = format_sizes_.constBegin(); it != format_sizes_.constEnd(); ++it)
        sizes.insert(it.key(), it.value());
    information_.insert(QStringLiteral("format_sizes"), sizes);
    result.info = information_;
    Console::line(QStringLiteral("✅ Formats found: ") + QString::number(result.formats.size()));
    finish(true, QString(), result);
}

void FormatListing::finish(bool ok, const QString &message, const ListingResult &result)
{
    stop_runs();
    running_ = false;
    formats_.clear();
    information_.clear();
    format_sizes_.clear();
    Q_EMIT finished(ok, message, result);
}

void FormatListing::cancel()
{
    if (!running_)
        return;
    running_ = false;
    ++listing_;
    stop_runs();
}

void FormatListing::stop_runs()
{
    for (QPointer<ProcessRunner> *slot : {&table_run_, &information_run_}) {
        ProcessRunner *run = slot->data();
        *slot = nullptr;
        if (!run)
            continue;
        disconnect(run, nullptr, this, nullptr);
        if (run->is_running()) {
            // Gone once its tree has ended.
            connect(run, &ProcessRunner::finished, run, &QObject::deleteLater);
            run->stop(200);
        } else {
            run->deleteLater();
        }
    }
}

} // namespace orvex
