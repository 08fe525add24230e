#pragma once

#include "app/ProcessRunner.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orvex {

class StreamPipeline;

// Plays a search result's chosen format straight from the site in an outside
// player, without saving a file: ffplay fed by yt-dlp through a pipe; mpv or
// VLC given the media address that "yt-dlp -g" prints (a video and an audio
// address reach mpv with --audio-file= and VLC with --input-slave=); the
// system's opener when no player is found. "yt-dlp -g" runs without blocking,
// with a time-out of 30 s. Every launch runs its completion callback exactly
// once, on this object's thread: for ffplay when its window has closed, for
// the others once the player started or the attempt failed. Status texts for
// the Search tab's status line come as `status`.
class PlayerLauncher : public QObject
{
    Q_OBJECT

public:
    static constexpr int stream_address_timeout_ms = 30000;

    struct Tools
    {
        QString ytdlp_path;
        QString ffmpeg_path;      // ffplay is taken beside it
        QString program_folder;   // where the players are looked for first
    };

    explicit PlayerLauncher(QObject *parent = nullptr);
    ~PlayerLauncher() override;

    // The two dispatchers; `format_id` is a format id or "<video id>+<audio id>".
    void play_audio_with_quality(const Tools &tools, const QString &url, const QString &format_id,
                                 std::function<void()> on_complete);
    void play_video_with_quality(const Tools &tools, const QString &url, const QString &format_id,
                                 std::function<void()> on_complete);

    // The four launchers. `player` is the executable found (mpv, VLC); empty: look it up.
    void play_with_ffplay(const Tools &tools, const QString &url, const QString &format_id,
                          std::function<void()> on_complete);
    void play_with_mpv(const Tools &tools, const QString &url, const QString &format_id,
                       std::function<void()> on_complete, const QString &player = QString());
    void play_with_vlc(const Tools &tools, const QString &url, const QString &format_id,
                       std::function<void()> on_complete, const QString &player = QString());
    void play_video_with_system_player(const Tools &tools, const QString &url, const QString &format_id,
                                       std::function<void()> on_complete);

    // The player's arguments for the trimmed output of "yt-dlp -g": one media
    // address, or a video address and an audio address on two lines. Empty
    // when the output holds no usable address. Pure.
    static QStringList mpv_arguments(const QString &stream_output);
    static QStringList vlc_arguments(const QString &stream_output);

    // ffplay pipelines still playing.
    int playing() const;
    // Ends every pipeline this launcher started.
    void stop_all();

Q_SIGNALS:
    void status(const QString &text);

private:
    class Completion;
    using CompletionPtr = std::shared_ptr<Completion>;

    CompletionPtr completion(std::function<void()> on_complete);
    void complete(const CompletionPtr &done);
    // mpv and VLC share everything but the player's name and arguments.
    void play_with_external(const Tools &tools, const QString &url, const QString &format_id,
                            const CompletionPtr &done, const QString &player, bool vlc);
    void system_player(const Tools &tools, const QString &url, const QString &format_id, const CompletionPtr &done);
    void stream_with_ffplay(const Tools &tools, const QString &url, const QString &format_id,
                            const CompletionPtr &done);
    // Runs "yt-dlp -g" without blocking; `done` gets its result on this object's thread.
    void look_up_stream(const Tools &tools, const QString &url, const QString &format_id,
                        std::function<void(const ProcessRunner::Result &)> done);

    QList<QPointer<StreamPipeline>> pipelines_;
    // The "yt-dlp -g" runs still under way.
    QList<QPointer<ProcessRunner>> lookups_;
};

} // namespace orvex
