/*
 * Carries one play request from a format choice to a running outside player, and reports progress
 * through `status`. The dispatcher picks a route by the kind of player found: the ffplay route
 * builds a StreamPipeline, while the mpv, VLC and system routes first run an address look-up and
 * act in its callback. The ffplay route falls back to the system one when its programs are
 * missing, handing over the same Completion, so the caller's callback still runs a single time.
 * Pipelines and look-ups under way are kept in two lists, which stop_all() and playing() read and
 * the end of each run prunes.
 */
#include "playback/PlayerLauncher.h"

#include "app/Console.h"
#include "i18n/LanguageManager.h"
#include "playback/PlayerFinder.h"
#include "playback/StreamAddressLookup.h"
#include "playback/StreamPipeline.h"
#include "playback/SystemOpener.h"
#include "tools/FfmpegCommand.h"
#include "tools/FfmpegLocator.h"
#include "tools/YtdlpCommand.h"

#include <QFileInfo>
#include <QMetaObject>

namespace orvex {

namespace {

const QString owner_name = QStringLiteral("player");
constexpr int error_text_length = 50;

// The cut applies to the error text alone: a 70-character error keeps its first 50 characters
// after the translated prefix, and a shorter one passes whole.
QString error_status(const QString &error)
{
    return orvex::tr("playback_error") + QStringLiteral(": ") + error.left(error_text_length);
}

// Addresses V and A become {V, option + A}, the option and its value forming one argument. No
// address, or three and more, gives an empty list, which callers take as unusable output.
QStringList player_arguments(const QString &stream_output, const QString &audio_option)
{
    const QStringList addresses = StreamAddressLookup::addresses(stream_output);
    if (addresses.size() == 1)
        return addresses;
    if (addresses.size() == 2)
        return {addresses.at(0), audio_option + addresses.at(1)};
    return {};
}

} // namespace

// A launch's completion callback, which runs once whatever happens.
class PlayerLauncher::Completion
{
public:
    explicit Completion(std::function<void()> callback)
        : callback_(std::move(callback))
    {
    }

