#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// The files and folders that belong to the program itself: its executable
// and the libraries beside it, its icon files, its data folder (settings,
// histories, schedule, fetched tools) with the folders that lead to it, and
// the yt-dlp and FFmpeg programs it uses or would find in its own folders.
// The download folder may well be the program folder (it is by default), so
// the organizer asks here before it moves or removes anything. Callable from
// any thread once made.
class ProgramFiles
{
public:
    ProgramFiles() = default;
    // `tools`: the programs in use (yt-dlp, ffmpeg); ffplay and ffprobe beside
    // ffmpeg go with it.
    ProgramFiles(const QString &executable, const QString &program_dir, const QStringList &data_dirs,
                 const QStringList &tools);

    // The running program's own: its executable, its program and data folders
    // (UI thread: it asks the application and may make the data folder).
    static ProgramFiles of_this_program(const QString &ytdlp_path, const QString &ffmpeg_path);

    // Whether `path` is one of the program's own files or folders, or a folder that holds one.
    bool owns(const QString &path) const;

private:
    QStringList files_;
    QStringList folders_;
    QString executable_dir_;
};

} // namespace orvex
