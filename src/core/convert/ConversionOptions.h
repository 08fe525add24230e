#pragma once

#include <QList>
#include <QString>

namespace orvex {

// One choice of a converter list: what the user reads, and what goes into the
// ffmpeg command (for the format lists, the output file's extension).
struct ConversionOption
{
    QString label;
    QString value;
};

using ConversionOptionList = QList<ConversionOption>;

// The output formats, each list in the order of its combo box.
struct SupportedFormats
{
    ConversionOptionList audio;   // extension -> label
    ConversionOptionList video;
};

// The converter's fixed lists. Every call builds its list afresh, so the
// labels are those of the language current at the moment of the call; the
// values never depend on the language.
SupportedFormats get_supported_formats();
ConversionOptionList get_video_resolutions();
ConversionOptionList get_audio_bitrates();
ConversionOptionList get_video_codecs();
ConversionOptionList get_audio_codecs();

// The positions the converter selects at start.
struct ConversionDefaults
{
    static constexpr int audio_format = 0;          // mp3
    static constexpr int audio_bitrate = 2;         // 128k
    static constexpr int audio_codec = 1;           // aac
    static constexpr int video_format = 0;          // mp4
    static constexpr int video_resolution = 0;      // keep
    static constexpr int video_codec = 0;           // keep
    static constexpr int video_audio_codec = 0;     // keep
};

} // namespace orvex
