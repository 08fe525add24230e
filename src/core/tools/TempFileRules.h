#pragma once

#include <QDateTime>
#include <QString>

namespace orvex {

// Decides, from a file's name (and, in the program's own temporary folder, its
// age), whether the clean-up may delete it. Pure; callable from any thread.
//
// The six name rules (case-sensitive except the containment test of rule 4):
//   1  ends with ".part" or ".ytdl"
//   2  begins with "playlist_" and ends with ".txt"
//   3  begins with "tmp" or "temp"
//   4  lower-cased contains "orvex" or "download", and ends with ".tmp" or ".temp"
//   5  begins with "ffmpeg" and ends with ".tmp"
//   6  contains ".part" or ".temp" anywhere
class TempFileRules
{
public:
    // Where a file lies, which decides how far the rules reach.
    enum class Scope {
        // Inside the program's own folder "Orvex_Downloader" of the system's temporary
        // folder, which only the program writes: all six rules and the age rule.
        Own,
        // Anywhere else (the program folder, the user's download folder, the `temp`
        // folders in these two, which the program never writes and so are the user's, the
        // rest of the system's temporary folder): only the leftovers of interrupted
        // downloads and of the program's own runs, rules 1, 2, 4 and 5. Rules 3 and 6 and
        // the age rule also hit the user's own files ("temp_holiday.mp4",
        // "my.part.video.mp4", an old "temp/holiday.mp4") and other programs' files, so
        // they stay out.
        Shared,
    };

    static constexpr int rule_count = 6;
    // Files older than this (in seconds) in the own temporary folder are temporary.
    static constexpr qint64 max_age_seconds = 7 * 86400;

    // True when `name` satisfies rule `rule` (1 to 6); false for any other number.
    static bool matches_rule(const QString &name, int rule);
    // The first rule (1 to 6) that `name` satisfies, or 0 when none does.
    static int matching_rule(const QString &name);
    // True when a rule allowed in `scope` holds, or, in the own folder, when `modified`
    // lies more than seven days before `now` (an invalid time never counts as old).
    static bool is_temporary(const QString &name, Scope scope, const QDateTime &modified, const QDateTime &now);
    // True when rule `rule` may delete files in `scope`.
    static bool rule_applies(int rule, Scope scope);
};

} // namespace orvex
