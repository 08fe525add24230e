#pragma once

#include <QFileInfoList>
#include <QString>

#include <atomic>
#include <functional>

namespace orvex {

// A walk of the tree below a folder, top-down: each folder is visited with
// its entries (hidden ones included, sorted by name) before its subfolders,
// in the order of their names. A link to a folder is listed among the
// folders but never entered, so a walk stays inside the tree it was given. A
// folder that cannot be listed is visited with no entries. A walk given a
// stop flag ends at the next folder once the flag is set (a window that
// closes must not wait for a walk of a large tree). Callable from any thread.
class FolderWalk
{
public:
    struct Folder
    {
        QString path;
        // Entries that are not folders: files, links to files, broken links, devices.
        QFileInfoList files;
        // Subfolders, links to folders included.
        QFileInfoList folders;
    };

    static void walk(const QString &root, const std::function<void(const Folder &)> &visit,
                     const std::atomic_bool *stop = nullptr);
    // The real subfolders below root (links to folders left out), parents before their children.
    static QStringList subfolders(const QString &root, const std::atomic_bool *stop = nullptr);
    // Whether a walk's stop flag is set (false without one).
    static bool stopped(const std::atomic_bool *stop) { return stop && stop->load(std::memory_order_relaxed); }
};

} // namespace orvex
