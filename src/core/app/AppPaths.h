#pragma once

#include <QString>

namespace orvex {

// Where the program keeps its files: the program folder (the executable's
// folder) and the data folder `ffmpeg/bin` inside it, which holds the settings,
// the histories and the tools the program fetches.
//
// When the data folder cannot be created or written inside the program folder
// (a read-only installation, a file in the way), the per-user application data
// folder takes its place for the rest of the run and the console says so. The
// settings and history files the program folder's data folder holds are copied
// into the per-user folder where it lacks them.
//
// An installed program (the executable in <prefix>/bin beside the desktop entry
// or the AppStream file in <prefix>/share) always keeps its data in the per-user
// folder, even where it could write into its own folder, and its downloads
// start in the user's download folder.
class AppPaths
{
public:
    static QString get_script_dir();
    // Points the program folder somewhere else (tests, or a caller that knows
    // better than the executable's location). An empty path restores the default.
    static void set_script_dir(const QString &path);

    // The data folder; created, with any missing parents, when it does not exist.
    static QString get_ffmpeg_bin_dir();
    // The data folder joined with `filename`; creates the folder as a side effect.
    static QString get_config_file_path(const QString &filename);

    // The data folder inside the program folder, whether or not it is in use.
    static QString primary_data_dir();
    // The per-user folder used when the program folder cannot hold the data folder.
    static QString fallback_data_dir();
    // True when the data folder in use is the per-user one.
    static bool using_fallback();

    // True when the program folder is the `bin` folder of an installation prefix
    // whose `share` holds the program's desktop entry or AppStream file.
    static bool installed();
    // Where downloads start: the user's download folder (created when missing;
    // the home folder when the system names none) whenever the per-user data
    // folder is in use, the program folder otherwise.
    static QString default_download_dir();
};

} // namespace orvex
