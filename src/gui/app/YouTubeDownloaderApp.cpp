/*
 * Builds the main window's contents around one application object that holds the tabs, the
 * download queue, the tray and the tool paths. The constructor runs the set-up steps in a fixed
 * order, because later ones use objects made by earlier ones. After that, control arrives through
 * tab signals, keyboard shortcuts and an event filter on the window, and is passed on to the
 * object that does the work. Closing goes through that filter, which hides the window, keeps it
 * open or runs the closing steps.
 */
#include "app/YouTubeDownloaderApp.h"

#include "app/AppIcon.h"
#include "app/AppPaths.h"
#include "app/Captions.h"
#include "app/ConfigFiles.h"
#include "app/Console.h"
#include "app/Endpoints.h"
#include "app/Platform.h"
#include "app/RunFolder.h"
#include "app/SubTabStrip.h"
#include "app/ThemePalette.h"
#include "app/ThemeSwitcher.h"
#include "app/WidgetFactory.h"
#include "app/WindowClose.h"
#include "desktop/AddressOpener.h"
#include "desktop/ClipboardBar.h"
#include "desktop/ClipboardWatch.h"
#include "app/WindowDirection.h"
#include "app/WindowPlacement.h"
#include "batch/BatchDownloadTab.h"
#include "batch/DownloadManager.h"
#include "batch/ScheduledJobs.h"
#include "batch/SchedulerTab.h"
#include "batch/StatisticsTab.h"
#include "batch/MultiItemJobs.h"
#include "batch/PlaylistDownloader.h"
#include "convert/ConvertTab.h"
#include "desktop/DesktopNotifier.h"
#include "desktop/TrayIcon.h"
#include "download/DownloadJobs.h"
#include "downloads/DownloadActivityDisplay.h"
#include "downloads/DownloadQueue.h"
#include "downloads/DownloadsTab.h"
#include "extras/SubtitlesTab.h"
#include "extras/ThumbnailsTab.h"
#include "download/DownloadTab.h"
#include "extras/OrganizerTab.h"
#include "extras/TextToSpeechManager.h"
#include "extras/TranslationManager.h"
#include "extras/TranslationTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/QtTranslations.h"
#include "i18n/TextFormat.h"
#include "options/DesktopOptions.h"
#include "options/DownloadSettings.h"
#include "playback/PlaybackControl.h"
#include "playback/PlayerControls.h"
#include "search/SearchJobs.h"
#include "search/SearchTab.h"
#include "tools/FfmpegEnvironment.h"
#include "tools/FfmpegLocator.h"
#include "tools/ToolProbe.h"
#include "tools/ToolStatus.h"
#include "tools/ToolsTab.h"
#include "tools/YtdlpFetcher.h"
#include "tools/YtdlpLocator.h"

#include <QCloseEvent>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#if defined(Q_OS_WIN)
#include <shobjidl.h>
#include <windows.h>
#endif

