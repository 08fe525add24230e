/*
 * Decides which names in a download folder are newly finished files. newly_finished() takes one
 * snapshot with names(), drops what was there before or is already counted, and asks unfinished()
 * about the rest, which judges a name by its shape, its neighbours in the same snapshot and the
 * titles still being written. What remains must be a regular file with a media ending or above a
 * minimum size.
 */
#include "batch/NewFileCount.h"

#include "download/FilesInUse.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace orvex {

namespace {

// In lower case with the dot, because they are compared with the end of a lower-cased name.
const QStringList media_endings = {QStringLiteral(".mp4"), QStringLiteral(".mp3"), QStringLiteral(".webm"),
                                   QStringLiteral(".mkv"), QStringLiteral(".avi"), QStringLiteral(".mov"),
                                   QStringLiteral(".flv"), QStringLiteral(".wav"), QStringLiteral(".m4a")};

// The containers yt-dlp merges separate streams into (its --merge-output-format choices).
const QStringList new_file_merge_containers = {QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("webm"),
                                      QStringLiteral("mov"), QStringLiteral("flv"), QStringLiteral("avi")};

} // namespace

// Folders and hidden entries are included; newly_finished() sorts out later what is not a regular
// file.
QSet<QString> NewFileCount::names(const QString &folder)
{
    QSet<QString> found;
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return found;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        found.insert(entry);
    return found;
}

bool NewFileCount::partial_name(const QString &name)
{
    // yt-dlp's partial files, the fragments of a segmented stream and the file a merge writes first.
    static const QRegularExpression unfinished_shape(
        QStringLiteral(R"((\.part|\.ytdl|\.part-Frag\d+|-Frag\d+|\.part-Frag\d+\.part|\.temp\.[^.]+)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return unfinished_shape.match(name).hasMatch();
}

// The title part is greedy, so the last ".f" section counts: "Lecture.f1.f137.mp4" gives
// "Lecture.f1". "Clip.f137.mp4.part" does not match, which is why unfinished() tests partial names
// separately.
QString NewFileCount::stream_title(const QString &name)
{
    // "<title>.f<format id>.<ext>": a format id is one run without dots
    // ("137", "251-drc", "hls-720p", "0-1", "dash-video=300000").
    static const QRegularExpression stream_shape(QStringLiteral(R"(^(.+)\.f[^./\\]+\.[^./\\]+$)"));
    const QRegularExpressionMatch match = stream_shape.match(name);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool NewFileCount::unfinished(const QString &name, const QSet<QString> &folder_names,
                              const QSet<QString> &titles_in_use)
{
    if (partial_name(name))
        return true;
    const QString title = stream_title(name);
    if (title.isEmpty())
        return false;
    if (titles_in_use.contains(title))
        return true;
    // The dot keeps "Clip 2.mp4" from passing for a neighbour of "Clip.f137.mp4".
    const QString start = title + QLatin1Char('.');
    for (const QString &other : folder_names) {
        if (other == name || !other.startsWith(start))
            continue;
        // Another stream of the same merge, finished or still partial, or the merge's own temporary file.
        if (partial_name(other) || stream_title(other) == title)
            return true;
        // The merged file, written while its streams still wait to be removed.
        const QString rest = other.mid(start.size());
        // The whole rest must be a container name: "Clip.mp4" leaves "mp4" and holds the stream
        // back, while "Clip.en.mp4" leaves "en.mp4" and does not.
        if (new_file_merge_containers.contains(rest, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList NewFileCount::newly_finished(const QString &folder, const QSet<QString> &initial,
                                         const QSet<QString> &counted)
{
    QStringList accepted;
    const QDir dir(folder);
    const QSet<QString> present = names(folder);
    const QSet<QString> in_use = FilesInUse::instance().titles_in(folder);
    for (const QString &name : present) {
        // The full snapshot is passed on, old and counted names included, since a stream's
        // neighbour may be among them.
        if (initial.contains(name) || counted.contains(name) || unfinished(name, present, in_use))
            continue;
        const QFileInfo info(dir.filePath(name));
        // Drops folders, and files that were renamed or removed since the snapshot.
        if (!info.isFile())
            continue;
        const QString lower = name.toLower();
        const bool media = std::any_of(media_endings.cbegin(), media_endings.cend(),
                                       [&lower](const QString &ending) { return lower.endsWith(ending); });
        // A media file counts at any size, even empty; another kind needs more than the minimum,
        // so exactly 102400 bytes is not enough.
        if (media || info.size() > unknown_kind_minimum)
            accepted.append(name);
    }
    // QSet has no fixed order, so sorting gives the same list for the same files.
    std::sort(accepted.begin(), accepted.end());
    return accepted;
}

} // namespace orvex
