/*
 * Puts a subtitle or a picture into an existing video through one ffmpeg run. embed() turns away
 * what cannot work, takes its arguments from command() and starts the process; the callback then
 * renames the temporary file over the video or removes it, and reports an Outcome. A static list
 * shared by all runs names the temporary files still being written, so that a run without an
 * answer, or a closing window, can have them deleted. The list has no lock, so embed() and the two
 * functions for unfinished outputs must stay on one thread.
 */
#include "extras/MediaEmbedder.h"

#include "tools/FfmpegCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace orvex {

namespace {

MediaEmbedder::Outcome failed(const QString &video, const QString &error)
{
    return {false, video, error};
}

// The temporary files of the runs under way, each until its run has answered or been given up.
QStringList &embedder_outputs()
{
    static QStringList outputs;
    return outputs;
}

// The run is over, one way or another: its temporary file is no longer under way.
void embedder_forget(const QString &output)
{
    // Does nothing when the path is no longer listed, as after remove_unfinished_outputs().
    embedder_outputs().removeOne(output);
}

// Expects the extension in lower case, as command() hands it over.
bool mp4_family(const QString &extension)
{
    return extension == QLatin1String("mp4") || extension == QLatin1String("m4v")
           || extension == QLatin1String("mov");
}

} // namespace

const QStringList &MediaEmbedder::video_extensions()
{
    static const QStringList extensions{QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm"),
                                        QStringLiteral("m4v"), QStringLiteral("mov")};
    return extensions;
}

QString MediaEmbedder::find_video(const QString &attachment, Kind kind)
{
    const QFileInfo info(attachment);
    // "<name>.<lang>.vtt" or "<name>.png": the name is what the video was saved under.
    QString stem = info.completeBaseName();
    // For "clip.en.vtt" the stem is "clip.en" so far, and the cut at the last dot leaves "clip";
    // the stem of "clip.png" is "clip" already.
    if (kind == Kind::Subtitle) {
        const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
        // Without a language part ("clip.vtt") there is no dot left to cut at, and a dot at 0
        // would leave an empty name: both find no video.
        if (dot <= 0)
            return {};
        stem = stem.left(dot);
    }
    // The order of the list decides between several matches: with clip.mkv and clip.mp4 both
    // there, clip.mp4 is taken.
    for (const QString &extension : video_extensions()) {
        const QFileInfo video(info.dir().filePath(stem + QLatin1Char('.') + extension));
        if (video.isFile())
            return video.filePath();
    }
    return {};
}

QString MediaEmbedder::temporary_output(const QString &video)
{
    const QFileInfo info(video);
    // "clip.mp4" becomes ".clip.embedding.mp4". The suffix stays last because ffmpeg chooses the
    // container by it, and the same folder keeps the later rename on one file system.
    return info.dir().filePath(QLatin1Char('.') + info.completeBaseName() + QStringLiteral(".embedding.")
                               + info.suffix());
}

