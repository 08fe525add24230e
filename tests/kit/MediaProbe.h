#pragma once

#include "ToolRun.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvex::test {

// Asks ffprobe (found on the PATH) what a media file or address holds.
// The lists come sorted, so tests compare them whatever order the streams have.
class MediaProbe
{
public:
    struct Stream {
        QString type;    // codec_type: "video", "audio", ...
        QString codec;   // codec_name: "h264", "aac", ...
        int width = 0;   // 0 where ffprobe gives none (audio)
        int height = 0;
    };

    struct Result {
        ToolRun::Result run;
        QList<Stream> streams;   // in ffprobe's order
        double duration = 0;     // seconds; 0 when unknown

        // Each stream's type: "audio", "video".
        QStringList types() const;
        // Each stream as its type with the picture size where it has one: "audio", "video:320x240".
        QStringList sizes() const;
        // Each stream as "audio:aac" or "video:h264:320x240" (the size on video streams).
        QStringList summaries() const;
    };

    // The streams and the duration. A failed ffprobe run is reported with
    // qWarning; the result then holds whatever it printed (usually nothing).
    static Result probe(const QString &input);

    // probe(input) and one of its lists.
    static QStringList stream_types(const QString &input);
    static QStringList stream_summaries(const QString &input);
};

} // namespace orvex::test
