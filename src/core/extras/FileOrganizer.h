#pragma once

#include "extras/DuplicatePair.h"
#include "extras/ProgramFiles.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>

namespace orvex {

// The organizer's file work on one folder, made afresh for every run with the
// folder of that moment. Every operation is synchronous and meant for a
// worker thread; none follows a link out of the folder, and none moves or
// removes the program's own files and folders (the download folder may be the
// program folder).
class FileOrganizer
{
public:
    // Files moved per category key (all five keys present); when `ok` is
    // false the run stopped at `error`, and the files moved so far stay where
    // they went. `stopped`: the stop flag ended the run.
    struct OrganizeResult
    {
        QMap<QString, int> counts;
        bool ok = true;
        bool stopped = false;
        QString error;
    };

    explicit FileOrganizer(QString folder);

    // Sorts the files directly in the folder (not hidden ones, not links, not
    // subfolders) into the five type folders, made first if missing. A file
    // whose name its type folder already holds stays where it is, and so do
    // the files of downloads that are not finished: yt-dlp's partial files,
    // fragments and streams waiting for their merge (the rule the batch count
    // uses), every file of a download that this program is running
    // (`downloads_in_use`), files some program holds open, and the program's
    // own files. A type folder that is a link, or not a folder, stops the run
    // before any move: files must not leave the folder.
    OrganizeResult organize_by_type() const;
    QList<DuplicatePair> find_duplicates() const;
    // Removes every empty folder below the folder (never the folder itself,
    // never one of the program's own), deepest first, so that folders holding
    // only empty folders go too; returns how many.
    int clean_empty_folders() const;

    QString download_dir;
    // The stems of the downloads running now (FilesInUse::stems()).
    QStringList downloads_in_use;
    ProgramFiles program_files;
    // Set from another thread, ends a run between two files.
    const std::atomic_bool *stop = nullptr;
};

} // namespace orvex