namespace orvex {

namespace {

const QString separator_line = QString(50, QLatin1Char('='));

// One row per Plugins page: key is the caption's translation key, object_name picks which widget
// setup_plugins_ui builds. The row number is also the tab index, and update_ui_texts relies on
// that when it captions the tabs again.
struct SubTab
{
    const char *key;
    const char *object_name;
};

// The Plugins notebook's sub-tabs, in their fixed order.
constexpr SubTab plugin_sub_tabs[] = {
    {"subtitles_download", "subtitles_tab"}, {"thumbnails_download", "thumbnails_tab"},
    {"file_organizer", "organizer_tab"},     {"download_scheduler", "scheduler_tab"},
    {"statistics", "statistics_tab"},        {"batch_download", "batch_tab"},
    {"translation", "translation_tab"},
};

// The main notebook's pages with fixed labels, each found by its page, never by its place.
struct MainTab
{
    QWidget *page;
    const char *key;
};

// Built anew on each call from the app's current page pointers, so it must run after
// setup_notebook has made the five pages. The Downloads and playlist pages are left out: the first
// is slotted in by setup_notebook, the second is shown on demand, and update_ui_texts handles both
// apart.
QList<MainTab> main_tabs_of(const YouTubeDownloaderApp &app)
{
    return {{app.download_tab, "tab_download"},
            {app.search_tab, "tab_search"},
            {app.convert_tab, "tab_convert"},
            {app.plugins_tab, "tab_plugins"},
            {app.tools_tab, "tab_tools"}};
}

// Every page of the window, the Plugins pages one by one, with buttons of one height.
void even_button_heights_of_app_pages(YouTubeDownloaderApp &app)
{
    QList<QWidget *> pages{app.download_tab, app.downloads_tab, app.search_tab,
                           app.convert_tab,  app.tools_tab,     app.playlist_tab};
    for (int i = 0; app.plugins_notebook && i < app.plugins_notebook->count(); ++i)
        pages << app.plugins_notebook->widget(i);
    for (QWidget *page : std::as_const(pages)) {
        if (page)
            WidgetFactory::even_button_heights(page);
    }
}

// The downloads list of this window; a second copy on the same data folder
// keeps a list of its own, in memory only: the list file and its downloads
// belong to the first.
DownloadQueue *make_download_queue(YouTubeDownloaderApp &app)
{
    const QString list_path = app.shares_data_folder
                                  ? QString()
                                  : QDir(AppPaths::get_ffmpeg_bin_dir()).filePath(QStringLiteral("downloads.json"));
    auto *queue = new DownloadQueue(list_path, &app);
    // The paths are read at each call rather than copied: the queue is made before
    // setup_ffmpeg_environment fills the FFmpeg path, and a yt-dlp fetched later changes the other
    // one.
    queue->set_tools_source([&app] { return DownloadQueue::Tools{app.ytdlp_exec_path, app.ffmpeg_exec_path}; });
    queue->set_limit(lang().simultaneous_downloads());
    queue->load();
    return queue;
}

} // namespace

// The order matters. script_dir is needed by the icon and the FFmpeg search; the queue, schedule,
// translation and speech objects are dereferenced while setup_notebook builds the pages; the
// convert defaults, the update check and the status label need those pages. Moving setup_notebook
// above any of those objects would use pointers that are not set yet.
YouTubeDownloaderApp::YouTubeDownloaderApp(QMainWindow *root_window, bool shares_data_folder_)
    : QObject(root_window),
      root(root_window),
      shares_data_folder(shares_data_folder_),
      run_folder(std::make_unique<RunFolder>())
{
    if (run_folder->path().isEmpty())
        Console::line(QStringLiteral("⚠️ Cannot make the run folder in ") + QDir::tempPath());
    // The user's download options (proxy, limit, cookies, metadata, name
    // pattern) are in force before anything of the window reaches the web.
    DownloadSettings::apply(DownloadSettings::load());
    DesktopOptions::put_in_force(DesktopOptions::load());
    root->setWindowTitle(orvex::tr("app_title"));
    QtTranslations::use_language(lang().current_language());
    WindowDirection::apply();
    // The first look at the network, once the window is up.
    QTimer::singleShot(1000, this, [this] {
        if (download_tab)
            download_tab->check_connection();
    });

    Console::line(separator_line);
    Console::line(QStringLiteral("🔍 Searching for yt-dlp..."));
    ytdlp_exec_path = YtdlpLocator::find_ytdlp_executable(false);
    Console::line(QStringLiteral("📌 yt-dlp path: ") + ytdlp_exec_path);
    Console::line(separator_line);

    script_dir = AppPaths::get_script_dir();
    // A portable copy downloads beside itself; one that keeps its data in the
    // user's folders (installed, or in a read-only folder) into the user's downloads.
    download_directory = AppPaths::default_download_dir();

    setup_icon();
    theme_ = new ThemeSwitcher(root, this);
    download_manager = std::make_unique<DownloadManager>(AppPaths::get_ffmpeg_bin_dir());
    // Set before setup_notebook, because building the scheduler page already looks for jobs that
    // are due; a second copy must be read-only by then.
    if (shares_data_folder) {
        download_manager->set_read_only(true);
        Console::line(QStringLiteral("⚠️ Another copy of the program uses ") + AppPaths::get_ffmpeg_bin_dir()
                      + QStringLiteral(": the schedule and the download history are left to it"));
    }
    download_queue = make_download_queue(*this);
    scheduled_jobs = new ScheduledJobs(*this, this);
    translation_manager = new TranslationManager(AppPaths::get_ffmpeg_bin_dir(), nullptr, this);
    tts_manager = new TextToSpeechManager(nullptr, this);
    setup_notebook();
    setup_desktop();
    convert_view->initialize_convert_defaults();
    setup_ffmpeg_environment();
    setup_bindings();

    if constexpr (IS_MAC || IS_LINUX)
        root->resize(WindowPlacement::construction_size());

    update_tools_info();

    Console::line(QStringLiteral("✅ Application created successfully"));
    Console::line(QStringLiteral("📌 System: ") + SYSTEM());
    Console::line(QStringLiteral("📌 Program folder: ") + script_dir);
    Console::line(QStringLiteral("📌 yt-dlp path: ") + ytdlp_exec_path);
    Console::line(QStringLiteral("📌 FFmpeg path: ") + ffmpeg_exec_path);
    Console::line(QStringLiteral("🔍 Checking for updates..."));
    tools_tab->update_check()->check_for_updates(ytdlp_exec_path);

    setup_config_files();
}

YouTubeDownloaderApp::~YouTubeDownloaderApp() = default;

// Creation order follows the constructor arguments: DownloadTab comes before the jobs and player
// controls that are given it, SearchTab before SearchJobs, and download_jobs before the signal
// connections that lead to it.
void YouTubeDownloaderApp::setup_notebook()
{

    auto *central = new QWidget(root);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    // An address copied elsewhere is offered in a bar above the tabs.
    clipboard_bar = new ClipboardBar(central);
    layout->addWidget(clipboard_bar);
    notebook = new QTabWidget(central);
    notebook->setObjectName(QStringLiteral("notebook"));
    layout->addWidget(notebook);
    root->setCentralWidget(central);

    download_tab = new DownloadTab(*this, notebook);
    download_tab->setObjectName(QStringLiteral("download_tab"));
    download_jobs = new DownloadJobs(*this, *download_tab, this);
    downloads_tab = new DownloadsTab(*this, *download_queue, notebook);
    downloads_tab->setObjectName(QStringLiteral("downloads_tab"));
    multi_item_jobs = new MultiItemJobs(*this, *download_tab, this);
    player_controls = new PlayerControls(*this, *download_tab, this);
    search_tab = new SearchTab(*this, notebook);
    search_tab->setObjectName(QStringLiteral("search_tab"));
    search_jobs = new SearchJobs(*this, *search_tab, this);
    // The playlist frame is built now but only shown as a tab on demand.
    playlist_tab = new QWidget(notebook);
    playlist_tab->setObjectName(QStringLiteral("playlist_tab"));
    // It is a child of the notebook without being a page, so unless hidden explicitly it would
    // appear on top of the tabs when the window is shown.
    playlist_tab->hide();
    playlist_downloader = new PlaylistDownloader(*this, playlist_tab, this);
    // One widget under two members: convert_view reaches its own methods, convert_tab is the page
    // that the tab list and the button heights use.
    convert_view = new ConvertTab(*this, notebook);
    convert_tab = convert_view;
    convert_tab->setObjectName(QStringLiteral("convert_tab"));
    plugins_tab = new QWidget(notebook);
    plugins_tab->setObjectName(QStringLiteral("plugins_tab"));
    tools_tab = new ToolsTab(*this, notebook);
    tools_tab->setObjectName(QStringLiteral("tools_tab"));

    const QList<MainTab> tabs = main_tabs_of(*this);
    for (const MainTab &tab : tabs) {
        notebook->addTab(tab.page, Captions::tab_text(tab.key));
        // The downloads list right after the Download tab.
        if (tab.page == download_tab)
            notebook->addTab(downloads_tab, Captions::tab_text("tab_downloads"));
    }
    download_activity = new DownloadActivityDisplay(*root, *notebook, *downloads_tab, *download_queue, this);

    connect(download_tab, &DownloadTab::language_toggle_requested, this, &YouTubeDownloaderApp::toggle_language);
    connect(download_tab, &DownloadTab::tools_tab_requested, this, [this] { notebook->setCurrentWidget(tools_tab); });
    connect(download_tab, &DownloadTab::get_formats_requested, download_jobs, &DownloadJobs::get_formats);
    connect(download_tab, &DownloadTab::download_requested, download_jobs, &DownloadJobs::download_selected_format);
    connect(download_tab, &DownloadTab::cancel_requested, download_jobs, &DownloadJobs::cancel_download);
    connect(download_tab, &DownloadTab::dark_mode_requested, this, &YouTubeDownloaderApp::toggle_dark_mode);
    update_dir_label();
    setup_clipboard_watch();

    setup_plugins_ui();
    even_button_heights_of_app_pages(*this);
}

void YouTubeDownloaderApp::setup_clipboard_watch()
{
    // The option is asked through a function instead of being copied, so a change to the options
    // in force reaches the watch without rebuilding it.
    clipboard_watch = new ClipboardWatch(QGuiApplication::clipboard(),
                                         [] { return DesktopOptions::in_force().watch_clipboard; }, this);
    connect(clipboard_watch, &ClipboardWatch::offered, clipboard_bar, [this](const QString &address) {
        // Already in the field: the user has it where it would go.
        if (download_tab->url_entry->text().trimmed() != address)
            clipboard_bar->offer(address);
    });
    connect(clipboard_bar, &ClipboardBar::download_requested, this,
            [this](const QString &address) { AddressOpener::open(*this, address); });
    // Pasted into the field by hand: the offer has been taken up.
    connect(download_tab->url_entry, &QLineEdit::textChanged, clipboard_bar, [this](const QString &text) {
        if (clipboard_bar->isVisible() && text.trimmed() == clipboard_bar->address())
            clipboard_bar->hide();
    });
}

// Walks plugin_sub_tabs in order, making one page per row and storing its pointer in the matching
// member. The due-job check runs inside this loop, right after the scheduler page is added, when
// the statistics, batch and translation pages have not been made yet; reordering the table changes
// what exists at that moment.
void YouTubeDownloaderApp::setup_plugins_ui()
{
    auto *layout = new QVBoxLayout(plugins_tab);
    layout->setContentsMargins(0, 0, 0, 0);
    plugins_notebook = new QTabWidget(plugins_tab);
    plugins_notebook->setObjectName(QStringLiteral("plugins_notebook"));
    // Seven captions do not fit one row of the window's width in either
    // language: they show in two rows above the pages.
    plugins_strip = new SubTabStrip(plugins_notebook, 4, plugins_tab);
    plugins_strip->set_colours(ThemePalette::of(dark_mode), dark_mode);
    layout->addWidget(plugins_strip);
    layout->addWidget(plugins_notebook);
    for (const SubTab &sub : plugin_sub_tabs) {
        QWidget *frame = nullptr;
        if (QLatin1String(sub.object_name) == QLatin1String("batch_tab")) {
            batch_tab = new BatchDownloadTab(*this, plugins_notebook);
            frame = batch_tab;
        } else if (QLatin1String(sub.object_name) == QLatin1String("subtitles_tab")) {
            subtitles_tab = new SubtitlesTab(*this, plugins_notebook);
            frame = subtitles_tab;
        } else if (QLatin1String(sub.object_name) == QLatin1String("thumbnails_tab")) {
            thumbnails_tab = new ThumbnailsTab(*this, plugins_notebook);
            frame = thumbnails_tab;
        } else if (QLatin1String(sub.object_name) == QLatin1String("scheduler_tab")) {
            scheduler_tab = new SchedulerTab(*this, plugins_notebook);
            frame = scheduler_tab;
        } else if (QLatin1String(sub.object_name) == QLatin1String("statistics_tab")) {
            statistics_tab = new StatisticsTab(*this, plugins_notebook);
            frame = statistics_tab;
        } else if (QLatin1String(sub.object_name) == QLatin1String("organizer_tab")) {
            organizer_tab = new OrganizerTab(*this, plugins_notebook);
            frame = organizer_tab;
        } else if (QLatin1String(sub.object_name) == QLatin1String("translation_tab")) {
            translation_view = new TranslationTab(*this, *translation_manager, *tts_manager, plugins_notebook);
            frame = translation_view;
        } else {
            // A row that matches no branch still gets a blank page; skipping it would shift later
            // tabs away from their table rows and give them wrong captions after a language
            // change.
            frame = new QWidget(plugins_notebook);
        }
        frame->setObjectName(QString::fromLatin1(sub.object_name));
        plugins_notebook->addTab(frame, Captions::tab_text(sub.key));
        plugins_strip->rebuild();
        // Scheduled downloads that fell due while the program was closed start now.
        if (frame == scheduler_tab)
            scheduled_jobs->check_schedule_timer();
    }
}

// Needs the download queue, which both the tray icon and the notifier are given. The tray's
// signals lead back here: showing goes to show_window, quitting to quit_from_tray, which bypasses
// hiding to the tray.
void YouTubeDownloaderApp::setup_desktop()
{
    tray_icon = new TrayIcon(*download_queue, TrayIcon::system_has_tray(), this);
    connect(tray_icon, &TrayIcon::show_requested, this, &YouTubeDownloaderApp::show_window);
    connect(tray_icon, &TrayIcon::quit_requested, this, &YouTubeDownloaderApp::quit_from_tray);
    desktop_notifier = new DesktopNotifier(*download_queue, QDBusConnection::sessionBus(), this);
    // QPointer turns null when the tray icon is destroyed, so a late notice gets false instead of
    // a call on a dead object. Otherwise the result is that of show_message.
    desktop_notifier->set_fallback([tray = QPointer<TrayIcon>(tray_icon)](const DesktopNotifier::Notice &notice) {
        return tray && tray->show_message(notice);
    });
}

void YouTubeDownloaderApp::setup_bindings()
{
    root->installEventFilter(this);
    // Each shortcut is a child of the window and works only while that window is active.
    auto bind = [this](const char *keys, auto action) {
        auto *shortcut = new QShortcut(QKeySequence(QString::fromLatin1(keys)), root);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind("Ctrl+O", [this] { browse_and_play_media(); });
    // Pause only, and only while something plays: the key never resumes.
    bind("Ctrl+P", [this] {
        if (playback()->playback_in_progress())
            pause_playback();
    });
    bind("Ctrl+S", [this] { stop_playback(); });
    bind("Ctrl+Up", [this] { adjust_volume(10); });
    bind("Ctrl+Down", [this] { adjust_volume(-10); });
}

// Turns window events into actions. Resizes and moves refit the thumbnail. A close has three
// outcomes: hidden to the tray if allowed and not quitting; kept open if the user declines;
// otherwise the closing steps run and the event goes on to the window, which then closes.
bool YouTubeDownloaderApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == root) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            on_window_resize();
        } else if (event->type() == QEvent::Show) {
            // Back from the tray, by its menu or by a later start handing an
            // address over: closing it is again the end of the program.
            QApplication::setQuitOnLastWindowClosed(true);
        } else if (event->type() == QEvent::Close) {
            // A close event starts out accepted, so returning true alone would still let Qt close
            // the window; ignore() is what keeps it. The tray test comes before the question, so
            // hiding never asks about unfinished downloads. quitting_ is true only during
            // quit_from_tray and switches this branch off.
            if (!quitting_ && keeps_running_in_tray()) {
                event->ignore();
                hide_to_tray();
                return true;
            }
            if (!WindowClose(*this).confirm()) {
                event->ignore();
                return true;
            }
            on_closing();
        }
    }
    return QObject::eventFilter(watched, event);
}

