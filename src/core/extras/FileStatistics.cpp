/*
 * Adds up the number and size of the files that FolderWalk visits below a folder, in total and per
 * category key, in a single pass, so that the category figures sum to the totals.
 */
#include "extras/FileStatistics.h"

#include "extras/FileCategories.h"
#include "extras/FolderWalk.h"

namespace orvex {

FileStatistics FileStatistics::collect(const QString &folder, const std::atomic_bool *stop)
{
    FileStatistics statistics;
    FolderWalk::walk(
        folder,
        [&](const FolderWalk::Folder &visited) {
            for (const QFileInfo &file : visited.files) {
                if (!file.exists())
                    continue;   // a broken link has no size
                // For a link to a file this is the size of its target, not of the link.
                const qint64 size = file.size();
                const QString key = FileCategories::category_of(file.fileName());
                ++statistics.total_files;
                statistics.total_size += size;
                ++statistics.files_by_type[key];
                statistics.size_by_type[key] += size;
            }
        },
        stop);
    return statistics;
}

} // namespace orvex
