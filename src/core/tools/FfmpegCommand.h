#pragma once

#include "tools/CommandArguments.h"

#include <QString>
#include <QStringList>

namespace orvex {

enum class ConversionKind { Audio, Video };

// One conversion of the Convert tab. Choice values are those of the
// conversion option lists; "keep" (or empty) passes no option for the choice.
struct FfmpegConversionRequest
{
    QString input;
    QString output;
    ConversionKind kind = ConversionKind::Audio;
    QString audio_codec = QStringLiteral("keep");     // audio rows' codec, or the video rows' audio codec
    QString audio_bitrate = QStringLiteral("keep");   // audio kind only
    QString video_codec = QStringLiteral("keep");     // video kind only
    QString resolution = QStringLiteral("keep");      // video kind only: "keep", "custom" or a size such as "1280x720"
    QString custom_width;                             // for "custom": whole numbers as typed
    QString custom_height;
};

// Every ffmpeg and ffplay argument list of the program, one function per use,
// without the program itself. Local file names go through file_argument, so a
// name that begins with "-" (or looks like "proto:...") is always read as a file.
class FfmpegCommand
{
public:
    // Catalogue key of the refusal of a custom size that is not a whole number.
    static QString invalid_size_key();
    // A local file as ffmpeg and ffplay must see it: a relative name gets "./"
    // in front, so it can begin neither an option nor a protocol.
    static QString file_argument(const QString &path);

    // ffmpeg: the version check of the tool status line and the Tools tab.
    static QStringList version();
    // ffmpeg: the converter's duration probe ("Duration: " on standard error).
    static QStringList duration_probe(const QString &input);
    // ffmpeg: a conversion, with "time=" progress lines; refused for a custom
    // size that is not a whole number and for a listed size that is not
    // "<width>x<height>" (either would end up inside the filter graph).
    static CommandArguments conversion(const FfmpegConversionRequest &request);

    // ffplay: a local file at a volume of 0 to 100, closing at its end.
    static QStringList play_file(const QString &path, int volume);
    // ffplay: the media bytes on standard input, for a search result's play buttons.
    static QStringList search_stream_player();
    // ffplay: the media bytes on standard input, for a stream from an address.
    static QStringList direct_stream_player();
};

} // namespace orvex
