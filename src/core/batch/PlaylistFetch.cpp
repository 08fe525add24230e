#include "batch/PlaylistFetch.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "app/ProcessRunner.h"
#include "batch/PlaylistListing.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace orvex {

namespace {

constexpr int stop_grace_ms = 500;
constexpr qsizetype error_text_length = 100;

} // namespace

PlaylistFetch::PlaylistFetch(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<orvex::PlaylistItem>();
    qRegisterMetaType<QList<orvex::PlaylistItem>>();
}

// A child still running is ended by its runner, a child of this object; a
// listing still being read finishes on its own and is told to nobody.
PlaylistFetch::~PlaylistFetch() = default;

bool PlaylistFetch::is_running() const
{
    return busy_;
}

void PlaylistFetch::report_later(quint64 generation, const QString &status)
{
    QTimer::singleShot(0, this, [this, generation, status] {
        if (generation != generation_)
            return;
        busy_ = false;
        Q_EMIT failed(status);
    });
}

void PlaylistFetch::fetch(const QString &ytdlp_path, const QString &url, const QString &watch_host)
{
    cancel();
    const quint64 generation = generation_;
    busy_ = true;

    const CommandArguments command = YtdlpCommand::playlist_listing(url);
    if (!command.ok()) {
        Console::line(QStringLiteral("❌ Playlist refused, the address would read as an option: ")
                      + AddressRedaction::address(url));
        report_later(generation, orvex::tr(command.error));
        return;
    }

    Console::line(QStringLiteral("📋 Fetching playlist: ") + AddressRedaction::address(url));
    auto *run = new ProcessRunner(this);
    runner_ = run;
    run->set_owner(QStringLiteral("playlist"));
    run->set_channels(ProcessRunner::Channels::Separate);
    run->set_capture(true);
    run->set_timeout_ms(run_timeout_ms_);
    connect(run, &ProcessRunner::finished, this,
            [this, run, generation, url, watch_host](const ProcessRunner::Result &result) {
                run->deleteLater();
                if (generation != generation_)
                    return;
                runner_ = nullptr;
                if (result.succeeded()) {
                    // Read off this thread: a channel's listing can hold thousands of entries.
                    auto *watcher = new QFutureWatcher<PlaylistListing::Result>(this);
                    connect(watcher, &QFutureWatcher<PlaylistListing::Result>::finished, this,
                            [this, watcher, generation] {
                                watcher->deleteLater();
                                if (generation != generation_)
                                    return;
                                const PlaylistListing::Result listing = watcher->result();
                                busy_ = false;
                                if (listing.ok) {
                                    Console::line(QStringLiteral("✅ Playlist listed: %1 videos").arg(listing.items.size()));
                                    Q_EMIT loaded(listing.title, listing.items);
                                } else {
                                    Console::line(QStringLiteral("❌ Playlist listing unusable: ") + listing.error);
                                    Q_EMIT failed(listing.error);
                                }
                            });
                    watcher->setFuture(QtConcurrent::run(
                        [output = result.output, watch_host] { return PlaylistListing::parse(output, watch_host); }));
                    return;
                }
                QString status;
                if (result.completed()) {
                    // A non-zero exit code: what yt-dlp said, cut short for the status line.
                    const QString error_output =
                        AddressRedaction::scrub(QString::fromUtf8(result.error_output).trimmed(), url);
                    status = orvex::tr("error") + QStringLiteral(": ")
                             + (error_output.isEmpty() ? QStringLiteral("Unknown error") : error_output.left(error_text_length));
                } else if (result.timed_out) {
                    status = orvex::tr("fetch_timeout");
                } else {
                    const QString error = result.error.isEmpty() ? QStringLiteral("yt-dlp was stopped") : result.error;
                    status = orvex::tr("unexpected_error") + QStringLiteral(": ") + AddressRedaction::scrub(error, url);
                }
                Console::line(QStringLiteral("❌ Playlist fetch failed: ") + status);
                busy_ = false;
                Q_EMIT failed(status);
            });
    // Started on the next pass of the event loop, so that even a program that
    // cannot start at all is answered after this call has returned.
    QTimer::singleShot(0, run, [this, run, generation, ytdlp_path, arguments = command.arguments] {
        if (generation == generation_)
            run->start(ytdlp_path, arguments);
    });
}

void PlaylistFetch::cancel()
{
    ++generation_;
    busy_ = false;
    // Its answers are dropped by the generation check as well; the runner
    // goes once its tree has ended.
    ProcessRunner::discard(std::exchange(runner_, nullptr), this, stop_grace_ms);
}

} // namespace orvex
