#pragma once

#include "extras/DuplicatePair.h"
#include "extras/FileOrganizer.h"
#include "extras/FileStatistics.h"
#include "extras/FolderCounts.h"

#include <QString>

namespace orvex {

// The texts of the organizer's results box, in the language in use. A text
// that is appended ends with its own line break; the texts that replace the
// box's content (folder counts, statistics) do not. File names, sizes and
// folders are set apart as runs of their own, so that inside an Arabic line
// they keep their order.
class OrganizerText
{
public:
    // At most this many pairs are listed one by one.
    static constexpr int listed_pairs = 10;

    // "Current folder: " and the folder.
    static QString current_folder_line(const QString &folder);
    // The box's content while the first folder counts are being made.
    static QString welcome(const QString &folder);
    static QString folder_counts(const FolderCounts &counts);
    static QString statistics(const FileStatistics &statistics);

    // What each tool appends when it starts.
    static QString started(const char *key);
    static QString organized(const FileOrganizer::OrganizeResult &result);
    // A run that ended with an error: the error, in a sentence of the language in use.
    static QString organize_failed(const QString &error);
    static QString duplicates(const QList<DuplicatePair> &pairs);
    static QString cleaned(int removed);
    static QString folder_changed(const QString &folder);

    // A file's name as one line of the box: a name that holds a line break or
    // another control character shows it as an escape ("\n", "\t",
    // "\u001b"), its backslashes doubled, so that every name stays on its line.
    static QString one_line_name(const QString &path);
};

} // namespace orvex
