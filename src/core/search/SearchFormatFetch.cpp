/*
 * Runs yt-dlp once to list the formats of one address and reports the end as a success flag, a
 * message, the sorted choices and a retry flag. start() replaces a fetch still under way and
 * defers its work to the event loop; the runner's end goes to on_run_finished(), which answers
 * failed runs itself and leaves completed ones to judge(). Answers leave through finish(), whereas
 * cancel() ends a fetch without any signal. The generation counter and running_ together keep
 * deferred calls of an older fetch from acting on a newer one.
 */
#include "search/SearchFormatFetch.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "download/FormatListing.h"
#include "download/FormatTableParser.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimer>

#include <utility>

namespace orvex {

namespace {

constexpr int format_fetch_stop_grace_ms = 200;

} // namespace

SearchFormatFetch::SearchFormatFetch(QObject *parent)
    : QObject(parent)
{
    // Registered so that the choices can travel as an argument of a queued signal connection.
    qRegisterMetaType<orvex::SearchFormatChoices>();
}

SearchFormatFetch::~SearchFormatFetch()
{
    cancel();
}

bool SearchFormatFetch::is_running() const
{
    return running_;
}

void SearchFormatFetch::start(const QString &ytdlp_path, const QString &url)
{
    // Ends a previous fetch silently, so its `finished` never comes once a new one has begun.
    cancel();
    ++generation_;
    running_ = true;
    url_ = url;

    if (ytdlp_path.isEmpty()) {
        Console::line(QStringLiteral("❌ yt-dlp is not installed; no formats can be fetched"));
        answer_later(orvex::tr("ytdlp_not_installed_update"));
        return;
    }
    const CommandArguments command = YtdlpCommand::format_listing(url);
    if (!command.ok()) {
        Console::line(QStringLiteral("❌ Address refused, it would read as an option: ") + AddressRedaction::address(url));
        answer_later(orvex::tr(command.error));
        return;
    }

    // Started on the next pass of the event loop: every signal, also the
    // answer of a program that cannot start, comes after this call has returned.
    const quint64 generation = generation_;
    QTimer::singleShot(0, this, [this, generation, ytdlp_path, command] {
        // A cancel() or another start() before this pass has changed the generation, so the
        // outdated call returns without launching a child.
        if (generation != generation_ || !running_)
            return;
        Q_EMIT status(orvex::tr("fetching_video_info"));
        Console::line(QStringLiteral("🔍 Fetching the formats of a search result: ") + AddressRedaction::address(url_));
        run_ = new ProcessRunner(this);
        run_->set_owner(QStringLiteral("search"));
        // Kept apart because judge() parses the standard output as table and record, while the
        // error output serves only for messages; merged lines would disturb the parsing.
        run_->set_channels(ProcessRunner::Channels::Separate);
        run_->set_capture(true);
        run_->set_timeout_ms(timeout_ms_);
        connect(run_, &ProcessRunner::finished, this, &SearchFormatFetch::on_run_finished);
        run_->start(ytdlp_path, command.arguments);
    });
}

void SearchFormatFetch::answer_later(const QString &message)
{
    // The number is captured now and compared when the timer fires, so a refusal is dropped if the
    // fetch was cancelled or replaced in between.
    const quint64 generation = generation_;
    QTimer::singleShot(0, this, [this, generation, message] {
        if (generation == generation_ && running_)
            finish(false, message, SearchFormatChoices(), false);
    });
}

void SearchFormatFetch::on_run_finished(const ProcessRunner::Result &result)
{
    // Only the current runner may answer. One already let go by stop_run() no longer equals run_,
    // even if a new fetch is running.
    if (!running_ || sender() != run_)
        return;
    if (result.timed_out) {
        Console::line(QStringLiteral("❌ Format fetch timed out"));
        finish(false, QStringLiteral("❌ Fetch timeout"), SearchFormatChoices(), false);
        return;
    }
    if (result.failed_to_start || result.crashed) {
        const QString error = result.error.isEmpty() ? QStringLiteral("yt-dlp could not be run") : result.error;
        Console::line(QStringLiteral("❌ Error in format fetch: ") + error);
        // The only ending that sets the retry flag: the program did not start or crashed, so
        // nothing was learned about the address itself.
        finish(false, QStringLiteral("❌ Error extracting formats: ") + error.left(50), SearchFormatChoices(), true);
        return;
    }
    if (!result.completed())
        return; // stopped: cancel() has dealt with it
    judge(result);
}

// Needs both halves of the output, the format table and the JSON record. The checks run in order:
// exit code, record present, record decodes, table not empty; the first that fails supplies the
// message.
void SearchFormatFetch::judge(const ProcessRunner::Result &result)
{
    const FormatListing::Output parts = FormatListing::split_output(result.output);
    const QList<FormatRecord> records = FormatTableParser::parse_formats_output(QString::fromUtf8(parts.table));

    QJsonParseError json_error{};
    bool record_read = false;
    if (!parts.information.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(parts.information, &json_error);
        record_read = json_error.error == QJsonParseError::NoError && document.isObject();
    }

    // Scrubbed before the cuts to 300 and 100 characters below, since a cut made first could leave
    // part of the address that no longer matches.
    const QString error_text = AddressRedaction::scrub(QString::fromUtf8(result.error_output).trimmed(), url_);
    if (result.exit_code != 0) {
        // A failing exit is forgiven only when table and record were both read. Exit code 1 with
        // formats but no record fails; with both, it is logged and the code goes on to success.
        if (!records.isEmpty() && record_read) {
            Console::line(QStringLiteral("⚠️ yt-dlp ended with exit code %1 after listing the formats: ")
                              .arg(result.exit_code) +
                          error_text.left(300));
        } else {
            Console::line(QStringLiteral("❌ yt-dlp ended with exit code %1: ").arg(result.exit_code) +
                          error_text.left(300));
            const QString shown = error_text.isEmpty() ? QStringLiteral("Unknown error") : error_text.left(100);
            finish(false, orvex::tr("error_fetching_info") + QStringLiteral(": ") + shown, SearchFormatChoices(),
                   false);
            return;
        }
    }

    if (parts.information.isEmpty()) {
        Console::line(QStringLiteral("❌ No information record in the output of yt-dlp"));
        finish(false, orvex::tr("no_valid_json_data"), SearchFormatChoices(), false);
        return;
    }
    if (!record_read) {
        // A line that starts with "{" and parses is an object, so only a parse error is left.
        const QString error = json_error.errorString();
        Console::line(QStringLiteral("❌ The information record does not decode: ") + error);
        finish(false, orvex::tr("json_error") + QStringLiteral(": ") + error.left(30), SearchFormatChoices(), false);
        return;
    }
    if (records.isEmpty()) {
        Console::line(QStringLiteral("❌ No formats in the table of yt-dlp"));
        finish(false, orvex::tr("no_formats_found"), SearchFormatChoices(), false);
        return;
    }

    const SearchFormatChoices choices = SearchFormatChoices::from_records(records);
    Console::line(QStringLiteral("✅ Formats found: %1 video+audio, %2 video only, %3 audio")
                      .arg(choices.combined.size())
                      .arg(choices.video_only.size())
                      .arg(choices.audio.size()));
    finish(true, choices.found_text(), choices, false);
}

void SearchFormatFetch::finish(bool ok, const QString &message, const SearchFormatChoices &choices, bool retry)
{
    // The runner is released and running_ cleared before the signal, so a slot connected to
    // `finished` can call start() again at once.
    stop_run();
    running_ = false;
    Q_EMIT finished(ok, message, choices, retry);
}

void SearchFormatFetch::cancel()
{
    if (!running_)
        return;
    running_ = false;
    // Makes timer calls that are still queued outdated; clearing running_ alone would not, because
    // a following start() sets it again.
    ++generation_;
    stop_run();
}

void SearchFormatFetch::stop_run()
{
    // run_ is emptied before the runner is discarded, so a late end signal fails the sender check.
    // It is already null when a request was refused before a runner existed.
    ProcessRunner::discard(std::exchange(run_, nullptr), this, format_fetch_stop_grace_ms);
}

} // namespace orvex
