#include "extras/FileOrganizer.h"

#include "extras/DuplicateFinder.h"
#include "extras/FileCategories.h"
#include "extras/FolderWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace orvex {

FileOrganizer::FileOrganizer(QString folder)
    : download_dir(std::move(folder))
{
}

FileOrganizer::OrganizeResult FileOrganizer::organize_by_type() const
{
    OrganizeResult result;
    for (const FileCategories::Category &category : FileCategories::all())
        result.counts.insert(category.key, 0);
    const QDir root(download_dir);
    for (const FileCategories::Category &category : FileCategories::all()) {
        const QFileInfo folder(root.filePath(category.folder));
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
    const QFileInfoList entries =
        root.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isFile() || entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        const QString key = FileCategories::category_of(entry.fileName());
        const QString target = root.filePath(FileCategories::folder_of(key) + QLatin1Char('/') + entry.fileName());
        const QFileInfo existing(target);
        if (existing.exists() || existing.isSymLink())
            continue;
        if (!QFile::rename(entry.filePath(), target)) {
            result.ok = false;
            result.error = QStringLiteral("Cannot move ") + entry.filePath() + QStringLiteral(" to ") + target;
            return result;
        }
        ++result.counts[key];
    }
    return result;
}

QList<DuplicatePair> FileOrganizer::find_duplicates() const
{
    return DuplicateFinder(download_dir).find();
}

int FileOrganizer::clean_empty_folders() const
{
    const QStringList folders = FolderWalk::subfolders(download_dir);
    int removed = 0;
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        QDir folder(*it);
        if (!folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            continue;
        if (folder.rmdir(*it))
            ++removed;
    }
    return removed;
}

} // namespace orvex