// Throws when the missing settings files cannot be created. As the constructor calls it last, the
// exception leaves the constructor: no application object results, and whoever creates one must be
// ready for std::runtime_error.
void YouTubeDownloaderApp::setup_config_files()
{
    QString error;
    if (!ConfigFiles::create_missing(AppPaths::get_ffmpeg_bin_dir(), &error))
        throw std::runtime_error("Cannot create the settings files: " + error.toStdString());
}

void YouTubeDownloaderApp::toggle_dark_mode()
{
    // Flipped first, since the button, the theme and the log line below read the new value. The
    // button names the mode it would switch to: once dark_mode is true it shows light_mode.
    dark_mode = !dark_mode;
    if (download_tab && download_tab->dark_mode_btn)
        download_tab->dark_mode_btn->setText(TextFormat::caption(orvex::tr(dark_mode ? "light_mode" : "dark_mode")));
    theme_->set_dark(dark_mode);
    even_button_heights_of_app_pages(*this);
    Console::line(QStringLiteral("✅ Switched to ") + QLatin1String(dark_mode ? "dark" : "light")
                  + QStringLiteral(" mode"));
}

// The language changes first, because the title, direction and captions that follow are taken from
// lang() and tr(). The direction is applied again since Arabic and English can differ in it, and
// the status line is rewritten from the stored tool paths without probing the tools again.
void YouTubeDownloaderApp::toggle_language()
{
    const QString code = lang().toggle_language();
    QtTranslations::use_language(code);
    root->setWindowTitle(orvex::tr("app_title"));
    WindowDirection::apply();
    if (download_tab && download_tab->lang_btn)
        download_tab->lang_btn->setText(DownloadTab::language_button_text(code));
    update_ui_texts();
    // The theme button names the scheme it switches to, in the new language.
    if (download_tab && download_tab->dark_mode_btn)
        download_tab->dark_mode_btn->setText(TextFormat::caption(orvex::tr(dark_mode ? "light_mode" : "dark_mode")));
    update_tool_status_line();
    Console::line(QStringLiteral("✅ Language switched to: ") + code);
}

