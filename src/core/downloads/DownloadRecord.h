#pragma once

#include "app/JsonFile.h"
#include "download/ClipRange.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace orvex {

// One row of the downloads list: what to fetch, where to, and how far it got.
// Kept in downloads.json between runs of the program.
struct DownloadRecord
{
    enum class State {
        Waiting,       // queued; starts when a place is free
        Fetching,      // yt-dlp reads the page before any byte of the file
        Downloading,   // bytes are arriving
        Merging,       // FFmpeg joins the streams or converts the audio
        Paused,        // stopped by the user or by the close; the partial file is kept
        Completed,
        Failed,        // `error` says why, in one line
        Cancelled,
    };

    enum class Kind {
        Media,    // a page that yt-dlp downloads
        Direct,   // a plain file link fetched by the program itself
    };

    // Unique within the list; never reused while the list file lives.
    quint64 id = 0;
    Kind kind = Kind::Media;
    QString url;
    // The title as known when the row was added; yt-dlp's file name replaces
    // an empty one once it names the file.
    QString title;
    QString folder;
    // Media: yt-dlp's -f value ("137+140", "best", "bestaudio").
    QString format;
    // Media: an audio download, which never gets the merge options.
    bool audio_only = false;
    // Media: only this part of the video (whole(): the whole video). Every
    // start of the row, also a resume or a retry, downloads this part again.
    ClipRange clip;
    // Where the row came from: "download", "search", "playlist", "batch", "scheduled", "direct".
    QString origin;
    State state = State::Waiting;
    // 0 to 100; the last figure seen.
    double percent = 0.0;
    // The size as yt-dlp writes it ("150.50 MiB"), or the direct transfer's total.
    QString size;
    // Failed: the reason (yt-dlp's last "ERROR:" line, or the transfer's error).
    QString error;
    // Completed: the finished file. Direct, unfinished: the partial file kept for the resume.
    QString file;
    // When the row was added, seconds since the epoch.
    qint64 added = 0;
    // Media: the file name pattern of yt-dlp's -o, fixed when the download
    // first starts, so that a resume goes on in the same files whatever the
    // pattern in force is by then. "" until then (and, read from the list
    // file, for a row that had the default pattern, which is not written).
    QString name_template;

    // Live figures of a running download; never written to the list file.
    QString speed;
    QString eta;

    static QString state_name(State state);
    static std::optional<State> state_from_name(const QString &name);
    static QString kind_name(Kind kind);
    static std::optional<Kind> kind_from_name(const QString &name);

    // The states in which the download has a process or a transfer of its own.
    static bool is_running(State state);
    bool running() const { return is_running(state); }
    // Waiting, running or paused: it can still come to an end.
    bool unfinished() const;

    // "clip" is written only for a clip, right after "audio_only"; the other
    // fields always, in their order.
    ordered_json to_json() const;
    // Nothing when the object lacks a field or holds one of the wrong type.
    static std::optional<DownloadRecord> from_json(const ordered_json &value);
};

} // namespace orvex

Q_DECLARE_METATYPE(orvex::DownloadRecord)
