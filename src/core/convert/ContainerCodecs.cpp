/*
 * Decides which video and audio encoders go into a file with a given extension, and swaps those
 * that do not fit. A table, built once and then only read, lists for each container the encoders
 * it holds and one of its own as the replacement. holds answers a single question from that table,
 * while fit checks a pair of encoders and reports what it replaced. An extension the table lacks
 * is not held by holds, yet fit passes its encoders through unchanged.
 */
#include "convert/ContainerCodecs.h"

#include <QHash>

namespace orvex {

namespace {

// The table fills this type by position, so a change in the order of the fields must be repeated
// in every entry.
struct Container
{
    // Encoders of the option lists that the container holds.
    QStringList video;
    QStringList audio;
    // The container's own encoders, used instead of one it cannot hold.
    QString own_video;
    // When an own encoder is empty, fit leaves that kind of stream as requested; the audio
    // containers have no own_video for this reason.
    QString own_audio;
    // ffmpeg's own pick for "keep" does not work for this container.
    bool replace_keep = false;
};

QStringList list(std::initializer_list<const char *> names)
{
    QStringList result;
    for (const char *name : names)
        result << QString::fromLatin1(name);
    return result;
}

// Tried with ffmpeg 5.1 for every encoder of the option lists, each file read back with ffprobe.
const QHash<QString, Container> &containers()
{
    // Filled by the lambda on the first call. C++ makes this initialisation happen once even when
    // several threads arrive together, and the table is const afterwards, so references into it
    // stay valid.
    static const QHash<QString, Container> table = [] {
        const QStringList all_video = list({"libx264", "libx265", "libvpx-vp9", "libaom-av1"});
        QHash<QString, Container> t;
        // Audio files.
        t.insert(QStringLiteral("mp3"), {{}, list({"libmp3lame"}), {}, QStringLiteral("libmp3lame")});
        t.insert(QStringLiteral("aac"), {{}, list({"aac"}), {}, QStringLiteral("aac")});
        t.insert(QStringLiteral("ogg"), {{}, list({"libvorbis", "libopus", "flac"}), {}, QStringLiteral("libvorbis")});
        // The own encoder is not among those listed as held: "libmp3lame" stays as it is, while
        // "libopus" becomes pcm_s16le.
        t.insert(QStringLiteral("wav"),
                 {{}, list({"aac", "libmp3lame", "libvorbis", "flac"}), {}, QStringLiteral("pcm_s16le")});
        t.insert(QStringLiteral("flac"), {{}, list({"flac"}), {}, QStringLiteral("flac")});
        t.insert(QStringLiteral("m4a"), {{}, list({"aac"}), {}, QStringLiteral("aac")});
        t.insert(QStringLiteral("opus"), {{}, list({"libopus", "libvorbis", "flac"}), {}, QStringLiteral("libopus")});
        // Video files.
        t.insert(QStringLiteral("mp4"), {all_video, list({"aac", "libmp3lame", "libopus", "libvorbis"}),
                                         QStringLiteral("libx264"), QStringLiteral("aac")});
        t.insert(QStringLiteral("mkv"), {all_video, list({"aac", "libmp3lame", "libopus", "libvorbis", "flac"}),
                                         QStringLiteral("libx264"), QStringLiteral("libvorbis")});
        // H.265 goes in, but without a tag that readers know: ffprobe reads it back as raw video.
        t.insert(QStringLiteral("avi"), {list({"libx264", "libvpx-vp9", "libaom-av1"}),
                                         list({"aac", "libmp3lame", "libvorbis", "flac"}),
                                         QStringLiteral("mpeg4"), QStringLiteral("libmp3lame")});
        // VP9 and AV1 are not listed here, so a request for "libvpx-vp9" turns into libx264.
        t.insert(QStringLiteral("mov"), {list({"libx264", "libx265"}), list({"aac", "libmp3lame", "libvorbis"}),
                                         QStringLiteral("libx264"), QStringLiteral("aac")});
        t.insert(QStringLiteral("wmv"), {list({"libx264", "libvpx-vp9", "libaom-av1"}),
                                         list({"aac", "libmp3lame", "libvorbis", "flac"}),
                                         QStringLiteral("msmpeg4"), QStringLiteral("wmav2")});
        t.insert(QStringLiteral("flv"), {list({"libx264"}), list({"aac", "libmp3lame"}), QStringLiteral("flv"),
                                         QStringLiteral("libmp3lame")});
        // A request for "libx264" with "aac" has both replaced, giving libvpx-vp9 with libopus.
        t.insert(QStringLiteral("webm"), {list({"libvpx-vp9", "libaom-av1"}), list({"libopus", "libvorbis"}),
                                          QStringLiteral("libvpx-vp9"), QStringLiteral("libopus")});
        // The one entry that sets replace_keep: here "keep" or an empty choice becomes libx264 and
        // aac as well.
        t.insert(QStringLiteral("3gp"), {list({"libx264"}), list({"aac"}), QStringLiteral("libx264"),
                                         QStringLiteral("aac"), true});
        return t;
    }();
    return table;
}

// An empty choice counts the same as "keep": no particular encoder was asked for.
bool kept(const QString &codec)
{
    return codec.isEmpty() || codec == QLatin1String("keep");
}

} // namespace

// The case of the extension does not matter, but the codec must match exactly. Only the held lists
// are searched, so an own encoder missing from them, such as "mpeg4" for avi, gives false.
bool ContainerCodecs::holds(const QString &extension, const QString &codec, bool video)
{
    const auto found = containers().constFind(extension.toLower());
    if (found == containers().constEnd())
        return false;
    return (video ? found->video : found->audio).contains(codec);
}

ContainerCodecs::Fit ContainerCodecs::fit(const QString &extension, const QString &video_codec,
                                          const QString &audio_codec)
{
    // Starts as a copy of the request, which is also the answer for an unknown extension, with
    // nothing listed as replaced.
    Fit result{video_codec, audio_codec, {}};
    const auto found = containers().constFind(extension.toLower());
    if (found == containers().constEnd())
        return result;
    const Container &container = *found;
    // Takes the codec by reference and changes it in place in result.
    auto settle = [&](QString &codec, const QStringList &held, const QString &own) {
        if (own.isEmpty())
            return;
        // An encoder asked for by name is replaced when the container does not hold it; "keep"
        // only when the container demands it.
        const bool replace = kept(codec) ? container.replace_keep : !held.contains(codec);
        // An own encoder may be missing from the held list. The second test keeps a request for
        // exactly that one from being reported as replaced.
        if (replace && codec != own) {
            codec = own;
            result.replaced << own;
        }
    };
    // Video is settled first, so replaced names the video encoder before the audio one. For mp4
    // with "libx265" and "flac", the video stays, the audio becomes aac and replaced holds just
    // "aac".
    settle(result.video_codec, container.video, container.own_video);
    settle(result.audio_codec, container.audio, container.own_audio);
    return result;
}

} // namespace orvex
