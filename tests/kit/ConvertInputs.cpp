/*
 * Builds small media files by running ffmpeg on its built-in lavfi signal generators, so no source
 * media has to exist beforehand. The public functions only assemble argument lists; the shared
 * helper finds the program, adds the common switches, runs it and turns the outcome into the
 * returned path or an error text. No state is kept, so each call looks ffmpeg up and runs it
 * again.
 */
#include "ConvertInputs.h"

#include "ToolRun.h"

namespace orvex::test {

namespace {

// `error` may be null and is left untouched on success, so callers must judge by the returned
// path.
QString make(const QString &path, const QStringList &arguments, QString *error)
{
    const QString ffmpeg = ToolRun::find(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        if (error)
            *error = QStringLiteral("ffmpeg is not on the PATH");
        return QString();
    }
    // -nostdin keeps ffmpeg off the test's own input, and -y overwrites a file already at `path`
    // instead of asking. The path comes last because ffmpeg applies output options to the file
    // named after them.
    const QStringList all = QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                                        QStringLiteral("-y")}
                            + arguments + QStringList{path};
    const ToolRun::Result result = ToolRun::run(ffmpeg, all);
    if (!result.finished || result.exit_code != 0) {
        if (error)
            *error = QStringLiteral("ffmpeg could not make ") + path + QStringLiteral(": ") + result.describe();
        return QString();
    }
    return path;
}

QString length(double seconds)
{
    // Fixed notation with two decimals and a dot in any locale: 1.5 gives "1.50".
    return QString::number(seconds, 'f', 2);
}

} // namespace

QString ConvertInputs::audio(const QString &path, double seconds, QString *error)
{
    return make(path,
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + length(seconds),
                 QStringLiteral("-ac"), QStringLiteral("2")},
                error);
}

QString ConvertInputs::video(const QString &path, double seconds, int width, int height, QString *error)
{
    const QString size = QString::number(width) + u'x' + QString::number(height);
    // Width and height must be even, since libx264 refuses odd sizes with yuv420p.
    return make(path,
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc=size=") + size + QStringLiteral(":rate=25:duration=") + length(seconds),
                 QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=frequency=660:sample_rate=44100:duration=") + length(seconds),
                 QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                 QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                 QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest")},
                error);
}

QString ConvertInputs::raw_video(const QString &path, double seconds, QString *error)
{
    // The explicit h264 format makes the output a bare stream whatever the extension of `path` is.
    return make(path,
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("testsrc=size=320x240:rate=25:duration=") + length(seconds), QStringLiteral("-c:v"),
                 QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                 QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-f"), QStringLiteral("h264")},
                error);
}

} // namespace orvex::test
