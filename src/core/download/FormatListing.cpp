#include "download/FormatListing.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "download/FormatTableParser.h"
#include "download/PageInformation.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QTimer>

#include <utility>

namespace orvex {

FormatListing::Output FormatListing::split_output(const QByteArray &output)
{
    // yt-dlp writes the record as a single line (line breaks inside texts are
    // escaped), after every table.
    qsizetype end = output.size();
    while (end > 0) {
        const qsizetype start = output.lastIndexOf('\n', end - 1) + 1;
        const QByteArray line = output.mid(start, end - start).trimmed();
        if (line.startsWith('{'))
            return {output.left(start), line};
        if (!line.isEmpty())
            break;
        end = start - 1;
    }
    return {output, QByteArray()};
}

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

void FormatListing::try_fetch_formats(const QString &ytdlp_path, const QString &url)
{
    cancel();
    ++listing_;
    running_ = true;
    url_ = url;

    const CommandArguments command = YtdlpCommand::format_listing(url);
    if (!command.ok()) {
        Console::line(QStringLiteral("❌ Address refused, it would read as an option: ") + AddressRedaction::address(url));
        answer_later(orvex::tr(command.error));
        return;
    }

    // Started on the next pass of the event loop, so that even a program that
    // cannot start at all is answered after this call has returned.
    const quint64 listing = listing_;
    QTimer::singleShot(0, this, [this, listing, ytdlp_path, command] {
        if (listing != listing_ || !running_)
            return;
        Console::line(QStringLiteral("🔍 Listing formats: ") + AddressRedaction::address(url_));
        run_ = new ProcessRunner(this);
        run_->set_channels(ProcessRunner::Channels::Separate);
        run_->set_capture(true);
        run_->set_timeout_ms(timeout_ms_);
        connect(run_, &ProcessRunner::finished, this, &FormatListing::on_run_finished);
        run_->start(ytdlp_path, command.arguments);
    });
}

void FormatListing::answer_later(const QString &message)
{
    const quint64 listing = listing_;
    QTimer::singleShot(0, this, [this, listing, message] {
        if (listing == listing_ && running_)
            finish(false, message, ListingResult());
    });
}

void FormatListing::on_run_finished(const ProcessRunner::Result &result)
{
    if (!running_ || sender() != run_)
        return;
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
            error_text = QString::fromUtf8(split_output(result.output).table);
        Console::line(QStringLiteral("❌ yt-dlp -F failed (exit code ") + QString::number(result.exit_code)
                      + QStringLiteral("): ") + AddressRedaction::scrub(error_text.trimmed(), url_).left(300));
        finish(false, FormatTableParser::error_message(error_text), ListingResult());
        return;
    }
    QString error;
    const ListingResult listing = read_result(result.output, &error);
    if (listing.formats.isEmpty()) {
        Console::line(QStringLiteral("❌ No format table in the output of yt-dlp -F"));
        finish(false, orvex::tr("no_formats_found"), ListingResult());
        return;
    }
    if (!error.isEmpty()) {
        const QString error_text = QString::fromUtf8(result.error_output).trimmed();
        if (!error_text.isEmpty())
            error += QStringLiteral(" (") + AddressRedaction::scrub(error_text, url_).left(200) + u')';
        Console::line(QStringLiteral("⚠️ Error fetching page information: ") + error);
    }
    Console::line(QStringLiteral("✅ Formats found: ") + QString::number(listing.formats.size()));
    finish(true, QString(), listing);
}

ListingResult FormatListing::read_result(const QByteArray &output, QString *error) const
{
    const Output parts = split_output(output);
    ListingResult result;
    result.formats = FormatTableParser::parse_formats_output(QString::fromUtf8(parts.table));
    result.info = PageInformation::default_info();
    if (parts.information.isEmpty()) {
        *error = QStringLiteral("no information record in the output");
    } else {
        const PageInformation::Reading reading = PageInformation::read(parts.information);
        if (reading.ok) {
            PageInformation::merge_into(result.info, reading.fields);
            result.format_sizes = reading.format_sizes;
        } else {
            *error = reading.error;
        }
    }
    for (FormatRecord &record : result.formats) {
        if (const auto it = result.format_sizes.constFind(record.format_id); it != result.format_sizes.constEnd())
            record.filesize_text = it.value();
    }
    QVariantMap sizes;
    for (auto it = result.format_sizes.constBegin(); it != result.format_sizes.constEnd(); ++it)
        sizes.insert(it.key(), it.value());
    result.info.insert(QStringLiteral("format_sizes"), sizes);
    return result;
}

void FormatListing::finish(bool ok, const QString &message, const ListingResult &result)
{
    stop_run();
    running_ = false;
    Q_EMIT finished(ok, message, result);
}

void FormatListing::cancel()
{
    if (!running_)
        return;
    running_ = false;
    ++listing_;
    stop_run();
}

void FormatListing::stop_run()
{
    ProcessRunner::discard(std::exchange(run_, nullptr), this, 200);
}

} // namespace orvex
