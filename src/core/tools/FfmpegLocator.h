#pragma once

#include "app/Platform.h"

#include <QString>
#include <QStringList>

namespace orvex {

// Decides which ffmpeg executable the program uses: the first of ten
// candidates in the program's own folders (the data folder first), else the
// one on PATH. ffplay is looked for beside it.
class FfmpegLocator
{
public:
    // Every candidate path, in the order they are tried: ffmpeg/bin, the
    // program folder, bin, tools and ffmpeg, each with the platform's name and
    // then that name without ".exe".
    static QStringList candidates(const QString &program_dir, Os os = Platform::current());

    // The path of the ffmpeg to use, or empty; always prints one console line
    // about the outcome. `program_dir` empty: the program folder;
    // `search_paths` empty: the system's PATH.
    static QString find_ffmpeg_executable(const QString &program_dir = QString(),
                                          const QStringList &search_paths = QStringList());

    // The folder part of `ffmpeg_path` (empty for an empty path).
    static QString ffmpeg_folder(const QString &ffmpeg_path);
    // ffplay (ffplay.exe on Windows) beside `ffmpeg_path`, whether or not it
    // exists; empty for an empty path.
    static QString ffplay_path(const QString &ffmpeg_path, Os os = Platform::current());
};

} // namespace orvex
