/*
 * Tidies one download folder: moves its files into category folders, reports duplicates and
 * removes empty subfolders. Sorting first makes sure that the category folders exist, then lists
 * the files once and passes each through a chain of checks, so that files still being downloaded,
 * open or owned by the program stay where they are. The operations share the folder and the stop
 * flag, and work already done is not undone when one ends early.
 */
#include "extras/FileOrganizer.h"

#include "batch/NewFileCount.h"
#include "download/FilesInUse.h"
#include "extras/DuplicateFinder.h"
#include "extras/FileCategories.h"
#include "extras/FolderWalk.h"
#include "tools/OpenFileSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace orvex {

FileOrganizer::FileOrganizer(QString folder)
    : download_dir(std::move(folder))
{
}

FileOrganizer::OrganizeResult FileOrganizer::organize_by_type() const
{
    OrganizeResult result;
    // Gives every category an entry, so one that receives no file reports 0 instead of being
    // absent.
    for (const FileCategories::Category &category : FileCategories::all())
        result.counts.insert(category.key, 0);
    // The result returned here still carries the counts of the files moved before the stop.
    const auto stopped = [&result] {
        result.ok = false;
        result.stopped = true;
        result.error = QStringLiteral("stopped");
        return result;
    };
    const QDir root(download_dir);
    for (const FileCategories::Category &category : FileCategories::all()) {
        const QFileInfo folder(root.filePath(category.folder));
        // A link is tested on its own because exists() follows it and is false for a dangling one.
        // Moving through a link would put files outside the working folder.
        if (folder.isSymLink() || (folder.exists() && !folder.isDir())) {
            result.ok = false;
            result.error = QStringLiteral("Not a folder of its own: ") + folder.filePath();
            return result;
        }
        if (!root.mkpath(category.folder)) {
            result.ok = false;
            result.error = QStringLiteral("Cannot create folder: ") + folder.filePath();
            return result;
        }
    }
    // Lists the top level only, so files already sorted into category folders are not visited
    // again.
    const QFileInfoList entries =
        root.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // What belongs to a download under way is judged against the whole folder.
    const QSet<QString> names = NewFileCount::names(download_dir);
    const OpenFileSet open_files = OpenFileSet::scan();
    for (const QFileInfo &entry : entries) {
        if (FolderWalk::stopped(stop))
            return stopped();
        if (entry.isSymLink() || !entry.isFile() || entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        if (NewFileCount::unfinished(entry.fileName(), names))
            continue;
        const QString path = entry.filePath();
        if (std::any_of(downloads_in_use.cbegin(), downloads_in_use.cend(),
                        [&path](const QString &stem) { return FilesInUse::belongs(path, stem); }))
            continue;
        if (program_files.owns(path) || open_files.in_use(path))
            continue;
        const QString key = FileCategories::category_of(entry.fileName());
        const QString target = root.filePath(FileCategories::folder_of(key) + QLatin1Char('/') + entry.fileName());
        const QFileInfo existing(target);
        // A name already taken in the target folder leaves the file in place and uncounted;
        // nothing is overwritten or renamed around it.
        if (existing.exists() || existing.isSymLink())
            continue;
        // The first move that fails ends the pass, with the earlier moves kept and counted.
        if (!QFile::rename(path, target)) {
            result.ok = false;
            result.error = QStringLiteral("Cannot move ") + path + QStringLiteral(" to ") + target;
            return result;
        }
        ++result.counts[key];
    }
    return result;
}

QList<DuplicatePair> FileOrganizer::find_duplicates() const
{
    // 0 lets the finder choose its thread count. A stopped search gives an empty list, just as a
    // folder without duplicates does.
    return DuplicateFinder(download_dir, 0, stop).find();
}

int FileOrganizer::clean_empty_folders() const
{
    const QStringList folders = FolderWalk::subfolders(download_dir, stop);
    int removed = 0;
    // Goes through the list backwards: where a parent is listed before its child, the child is
    // removed first, and the parent may then be empty too.
    for (auto it = folders.crbegin(); it != folders.crend() && !FolderWalk::stopped(stop); ++it) {
        QDir folder(*it);
        // Hidden and system entries count as content, so a folder holding just a dot file is kept.
        if (!folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            continue;
        if (program_files.owns(*it))
            continue;
        // rmdir refuses a folder that is not empty, so a file that arrives after the check above
        // is not lost.
        if (folder.rmdir(*it))
            ++removed;
    }
    return removed;
}

} // namespace orvex
