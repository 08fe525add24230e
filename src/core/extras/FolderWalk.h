#pragma once

#include <QFileInfoList>
#include <QString>

#include <functional>

namespace orvex {

// A walk of the tree below a folder, top-down: each folder is visited with
// its entries (hidden ones included, sorted by name) before its subfolders,
// in the order of their names. A link to a folder is listed among the
// folders but never entered, so a walk stays inside the tree it was given. A
// folder that cannot be listed is visited with no entries. Callable from any
// thread.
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

    static void walk(const QString &root, const std::function<void(const Folder &)> &visit);
    // The real subfolders below root (links to folders left out), parents before their children.
    static QStringList subfolders(const QString &root);
};

} // namespace orvex
