#pragma once

#include "tools/CommandArguments.h"
#include "tools/FfmpegCommand.h"

#include <QString>
#include <QStringList>

namespace orvex {

// The converter's choices as positions in its option lists, so the same
// shown choices always mean the same values, whatever the language.
struct ConversionChoices
{
    ConversionKind kind = ConversionKind::Audio;
    int audio_format = 0;
    int audio_bitrate = 0;
    int audio_codec = 0;
    int video_format = 0;
    int video_resolution = 0;
    int video_codec = 0;
    int video_audio_codec = 0;
    QString custom_width;
    QString custom_height;
};

// From the chosen positions to the ffmpeg arguments of one conversion: the
// values of the lists, the output file beside nothing it could overwrite, and
// a codec the chosen container cannot hold replaced by the container's own.
class ConversionPlan
{
public:
    struct Result
    {
        CommandArguments arguments;   // refused with a catalogue key when nothing may run
        QString output_path;
        QString extension;
        // The codecs used instead of the chosen ones ("libmp3lame"), empty when none was replaced.
        QStringList replaced_codecs;

        bool ok() const { return arguments.ok(); }
    };

    static Result build(const ConversionChoices &choices, const QString &input, const QString &save_folder);
};

} // namespace orvex
