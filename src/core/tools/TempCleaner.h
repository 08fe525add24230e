#pragma once

#include "tools/TempFileRules.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvex {

// Finds and deletes the temporary and partial files that downloads and the program's
// own runs leave behind. Nothing here touches widgets; `run` blocks for as long as the
// walks take, so callers on the UI thread use TempCleanupJob.
//
// Search folders, in this order, each once:
//   1  Orvex_Downloader in the system's temporary folder   (own)
//   2  temp in the program folder                          (shared)
//   3  temp in the download folder                         (shared)
//   4  the system's temporary folder                       (shared)
//   5  the program folder                                  (shared)
//
// Only Orvex_Downloader is the program's own: it alone gets the age rule and name rules 3
// and 6, and only there do emptied folders go. The program never makes nor writes the
// `temp` folders of the program folder and the download folder, so they belong to the
// user: there, as everywhere else, only the leftovers of interrupted downloads and runs
// (rules 1, 2, 4 and 5) are deleted, and a month-old "temp/holiday.mp4" stays.
//
// Every file is judged by where it lies, not by which walk reached it: the deepest of
// the folders above (and the download folder itself) that holds it decides its scope,
// and when an own folder and a shared one are the same folder the shared one wins. So
// a file in Orvex_Downloader gets the own rules whether the first or the fourth walk
// finds it, and a download folder that the user placed inside Orvex_Downloader keeps
// the protection of a shared one. Files in use by any process are passed over. Links
// are never followed and never deleted; a search folder that is itself a link (say
// `temp` pointing at the user's videos) is not searched at all.
class TempCleaner
{
public:
    using Scope = TempFileRules::Scope;

    struct Folders
    {
        QString system_temp;
        QString program_dir;
        QString download_dir;
        // Files that start with one of these paths are left alone: the partial
        // files of paused downloads, which a resume goes on from.
        QStringList kept_prefixes;
    };

    struct SearchFolder
    {
        // The folder as the console names it: the given folder, joined with the
        // subfolder's name (Orvex_Downloader, temp) where there is one.
        QString path;
        // The real folder that is walked; empty when it is missing, is not a folder, or
        // (for Orvex_Downloader and the `temp` folders) is a link.
        QString canonical;
        Scope scope = Scope::Shared;

        bool exists() const { return !canonical.isEmpty(); }
        bool operator==(const SearchFolder &) const = default;
    };

    struct NotedFile
    {
        QString path;
        QString name;
        qint64 size = 0;
        Scope scope = Scope::Shared;
    };

    struct Plan
    {
        // The search folders that exist, in the order they were walked.
        QList<SearchFolder> searched;
        // The files to delete, each once.
        QList<NotedFile> files;
        // Temporary files left alone because a process has them open or locked.
        QStringList in_use;
    };

    struct Result
    {
        int files_deleted = 0;
        qint64 bytes_freed = 0;
        int folders_removed = 0;
        // Files whose deletion failed.
        int errors = 0;
        int files_in_use = 0;
        // The console lines of the run, in order (already written to the console).
        QStringList console_lines;
        // Set only when the clean-up as a whole failed; counts then hold what was done before.
        QString failure;
    };

    // The name of the program's folder in the system's temporary folder.
    static QString own_temp_folder_name() { return QStringLiteral("Orvex_Downloader"); }

    // The folders of this run of the program: the system's temporary folder, the
    // program folder and the given download folder.
    static Folders current_folders(const QString &download_dir);

    // The search folders in order, a later one with the same real path as an earlier one
    // dropped. A folder given empty or relative contributes nothing.
    static QList<SearchFolder> search_folders(const Folders &folders);

    // Walks the search folders and notes the files to delete with their sizes and scopes.
    static Plan plan(const Folders &folders, const QDateTime &now);

    // `plan`, then deletes the noted files and removes the empty folders inside the own
    // temporary folder (and that folder itself once empty). Writes every line of
    // `console_lines` to the console as it goes.
    static Result run(const Folders &folders, const QDateTime &now);
};

} // namespace orvex
