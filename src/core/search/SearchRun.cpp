#include "search/SearchRun.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "app/ProcessRunner.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>

namespace orvex {

namespace {

constexpr int search_stop_grace_ms = 500;

// Why yt-dlp ended with a non-zero exit code: its last "ERROR:" line, or all
// it wrote to standard error, or the exit code.
QString failure_text(const ProcessRunner::Result &result)
{
    const QString error_output = QString::fromUtf8(result.error_output);
    const QStringList lines = error_output.split(u'\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (line.startsWith(QLatin1String("ERROR:")))
            return line;
    }
    const QString trimmed = error_output.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return QStringLiteral("yt-dlp exited with code %1").arg(result.exit_code);
}

std::optional<QJsonObject> read_record(const QByteArray &json, QString *error)
{
    QJsonParseError parse_error;
    QJsonDocument document = QJsonDocument::fromJson(json.trimmed(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        // Anything printed around the record: its own line is the last one that opens with "{".
        const QList<QByteArray> lines = json.split('\n');
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            if (it->trimmed().startsWith('{')) {
                QJsonParseError line_error;
                const QJsonDocument line_document = QJsonDocument::fromJson(it->trimmed(), &line_error);
                if (line_error.error == QJsonParseError::NoError) {
                    document = line_document;
                    parse_error = line_error;
                }
                break;
            }
        }
    }
    if (parse_error.error != QJsonParseError::NoError) {
        if (error)
            *error = json.trimmed().isEmpty() ? QStringLiteral("yt-dlp printed no result list")
                                              : QStringLiteral("the result list is no JSON: ") + parse_error.errorString();
        return std::nullopt;
    }
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("the result list is no JSON record");
        return std::nullopt;
    }
    return document.object();
}

} // namespace

std::optional<SearchRun::Results> SearchRun::parse(const QByteArray &json, QString *error)
{
    const std::optional<QJsonObject> record = read_record(json, error);
    if (!record)
        return std::nullopt;
    Results results;
    const auto entries = record->constFind(QStringLiteral("entries"));
    if (entries == record->constEnd()) {
        // A single page: the record is its own only entry.
        results.count = 1;
        if (!record->isEmpty())
            results.entries.append(record->toVariantMap());
        return results;
    }
    // A list that is null or no list lists nothing.
    const QJsonArray list = entries->toArray();
    results.count = int(list.size());
    for (const QJsonValue &entry : list) {
        if (entry.isObject() && !entry.toObject().isEmpty())
            results.entries.append(entry.toObject().toVariantMap());
    }
    return results;
}

SearchRun::SearchRun(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<orvex::SearchRun::Results>();
}

SearchRun::~SearchRun() = default; // a child still running is ended by its runner, a child of this object

bool SearchRun::is_running() const
{
    return !run_.isNull();
}

void SearchRun::start(const QString &ytdlp_path, const QString &address)
{
    cancel();
    const quint64 generation = generation_;

    const auto fail_later = [this, generation](const QString &error) {
        QTimer::singleShot(0, this, [this, generation, error] {
            if (generation == generation_)
                Q_EMIT failed(error);
        });
    };
    const CommandArguments command = YtdlpCommand::search(address);
    if (!command.ok()) {
        Console::line(QStringLiteral("❌ Search refused, the address would read as an option: ")
                      + AddressRedaction::address(address));
        fail_later(orvex::tr(command.error));
        return;
    }
    if (ytdlp_path.isEmpty()) {
        Console::line(QStringLiteral("❌ Search without yt-dlp"));
        fail_later(orvex::tr("ytdlp_not_found"));
        return;
    }

    Console::line(QStringLiteral("🔍 Searching: ") + AddressRedaction::address(address));
    auto *run = new ProcessRunner(this);
    run_ = run;
    run->set_owner(QStringLiteral("search"));
    run->set_channels(ProcessRunner::Channels::Separate);
    run->set_capture(true);
    run->set_timeout_ms(timeout_ms_);
    connect(run, &ProcessRunner::finished, this, [this, run, generation, address](const ProcessRunner::Result &result) {
        run->deleteLater();
        if (generation != generation_)
            return;
        run_ = nullptr;
        QString error;
        if (result.failed_to_start) {
            error = QStringLiteral("yt-dlp could not be started: ") + result.error;
        } else if (result.timed_out) {
            Console::line(QStringLiteral("❌ Search stopped after %1 ms without an answer").arg(timeout_ms_));
            Q_EMIT failed(orvex::tr("search_timeout"));
            return;
        } else if (result.crashed) {
            error = QStringLiteral("yt-dlp crashed: ") + result.error;
        } else if (result.stopped) {
            // Stopped from elsewhere (cancel() and start() drop the search
            // before they stop it): still answered, so the search can be run again.
            error = QStringLiteral("yt-dlp was stopped");
        } else if (result.exit_code != 0) {
            error = failure_text(result);
        } else if (const std::optional<Results> found = parse(result.output, &error)) {
            Console::line(QStringLiteral("✅ Search found %1 results").arg(found->count));
            Q_EMIT results(*found);
            return;
        }
        error = AddressRedaction::scrub(error, address);
        Console::line(QStringLiteral("❌ Search failed: ") + error);
        Q_EMIT failed(error);
    });
    // Started on the next pass of the event loop, so that even a program that
    // cannot start at all is answered after this call has returned.
    QTimer::singleShot(0, run, [this, run, generation, ytdlp_path, arguments = command.arguments] {
        if (generation == generation_)
            run->start(ytdlp_path, arguments);
    });
}

void SearchRun::cancel()
{
    ++generation_;
    ProcessRunner *run = run_.data();
    run_ = nullptr;
    if (!run)
        return;
    // Its answers are dropped by the generation check; the runner goes once its tree has ended.
    if (run->is_running())
        run->stop(search_stop_grace_ms);
    else
        run->deleteLater();
}

} // namespace orvex
