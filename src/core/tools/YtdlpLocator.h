#pragma once

#include "app/Platform.h"

#include <QString>
#include <QStringList>

namespace orvex {

// Decides which yt-dlp executable the program uses: the first of fifteen
// candidates in the program's own folders, else the one on PATH.
class YtdlpLocator
{
public:
    static QStringList candidate_names(Os os = Platform::current());
    // The program folder, then its subfolders ffmpeg, ffmpeg/bin, bin and tools.
    static QStringList candidate_folders(const QString &program_dir);
    // Every candidate path, in the order they are tried.
    static QStringList candidates(const QString &program_dir, Os os = Platform::current());

    // The path of the first yt-dlp found, or empty. Unless `silent`, prints
    // one console line about the outcome. `program_dir` empty: the program
    // folder; `search_paths` empty: the system's PATH.
    static QString find_ytdlp_executable(bool silent = false, const QString &program_dir = QString(),
                                         const QStringList &search_paths = QStringList());
};

} // namespace orvex
