#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace orvex {

// How a playlist or batch run counts its finished files: the names that
// appear in the download folder during the run and are finished media. Names
// that were there before the run, partial downloads (".part", ".ytdl"),
// fragments and the separate streams yt-dlp keeps until it merges them are
// not counted. Reads the folder: call it off the UI thread.
class NewFileCount
{
public:
    // Files larger than this count even without a media extension.
    static constexpr qint64 unknown_kind_minimum = 102400;

    // The names in the folder now (files and folders, one level); empty when it cannot be read.
    static QSet<QString> names(const QString &folder);
    // Whether a name can be a finished file at all, from the name alone:
    // false for partial downloads, fragments and streams waiting to be merged.
    static bool finished_name(const QString &name);
    // The names of `folder` that are new (not in `initial`, not yet in
    // `counted`) and count as finished files, sorted.
    static QStringList newly_finished(const QString &folder, const QSet<QString> &initial,
                                      const QSet<QString> &counted);
};

} // namespace orvex