void YouTubeDownloaderApp::set_mirror_layout(bool mirror)
{
    if (mirror == lang().mirror_layout())
        return;
    lang().set_mirror_layout(mirror);
    WindowDirection::apply();
    Console::line(QStringLiteral("✅ Layout in Arabic: ") + QLatin1String(mirror ? "right to left" : "left to right"));
}

// Captions the main tabs itself and asks the pages to refresh their own texts. It uses notebook
// without a null test, so it may run only after setup_notebook.
void YouTubeDownloaderApp::update_ui_texts()
{
    for (const MainTab &tab : main_tabs_of(*this)) {
        if (const int index = notebook->indexOf(tab.page); index >= 0)
            notebook->setTabText(index, Captions::tab_text(tab.key));
    }
    if (downloads_tab)
        downloads_tab->update_texts();
    if (download_activity)
        download_activity->update();
    if (tray_icon)
        tray_icon->update_texts();
    // indexOf gives -1 while the playlist page is not shown as a tab; then there is nothing to
    // caption.
    const int playlist_index = notebook->indexOf(playlist_tab);
    if (playlist_index >= 0)
        notebook->setTabText(playlist_index, Captions::tab_text("tab_playlist"));
    update_dir_label();
    if (search_tab)
        search_tab->update_texts();
    if (batch_tab)
        batch_tab->update_texts();
    if (scheduler_tab)
        scheduler_tab->update_texts();
    if (statistics_tab)
        statistics_tab->update_texts();
    if (convert_view)
        convert_view->update_texts();
    if (organizer_tab)
        organizer_tab->update_texts();
    if (playlist_downloader)
        playlist_downloader->update_texts();
    if (download_tab) {
        download_tab->update_thumbnail_name();
        download_tab->update_clip_texts();
    }
    if (plugins_notebook) {
        // Tab i takes the key of table row i, so this holds only while both keep the same order.
        // The two limits stop the loop at the shorter of the two.
        for (int i = 0; i < plugins_notebook->count() && i < int(std::size(plugin_sub_tabs)); ++i)
            plugins_notebook->setTabText(i, Captions::tab_text(plugin_sub_tabs[i].key));
        plugins_strip->update_texts();
    }
}

