#pragma once

#include "options/DownloadOptions.h"

namespace orvex {

// The user's download options between the settings file and the process:
// read at start, put in force (yt-dlp runs and the program's own requests),
// saved from the settings dialog.
class DownloadSettings
{
public:
    // The options of the settings file (the defaults when it has none).
    static DownloadOptions load();
    // Puts the options in force for every later run and request. Returns
    // false when the program's own requests cannot use the proxy (an https://
    // proxy): yt-dlp still uses it; the console says so.
    static bool apply(const DownloadOptions &options);
    // Writes them to the settings file (for its owner only when the proxy
    // carries a password) and puts them in force.
    static bool save(const DownloadOptions &options);
    // The proxy address carries a password.
    static bool holds_secret(const DownloadOptions &options);
};

} // namespace orvex
