#pragma once

#include "app/ProcessRunner.h"
#include "download/ClipRange.h"
#include "download/DownloadFileWitness.h"
#include "tools/CommandArguments.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace orvex {

// Runs the Download tab's yt-dlp download: checks the choices, builds the
// command, starts yt-dlp, turns its output into progress updates and judges
// the end. Everything is reported by signals on the thread of the object;
// nothing blocks.
class DownloadRunner : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QString ytdlp_path;
        QString url;
        QString download_type;          // "video_and_audio" or "audio_only"
        QString format_id;              // the chosen video (or combined) format id
        QString audio_id;               // the chosen audio format id
        QString selected_quality_text;  // the chosen video display text, for the video-only markers
        QString download_directory;
        QString name_template;          // the file name pattern; empty: the one in force
        QString ffmpeg_path;            // empty: no merging, and no clip
        ClipRange clip;                 // only this part of the video, unless whole()
    };

    // One line's worth of changes; an empty or unset field means "no change".
    struct LineUpdate
    {
        std::optional<double> bar;
        QString progress_label;   // "45.3%", "100% (Existing)", "100%"
        QString speed_label;      // "Speed: 2.50 MiB/s"
        QString size_label;       // "File Size: 150.50 MiB"
        QString eta_label;        // "Remaining: 00:42"
        QString status;           // the running status line, or the completion text
        // The same figures as yt-dlp wrote them ("2.50 MiB/s", "150.50 MiB", "00:42").
        QString speed;
        QString size;
        QString eta;
    };

    // What the download is doing, by yt-dlp's own lines.
    enum class Phase {
        Fetching,      // reading the page; no byte of the file yet
        Downloading,   // a stream is being written
        Merging,       // FFmpeg joins the streams, converts or fixes the file
    };
    Q_ENUM(Phase)

    struct Outcome
    {
        enum class Kind { Success, Failure, Cancelled };
        Kind kind = Kind::Failure;
        // Success: the completion text; Failure: the error to report; Cancelled: the cancel text.
        QString message;
    };

    explicit DownloadRunner(QObject *parent = nullptr);
    ~DownloadRunner() override;

    // Starts a download; `finished` follows exactly once (also for a refused
    // request, after this call has returned). Ignored while a download runs.
    void start(const Request &request);
    // Stops the running download with every process it started (terminate,
    // kill after 0.5 s). No more line updates follow, and the end is reported
    // as Outcome::Kind::Cancelled once the child has ended.
    void cancel();
    bool is_running() const { return running_; }
    // The process id of the running yt-dlp child, 0 when none.
    qint64 process_id() const;

    // The yt-dlp argument list of a request, or the catalogue key of why it
    // cannot run (enter_url, please_select_audio_quality,
    // please_select_video_quality, clip_needs_ffmpeg, or the refusal of an
    // address that begins with "-").
    static CommandArguments command(const Request &request);
    // The -f value of a request: the audio id for "audio_only"; otherwise the
    // video id, or "VIDEO+AUDIO" when the chosen text carries a video-only
    // marker and an audio id is chosen.
    static QString format_specifier(const Request &request);
    // The chosen display text names a video-only format.
    static bool has_video_only_marker(const QString &display_text);
    // The path names a finished download: a regular file, not one of the files
    // yt-dlp keeps while it is still writing (".part", ".ytdl", ".part-Frag…").
    static bool is_finished_file(const QString &path);
    // The line is one of yt-dlp's post-processing steps, which FFmpeg does
    // after the transfer ("[Merger] Merging formats into ...", "[ExtractAudio] ...").
    static bool is_processing_line(const QString &line);

    // The file this download produced, by its own output: the merged file, or
    // the last file named. Empty before any was named.
    QString finished_file() const;
    // The text of yt-dlp's last "ERROR:" line of this run (after "ERROR: "), or empty.
    const QString &last_error() const { return last_error_; }

Q_SIGNALS:
    void line_update(const orvex::DownloadRunner::LineUpdate &update);
    // A status-line text outside the progress lines ("⏳ Status: Starting download... (without FFmpeg)").
    void status(const QString &text);
    void finished(const orvex::DownloadRunner::Outcome &outcome);
    // Fetching at the start, then as yt-dlp's lines show it; each phase once in a row.
    void phase_changed(orvex::DownloadRunner::Phase phase);
    // yt-dlp named a file of this download (a stream it writes, a file already
    // there, the merged file).
    void file_named(const QString &path);

private:
    void on_line(const QString &line);
    void on_process_finished(const ProcessRunner::Result &result);
    void finish(const Outcome &outcome);
    void fail_later(const QString &message);
    // The file whose presence proves the download despite a failing exit, or
    // nothing when the output named none that would.
    QString proof_file() const;

    QPointer<ProcessRunner> process_;
    Request request_;
    bool running_ = false;
    bool cancelled_ = false;
    bool interpreting_ = true;
    // The files this download's own output named.
    DownloadFileWitness witness_;
    QString last_speed_;
    QString last_size_;
    QString last_eta_;
    QString last_error_;
    // The proxy of this run, whose password yt-dlp's lines must not show.
    QString proxy_;
    Phase phase_ = Phase::Fetching;
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::DownloadRunner::LineUpdate)
Q_DECLARE_METATYPE(orvex::DownloadRunner::Outcome)
