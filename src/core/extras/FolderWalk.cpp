/*
 * Walks a folder tree with a list of pending paths used as a stack, not with recursion, so a deep
 * tree costs no call depth; subfolders() is the same walk with a callback that collects paths.
 */
#include "extras/FolderWalk.h"

#include <QDir>

#include <algorithm>

namespace orvex {

void FolderWalk::walk(const QString &root, const std::function<void(const Folder &)> &visit,
                      const std::atomic_bool *stop)
{
    QStringList pending = {root};
    while (!pending.isEmpty() && !stopped(stop)) {
        Folder folder;
        folder.path = pending.takeLast();
        const QFileInfoList entries =
            QDir(folder.path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
        for (const QFileInfo &entry : entries) {
            // isDir() follows links, so a link to a folder lands here too and is held back only
            // when the subfolders are queued.
            if (entry.isDir())
                folder.folders.append(entry);
            else
                folder.files.append(entry);
        }
        visit(folder);
        // The first subfolder is walked next, all of it, before its siblings.
        for (auto it = folder.folders.crbegin(); it != folder.folders.crend(); ++it) {
            if (!it->isSymLink())
                pending.append(it->filePath());
        }
    }
}

QStringList FolderWalk::subfolders(const QString &root, const std::atomic_bool *stop)
{
    QStringList found;
    walk(
        root,
        [&](const Folder &folder) {
            // The walk starts by visiting root itself.
            if (folder.path != root)
                found.append(folder.path);
        },
        stop);
    // Holds only the folders reached so far when the flag ended the walk.
    return found;
}

} // namespace orvex
