/*
 * Saves a page's picture by running yt-dlp and then judges the outcome from what the child
 * printed, not from its exit code alone. download_thumbnail checks the folder, the command and the
 * program path in turn; a failure there is answered through a zero timer, so the callback runs
 * after the call has returned. A finished run goes to saved_picture, which uses the two output
 * parsers to name the file and confirm that it exists. A failed "max" run gets one second run with
 * "normal". No state is kept between calls: what the second run needs travels in the lambdas.
 */
#include "extras/ThumbnailManager.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <memory>

namespace orvex {

namespace {

ThumbnailManager::Download failure(const QString &message)
{
    return {false, message, QString()};
}

// The zero timer puts the answer on the event loop of `context`, so a caller is not called back
// from inside download_thumbnail. If `context` is destroyed first, the answer is dropped.
void answer_later(QObject *context, std::function<void(const ThumbnailManager::Download &)> done,
                  ThumbnailManager::Download value)
{
    QTimer::singleShot(0, context, [done = std::move(done), value = std::move(value)] { done(value); });
}

ThumbnailManager::Download run_failure(const ProcessRunner::Result &result)
{
    // A timeout gets a fixed text; for other incomplete runs the first 100 characters of the
    // runner's own error are shown.
    if (result.timed_out)
        return failure(QStringLiteral("❌ Download timeout"));
    return failure(QStringLiteral("❌ Error: ") + result.error.left(100));
}

// A run that ended well: done when the picture it named is there.
ThumbnailManager::Download saved_picture(const ProcessRunner::Result &result, const QString &success)
{
    const QString output = QString::fromUtf8(result.output);
    // Exit code 0 is not enough: yt-dlp can end well without having saved a picture, so the output
    // has to name a file that is on disk.
    const QString missing = ThumbnailManager::missing_picture_reason(output);
    if (!missing.isEmpty())
        return failure(QStringLiteral("❌ Failed to download thumbnail: ") + missing);
    return {true, success, ThumbnailManager::written_file(output)};
}

} // namespace

// Follows the file name through the output line by line, so the last write or conversion decides.
// "Writing video thumbnail 0 to: /v/a.b.webp" gives /v/a.b.webp, and a later "Converting thumbnail
// "/v/a.b.webp" to png" turns it into /v/a.b.png. Without a writing line the result is empty.
QString ThumbnailManager::written_file(const QString &output)
{
    static const QRegularExpression writing(QStringLiteral("^\\[info\\] Writing video thumbnail \\S+ to: (.+)$"));
    static const QRegularExpression converting(
        QStringLiteral("^\\[ThumbnailsConvertor\\] Converting thumbnail \"(.+)\" to (\\w+)$"));
    QString file;
    for (const QString &raw : output.split(QLatin1Char('\n'))) {
        // Trimming also takes off a carriage return, which would otherwise be captured as part of
        // the file name.
        const QString line = raw.trimmed();
        if (const QRegularExpressionMatch match = writing.match(line); match.hasMatch()) {
            file = match.captured(1);
        } else if (const QRegularExpressionMatch match = converting.match(line);
                   match.hasMatch() && match.captured(1) == file) {
            // A conversion line counts only when it quotes the name held so far. completeBaseName
            // drops just the last suffix, so dots inside a title survive.
            const QFileInfo info(file);
            file = info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + match.captured(2));
        }
    }
    return file;
}

