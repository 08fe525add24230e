#pragma once

#include "tools/YtdlpFetcher.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QMainWindow;
class QTabWidget;
class QWidget;

namespace orvex {

class BatchDownloadTab;
class ClipboardBar;
class ClipboardWatch;
class DesktopNotifier;
class DownloadManager;
class DownloadQueue;
class DownloadActivityDisplay;
class DownloadsTab;
class ConvertTab;
class DownloadJobs;
class DownloadTab;
class MultiItemJobs;
class OrganizerTab;
class PlaybackControl;
class PlaylistDownloader;
class PlayerControls;
class RunFolder;
class ScheduledJobs;
class SchedulerTab;
class SearchJobs;
class SearchTab;
class StatisticsTab;
class SubTabStrip;
class SubtitlesTab;
class ThumbnailsTab;
class ToolsTab;
class TrayIcon;
class TextToSpeechManager;
class ThemeSwitcher;
class TranslationManager;
class TranslationTab;

// The application object: owns the main window's content, every tab and the
// state the tabs share. Built once on the UI thread before the event loop runs.
// Throws std::exception when construction fails.
class YouTubeDownloaderApp : public QObject
{
    Q_OBJECT

public:
    // `shares_data_folder`: another running copy of the program uses the same
    // data folder and keeps the schedule and the download history; this one
    // starts no scheduled download and writes neither file.
    explicit YouTubeDownloaderApp(QMainWindow *root, bool shares_data_folder = false);
    ~YouTubeDownloaderApp() override;

    void setup_notebook();
    void setup_plugins_ui();
    // The bar that offers addresses copied elsewhere, while the user wants it.
    void setup_clipboard_watch();
    void setup_config_files();
    // Sets the window icon; never fails outward.
    void setup_icon();
    // Locates FFmpeg, verifies both tools (without blocking), publishes the
    // FFmpeg folder to child processes and writes the tool status line.
    void setup_ffmpeg_environment();
    // Refreshes the Tools tab's information lines.
    void update_tools_info();

    // Theme button: switches between the dark and the light scheme.
    void toggle_dark_mode();
    ThemeSwitcher *theme() const { return theme_; }

    // Language button: switches the language and relabels what follows it.
    void toggle_language();
    // Whether Arabic lays the window out right to left; saved, and applied at once.
    void set_mirror_layout(bool mirror);
    void update_ui_texts();
    void update_dir_label();
    // Changes the download folder and every place that shows it.
    void set_download_directory(const QString &folder);
    // Opens the playlist tab for an address of a playlist or channel, and takes it away.
    void show_playlist_tab(const QString &url);
    void hide_playlist_tab();
    void update_tool_status_line();

    // Fetches yt-dlp into the data folder (start-up "Yes" answer), reporting on the Download tab.
    void download_ytdlp_thread();

    // Playback keys (the player controls of the Download tab).
    void browse_and_play_media();
    void pause_playback();
    void stop_playback();
    void adjust_volume(int step);
    // The window's one playback: its state, its player, the volume.
    PlaybackControl *playback() const;

    void on_window_resize();
    // The window's close, once agreed to (WindowClose).
    void on_closing();
    // Closing the window leaves the program running in the tray (the option
    // is on and the desktop has a tray).
    bool keeps_running_in_tray() const;
    // The window back from the tray, in front.
    void show_window();
    // The tray's Quit: the window's close as always (the question about
    // unfinished downloads, then WindowClose), then the end of the program,
    // also while the window is hidden in the tray.
    void quit_from_tray();
    // Removes the run folders of earlier runs that no running instance holds.
    void cleanup_bundle_temp();

    QMainWindow *root = nullptr;
    bool dark_mode = false;
    const bool shares_data_folder = false;
    QString ytdlp_exec_path;
    QString ffmpeg_exec_path;
    QString script_dir;
    QString download_directory;

    QTabWidget *notebook = nullptr;
    // Above the tabs: "Download this address?" for an address copied elsewhere.
    ClipboardBar *clipboard_bar = nullptr;
    ClipboardWatch *clipboard_watch = nullptr;
    DownloadTab *download_tab = nullptr;
    DownloadJobs *download_jobs = nullptr;
    DownloadsTab *downloads_tab = nullptr;
    // The window title and the Downloads tab caption while downloads run.
    DownloadActivityDisplay *download_activity = nullptr;
    MultiItemJobs *multi_item_jobs = nullptr;
    SearchTab *search_tab = nullptr;
    SearchJobs *search_jobs = nullptr;
    PlayerControls *player_controls = nullptr;
    QWidget *playlist_tab = nullptr;
    PlaylistDownloader *playlist_downloader = nullptr;
    QWidget *convert_tab = nullptr;
    // The Convert tab itself (the same widget as convert_tab).
    ConvertTab *convert_view = nullptr;
    QWidget *plugins_tab = nullptr;
    ToolsTab *tools_tab = nullptr;
    QTabWidget *plugins_notebook = nullptr;
    // The Plugins notebook's captions, in two rows (its own tab row is hidden).
    SubTabStrip *plugins_strip = nullptr;
    BatchDownloadTab *batch_tab = nullptr;
    SubtitlesTab *subtitles_tab = nullptr;
    ThumbnailsTab *thumbnails_tab = nullptr;
    SchedulerTab *scheduler_tab = nullptr;
    StatisticsTab *statistics_tab = nullptr;
    OrganizerTab *organizer_tab = nullptr;
    TranslationTab *translation_view = nullptr;

    // The downloads list: every download of every tab runs through it; made before any tab.
    DownloadQueue *download_queue = nullptr;
    // The download history and the schedule; made before any tab.
    std::unique_ptr<DownloadManager> download_manager;
    ScheduledJobs *scheduled_jobs = nullptr;
    // The translation service and the speech; made before any tab.
    TranslationManager *translation_manager = nullptr;
    TextToSpeechManager *tts_manager = nullptr;
    // The tray icon (also where the desktop has no tray: then not shown) and
    // the notifications of downloads that end.
    TrayIcon *tray_icon = nullptr;
    DesktopNotifier *desktop_notifier = nullptr;

    // This run's own folder for temporary files (its path() is empty when
    // none could be made, and after the close).
    std::unique_ptr<RunFolder> run_folder;

    // The icon image this program made (a PNG icon or the drawn one), if any.
    QImage icon_ref;

    // The running start-up fetch of yt-dlp, if any.
    YtdlpFetcher *ytdlp_fetcher() const { return ytdlp_fetcher_; }

private:
    void setup_bindings();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setup_desktop();
    // Hides the window; the downloads go on.
    void hide_to_tray();

    QPointer<YtdlpFetcher> ytdlp_fetcher_;
    ThemeSwitcher *theme_ = nullptr;
    int environment_generation_ = 0;
    // The tray's Quit is closing the window: it closes rather than hides.
    bool quitting_ = false;
};

} // namespace orvex
