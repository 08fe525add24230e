#pragma once

#include <QString>
#include <QStringList>

class QMainWindow;
class QWidget;

namespace orvex {

class InstanceLock;
class InstanceServer;
class YouTubeDownloaderApp;

// The program's start: one copy per data folder, which gets the addresses
// of later starts; builds the application object, reports or offers yt-dlp,
// fixes and centres the window, runs the event loop.
class Startup
{
public:
    // Runs the whole start-up and the event loop; returns the exit status.
    // `addresses`: the http(s) addresses the program was started with.
    static int run(const QStringList &addresses = {});

    enum class DataFolderUse {
        Own,         // this copy keeps the data folder
        HandedOver,  // a running copy keeps it and took this start's addresses
        Unreachable, // a running copy keeps it but could not be reached
    };
    // Takes `lock` on the data folder. When another running copy holds it,
    // hands it `addresses` over its socket (trying for `patience_ms` while it
    // may still be starting); when that fails, says so in a message box.
    // Two copies never share the folder.
    static DataFolderUse claim_data_folder(InstanceLock &lock, const QStringList &addresses = {},
                                           int patience_ms = 3000, QWidget *parent = nullptr);

    // Sends `addresses` to the copy listening at `socket`; true once it has them.
    static bool hand_over(const QString &socket, const QStringList &addresses, int patience_ms);
    // The addresses later starts hand to `server` open in `app`'s window.
    static void serve(InstanceServer &server, YouTubeDownloaderApp &app);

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
