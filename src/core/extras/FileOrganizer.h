#pragma once

#include "extras/DuplicatePair.h"

#include <QMap>
#include <QString>

namespace orvex {

// The organizer's file work on one folder, made afresh for every run with the
// folder of that moment. Every operation is synchronous and meant for a
// worker thread; none follows a link out of the folder.
class FileOrganizer
{
public:
    // Files moved per category key (all five keys present); when `ok` is
    // false the run stopped at `error`, and the files moved so far stay where
    // they went.
    struct OrganizeResult
    {
        QMap<QString, int> counts;
        bool ok = true;
        QString error;
    };

    explicit FileOrganizer(QString folder);

    // Sorts the files directly in the folder (not hidden ones, not links, not
    // subfolders) into the five type folders, made first if missing. A file
    // whose name its type folder already holds stays where it is. A type
    // folder that is a link, or not a folder, stops the run before any move:
    // files must not leave the folder.
    OrganizeResult organize_by_type() const;
    QList<DuplicatePair> find_duplicates() const;
    // Removes every empty folder below the folder (never the folder itself),
    // deepest first, so that folders holding only empty folders go too; returns how many.
    int clean_empty_folders() const;

    QString download_dir;
};

} // namespace orvex
