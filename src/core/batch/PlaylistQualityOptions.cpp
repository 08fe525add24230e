/*
 * Keeps two fixed tables that pair a catalogue key with a yt-dlp format selector, and hands out
 * one of them by reference according to the type asked for.
 */
#include "batch/PlaylistQualityOptions.h"

namespace orvex {

const QList<PlaylistQualityOptions::Option> &PlaylistQualityOptions::options(const QString &format_type)
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. In a selector "+" joins two streams and "/" starts the fallback used when the
    // part before it matches nothing.
    static const QList<Option> video = {
        {"best_overall", "best"},
        {"fastest_download", "worst"},
        {"best_video_1080p", "bestvideo[height>=1080]+bestaudio/best[height>=1080]"},
        {"high_quality_720p", "bestvideo[height=720]+bestaudio/best[height=720]"},
        {"medium_quality_480p", "bestvideo[height=480]+bestaudio/best[height=480]"},
        {"low_quality_360p", "bestvideo[height=360]+bestaudio/best[height=360]"},
        {"smallest_video", "worstvideo+worstaudio/worst"},
    };
    static const QList<Option> audio = {
        {"best_audio_quality", "bestaudio"},
        {"smallest_audio", "worstaudio"},
        {"mp3_high", "bestaudio[abr<=320]/best"},
        {"mp3_medium", "bestaudio[abr<=192]/best"},
        {"mp3_low", "bestaudio[abr<=128]/best"},
        {"m4a_best", "bestaudio[ext=m4a]"},
    };
    return format_type == QLatin1String("audio") ? audio : video;
}

} // namespace orvex
