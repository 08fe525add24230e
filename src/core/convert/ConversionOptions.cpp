/*
 * Builds the converter's fixed choice lists by pairing a label with the language-free value that
 * goes into the ffmpeg command or becomes the file extension. Four of the five builders hand
 * catalogue keys to one shared helper, which looks the labels up at call time; the resolution list
 * mixes translated and literal labels. Nothing is cached, so a position in a list is the only link
 * between two calls, and the order of entries is part of the contract.
 */
#include "convert/ConversionOptions.h"

#include "i18n/LanguageManager.h"

namespace orvex {

namespace {

struct KeyedOption
{
    const char *key;
    const char *value;
};

// Keeps the order of `options`. The keys go through the current language, while the values are
// copied as Latin-1 and so must stay plain ASCII.
ConversionOptionList from_keys(std::initializer_list<KeyedOption> options)
{
    ConversionOptionList list;
    list.reserve(qsizetype(options.size()));
    for (const KeyedOption &option : options)
        list.append({orvex::tr(option.key), QString::fromLatin1(option.value)});
    return list;
}

} // namespace

SupportedFormats get_supported_formats()
{
    SupportedFormats formats;
    // Position 0 must stay mp3, since ConversionDefaults selects by index; a new format is safest
    // at the end.
    formats.audio = from_keys({{"mp3_desc", "mp3"},
                               {"aac_desc", "aac"},
                               {"ogg_desc", "ogg"},
                               {"wav_desc", "wav"},
                               {"flac_desc", "flac"},
                               {"m4a_desc", "m4a"},
                               {"opus_desc", "opus"}});
    formats.video = from_keys({{"mp4_desc", "mp4"},
                               {"mkv_desc", "mkv"},
                               {"avi_desc", "avi"},
                               {"mov_desc", "mov"},
                               {"wmv_desc", "wmv"},
                               {"flv_desc", "flv"},
                               {"webm_desc", "webm"},
                               {"3gp_desc", "3gp"}});
    return formats;
}

ConversionOptionList get_video_resolutions()
{
    return {{orvex::tr("keep_original"), QStringLiteral("keep")},
            {QStringLiteral("480p (SD)"), QStringLiteral("854x480")},
            {QStringLiteral("720p (HD)"), QStringLiteral("1280x720")},
            {QStringLiteral("1080p (Full HD)"), QStringLiteral("1920x1080")},
            {QStringLiteral("1440p (2K)"), QStringLiteral("2560x1440")},
            {QStringLiteral("2160p (4K)"), QStringLiteral("3840x2160")},
            {orvex::tr("custom"), QStringLiteral("custom")}};
}

ConversionOptionList get_audio_bitrates()
{
    // ConversionDefaults::audio_bitrate is 2, which counts from "keep" at 0 past 64k at 1 to 128k;
    // an entry inserted before it would silently change the default.
    return from_keys({{"keep_original", "keep"},
                      {"bitrate_64", "64k"},
                      {"bitrate_128", "128k"},
                      {"bitrate_192", "192k"},
                      {"bitrate_256", "256k"},
                      {"bitrate_320", "320k"}});
}

ConversionOptionList get_video_codecs()
{
    return from_keys({{"keep_original", "keep"},
                      {"codec_h264", "libx264"},
                      {"codec_h265", "libx265"},
                      {"codec_vp9", "libvpx-vp9"},
                      {"codec_av1", "libaom-av1"}});
}

ConversionOptionList get_audio_codecs()
{
    return from_keys({{"keep_original", "keep"},
                      {"audio_codec_aac", "aac"},
                      {"audio_codec_mp3", "libmp3lame"},
                      {"audio_codec_opus", "libopus"},
                      {"audio_codec_vorbis", "libvorbis"},
                      {"audio_codec_flac", "flac"}});
}

} // namespace orvex