// Tries the planned sources in order and takes the first usable one. An embedded icon ends the
// search with nothing set, a picture that loads becomes the icon of application and window, and if
// none works one is drawn. script_dir must be set beforehand, as the plan is given it.
void YouTubeDownloaderApp::setup_icon()
{
    Console::line(separator_line);
    Console::line(QStringLiteral("🔍 Setting up program icon..."));
#if defined(Q_OS_WIN)
    // The taskbar groups the program's windows under this identity, not under the runtime's.
    if (FAILED(SetCurrentProcessExplicitAppUserModelID(L"orvex.downloader.pro.12345")))
        Console::line(QStringLiteral("⚠️ Cannot set the taskbar identity"));
#endif
    AppIcon::Places places;
    places.executable_dir = QCoreApplication::applicationDirPath();
    places.program_dir = script_dir;
    const AppIcon::Plan plan = AppIcon::plan(Platform::current(), places);
    if (plan.set_icon) {
        bool done = false;
        for (const AppIcon::Source &source : plan.sources) {
            if (source.kind == AppIcon::Source::Kind::Embedded) {
                // The executable's own icon is what the system shows by default.
                done = true;
                break;
            }
            const QImage image = AppIcon::load(source);
            if (image.isNull())
                continue;
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
            root->setWindowIcon(QApplication::windowIcon());
            if constexpr (!IS_WINDOWS)
                icon_ref = image;
            Console::line(QStringLiteral("✅ Icon loaded from: ") + source.path);
            done = true;
            break;
        }
        if (!done) {
            icon_ref = AppIcon::draw_fallback(plan.fallback_size, plan.fallback_text_pos);
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon_ref)));
            root->setWindowIcon(QApplication::windowIcon());
            Console::line(QStringLiteral("📌 Using the drawn program icon"));
        }
    }
    Console::line(separator_line);
}

