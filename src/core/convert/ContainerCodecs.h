#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// Which encoders each output container of the converter can hold, and its own
// encoders for when the chosen one does not fit (an MP3 file cannot hold AAC,
// a WebM file cannot hold H.264). "keep" leaves the choice to ffmpeg, which
// picks the container's own encoder, except where ffmpeg's pick cannot work
// here (3GP: H.263 takes only a few frame sizes, and there is no AMR encoder).
class ContainerCodecs
{
public:
    struct Fit
    {
        QString video_codec;
        QString audio_codec;
        // The encoders used instead of the chosen ones, video first.
        QStringList replaced;
    };

    // The encoders to use for an output of `extension` when `video_codec` and
    // `audio_codec` (encoder names or "keep") were chosen.
    static Fit fit(const QString &extension, const QString &video_codec, const QString &audio_codec);
    // True when a container of `extension` is known to hold the encoder's output.
    static bool holds(const QString &extension, const QString &codec, bool video);
};

} // namespace orvex
