/*
 * Runs yt-dlp to list or download a page's subtitles and reads the answers out of its printed
 * output. Both entry points have YtdlpCommand build the arguments, answer at once with a queued
 * failure when the program or the command is unusable, and otherwise hand the run to ProcessRunner
 * with a time limit. The parsing functions need nothing but the output, so they work without a
 * process. No state is kept between calls: each callback travels inside its own run.
 */
#include "extras/SubtitleManager.h"

#include "app/Console.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QRegularExpression>
#include <QTimer>

namespace orvex {

namespace {

QString subtitle_first_word(const QString &line)
{
    // Empty sections are skipped, so the padding between the table's columns never yields an empty
    // word.
    return line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

// Answers later on the caller's thread, as a run would.
template <typename Value>
void answer_later(QObject *context, std::function<void(const Value &)> done, Value value)
{
    // The zero timer fires from the event loop, so `done` does not run inside the call that asked,
    // and Qt drops it when `context` is destroyed first.
    QTimer::singleShot(0, context, [done = std::move(done), value = std::move(value)] { done(value); });
}

// The codes of the table that follows the line naming it ("Available
// subtitles for", "Available automatic captions for"). The table ends where
// another begins (its naming line, or a second header) or at yt-dlp's
// "<id> has no subtitles" line.
QStringList subtitle_table_codes(const QString &output, const QString &marker)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    qsizetype start = -1;
    // Stops at the first line holding the marker; the rows are read from the line after it.
    for (qsizetype i = 0; i < lines.size() && start < 0; ++i) {
        if (lines.at(i).contains(marker))
            start = i + 1;
    }
    QStringList languages;
    if (start < 0)
        return languages;
    bool header_seen = false;
    for (const QString &raw : lines.mid(start)) {
        // Trimming also removes the "\r" that Windows line ends leave after the split at "\n".
        const QString line = raw.trimmed();
        // Must come before the skip of lines starting with '[': the next table's naming line
        // starts so too, and skipping it would let that table's rows into this list.
        if (line.startsWith(QLatin1String("[info] Available ")) || line.endsWith(QLatin1String(" has no subtitles"))
            || line.endsWith(QLatin1String(" has no automatic captions")))
            break;
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')))
            continue;
        const QString word = subtitle_first_word(line);
        // A second header is the next table's.
        if (word == QLatin1String("Language")) {
            if (header_seen)
                break;
            header_seen = true;
            continue;
        }
        // "pt-BR" has 5 characters and stays; "zh-Hans" has 7 and is left out.
        if (word.size() <= 5)
            languages.append(word);
    }
    return languages;
}

} // namespace

QStringList SubtitleManager::parse_listing(const QString &output)
{
    return subtitle_table_codes(output, QStringLiteral("Available subtitles for"));
}

QStringList SubtitleManager::parse_automatic_captions(const QString &output)
{
    return subtitle_table_codes(output, QStringLiteral("Available automatic captions for"));
}

// A file already on disk counts like a new one, so repeating a download still reports its files.
// Paths come in the order first named, each once even when yt-dlp prints it twice.
QStringList SubtitleManager::written_files(const QString &output)
{
    static const QRegularExpression writing(QStringLiteral("^\\[info\\] Writing video subtitles to: (.+)$"));
    static const QRegularExpression present_file(
        QStringLiteral("^\\[info\\] Video subtitle file is already present: (.+)$"));
    QStringList files;
    for (const QString &raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        QRegularExpressionMatch match = writing.match(line);
        if (!match.hasMatch())
            match = present_file.match(line);
        if (match.hasMatch() && !files.contains(match.captured(1)))
            files.append(match.captured(1));
    }
    return files;
}

void SubtitleManager::get_available_subtitles(const QString &url, const QString &ytdlp_path, QObject *context,
                                              std::function<void(const Listing &)> done)
{
    const CommandArguments command = YtdlpCommand::subtitle_listing(url);
    // The path is looked at first when choosing the message, so a missing yt-dlp is reported even
    // if the command was refused as well.
    if (ytdlp_path.isEmpty() || !command.ok()) {
        Console::line(QStringLiteral("⚠️ Error fetching subtitles: ")
                      + (ytdlp_path.isEmpty() ? QStringLiteral("yt-dlp not found") : orvex::tr(command.error)));
        answer_later<Listing>(context, std::move(done), Listing());
        return;
    }
    ProcessRunner::run(ytdlp_path, command.arguments, listing_timeout_ms, context,
                       [done = std::move(done)](const ProcessRunner::Result &result) {
                           // A non-zero exit code alone does not end here: the tables printed
                           // before it are still parsed.
                           if (result.failed_to_start || result.timed_out || result.crashed) {
                               Console::line(QStringLiteral("⚠️ Error fetching subtitles: ") + result.error);
                               done(Listing());
                               return;
                           }
                           const QString output = QString::fromUtf8(result.output);
                           // One run serves both lists, since the output holds both tables; a
                           // table that was not printed gives an empty list.
                           done(Listing{parse_listing(output), parse_automatic_captions(output)});
                       });
}

// Turns a run into one of four outcomes: not completed, ended well without naming a file, ended
// well with files, or ended with an error code. Only the third sets `success`.
SubtitleManager::Download SubtitleManager::download_outcome(const ProcessRunner::Result &result)
{
    Download outcome;
    if (!result.completed()) {
        outcome.message = result.error.isEmpty() ? QStringLiteral("yt-dlp did not finish") : result.error;
        return outcome;
    }
    // Read before the exit code is looked at, so a run that fails halfway still reports the files
    // it had named.
    outcome.files = written_files(QString::fromUtf8(result.output));
    // yt-dlp ends well also when the page has no subtitles in the language asked for.
    if (result.exit_code == 0 && outcome.files.isEmpty()) {
        outcome.message = QStringLiteral("Failed to download subtitles: none in the language asked for");
        return outcome;
    }
    if (result.exit_code == 0) {
        outcome.success = true;
        outcome.message = QStringLiteral("Subtitles downloaded successfully");
        return outcome;
    }
    // At most the first 100 characters of the error output go into the message, which keeps a long
    // log out of it.
    outcome.message = QStringLiteral("Failed to download subtitles: ")
                      + QString::fromUtf8(result.error_output).left(100);
    return outcome;
}

void SubtitleManager::download_subtitles(const QString &url, const QString &ytdlp_path, const QString &lang,
                                         const QString &output_dir, bool embed, bool automatic, QObject *context,
                                         std::function<void(const Download &)> done)
{
    const CommandArguments command = YtdlpCommand::subtitle_download(url, lang, output_dir, embed, automatic);
    if (ytdlp_path.isEmpty() || !command.ok()) {
        // `success` keeps its default of false and `files` stays empty; the message alone tells
        // why nothing was run.
        Download refused;
        refused.message = ytdlp_path.isEmpty() ? QStringLiteral("yt-dlp not found") : orvex::tr(command.error);
        answer_later<Download>(context, std::move(done), refused);
        return;
    }
    // The callback moves into the lambda, which lives as long as the run needs it; nothing else
    // here holds on to it.
    ProcessRunner::run(ytdlp_path, command.arguments, download_timeout_ms, context,
                       [done = std::move(done)](const ProcessRunner::Result &result) {
                           done(download_outcome(result));
                       });
}

} // namespace orvex
