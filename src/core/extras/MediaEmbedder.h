#pragma once

#include "app/ProcessRunner.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvex {

// Puts a subtitle file or a picture into a video that is already on disk,
// with one ffmpeg run that copies the video's streams as they are. The result
// is written under a temporary name beside the video and takes the video's
// place only once ffmpeg has finished it; a failed run leaves the video as it
// was and removes the temporary file, and so does a run that is given up
// (its context goes, the window closes).
class MediaEmbedder
{
public:
    enum class Kind { Subtitle, Thumbnail };

    static constexpr int timeout_ms = 120000;

    struct Outcome
    {
        bool success = false;
        QString video;
        QString error;
    };

    // The extensions of videos ffmpeg can take a subtitle or a cover into, in order of preference.
    static const QStringList &video_extensions();
    // The video downloaded under the same name as `attachment` (a subtitle
    // "<name>.<lang>.vtt" or a picture "<name>.png" in the same folder):
    // "<name>.mp4" and the like when one exists, else empty.
    static QString find_video(const QString &attachment, Kind kind);
    // The ffmpeg arguments (without the program) that write `output` from the
    // video and the attachment; the subtitle format follows the container.
    static QStringList command(Kind kind, const QString &video, const QString &attachment, const QString &output);
    // The temporary name the result is written to first.
    static QString temporary_output(const QString &video);

    static void embed(Kind kind, const QString &video, const QString &attachment, const QString &ffmpeg_path,
                      QObject *context, std::function<void(const Outcome &)> done);

    // The temporary files of the runs under way (UI thread).
    static QStringList unfinished_outputs();
    // Removes the temporary files of the runs under way; the window calls it
    // as it closes, once their ffmpeg has been ended.
    static void remove_unfinished_outputs();
};

} // namespace orvex
