/*
 * Sums the entries of each folder FolderWalk visits: the root itself is not counted, and a link to
 * a folder counts as one folder.
 */
#include "extras/FolderCounts.h"

#include "extras/FolderWalk.h"

namespace orvex {

FolderCounts FolderCounts::count(const QString &folder, const std::atomic_bool *stop)
{
    FolderCounts counts;
    counts.download_dir = folder;
    FolderWalk::walk(
        folder,
        [&](const FolderWalk::Folder &visited) {
            counts.file_count += visited.files.size();
            counts.folder_count += visited.folders.size();
        },
        stop);
    return counts;
}

} // namespace orvex
