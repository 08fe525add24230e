#pragma once

namespace orvex {

class RunFolder;
class YouTubeDownloaderApp;

// The window's close: the one question while downloads are unfinished, then
// the steps that leave nothing of this window running. Each step stands on
// its own: one that fails skips only itself.
class WindowClose
{
public:
    explicit WindowClose(YouTubeDownloaderApp &app);

    // Downloads still wait or run: asks once whether to close and pause them
    // all. False keeps the window open.
    bool confirm();
    // Nothing this window started outlives it: downloads are paused with their
    // partial files, searches, players and conversions end, children are
    // killed at once with their trees (never waited for), then the stale run
    // folders and last the program's own go.
    void run();
    // Removes the run folders of earlier runs that no running instance holds.
    static void remove_stale_run_folders(const RunFolder *own);

private:
    YouTubeDownloaderApp &app_;
};

} // namespace orvex