// A named file is checked on disk first; only when none was named are the lines searched for the
// reason.
QString ThumbnailManager::missing_picture_reason(const QString &output, const QString &run_folder)
{
    const QString file = written_file(output);
    if (!file.isEmpty()) {
        // An absolute name ignores `run_folder`; a relative one is resolved against it.
        if (QFileInfo(QDir(run_folder), file).isFile())
            return {};
        return QStringLiteral("the picture yt-dlp named was not written: ") + QFileInfo(file).fileName();
    }
    static const QRegularExpression none_offered(
        QStringLiteral("^\\[info\\] There(?:'s| are) no video thumbnails to download$"));
    static const QRegularExpression fetching(QStringLiteral("^\\[info\\] Downloading video thumbnail \\S+ \\.\\.\\.$"));
    bool fetched = false;
    for (const QString &raw : output.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (none_offered.match(line).hasMatch())
            return QStringLiteral("the page has no thumbnail");
        // A fetch line is only remembered, since the reason can be told only once the whole output
        // has shown no other explanation.
        fetched = fetched || fetching.match(line).hasMatch();
    }
    if (fetched)
        return QStringLiteral("the picture could not be fetched");
    return QStringLiteral("yt-dlp saved no picture");
}

void ThumbnailManager::download_thumbnail(const QString &url, const QString &ytdlp_path, const QString &output_dir,
                                          const QString &quality, QObject *context,
                                          std::function<void(const Download &)> done)
{
    // An empty folder skips the creation and is handed on to the command builder as it is.
    if (!output_dir.isEmpty() && !QDir().mkpath(output_dir)) {
        answer_later(context, std::move(done), failure(QStringLiteral("❌ Error: cannot create ") + output_dir));
        return;
    }
    // The command is checked before the program path, so a refused command is reported even when
    // yt-dlp is missing too.
    const CommandArguments command = YtdlpCommand::thumbnail_download(url, output_dir, quality);
    if (!command.ok()) {
        answer_later(context, std::move(done), failure(QStringLiteral("❌ Error: ") + orvex::tr(command.error)));
        return;
    }
    if (ytdlp_path.isEmpty()) {
        answer_later(context, std::move(done), failure(QStringLiteral("❌ Error: yt-dlp not found")));
        return;
    }
    // The command line is redacted before it reaches the console, because its arguments hold the
    // page's address.
    Console::line(QStringLiteral("🔧 Thumbnail download command: ")
                  + AddressRedaction::command_line(ytdlp_path, command.arguments));
    // The second run starts from inside the first one's callback and needs a context that still
    // exists; a raw pointer could not tell.
    const QPointer<QObject> guard(context);
    // The strings arrive as references, so they are captured by copy: this lambda runs long after
    // the caller's arguments may be gone. It is mutable so that `done` can be moved into the
    // second run.
    ProcessRunner::run(
        ytdlp_path, command.arguments, timeout_ms, context,
        [=, done = std::move(done)](const ProcessRunner::Result &first) mutable {
            // A run that timed out or did not complete is final, even for "max"; only a non-zero
            // exit code leads to the second run.
            if (!first.completed()) {
                done(run_failure(first));
                return;
            }
            if (first.exit_code == 0) {
                done(saved_picture(first, QStringLiteral("✅ Thumbnail downloaded successfully")));
                return;
            }
            const QString first_error = QString::fromUtf8(first.error_output).trimmed();
            // Holds the first run's error text, cut to 200 characters. It is used after the second
            // run too, so a double failure reports why the first one failed.
            auto give_up = [first_error] {
                return failure(QStringLiteral("❌ Failed to download thumbnail: ")
                               + (first_error.isEmpty() ? QStringLiteral("Unknown error") : first_error.left(200)));
            };
            if (quality != QStringLiteral("max") || !guard) {
                done(give_up());
                return;
            }
            Console::line(QStringLiteral("⚠️ PNG conversion failed, trying without conversion..."));
            const CommandArguments plain = YtdlpCommand::thumbnail_download(url, output_dir, QStringLiteral("normal"));
            ProcessRunner::run(ytdlp_path, plain.arguments, timeout_ms, guard.data(),
                               [done = std::move(done), give_up](const ProcessRunner::Result &second) {
                                   if (!second.completed()) {
                                       done(run_failure(second));
                                   } else if (second.exit_code == 0) {
                                       done(saved_picture(second,
                                                          QStringLiteral("✅ Thumbnail downloaded (without conversion)")));
                                   } else {
                                       done(give_up());
                                   }
                               });
        });
}

} // namespace orvex
