#pragma once

#include <QString>

#include <atomic>
#include <QtGlobal>

namespace orvex {

// How many files and subfolders the whole tree below a folder holds.
struct FolderCounts
{
    qint64 file_count = 0;
    qint64 folder_count = 0;
    QString download_dir;

    // Walks the tree below the folder; callable from any thread.
    static FolderCounts count(const QString &folder, const std::atomic_bool *stop = nullptr);
};

} // namespace orvex
