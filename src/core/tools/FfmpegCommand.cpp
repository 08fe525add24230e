#include "tools/FfmpegCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace orvex {

namespace {

bool chosen(const QString &value)
{
    return !value.isEmpty() && value != QStringLiteral("keep");
}

// A whole number, optionally negative (ffmpeg's scale keeps the aspect for -1 and -2).
bool is_size_number(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,5}$"));
    return number.match(text).hasMatch();
}

QStringList stream_player(const QString &window_title)
{
    return {QStringLiteral("-loglevel"),     QStringLiteral("quiet"),    QStringLiteral("-window_title"),
            window_title,                    QStringLiteral("-autoexit"), QStringLiteral("-infbuf"),
            QStringLiteral("-i"),            QStringLiteral("-"),        QStringLiteral("-stats")};
}

// A size of the resolution list ("1280x720"): two whole numbers and an "x", nothing else.
bool is_listed_size(const QString &text)
{
    static const QRegularExpression size(QStringLiteral("^[0-9]{1,5}x[0-9]{1,5}$"));
    return size.match(text).hasMatch();
}

} // namespace

QString FfmpegCommand::invalid_size_key()
{
    return QStringLiteral("invalid_custom_size");
}

QString FfmpegCommand::file_argument(const QString &path)
{
    if (path.isEmpty())
        return path;
    // Qt counts ":name" (a resource) as absolute; to ffmpeg it is a relative name.
    if (QDir::isAbsolutePath(path) && !path.startsWith(u':'))
        return path;
    return QStringLiteral("./") + path;
}

QStringList FfmpegCommand::version()
{
    return {QStringLiteral("-version")};
}

QStringList FfmpegCommand::duration_probe(const QString &input)
{
    return {QStringLiteral("-i"), file_argument(input)};
}

CommandArguments FfmpegCommand::conversion(const FfmpegConversionRequest &request)
{
    // "-n": the output name was chosen free; a file that takes it meanwhile is never written over.
    QStringList arguments{QStringLiteral("-i"), file_argument(request.input), QStringLiteral("-n")};
    if (request.kind == ConversionKind::Audio) {
        if (chosen(request.audio_codec))
            arguments << QStringLiteral("-c:a") << request.audio_codec;
        if (chosen(request.audio_bitrate))
            arguments << QStringLiteral("-b:a") << request.audio_bitrate;
    } else {
        if (chosen(request.video_codec))
            arguments << QStringLiteral("-c:v") << request.video_codec;
        if (chosen(request.audio_codec))
            arguments << QStringLiteral("-c:a") << request.audio_codec;
        if (request.resolution == QStringLiteral("custom")) {
            const QString width = request.custom_width.trimmed();
            const QString height = request.custom_height.trimmed();
            if (!is_size_number(width) || !is_size_number(height))
                return CommandArguments::refused(invalid_size_key());
            arguments << QStringLiteral("-vf") << QStringLiteral("scale=") + width + u':' + height;
        } else if (chosen(request.resolution)) {
            // The value ends up inside a filter graph, where ",", ";" or "[" would add filters.
            if (!is_listed_size(request.resolution))
                return CommandArguments::refused(invalid_size_key());
            arguments << QStringLiteral("-vf") << QStringLiteral("scale=") + request.resolution;
        }
        arguments << QStringLiteral("-preset") << QStringLiteral("medium") << QStringLiteral("-crf")
                  << QStringLiteral("23");
    }
    arguments << file_argument(request.output) << QStringLiteral("-stats") << QStringLiteral("-loglevel")
              << QStringLiteral("info");
    return {arguments, QString()};
}

QStringList FfmpegCommand::play_file(const QString &path, int volume)
{
    return {QStringLiteral("-loglevel"),
            QStringLiteral("quiet"),
            QStringLiteral("-stats"),
            QStringLiteral("-window_title"),
            QStringLiteral("Playing: ") + QFileInfo(path).fileName(),
            QStringLiteral("-autoexit"),
            QStringLiteral("-volume"),
            QString::number(std::clamp(volume, 0, 100)),
            file_argument(path)};
}

QStringList FfmpegCommand::search_stream_player()
{
    return stream_player(QStringLiteral("Playing video"));
}

QStringList FfmpegCommand::direct_stream_player()
{
    return stream_player(QStringLiteral("Direct Stream"));
}

} // namespace orvex