    void run()
    {
        if (done_)
            return;
        // Set before the call, so a callback that leads back into run() finds the work done and
        // cannot run twice.
        done_ = true;
        if (callback_)
            callback_();
    }

private:
    std::function<void()> callback_;
    bool done_ = false;
};

PlayerLauncher::PlayerLauncher(QObject *parent)
    : QObject(parent)
{
}

PlayerLauncher::~PlayerLauncher()
{
    // Only the look-ups are ended here. The pipelines have this object as parent, so QObject's
    // destructor deletes them. The QPointers are null for runners that have already deleted
    // themselves.
    for (const QPointer<ProcessRunner> &runner : std::as_const(lookups_)) {
        if (runner)
            delete runner.data();
    }
}

PlayerLauncher::CompletionPtr PlayerLauncher::completion(std::function<void()> on_complete)
{
    return std::make_shared<Completion>(std::move(on_complete));
}

void PlayerLauncher::complete(const CompletionPtr &done)
{
    // Posted, so the caller never hears of the end before its call has returned.
    QMetaObject::invokeMethod(this, [done] { done->run(); }, Qt::QueuedConnection);
}

void PlayerLauncher::play_audio_with_quality(const Tools &tools, const QString &url, const QString &format_id,
                                             std::function<void()> on_complete)
{
    play_video_with_quality(tools, url, format_id, std::move(on_complete));
}

void PlayerLauncher::play_video_with_quality(const Tools &tools, const QString &url, const QString &format_id,
                                             std::function<void()> on_complete)
{
    // The found path goes on to mpv and VLC only; the ffplay route works out its own path from the
    // ffmpeg one.
    const PlayerFinder::Found found = PlayerFinder::find_player(tools.program_folder);
    if (found.kind == QLatin1String("ffplay"))
        play_with_ffplay(tools, url, format_id, std::move(on_complete));
    else if (found.kind == QLatin1String("mpv"))
        play_with_mpv(tools, url, format_id, std::move(on_complete), found.path);
    else if (found.kind == QLatin1String("vlc"))
        play_with_vlc(tools, url, format_id, std::move(on_complete), found.path);
    else
        play_video_with_system_player(tools, url, format_id, std::move(on_complete));
}

void PlayerLauncher::play_with_ffplay(const Tools &tools, const QString &url, const QString &format_id,
                                      std::function<void()> on_complete)
{
    stream_with_ffplay(tools, url, format_id, completion(std::move(on_complete)));
}

void PlayerLauncher::stream_with_ffplay(const Tools &tools, const QString &url, const QString &format_id,
                                        const CompletionPtr &done)
{
    // Without an ffmpeg path there is no folder in which to look for ffplay.
    if (tools.ffmpeg_path.isEmpty() || tools.ytdlp_path.isEmpty()) {
        system_player(tools, url, format_id, done);
        return;
    }
    // ffplay is always the one beside ffmpeg, whatever the player search found.
    const QString ffplay = FfmpegLocator::ffplay_path(tools.ffmpeg_path);
    if (!QFileInfo(ffplay).isFile()) {
        system_player(tools, url, format_id, done);
        return;
    }
    const CommandArguments feed = YtdlpCommand::stream_to_stdout(url, format_id);
    // Checked before a pipeline exists, so a refused address or format leaves nothing to clean up.
    // The callback is posted because the caller is still inside its call.
    if (!feed.ok()) {
        Q_EMIT status(error_status(orvex::tr(feed.error)));
        complete(done);
        return;
    }

    Q_EMIT status(orvex::tr("playing_video"));
    auto *pipeline = new StreamPipeline(owner_name, this);
    pipelines_.append(pipeline);
    // Connected before start(), so no end can be missed. `done` is captured by value and lives as
    // long as the connection.
    connect(pipeline, &StreamPipeline::finished, this, [this, pipeline, done](const QString &error) {
        pipelines_.removeAll(pipeline);
        // This runs inside the pipeline's own signal, so deleting it directly would destroy the
        // sender in mid-emission. Deferred deletion also keeps feeder_failed() readable below.
        pipeline->deleteLater();
        // A non-empty `error` means a child could not start and takes precedence. An exit code of
        // 1 from yt-dlp itself leaves `error` empty and lands here, while a closed player window
        // counts as a normal end.
        if (error.isEmpty() && pipeline->feeder_failed()) {
            // yt-dlp could not fetch the result: nothing played to its end.
            Console::line(QStringLiteral("❌ yt-dlp could not fetch the stream"));
            Q_EMIT status(orvex::tr("failed_get_stream_url"));
        } else if (error.isEmpty()) {
            Q_EMIT status(orvex::tr("playback_finished"));
        } else {
            Console::line(QStringLiteral("❌ Playback error: ") + error);
            Q_EMIT status(error_status(error));
        }
        done->run();
    });
    pipeline->start(tools.ytdlp_path, feed.arguments, ffplay, FfmpegCommand::search_stream_player());
}

void PlayerLauncher::play_with_mpv(const Tools &tools, const QString &url, const QString &format_id,
                                   std::function<void()> on_complete, const QString &player)
{
    const QString mpv = player.isEmpty() ? PlayerFinder::find_mpv(tools.program_folder) : player;
    play_with_external(tools, url, format_id, completion(std::move(on_complete)), mpv, false);
}

void PlayerLauncher::play_with_vlc(const Tools &tools, const QString &url, const QString &format_id,
                                   std::function<void()> on_complete, const QString &player)
{
    const QString vlc = player.isEmpty() ? PlayerFinder::find_vlc(tools.program_folder) : player;
    play_with_external(tools, url, format_id, completion(std::move(on_complete)), vlc, true);
}

void PlayerLauncher::play_with_external(const Tools &tools, const QString &url, const QString &format_id,
                                        const CompletionPtr &done, const QString &player, bool vlc)
{
    // The search has already written to the console that no player was found, so just the callback
    // is left to run.
    if (player.isEmpty()) {
        complete(done);
        return;
    }
    const QString error_prefix = vlc ? QStringLiteral("VLC error: ") : QStringLiteral("Error: ");
    // The look-up reports only after the launching call has returned, so the callback can be run
    // directly from here on instead of through complete().
    look_up_stream(tools, url, format_id, [this, done, player, vlc, error_prefix](const ProcessRunner::Result &result) {
        // A failed look-up leaves the status line alone; the console says why.
        if (!result.succeeded()) {
            // A look-up ended by stop_all() is no error and stays silent.
            if (!result.stopped) {
                Console::line(error_prefix
                              + (result.completed() ? QStringLiteral("yt-dlp -g ended with exit code %1").arg(result.exit_code)
                                                    : result.error));
            }
            done->run();
            return;
        }
        const QString output = QString::fromUtf8(result.output).trimmed();
        const QStringList arguments = vlc ? vlc_arguments(output) : mpv_arguments(output);
        if (arguments.isEmpty()) {
            Console::line(error_prefix + QStringLiteral("no usable media address in the output of yt-dlp -g"));
            done->run();
            return;
        }
        QString error;
        // The player runs detached: once started it is neither followed nor listed, and the
        // callback runs right away.
        if (SystemOpener::start_detached(player, arguments, &error)) {
            Q_EMIT status(vlc ? QStringLiteral("▶️ Streaming with VLC...") : QStringLiteral("▶️ Streaming with mpv..."));
        } else {
            Console::line(error_prefix + error);
        }
        done->run();
    });
}

void PlayerLauncher::play_video_with_system_player(const Tools &tools, const QString &url, const QString &format_id,
                                                   std::function<void()> on_complete)
{
    system_player(tools, url, format_id, completion(std::move(on_complete)));
}

void PlayerLauncher::system_player(const Tools &tools, const QString &url, const QString &format_id,
                                   const CompletionPtr &done)
{
    look_up_stream(tools, url, format_id, [this, done](const ProcessRunner::Result &result) {
        if (result.stopped) {
            done->run();
            return;
        }
        if (!result.completed()) {
            Console::line(QStringLiteral("❌ Error: ") + result.error);
            Q_EMIT status(error_status(result.error));
            done->run();
            return;
        }
        const QStringList addresses = StreamAddressLookup::addresses(QString::fromUtf8(result.output));
        // Output alone is not enough: addresses printed by a run that ended with a non-zero code
        // are not used.
        if (result.exit_code != 0 || addresses.isEmpty()) {
            Q_EMIT status(orvex::tr("failed_get_stream_url"));
            done->run();
            return;
        }
        QString error;
        // The opener takes a single address, so of a two-line output only the first line is handed
        // over.
        const bool opened = SystemOpener::open_address(addresses.first(), &error);
        if (opened) {
            Q_EMIT status(orvex::tr("opened_in_system_player"));
        } else {
            Console::line(QStringLiteral("❌ Error: ") + error);
            Q_EMIT status(error_status(error));
        }
        done->run();
    });
}

void PlayerLauncher::look_up_stream(const Tools &tools, const QString &url, const QString &format_id,
                                    std::function<void(const ProcessRunner::Result &)> done)
{
    ProcessRunner *runner = StreamAddressLookup::start(
        tools.ytdlp_path, url, format_id, this, [this, done = std::move(done)](const ProcessRunner::Result &result) {
            // Drops entries whose runner is gone or no longer running, before `done` can start
            // another launch.
            lookups_.removeIf([](const QPointer<ProcessRunner> &lookup) { return !lookup || !lookup->is_running(); });
            done(result);
        });
    // No runner comes back for a refused address; `done` still gets that result, posted.
    if (runner) {
        runner->set_owner(owner_name);
        // A runner that failed to start at once is not running and never enters the list.
        if (runner->is_running())
            lookups_.append(runner);
    }
}

QStringList PlayerLauncher::mpv_arguments(const QString &stream_output)
{
    return player_arguments(stream_output, QStringLiteral("--audio-file="));
}

QStringList PlayerLauncher::vlc_arguments(const QString &stream_output)
{
    return player_arguments(stream_output, QStringLiteral("--input-slave="));
}

int PlayerLauncher::playing() const
{
    // Look-ups and detached players are not counted.
    int count = 0;
    for (const QPointer<StreamPipeline> &pipeline : pipelines_) {
        if (pipeline && pipeline->is_running())
            ++count;
    }
    return count;
}

void PlayerLauncher::stop_all()
{
    // Stopping only asks the children to end. Each pipeline stays listed until its `finished`
    // arrives, and the completion callback runs then.
    for (const QPointer<StreamPipeline> &pipeline : std::as_const(pipelines_)) {
        if (pipeline)
            pipeline->stop();
    }
    // A copy is walked because the callback of an ending look-up removes entries from lookups_.
    const QList<QPointer<ProcessRunner>> lookups = lookups_;
    for (const QPointer<ProcessRunner> &runner : lookups) {
        if (runner)
            runner->stop();
    }
}

} // namespace orvex
