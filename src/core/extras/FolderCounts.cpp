#include "extras/FolderCounts.h"

#include "extras/FolderWalk.h"

namespace orvex {

FolderCounts FolderCounts::count(const QString &folder)
{
    FolderCounts counts;
    counts.download_dir = folder;
    FolderWalk::walk(folder, [&](const FolderWalk::Folder &visited) {
        counts.file_count += visited.files.size();
        counts.folder_count += visited.folders.size();
    });
    return counts;
}

} // namespace orvex
