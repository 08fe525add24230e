#pragma once

#include <QString>

class QMainWindow;
class QWidget;

namespace orvex {

class InstanceLock;
class YouTubeDownloaderApp;

// The program's start: builds the application object, reports or offers
// yt-dlp, fixes and centres the window, runs the event loop.
class Startup
{
public:
    // Runs the whole start-up and the event loop; returns the exit status.
    static int run();

    enum class DataFolderUse {
        Own,    // this copy keeps the schedule and the download history
        Shared, // another running copy keeps them; this one writes neither
        Exit,   // the user chose to leave it to the other copy
    };
    // Takes `lock` on the data folder; when another running copy holds it,
    // says so and asks whether to exit (modal, before the window exists).
    static DataFolderUse claim_data_folder(InstanceLock &lock, QWidget *parent = nullptr);

    // Tells that yt-dlp is ready, or asks whether to fetch it (modal).
    static void check_ytdlp(YouTubeDownloaderApp &app);
    // Fixed size, centred on the window's screen.
    static void place_window(QMainWindow &window);
    // Replaces the window's content with the red start-up error.
    static void show_construction_error(QMainWindow &window, const QString &error);

    // The texts of the start-up question and of the warning after "No".
    static QString ytdlp_question_text();
    static QString limited_functionality_text();
};

} // namespace orvex