// Finds FFmpeg at once, then checks both tools through callbacks: FFmpeg first, yt-dlp from inside
// its answer, and the status label last, when both results are known. ffmpeg_exec_path is
// therefore set when this returns, while the check results may still be on their way. Called at
// start and again after yt-dlp has been fetched.
void YouTubeDownloaderApp::setup_ffmpeg_environment()
{
    ffmpeg_exec_path = FfmpegLocator::find_ffmpeg_executable(script_dir);
    // Marks this run as the newest. If it takes 4 and a second call makes the counter 5 before the
    // answer comes, the first callback compares 4 with 5 and stops, so an old result never
    // overwrites a newer one.
    const int generation = ++environment_generation_;
    const QString ffmpeg = ffmpeg_exec_path;
    ToolProbe::check_ffmpeg(ffmpeg, this, [this, generation, ffmpeg](const ToolCheck &ffmpeg_check) {
        if (generation != environment_generation_)
            return;
        // Stays false unless FFmpeg itself works, as ffplay is looked for only then.
        bool ffplay_present = false;
        if (ffmpeg_check.state == ToolCheck::State::Ok) {
            Console::line(QStringLiteral("✓ FFmpeg working: ") + ffmpeg);
            const QString ffplay = FfmpegLocator::ffplay_path(ffmpeg);
            ffplay_present = QFileInfo::exists(ffplay);
            Console::line(ffplay_present ? QStringLiteral("✓ ffplay found: ") + ffplay
                                         : QStringLiteral("⚠️ ffplay not found"));
            FfmpegEnvironment::publish(FfmpegLocator::ffmpeg_folder(ffmpeg));
        } else if (ffmpeg_check.state == ToolCheck::State::Failed) {
            Console::line(QStringLiteral("⚠️ Error checking FFmpeg: ") + ffmpeg_check.error);
        }
        // Read when the FFmpeg answer arrives, not when the run began. The yt-dlp check follows
        // whatever FFmpeg's result was, so the status line always gets a result for both tools.
        const QString ytdlp = ytdlp_exec_path;
        ToolProbe::check_ytdlp(ytdlp, this, [this, generation, ffmpeg_check, ffplay_present,
                                             ytdlp](const ToolCheck &ytdlp_check) {
            // Tested a second time, because a newer run may have begun between the two answers.
            if (generation != environment_generation_)
                return;
            if (ytdlp_check.state == ToolCheck::State::Ok)
                Console::line(QStringLiteral("✓ yt-dlp working: ") + ytdlp);
            else if (ytdlp_check.state == ToolCheck::State::NonZero)
                Console::line(QStringLiteral("⚠️ yt-dlp exists but not working properly"));
            else if (ytdlp_check.state == ToolCheck::State::Failed)
                Console::line(QStringLiteral("⚠️ Error checking yt-dlp: ") + ytdlp_check.error);
            const ToolStatus::Part line = ToolStatus::status_line(ffmpeg_check, ffplay_present, ytdlp_check);
            QLabel *label = download_tab->ffmpeg_status_label;
            label->setText(line.text);
            label->setStyleSheet(QStringLiteral("QLabel { font: 9pt 'Arial'; color: %1; }").arg(line.colour));
        });
    });
}

