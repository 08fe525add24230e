/*
 * Turns list positions into a complete ffmpeg argument list. Positions are first resolved to
 * values, then the codecs are fitted to the container, then a free output name is chosen, and only
 * then are the arguments built, because each step needs the result of the one before. One position
 * out of range refuses the whole plan.
 */
#include "convert/ConversionPlan.h"

#include "convert/ContainerCodecs.h"
#include "convert/ConversionOptions.h"
#include "convert/ConversionOutput.h"

#include <QFileInfo>

namespace orvex {

namespace {

// The value at a position of a list; nothing for a position outside it.
bool value_at(const ConversionOptionList &list, int position, QString *value)
{
    // With the seven audio formats, 0 to 6 are valid; -1 or 7 returns false and leaves `value`
    // untouched.
    if (position < 0 || position >= list.size())
        return false;
    *value = list.at(position).value;
    return true;
}

} // namespace

ConversionPlan::Result ConversionPlan::build(const ConversionChoices &choices, const QString &input,
                                             const QString &save_folder)
{
    Result result;
    const SupportedFormats formats = get_supported_formats();
    FfmpegConversionRequest request;
    request.input = QFileInfo(input).absoluteFilePath();
    request.kind = choices.kind;
    ContainerCodecs::Fit fit;
    bool valid = true;
    if (choices.kind == ConversionKind::Audio) {
        QString codec;
        // The chain stops at the first bad position, so later values may stay unset; they are read
        // only when `valid` is true.
        valid = value_at(formats.audio, choices.audio_format, &result.extension)
                && value_at(get_audio_codecs(), choices.audio_codec, &codec)
                && value_at(get_audio_bitrates(), choices.audio_bitrate, &request.audio_bitrate);
        if (valid) {
            // Audio output has no video choice, so "keep" fills that place.
            fit = ContainerCodecs::fit(result.extension, QStringLiteral("keep"), codec);
            request.audio_codec = fit.audio_codec;
        }
    } else {
        QString video_codec;
        QString audio_codec;
        valid = value_at(formats.video, choices.video_format, &result.extension)
                && value_at(get_video_codecs(), choices.video_codec, &video_codec)
                && value_at(get_audio_codecs(), choices.video_audio_codec, &audio_codec)
                && value_at(get_video_resolutions(), choices.video_resolution, &request.resolution);
        if (valid) {
            fit = ContainerCodecs::fit(result.extension, video_codec, audio_codec);
            request.video_codec = fit.video_codec;
            request.audio_codec = fit.audio_codec;
            request.custom_width = choices.custom_width;
            request.custom_height = choices.custom_height;
        }
    }
    if (!valid) {
        result.arguments = CommandArguments::refused(QStringLiteral("error"));
        // The format may have resolved before a later position failed, so the extension is cleared
        // to leave no half-filled result.
        result.extension.clear();
        return result;
    }
    result.replaced_codecs = fit.replaced;
    result.output_path = ConversionOutput::output_path(request.input, save_folder, result.extension);
    request.output = result.output_path;
    result.arguments = FfmpegCommand::conversion(request);
    return result;
}

} // namespace orvex
