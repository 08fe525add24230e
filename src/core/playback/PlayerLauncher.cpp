#include "playback/PlayerLauncher.h"

#include "app/Console.h"
#include "app/Platform.h"
#include "i18n/LanguageManager.h"
#include "playback/PlayerFinder.h"
#include "playback/StreamPipeline.h"
#include "tools/FfmpegCommand.h"
#include "tools/FfmpegLocator.h"
#include "tools/YtdlpCommand.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#if defined(Q_OS_WIN)
#include <QDesktopServices>
#endif

namespace orvex {

namespace {

const QString owner_name = QStringLiteral("player");
constexpr int error_text_length = 50;

QString error_status(const QString &error)
{
    return orvex::tr("playback_error") + QStringLiteral(": ") + error.left(error_text_length);
}

// Network schemes a media address printed by "yt-dlp -g" may have. Anything
// else (a local file, a player's own pseudo-protocol, an option) is not passed on.
bool is_stream_scheme(const QString &scheme)
{
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"),  QStringLiteral("ftp"),    QStringLiteral("ftps"),
        QStringLiteral("rtmp"),  QStringLiteral("rtmps"),  QStringLiteral("rtmpe"),  QStringLiteral("rtmpt"),
        QStringLiteral("rtmpte"), QStringLiteral("rtmpts"), QStringLiteral("rtsp"),  QStringLiteral("rtsps"),
        QStringLiteral("mms"),   QStringLiteral("mmsh"),   QStringLiteral("mmst"),
    };
    return schemes.contains(scheme.toLower());
}

bool is_stream_address(const QString &line)
{
    if (line.isEmpty() || line.startsWith(u'-'))
        return false;
    const QUrl url(line, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && is_stream_scheme(url.scheme()) && !url.host().isEmpty();
}

// The media addresses of the output of "yt-dlp -g", one a line; empty when a
// line is not an absolute network address (the whole output is then unusable).
QStringList stream_addresses(const QString &stream_output)
{
    QStringList addresses;
    const QStringList lines = stream_output.trimmed().split(QRegularExpression(QStringLiteral("[\r\n]+")),
                                                             Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (!is_stream_address(line))
            return {};
        addresses.append(line);
    }
    return addresses;
}

QStringList player_arguments(const QString &stream_output, const QString &audio_option)
{
    const QStringList addresses = stream_addresses(stream_output);
    if (addresses.size() == 1)
        return addresses;
    if (addresses.size() == 2)
        return {addresses.at(0), audio_option + addresses.at(1)};
    return {};
}

// Starts a player that is the user's own window from then on: it is not
// watched and outlives the program.
bool start_detached(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(ProcessRunner::default_working_directory());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return true;
    *error = process.errorString();
    return false;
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
    if (!feed.ok()) {
        Q_EMIT status(error_status(orvex::tr(feed.error)));
        complete(done);
        return;
    }

    Q_EMIT status(orvex::tr("playing_video"));
    auto *pipeline = new StreamPipeline(owner_name, this);
    pipelines_.append(pipeline);
    connect(pipeline, &StreamPipeline::finished, this, [this, pipeline, done](const QString &error) {
        pipelines_.removeAll(pipeline);
        pipeline->deleteLater();
        if (error.isEmpty()) {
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
    if (player.isEmpty()) {
        complete(done);
        return;
    }
    const QString error_prefix = vlc ? QStringLiteral("VLC error: ") : QStringLiteral("Error: ");
    look_up_stream(tools, url, format_id, [this, done, player, vlc, error_prefix](const ProcessRunner::Result &result) {
        // A failed look-up leaves the status line alone; the console says why.
        if (!result.succeeded()) {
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
        if (start_detached(player, arguments, &error)) {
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
        const QStringList addresses = stream_addresses(QString::fromUtf8(result.output));
        if (result.exit_code != 0 || addresses.isEmpty()) {
            Q_EMIT status(orvex::tr("failed_get_stream_url"));
            done->run();
            return;
        }
        const QString address = addresses.first();
        QString error;
        bool opened = false;
#if defined(Q_OS_WIN)
        opened = QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
        if (!opened)
            error = QStringLiteral("the system could not open the address");
#else
        // The opener hands the address to the user's own player, which lives on
        // after the program ends; it is not waited for.
        const QString opener = IS_MAC ? QStringLiteral("open") : QStringLiteral("xdg-open");
        const QString program = QStandardPaths::findExecutable(opener);
        if (program.isEmpty())
            error = opener + QStringLiteral(" not found");
        else
            opened = start_detached(program, {address}, &error);
#endif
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
    const CommandArguments lookup = YtdlpCommand::stream_address(url, format_id);
    if (!lookup.ok()) {
        ProcessRunner::Result refused;
        refused.failed_to_start = true;
        refused.error = orvex::tr(lookup.error);
        QMetaObject::invokeMethod(this, [refused, done = std::move(done)] { done(refused); }, Qt::QueuedConnection);
        return;
    }
    // A program that cannot start at all may be reported before run() returns;
    // its result is then posted, so every launch ends after the call that began it.
    auto starting = std::make_shared<bool>(true);
    auto handle = [this, starting, done = std::move(done)](const ProcessRunner::Result &result) {
        if (*starting) {
            QMetaObject::invokeMethod(this, [done, result] { done(result); }, Qt::QueuedConnection);
            return;
        }
        done(result);
    };
    ProcessRunner *runner =
        ProcessRunner::run(tools.ytdlp_path, lookup.arguments, stream_address_timeout_ms, this,
                           [this, handle](const ProcessRunner::Result &result) {
                               lookups_.removeIf([](const QPointer<ProcessRunner> &lookup) {
                                   return !lookup || !lookup->is_running();
                               });
                               handle(result);
                           });
    *starting = false;
    runner->set_owner(owner_name);
    if (runner->is_running())
        lookups_.append(runner);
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
    int count = 0;
    for (const QPointer<StreamPipeline> &pipeline : pipelines_) {
        if (pipeline && pipeline->is_running())
            ++count;
    }
    return count;
}

void PlayerLauncher::stop_all()
{
    for (const QPointer<StreamPipeline> &pipeline : std::as_const(pipelines_)) {
        if (pipeline)
            pipeline->stop();
    }
    const QList<QPointer<ProcessRunner>> lookups = lookups_;
    for (const QPointer<ProcessRunner> &runner : lookups) {
        if (runner)
            runner->stop();
    }
}

} // namespace orvex
