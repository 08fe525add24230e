#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace orvex {

// How a playlist or batch run counts its finished files: the names that
// appear in the download folder during the run and are finished media. Names
// that were there before the run, partial downloads (".part", ".ytdl"),
// fragments, a merge under way (".temp.") and the separate streams yt-dlp
// keeps until it merges them are not counted.
//
// The same rule tells the organizer which files of a folder belong to a
// download that is not finished, so that it leaves them where yt-dlp expects
// them.
//
// A separate stream is what yt-dlp writes for one format of a merge:
// "<title>.f<format id>.<ext>" ("Clip.f137.mp4", "Clip.f251.webm",
// "Clip.fhls-720p.mp4", "Clip.f0-1.mp4"). A title can have that very shape
// ("Lecture.f1.mp4" is the title "Lecture.f1"), so the shape alone proves
// nothing: a stream counts as waiting for its merge only while the folder
// holds another file of the same merge beside it: another stream of that
// title (finished or partial), the merge's ".temp." file, or the merged file
// itself in a container yt-dlp merges into; or while a download running in
// this program still writes that title (between its streams the first one may
// stand alone for a moment). A file of that shape that stands alone once its
// download has ended is a file like any other. Reads the folder: call it off the UI thread.
class NewFileCount
{
public:
    // Files larger than this count even without a media extension.
    static constexpr qint64 unknown_kind_minimum = 102400;

    // The names in the folder now (files and folders, one level); empty when it cannot be read.
    static QSet<QString> names(const QString &folder);
    // Whether a name is an unfinished file from the name alone: a partial
    // download, a fragment or the temporary file of a merge.
    static bool partial_name(const QString &name);
    // The title part of a separate stream's name ("Clip.f137.mp4" → "Clip"),
    // or an empty text when the name does not have that shape.
    static QString stream_title(const QString &name);
    // Whether `name` is an unfinished download file, given the names of its
    // folder (`name` among them or not) and the titles that downloads running
    // in this program are writing there: a partial name, or a separate stream
    // waiting for its merge (with another file of the merge beside it, or of a
    // title still being downloaded).
    static bool unfinished(const QString &name, const QSet<QString> &folder_names,
                           const QSet<QString> &titles_in_use = {});
    // The names of `folder` that are new (not in `initial`, not yet in
    // `counted`) and count as finished files, sorted. A stream of a title a
    // running download still writes waits until that download has ended.
    static QStringList newly_finished(const QString &folder, const QSet<QString> &initial,
                                      const QSet<QString> &counted);
};

} // namespace orvex