QStringList MediaEmbedder::command(Kind kind, const QString &video, const QString &attachment, const QString &output)
{
    const QString extension = QFileInfo(video).suffix().toLower();
    // Nobody can answer a prompt here: -y overwrites without asking, and -nostdin keeps ffmpeg
    // from reading input.
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"),    QStringLiteral("-y"),          QStringLiteral("-i"),
                          FfmpegCommand::file_argument(video)};
    if (kind == Kind::Subtitle) {
        // "-map 0" keeps all streams of the video and "1:s" adds the subtitles of the second
        // input. A "-c:s" further on overrides the general "-c copy" for subtitle streams only, so
        // it has to come after it.
        arguments << QStringLiteral("-i") << FfmpegCommand::file_argument(attachment) << QStringLiteral("-map")
                  << QStringLiteral("0") << QStringLiteral("-map") << QStringLiteral("1:s") << QStringLiteral("-c")
                  << QStringLiteral("copy");
        // MP4 holds text subtitles as mov_text, WebM only as WebVTT; Matroska takes them as they are.
        if (mp4_family(extension))
            arguments << QStringLiteral("-c:s") << QStringLiteral("mov_text");
        else if (extension == QLatin1String("webm"))
            arguments << QStringLiteral("-c:s") << QStringLiteral("webvtt");
    } else if (extension == QLatin1String("mkv")) {
        // A Matroska attachment needs a MIME type; a picture with another suffix than png is
        // declared as JPEG.
        const QString type = QFileInfo(attachment).suffix().toLower() == QLatin1String("png")
                                 ? QStringLiteral("image/png")
                                 : QStringLiteral("image/jpeg");
        arguments << QStringLiteral("-attach") << FfmpegCommand::file_argument(attachment)
                  << QStringLiteral("-metadata:s:t") << QStringLiteral("mimetype=") + type << QStringLiteral("-map")
                  << QStringLiteral("0") << QStringLiteral("-c") << QStringLiteral("copy");
    } else {
        // The picture first, so that its place among the streams is known: it becomes the cover.
        arguments << QStringLiteral("-i") << FfmpegCommand::file_argument(attachment) << QStringLiteral("-map")
                  << QStringLiteral("1:v:0") << QStringLiteral("-map") << QStringLiteral("0")
                  << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-disposition:0")
                  << QStringLiteral("attached_pic");
    }
    arguments << FfmpegCommand::file_argument(output);
    return arguments;
}

void MediaEmbedder::embed(Kind kind, const QString &video, const QString &attachment, const QString &ffmpeg_path,
                          QObject *context, std::function<void(const Outcome &)> done)
{
    // A refusal is delivered from the event loop, never from inside embed(), and is dropped if
    // context goes first. It moves done away, so it can serve one call only, and each use returns
    // at once.
    auto answer = [context, &done](const Outcome &outcome) {
        QTimer::singleShot(0, context, [done = std::move(done), outcome] { done(outcome); });
    };
    if (ffmpeg_path.isEmpty())
        return answer(failed(video, QStringLiteral("FFmpeg not found")));
    const QString extension = QFileInfo(video).suffix().toLower();
    if (kind == Kind::Thumbnail && extension == QLatin1String("webm"))
        return answer(failed(video, QStringLiteral("a WebM video cannot hold a picture")));
    const QString output = temporary_output(video);
    QFile::remove(output);
    embedder_outputs().append(output);
    ProcessRunner *runner = ProcessRunner::run(
        ffmpeg_path, command(kind, video, attachment, output), timeout_ms, context,
        [video, output, done = std::move(done)](const ProcessRunner::Result &result) {
            // Taken off the list first, so that the destroyed handler below finds nothing left to
            // do for a run that has answered.
            embedder_forget(output);
            if (!result.succeeded()) {
                QFile::remove(output);
                const QString error = QString::fromUtf8(result.error_output).trimmed();
                // ffmpeg's own message comes first, cut to 200 characters; the runner's error
                // stands in when ffmpeg said nothing.
                done(failed(video, error.isEmpty() ? result.error : error.left(200)));
                return;
            }
            std::error_code code;
            // This rename replaces an existing file, which QFile::rename refuses to do.
            std::filesystem::rename(output.toStdU16String(), video.toStdU16String(), code);
            if (code) {
                QFile::remove(output);
                done(failed(video, QString::fromStdString(code.message())));
                return;
            }
            done({true, video, QString()});
        });
    // A run given up without an answer (its context went): the runner has
    // ended ffmpeg by the time it goes, and the half-written file goes too.
    QObject::connect(runner, &QObject::destroyed, runner, [output] {
        // Still being listed means that the run never answered.
        if (embedder_outputs().contains(output)) {
            embedder_forget(output);
            QFile::remove(output);
        }
    });
}

QStringList MediaEmbedder::unfinished_outputs()
{
    return embedder_outputs();
}

void MediaEmbedder::remove_unfinished_outputs()
{
    const QStringList outputs = embedder_outputs();
    embedder_outputs().clear();
    for (const QString &output : outputs)
        QFile::remove(output);
}

} // namespace orvex
