#pragma once

#include "app/Platform.h"

#include <QString>

namespace orvex {

// Makes the FFmpeg folder known to every child process: in front of PATH and
// in FFMPEG_LOCATION. The changes hold for the rest of the process.
class FfmpegEnvironment
{
public:
    // PATH with `folder` in front, unless the value already contains the folder's path.
    static QString path_with_folder(const QString &path_value, const QString &folder, Os os = Platform::current());
    // Applies both changes to this process's environment.
    static void publish(const QString &folder);
};

} // namespace orvex
