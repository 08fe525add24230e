#pragma once

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orvex {

class ProcessRunner;

// The files that downloads running in this program are writing, as yt-dlp
// names them in its output ("[download] Destination: …", "… has already been
// downloaded", "[Merger] Merging formats into …"). Each is kept as its stem,
// the folder and the title ("/downloads/Clip" for "/downloads/Clip.f137.mp4"),
// because one download writes several files under one title (streams, their
// partial files, the merge, subtitles, the picture). A child's files stay in
// use from the line that names them until the child has ended.
//
// ChildProcesses hands every child to `follow` as it starts and to `release`
// when it ends. Read from any thread.
class FilesInUse
{
public:
    static FilesInUse &instance();

    // Starts taking note of the files a running child's output names.
    void follow(ProcessRunner *runner);
    // The child has ended: its files are free.
    void release(const void *owner);
    // Notes one file as in use by `owner` (a relative path is taken from `working_folder`).
    void add(const void *owner, const QString &path, const QString &working_folder = QString());

    // The stems in use now, as absolute paths.
    QStringList stems() const;
    // The titles in use in `folder` (names without folder).
    QSet<QString> titles_in(const QString &folder) const;

    // The stem of a file a download names: its title, without the extension
    // and without a stream's format id ("/d/Clip.f137.mp4" → "/d/Clip").
    static QString stem_of(const QString &path);
    // Whether `path` is one of the files of the download of `stem`: the same
    // folder, and a name that is the title or begins with it and a dot.
    static bool belongs(const QString &path, const QString &stem);

private:
    mutable QMutex mutex_;
    QHash<const void *, QSet<QString>> stems_;
    QHash<const void *, QMetaObject::Connection> followed_;
};

} // namespace orvex
