#include "app/WindowClose.h"

#include "app/ChildProcesses.h"
#include "app/Console.h"
#include "app/RunFolder.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/ScheduledJobs.h"
#include "convert/ConvertTab.h"
#include "downloads/DownloadQueue.h"
#include "extras/MediaEmbedder.h"
#include "extras/OrganizerTab.h"
#include "extras/TextToSpeechManager.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "playback/PlayerControls.h"
#include "search/SearchJobs.h"

#include <QDir>
#include <QMainWindow>
#include <QMessageBox>

#include <exception>

namespace orvex {

WindowClose::WindowClose(YouTubeDownloaderApp &app)
    : app_(app)
{
}

bool WindowClose::confirm()
{
    const int unfinished = app_.download_queue ? app_.download_queue->active_count() : 0;
    if (unfinished == 0)
        return true;
    // One question for all of them.
    const auto answer = QMessageBox::question(
        app_.root, orvex::tr("close_downloads_title"),
        TextFormat::fill(orvex::tr("close_downloads_question"), {{QStringLiteral("count"), unfinished}}));
    return answer == QMessageBox::Yes;
}

void WindowClose::run()
{
    // Each step on its own: one that fails skips only itself.
    const auto step = [](const char *what, auto &&action) {
        try {
            action();
        } catch (const std::exception &e) {
            Console::line(
                QStringLiteral("⚠️ Closing, %1: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
        } catch (...) {
            Console::line(QStringLiteral("⚠️ Closing, %1 failed").arg(QLatin1String(what)));
        }
    };
    // Nothing this window started outlives it: downloads, searches, players, conversions.
    step("playback", [this] {
        if (app_.player_controls)
            app_.player_controls->end_all();
    });
    step("downloads", [this] {
        // Whatever still waits or runs is paused, its partial file kept for the next start.
        if (app_.download_queue)
            app_.download_queue->pause_for_close();
    });
    step("search", [this] {
        if (app_.search_jobs)
            app_.search_jobs->stop_all();
    });
    step("schedule", [this] {
        if (app_.scheduled_jobs)
            app_.scheduled_jobs->stop_all();
    });
    step("conversion", [this] {
        if (app_.convert_view)
            app_.convert_view->end_conversion();
    });
    step("speech", [this] {
        if (app_.tts_manager && app_.tts_manager->is_speaking())
            app_.tts_manager->stop_speaking();
    });
    step("child processes", [] {
        // Killed at once with their trees rather than waited for: the close never holds up the window.
        if (const int running = ChildProcesses::instance().running_count(); running > 0)
            Console::line(QStringLiteral("📌 Ending %1 running program(s)").arg(running));
        ChildProcesses::instance().kill_all();
    });
    step("embedding", [] {
        // A subtitle or picture half put into a video: its ffmpeg is gone, and so goes its hidden copy.
        MediaEmbedder::remove_unfinished_outputs();
    });
    step("organizer", [this] {
        // The organizer's walks end at their next file rather than keep the program alive.
        if (app_.organizer_tab)
            app_.organizer_tab->stop_runs();
    });
    if (app_.ytdlp_fetcher() && app_.ytdlp_fetcher()->is_running())
        Console::line(QStringLiteral("⚠️ Closing while yt-dlp is being fetched; the partial file is discarded"));
    step("run folders", [this] { remove_stale_run_folders(app_.run_folder.get()); });
    step("own run folder", [this] {
        if (app_.run_folder)
            app_.run_folder->remove();
    });
}

void WindowClose::remove_stale_run_folders(const RunFolder *own)
{
    const RunFolder::Cleanup cleanup =
        RunFolder::remove_stale(QDir::tempPath(), own ? own->path() : QString());
    for (const QString &folder : cleanup.in_use)
        Console::line(QStringLiteral("📌 Run folder in use, kept: ") + folder);
    for (const QString &folder : cleanup.removed)
        Console::line(QStringLiteral("🗑️ Removed the stale run folder: ") + folder);
    for (const QString &folder : cleanup.failed)
        Console::line(QStringLiteral("⚠️ Cannot remove all of the stale run folder: ") + folder);
}

} // namespace orvex
