#pragma once

#include <QString>

namespace orvex {

// Private copies of the user's cookies file, one for each yt-dlp run. yt-dlp
// writes its cookie jar back into the --cookies file when it ends, so it is
// never handed the user's own file: each run gets a fresh copy, readable by
// the user only, in a folder of the system's temporary folder that is made
// for this process (owner only) and removed with everything in it when the
// process ends. Runs at the same time each have their own copy.
// Callable from any thread.
class CookieFileCopies
{
public:
    // A new copy of `cookies_file`, or "" when it cannot be read or copied.
    static QString copy(const QString &cookies_file);
    // The folder of the copies, "" until the first copy (or when it cannot be made).
    static QString folder();
};

} // namespace orvex
