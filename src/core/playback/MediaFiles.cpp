/*
 * Tells which files in a folder count as playable and builds the choosers' filter strings. Both
 * folder scans pass each file name through the same extension test, and the List value chooses
 * which set of endings applies. One scan answers yes or no, while the other must read the whole
 * folder to compare modification times. Nothing is cached between calls except the constant
 * extension lists, so each scan sees the folder as it is then. The chooser filters are written out
 * separately, so a new extension has to be added in both places.
 */
#include "playback/MediaFiles.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace orvex {

namespace {

QStringList dotted(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list.append(QLatin1Char('.') + QLatin1String(name));
    return list;
}

QString filter(const char *name, std::initializer_list<const char *> patterns)
{
    QStringList parts;
    for (const char *pattern : patterns)
        parts.append(QLatin1String(pattern));
    return QLatin1String(name) + QStringLiteral(" (") + parts.join(u' ') + QLatin1Char(')');
}

} // namespace

const QStringList &MediaFiles::extensions(List list)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. C++ guards this initialisation, which lets a worker thread and the UI thread both
    // call in.
    static const QStringList entry = dotted({"mp3", "mp4", "avi", "mkv", "mov"});
    static const QStringList play_menu = dotted({"mp4", "avi", "mkv", "mov", "wmv", "flv", "webm", "3gp", "m4v", "mp3",
                                                 "wav", "flac", "aac", "ogg", "wma", "m4a", "opus"});
    static const QStringList new_player = dotted({"mp4", "avi", "mkv", "mov", "mp3", "wav", "flac", "ogg", "webm"});
    switch (list) {
    case List::PlayMenuEntry:
        return entry;
    case List::PlayMenuNewest:
        return play_menu;
    case List::NewPlayerNewest:
        break;
    }
    return new_player;
}

bool MediaFiles::matches(const QString &file_name, List list)
{
    // The endings are lower case and carry their dot: "Clip.MP4" becomes "clip.mp4" and matches
    // ".mp4", while "clipmp4" does not.
    const QString lower = file_name.toLower();
    const QStringList &endings = extensions(list);
    return std::any_of(endings.cbegin(), endings.cend(), [&lower](const QString &ending) { return lower.endsWith(ending); });
}

bool MediaFiles::last_file_available(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        if (matches(entries.fileName(), List::PlayMenuEntry))
            return true;
    }
    return false;
}

MediaFiles::Newest MediaFiles::newest(const QString &folder, List list)
{
    Newest found;
    found.folder_exists = !folder.isEmpty() && QFileInfo(folder).isDir();
    // An absent folder and one without a match both leave the path empty; only folder_exists tells
    // them apart.
    if (!found.folder_exists)
        return found;
    QDateTime latest;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        if (!matches(entries.fileName(), list))
            continue;
        const QDateTime modified = entries.fileInfo().lastModified();
        // The empty path lets the first match in whatever its time, as latest is still unset. With
        // equal times the file met first stays.
        if (found.path.isEmpty() || modified > latest) {
            latest = modified;
            found.path = entries.filePath();
        }
    }
    return found;
}

QStringList MediaFiles::play_menu_filters()
{
    return {
        filter("Media Files",
               {"*.mp3", "*.mp4", "*.avi", "*.mkv", "*.mov", "*.wav", "*.flac", "*.aac", "*.ogg", "*.wma", "*.wmv", "*.flv",
                "*.webm", "*.3gp"}),
        filter("Audio Files", {"*.mp3", "*.wav", "*.flac", "*.aac", "*.ogg", "*.wma", "*.m4a", "*.opus"}),
        filter("Video Files", {"*.mp4", "*.avi", "*.mkv", "*.mov", "*.wmv", "*.flv", "*.webm", "*.3gp", "*.m4v"}),
        filter("All Files", {"*.*"}),
    };
}

QStringList MediaFiles::new_player_filters()
{
    return {
        filter("Media files", {"*.mp4", "*.avi", "*.mkv", "*.mov", "*.mp3", "*.wav", "*.flac", "*.ogg", "*.webm"}),
        filter("Video files", {"*.mp4", "*.avi", "*.mkv", "*.mov", "*.webm"}),
        filter("Audio files", {"*.mp3", "*.wav", "*.flac", "*.ogg"}),
        filter("All files", {"*.*"}),
    };
}

} // namespace orvex