void YouTubeDownloaderApp::update_tools_info()
{
    if (tools_tab)
        tools_tab->update_tools_info();
}

// The null tests let this run while the window is still being built: setup_notebook calls it
// before the organizer page exists.
void YouTubeDownloaderApp::update_dir_label()
{
    if (download_tab)
        download_tab->update_dir_label();
    if (search_tab)
        search_tab->update_dir_label();
    if (organizer_tab)
        organizer_tab->update_texts();
}

void YouTubeDownloaderApp::set_download_directory(const QString &folder)
{
    download_directory = folder;
    update_dir_label();
}

void YouTubeDownloaderApp::show_playlist_tab(const QString &url)
{
    playlist_downloader->show_playlist_tab(url);
}

void YouTubeDownloaderApp::hide_playlist_tab()
{
    playlist_downloader->hide_playlist_tab();
}

// Judges by the stored paths alone: an empty path means not found, any other counts as installed,
// even if the earlier check failed. Only the text changes; the colour stays as the last check left
// it.
void YouTubeDownloaderApp::update_tool_status_line()
{
    if (!download_tab || !download_tab->ffmpeg_status_label)
        return;
    const QString ffmpeg = ffmpeg_exec_path.isEmpty() ? orvex::tr("ffmpeg_not_found") : orvex::tr("ffmpeg_installed");
    const QString ytdlp = ytdlp_exec_path.isEmpty() ? orvex::tr("ytdlp_not_found") : orvex::tr("ytdlp_installed");
    download_tab->ffmpeg_status_label->setText(ffmpeg + QStringLiteral(" | ") + ytdlp);
}

// Starts the yt-dlp fetch; progress and outcome come back through the fetcher's signals. A call
// while a fetch is running does nothing. If the target folder cannot be made, the user is told and
// no fetcher is created.
void YouTubeDownloaderApp::download_ytdlp_thread()
{
    if (ytdlp_fetcher_ && ytdlp_fetcher_->is_running())
        return;
    const QString destination = YtdlpFetcher::fetch_destination();
    if (!QDir().mkpath(QFileInfo(destination).absolutePath())) {
        const QString reason = QStringLiteral("cannot create the folder ") + QFileInfo(destination).absolutePath();
        // The status label gets at most 50 characters of the reason; the message box shows all of
        // it.
        download_tab->status_label->setText(orvex::tr("error") + QStringLiteral(": ") + reason.left(50));
        QMessageBox::critical(root, orvex::tr("error"), orvex::tr("cannot_download_ytdlp") + QLatin1Char('\n') + reason);
        download_tab->progress_bar->setRange(0, 100);
        download_tab->progress_bar->setValue(0);
        return;
    }
    auto *fetcher = new YtdlpFetcher(this);
    ytdlp_fetcher_ = fetcher;
    connect(fetcher, &YtdlpFetcher::progress, this, [this](double percent) {
        // The bar takes whole numbers and drops the fraction, the label keeps one decimal: 42.67
        // gives 42 and 42.7%.
        download_tab->progress_bar->setValue(int(percent));
        download_tab->progress_label->setText(QString::number(percent, 'f', 1) + QLatin1Char('%'));
    });
    connect(fetcher, &YtdlpFetcher::finished, this, [this, fetcher](bool ok, const QString &message) {
        // Deleted later, not now: this runs inside the fetcher's own signal, and destroying the
        // sender here would pull it away while it is still emitting.
        fetcher->deleteLater();
        QProgressBar *bar = download_tab->progress_bar;
        bar->setRange(0, 100);
        if (ok) {
            // The new path goes in first, because setup_ffmpeg_environment checks whatever
            // ytdlp_exec_path holds.
            ytdlp_exec_path = YtdlpFetcher::effective_destination(YtdlpFetcher::fetch_destination());
            setup_ffmpeg_environment();
            update_tools_info();
            download_tab->status_label->setText(orvex::tr("ytdlp_installed_success"));
            bar->setValue(100);
            download_tab->progress_label->setText(QStringLiteral("100%"));
            // The box holds this handler until it is dismissed, so the labels and the bar are
            // brought up to date before it opens.
            QMessageBox::information(root, orvex::tr("success"), orvex::tr("ytdlp_install_success_msg"));
            return;
        }
        download_tab->status_label->setText(orvex::tr("ytdlp_download_failed"));
        bar->setValue(0);
        download_tab->progress_label->setText(QStringLiteral("0%"));
        const QString releases =
            Endpoints::url(Endpoints::ytdlp_release_host, QStringLiteral("/yt-dlp/yt-dlp/releases")).toString();
        QMessageBox::critical(root, orvex::tr("error"),
                              orvex::tr("ytdlp_download_failed_msg") + QLatin1Char('\n') + message
                                  + QStringLiteral("\n\n") + orvex::tr("manual_download_url") + QLatin1Char('\n')
                                  + releases + QStringLiteral("\n\n") + orvex::tr("place_in_program_folder"));
    });
    // Started after both connections are made, so no signal of the fetcher can be missed.
    fetcher->download_ytdlp_executable(destination);
}

PlaybackControl *YouTubeDownloaderApp::playback() const
{
    return player_controls->playback();
}

void YouTubeDownloaderApp::browse_and_play_media()
{
    player_controls->browse_and_play_media();
}

void YouTubeDownloaderApp::pause_playback()
{
    player_controls->pause_playback();
}

void YouTubeDownloaderApp::stop_playback()
{
    player_controls->stop_playback();
}

void YouTubeDownloaderApp::adjust_volume(int step)
{
    player_controls->adjust_volume(step);
}

// Called for moves as well as resizes, and does nothing while there is no original thumbnail to
// fit.
void YouTubeDownloaderApp::on_window_resize()
{
    if (download_tab && !download_tab->original_thumbnail.isNull())
        download_tab->resize_thumbnail();
}

void YouTubeDownloaderApp::on_closing()
{
    WindowClose(*this).run();
}

// All three must hold: the option in force, a tray icon made, and that icon reporting itself
// available. Whether downloads are running plays no part: with the option on, an idle window hides
// too.
bool YouTubeDownloaderApp::keeps_running_in_tray() const
{
    return DesktopOptions::in_force().keep_in_tray && tray_icon && tray_icon->available();
}

// Undone by the Show event: eventFilter sets quit-on-last-window-closed back to true when the
// window appears again.
void YouTubeDownloaderApp::hide_to_tray()
{
    // A message box closed while the window is hidden would otherwise count
    // as the last window closed and end the program under its downloads.
    QApplication::setQuitOnLastWindowClosed(false);
    root->hide();
    Console::line(QStringLiteral("📌 Still running in the tray"));
}

void YouTubeDownloaderApp::show_window()
{
    AddressOpener::bring_forward(*root);
}

// Ends the program through the ordinary close, so the question and the closing steps still happen.
// close() sends its event synchronously, so eventFilter sees the flag and it can be reset right
// after. If the user declines, close() returns false, the program goes on, and the next ordinary
// close may hide to the tray again.
void YouTubeDownloaderApp::quit_from_tray()
{
    quitting_ = true;
    const bool closed = root->close();
    quitting_ = false;
    // A hidden window's close is no "last window closed": the program ends here.
    if (closed)
        QCoreApplication::quit();
}

// Passes this run's own folder along as a plain pointer; run_folder keeps the ownership.
void YouTubeDownloaderApp::cleanup_bundle_temp()
{
    WindowClose::remove_stale_run_folders(run_folder.get());
}

} // namespace orvex
