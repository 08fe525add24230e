// Pictures of the main window for the README: every main tab, in Arabic and in
// English, at the window's fixed size. Run under a display (xvfb-run) so that
// the real fonts are used:
//   xvfb-run -a build/tools/orvex_screenshots docs [tab,tab,...|tour]
// Writes <folder>/<tab>-<language>.png; the Downloads tab ("downloads") shows
// a sample list with a row in each kept state. "tour" instead goes through a
// download as a user would, against a page served on this machine, and
// writes listed-<language>.png (after Get Formats) and downloaded-<language>.png;
// "search" as the only name goes through a search (answered by a stand-in for
// the site, which needs the internet) and the first result's qualities, and
// writes search-results-<language>.png; "player" plays a clip and writes
// the play menu over the window (play-menu-<language>.png), the new-player
// menu (new-player-menu-<language>.png) and the stream dialog
// (stream-dialog-<language>.png); "playlist" opens the loopback feed in the
// playlist tab (playlist-<language>.png); "batch" among the tab names also
// photographs the batch sub-tab with two addresses (batch-<language>.png);
// "subtitles", "thumbnails", "scheduler" and "statistics" photograph those
// sub-tabs, the last two over a sample schedule and history
// (<name>-<language>.png); "organizer" photographs that sub-tab after a
// duplicate search over a sample folder (organizer-<language>.png);
// "translation" translates a short text there with every translation service
// out of reach, so the offline word table answers (translation-<language>.png);
// "dark" switches to the dark scheme and photographs every main tab
// (<tab>-dark-<language>.png) and every Plugins page (<page>-dark-<language>.png,
// the scheduler and statistics over the sample schedule and history).
// "convert" among the tab names first converts a clip on the Convert tab, so
// convert-<language>.png shows a chosen file and a finished conversion.
// "options" among the names photographs the download settings dialog with a
// proxy, a speed limit and a file name pattern filled in
// (download-options-<language>.png; with "dark", download-options-dark-<language>.png).
// "clipboard" as the only name photographs the Download tab with the bar that
// offers a copied address (clipboard-<language>.png, and in the dark scheme
// clipboard-dark-<language>.png).
// Every web host points at a closed port on this machine, so nothing leaves it.

#include "MediaFixture.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/AppPaths.h"
#include "app/JsonFile.h"
#include "app/WindowPlacement.h"
#include "app/YouTubeDownloaderApp.h"
#include "desktop/ClipboardBar.h"
#include "batch/BatchDownloadTab.h"
#include "batch/PlaylistDownloader.h"
#include "batch/SchedulerTab.h"
#include "batch/StatisticsTab.h"
#include "extras/SubtitlesTab.h"
#include "extras/ThumbnailsTab.h"
#include "convert/ConversionRun.h"
#include "convert/ConvertTab.h"
#include "downloads/DownloadRecord.h"
#include "downloads/DownloadsTab.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"
#include "extras/OrganizerTab.h"
#include "extras/TranslationTab.h"
#include "i18n/LanguageManager.h"
#include "options/DownloadOptionsDialog.h"
#include "playback/PlayerControls.h"
#include "playback/StreamDialog.h"
#include "search/SearchJobs.h"
#include "search/SearchResultCard.h"
#include "search/SearchTab.h"
#include "tools/ToolsTab.h"

#include <QApplication>

#include <cmath>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace orvex;

namespace {

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget &window, const QString &file)
{
    if (!window.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// The window with an open pop-up menu drawn where it shows on the screen.
bool save_with_menu(QWidget &window, QWidget *menu, const QString &file)
{
    QPixmap shot = window.grab();
    if (menu && menu->isVisible()) {
        QPainter painter(&shot);
        painter.drawPixmap(window.mapFromGlobal(menu->pos()), menu->grab());
    }
    if (!shot.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// Waits for a signal, at most `seconds`.
template <typename Sender, typename Signal>
void wait_for(Sender *sender, Signal signal, int seconds)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Closes every message box a moment after it opens, as a user would read and close it.
void close_message_boxes()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
    });
    timer->start(500);
}

// The download settings dialog over the window, filled in as a user would.
bool save_options_dialog(YouTubeDownloaderApp &app, const QString &file)
{
    DownloadOptionsDialog *dialog = DownloadOptionsDialog::show_for(app);
    dialog->proxy_entry->setText(QStringLiteral("socks5://127.0.0.1:1080"));
    dialog->speed_limit_entry->setText(QStringLiteral("2M"));
    dialog->cookies_browser_radio->setChecked(true);
    dialog->cookies_browser_combo->setCurrentIndex(dialog->cookies_browser_combo->findData(QStringLiteral("firefox")));
    dialog->template_entry->setText(QStringLiteral("%(uploader)s - %(title)s [%(id)s].%(ext)s"));
    settle(300);
    const bool saved = save(*dialog, file);
    dialog->reject();
    settle(100);
    return saved;
}

// A stand-in for yt-dlp that answers a site search with a few results on this
// machine, and hands everything else to the real yt-dlp.
QString write_search_stand_in(test::TestHttpServer &server, const QString &page)
{
    const QString thumbnail = server.url(test::MediaFixture::url_path(QStringLiteral("thumbnail.jpg"))).toString();
    QJsonArray entries;
    const std::pair<const char *, const char *> results[] = {
        {"Sunset over the bay & the hills", "Coastal Films"},
        {"غروب الشمس فوق الخليج - تصوير جوي بدقة عالية", "قناة الطبيعة"},
        {"A sunset time-lapse with a title long enough to be cut after sixty characters", "Time-lapse Studio"},
    };
    int duration = 185;
    for (const auto &[title, uploader] : results) {
        entries.append(QJsonObject{{QStringLiteral("title"), QString::fromUtf8(title)},
                                   {QStringLiteral("duration"), duration},
                                   {QStringLiteral("uploader"), QString::fromUtf8(uploader)},
                                   {QStringLiteral("url"), page},
                                   {QStringLiteral("thumbnail"), thumbnail}});
        duration = duration * 7 + 31;
    }
    const QString folder = QDir::home().filePath(QStringLiteral("stand-in"));
    QDir().mkpath(folder);
    const QString answer = QDir(folder).filePath(QStringLiteral("answer.json"));
    QFile json(answer);
    json.open(QIODevice::WriteOnly);
    json.write(QJsonDocument(QJsonObject{{QStringLiteral("entries"), entries}}).toJson(QJsonDocument::Compact));
    json.close();
    const QString script_path = QDir(folder).filePath(QStringLiteral("yt-dlp"));
    QFile script(script_path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\ncase \" $* \" in *' --flat-playlist '*) exec cat '" + answer.toUtf8() + "';; esac\nexec '" +
                 QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).toUtf8() + "' \"$@\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script_path;
}

} // namespace

// The main tabs, each with the name its pictures take.
static QList<std::pair<QString, QWidget *>> main_pages(const YouTubeDownloaderApp &app)
{
    return {{QStringLiteral("download"), app.download_tab}, {QStringLiteral("downloads"), app.downloads_tab},
            {QStringLiteral("search"), app.search_tab},     {QStringLiteral("convert"), app.convert_tab},
            {QStringLiteral("plugins"), app.plugins_tab},   {QStringLiteral("tools"), app.tools_tab}};
}

// A downloads list with a row in each state the list keeps between runs.
static void write_downloads_list(const QString &data_dir)
{
    const QString videos = QDir::home().filePath(QStringLiteral("Videos"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QList<DownloadRecord> rows;
    const auto row = [&](const char *title, DownloadRecord::State state, double percent, const char *size,
                         const char *error = "") {
        DownloadRecord record;
        record.id = quint64(rows.size() + 1);
        record.url = QStringLiteral("https://www.example.com/watch?v=%1").arg(rows.size() + 1);
        record.title = QString::fromUtf8(title);
        record.folder = videos;
        record.format = QStringLiteral("best");
        record.origin = QStringLiteral("download");
        record.state = state;
        record.percent = percent;
        record.size = QString::fromUtf8(size);
        record.error = QString::fromUtf8(error);
        if (state == DownloadRecord::State::Completed)
            record.file = QDir(videos).filePath(record.title + QStringLiteral(".mp4"));
        record.added = now - 600 + rows.size() * 60;
        rows.append(record);
    };
    using State = DownloadRecord::State;
    row("Sunset over the bay & the hills", State::Completed, 100, "48.20MiB");
    row("غروب الشمس فوق الخليج - تصوير جوي", State::Paused, 45.3, "150.50MiB");
    row("City lights at night", State::Failed, 12, "80.00MiB", "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found");
    row("A concert recording", State::Cancelled, 30, "");
    row("Morning birds", State::Paused, 0, "");
    ordered_json list = ordered_json::object();
    list["next_id"] = quint64(rows.size() + 1);
    ordered_json downloads = ordered_json::array();
    for (const DownloadRecord &record : std::as_const(rows))
        downloads.push_back(record.to_json());
    list["downloads"] = downloads;
    JsonFile::write(QDir(data_dir).filePath(QStringLiteral("downloads.json")), list, 2);
}

// A schedule of two downloads ahead and a short history, as a user would have them.
static void write_schedule_and_history(const QString &data_dir)
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const double hour = 3600.0;
    auto record = [](const char *id, const char *url, const char *title, const char *format, double due) {
        ordered_json item = ordered_json::object();
        item["id"] = id;
        item["url"] = url;
        item["format_id"] = format;
        item["title"] = title;
        item["options"] = ordered_json::object();
        item["schedule_time"] = due;
        item["added_time"] = due - 86400.0;
        item["status"] = "scheduled";
        return item;
    };
    const double evening = std::floor((now + 2 * hour + 300) / 60.0) * 60.0;
    const double tomorrow = std::floor((now + 26 * hour) / 60.0) * 60.0;
    ordered_json schedule = ordered_json::array(
        {record("3f9a1c27", "https://www.example.com/watch?v=sunset", "Sunset over the bay & the hills", "best", evening),
         record("b41e07d2", "https://www.example.com/watch?v=lecture", "محاضرة الفيزياء الأولى", "bestaudio",
                tomorrow)});
    ordered_json completed = ordered_json::array();
    const char *titles[] = {"Morning walk in the park", "رحلة إلى الجبال", "Cooking class: bread", "Live concert"};
    for (int i = 0; i < 4; ++i) {
        ordered_json item = record("0000000", "https://www.example.com/watch", titles[i], "best", now - (10 - i) * hour);
        item["status"] = "completed";
        item["download_time"] = 40.0 + 25 * i;
        item["time"] = now - (10 - i) * hour + 60;
        item["size"] = (i + 1) * 48 * 1024 * 1024;
        completed.push_back(item);
    }
    ordered_json failed = ordered_json::array();
    ordered_json broken = record("0000000", "https://www.example.com/watch?v=gone", "Removed video", "worst", now - 5 * hour);
    broken["status"] = "failed";
    broken["error"] = "Download failed with error code: 1";
    broken["time"] = now - 5 * hour + 20;
    failed.push_back(broken);
    JsonFile::write(QDir(data_dir).filePath(QStringLiteral("schedule.json")), schedule, 2);
    JsonFile::write(QDir(data_dir).filePath(QStringLiteral("download_history.json")),
                    ordered_json{{"completed", completed}, {"failed", failed}}, 2);
}

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    const QStringList only = argc > 2 ? QString::fromLocal8Bit(argv[2]).split(u',') : QStringList();
    test::TestEnvironment::isolate();
    QDir().mkpath(folder);

    const bool tour = only == QStringList{QStringLiteral("tour")};
    const bool search_tour = only == QStringList{QStringLiteral("search")};
    const bool player_tour = only == QStringList{QStringLiteral("player")};
    const bool playlist_tour = only == QStringList{QStringLiteral("playlist")};
    if (player_tour) {
        // ffplay plays without a sound card.
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    std::unique_ptr<test::TestHttpServer> server;
    QString page;
    QString search_stand_in;
    const bool convert_shot = only.contains(QStringLiteral("convert"));
    if (tour || search_tour || player_tour || playlist_tour || convert_shot) {
        const test::MediaFixture &media = test::MediaFixture::instance();
        if (!media.ok()) {
            std::fprintf(stderr, "media: %s\n", qPrintable(media.error()));
            return 1;
        }
        server = std::make_unique<test::TestHttpServer>();
        media.serve(*server);
        test::ScriptedReply reply;
        reply.content_type = "text/html; charset=utf-8";
        reply.body = "<html><head><title>Sunset over the bay &amp; the hills</title>"
                     "<meta property=\"og:image\" content=\""
                     + server->url(test::MediaFixture::url_path(QStringLiteral("thumbnail.jpg"))).toEncoded()
                     + "\"/></head><body><video src=\"/media/progressive.mp4\"></video></body></html>";
        server->add_route(QStringLiteral("/watch/sunset"), reply);
        page = server->url(QStringLiteral("/watch/sunset")).toString();
        close_message_boxes();
        if (search_tour)
            search_stand_in = write_search_stand_in(*server, page);
    }

    for (const char *language : {"ar", "en"}) {
        // A program folder with a name a reader recognises, in the isolated home folder.
        const QString program = QDir::home().filePath(QStringLiteral("Orvex Downloader Pro"));
        QDir().mkpath(program);
        AppPaths::set_script_dir(program);
        lang().set_current_language(QLatin1String(language));
        if (only.contains(QStringLiteral("scheduler")) || only.contains(QStringLiteral("statistics"))
            || only.contains(QStringLiteral("dark")))
            write_schedule_and_history(AppPaths::get_ffmpeg_bin_dir());
        if (only.isEmpty() || only.contains(QStringLiteral("downloads")) || only.contains(QStringLiteral("dark")))
            write_downloads_list(AppPaths::get_ffmpeg_bin_dir());
        QMainWindow window;
        auto *app = new YouTubeDownloaderApp(&window);
        app->ytdlp_exec_path = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
        app->setup_ffmpeg_environment();
        window.setFixedSize(WindowPlacement::final_size());
        window.show();
        settle(3000);   // the tool checks and the connection indicator
        const bool options_shot = only.contains(QStringLiteral("options"));
        if (only == QStringList{QStringLiteral("clipboard")}) {
            app->notebook->setCurrentWidget(app->download_tab);
            app->clipboard_bar->offer(QStringLiteral("https://www.example.com/watch?v=sunset-over-the-bay"));
            for (const bool dark : {false, true}) {
                if (dark)
                    app->toggle_dark_mode();
                settle(300);
                if (!save(window, QDir(folder).filePath(QStringLiteral("clipboard-") + (dark ? QStringLiteral("dark-") : QString())
                                                        + QLatin1String(language) + QStringLiteral(".png"))))
                    return 1;
            }
            continue;
        }
        if (only.contains(QStringLiteral("dark"))) {
            app->toggle_dark_mode();
            if (options_shot
                && !save_options_dialog(*app, QDir(folder).filePath(QStringLiteral("download-options-dark-")
                                                                    + QLatin1String(language) + QStringLiteral(".png"))))
                return 1;
            app->translation_view->source_text->setPlainText(QStringLiteral("download the video and play the audio"));
            for (const auto &[name, page] : main_pages(*app)) {
                app->notebook->setCurrentWidget(page);
                if (page == app->plugins_tab)
                    app->plugins_notebook->setCurrentWidget(app->translation_view);
                settle(300);
                if (!save(window, QDir(folder).filePath(name + QStringLiteral("-dark-") + QLatin1String(language)
                                                        + QStringLiteral(".png"))))
                    return 1;
            }
            // And every Plugins page: <page>-dark-<language>.png ("scheduler_tab" gives "scheduler").
            app->notebook->setCurrentWidget(app->plugins_tab);
            for (int page = 0; page < app->plugins_notebook->count(); ++page) {
                app->plugins_notebook->setCurrentIndex(page);
                settle(300);
                QString name = app->plugins_notebook->widget(page)->objectName();
                name.chop(QStringLiteral("_tab").size());
                if (!save(window, QDir(folder).filePath(name + QStringLiteral("-dark-") + QLatin1String(language)
                                                        + QStringLiteral(".png"))))
                    return 1;
            }
            continue;
        }
        if (search_tour) {
            app->ytdlp_exec_path = search_stand_in;
            app->notebook->setCurrentWidget(app->search_tab);
            app->search_tab->search_entry->setText(QStringLiteral("sunset"));
            app->search_tab->search_btn->click();
            wait_for(app->search_tab, &SearchTab::cards_shown, 60);
            settle(1500);   // the thumbnails
            const QList<SearchResultCard *> cards = app->search_tab->cards();
            if (!cards.isEmpty() && cards.first()->fetch_button) {
                cards.first()->fetch_button->click();
                wait_for(app->search_jobs, &SearchJobs::details_finished, 60);
                settle(300);
            }
            if (!save(window, QDir(folder).filePath(QStringLiteral("search-results-") + QLatin1String(language) +
                                                    QStringLiteral(".png"))))
                return 1;
            continue;
        }
        if (playlist_tour) {
            app->show_playlist_tab(server->url(test::MediaFixture::url_path(QStringLiteral("feed.rss"))).toString());
            wait_for(app->playlist_downloader, &PlaylistDownloader::list_shown, 60);
            settle(300);
            if (!save(window, QDir(folder).filePath(QStringLiteral("playlist-") + QLatin1String(language) +
                                                    QStringLiteral(".png"))))
                return 1;
            continue;
        }
        if (player_tour) {
            const QString suffix = u'-' + QLatin1String(language) + QStringLiteral(".png");
            const QString clip = QDir(program).filePath(QStringLiteral("Sunset over the bay.mp4"));
            QFile::remove(clip);
            QFile::copy(test::MediaFixture::instance().progressive_mp4(), clip);
            app->set_download_directory(program);
            app->download_tab->url_entry->setText(page);
            PlayerControls *controls = app->player_controls;
            controls->play_media(clip);
            settle(800);
            controls->show_play_menu();
            settle(300);
            if (!save_with_menu(window, controls->open_menu(), QDir(folder).filePath(QStringLiteral("play-menu") + suffix)))
                return 1;
            controls->open_menu()->close();
            controls->stop_playback();
            controls->show_new_player_menu();
            settle(300);
            if (!save_with_menu(window, controls->open_menu(),
                                QDir(folder).filePath(QStringLiteral("new-player-menu") + suffix)))
                return 1;
            controls->open_menu()->close();
            controls->stream_from_url_dialog();
            StreamDialog *dialog = controls->stream_dialog();
            dialog->url_entry->setText(page);
            dialog->quality_combobox->setCurrentIndex(3);
            settle(300);
            if (!save(*dialog, QDir(folder).filePath(QStringLiteral("stream-dialog") + suffix)))
                return 1;
            dialog->reject();
            settle(100);
            continue;
        }
        if (tour) {
            const QString suffix = u'-' + QLatin1String(language) + QStringLiteral(".png");
            app->download_tab->url_entry->setText(page);
            app->download_tab->get_formats_button->click();
            wait_for(app->download_jobs, &DownloadJobs::listing_finished, 60);
            settle(1500);   // the thumbnail
            if (!save(window, QDir(folder).filePath(QStringLiteral("listed") + suffix)))
                return 1;
            app->download_tab->download_button->click();
            wait_for(app->download_jobs, &DownloadJobs::download_finished, 60);
            settle(300);
            if (!save(window, QDir(folder).filePath(QStringLiteral("downloaded") + suffix)))
                return 1;
            continue;
        }
        if (convert_shot) {
            const QString clip = QDir(program).filePath(QStringLiteral("Sunset over the bay.mp4"));
            QFile::remove(clip);
            QFile::copy(test::MediaFixture::instance().progressive_mp4(), clip);
            QFile::remove(QDir(program).filePath(QStringLiteral("Sunset over the bay_converted.mp4")));
            app->ffmpeg_exec_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
            app->notebook->setCurrentWidget(app->convert_view);
            app->convert_view->choose_file(clip);
            app->convert_view->convert_button->click();
            if (ConversionRun *run = app->convert_view->convert_process())
                wait_for(run, &ConversionRun::finished, 60);
            settle(800);   // the report and the buttons
        }
        if (options_shot
            && !save_options_dialog(*app, QDir(folder).filePath(QStringLiteral("download-options-")
                                                                + QLatin1String(language) + QStringLiteral(".png"))))
            return 1;
        if (only.contains(QStringLiteral("batch"))) {
            app->notebook->setCurrentWidget(app->plugins_tab);
            app->plugins_notebook->setCurrentWidget(app->batch_tab);
            app->batch_tab->batch_links_text->setPlainText(
                QStringLiteral("https://www.example.com/watch?v=first\nhttps://www.example.com/watch?v=second"));
            settle(300);
            if (!save(window, QDir(folder).filePath(QStringLiteral("batch-") + QLatin1String(language) + QStringLiteral(".png"))))
                return 1;
        }
        const std::pair<const char *, QWidget *> sub_tabs[] = {{"subtitles", app->subtitles_tab},
                                                               {"thumbnails", app->thumbnails_tab},
                                                               {"scheduler", app->scheduler_tab},
                                                               {"statistics", app->statistics_tab}};
        for (const auto &[sub_tab, widget] : sub_tabs) {
            if (!only.contains(QLatin1String(sub_tab)))
                continue;
            app->notebook->setCurrentWidget(app->plugins_tab);
            app->plugins_notebook->setCurrentWidget(widget);
            settle(300);
            if (!save(window, QDir(folder).filePath(QLatin1String(sub_tab) + u'-' + QLatin1String(language)
                                                    + QStringLiteral(".png"))))
                return 1;
        }
        if (only.contains(QStringLiteral("organizer"))) {
            // A sample download folder with two copies of one clip and a subtitle.
            const QString downloads = QDir::home().filePath(QStringLiteral("Videos/Orvex"));
            QDir().mkpath(downloads + QStringLiteral("/Old"));
            const QByteArray clip(150000, 'c');
            for (const QString &name : {QStringLiteral("Sunset over the bay.mp4"), QStringLiteral("Old/Sunset (copy).mp4")}) {
                QFile file(QDir(downloads).filePath(name));
                if (file.open(QIODevice::WriteOnly))
                    file.write(clip);
            }
            QFile subtitle(QDir(downloads).filePath(QStringLiteral("Sunset over the bay.en.srt")));
            if (subtitle.open(QIODevice::WriteOnly))
                subtitle.write("1\n00:00:01,000 --> 00:00:02,000\nSunset\n");
            app->set_download_directory(downloads);
            app->notebook->setCurrentWidget(app->plugins_tab);
            app->plugins_notebook->setCurrentWidget(app->organizer_tab);
            app->organizer_tab->update_organizer_stats();
            wait_for(app->organizer_tab, &OrganizerTab::results_shown, 60);
            app->organizer_tab->duplicates_button->click();
            wait_for(app->organizer_tab, &OrganizerTab::results_shown, 60);
            settle(300);
            if (!save(window, QDir(folder).filePath(QStringLiteral("organizer-") + QLatin1String(language) + QStringLiteral(".png"))))
                return 1;
        }
        if (only.contains(QStringLiteral("translation"))) {
            app->notebook->setCurrentWidget(app->plugins_tab);
            app->plugins_notebook->setCurrentWidget(app->translation_view);
            app->translation_view->source_text->setPlainText(QStringLiteral("download the video and play the audio"));
            app->translation_view->translate_btn->click();
            wait_for(app->translation_view, &TranslationTab::translation_shown, 60);
            settle(300);
            if (!save(window, QDir(folder).filePath(QStringLiteral("translation-") + QLatin1String(language) + QStringLiteral(".png"))))
                return 1;
        }
        for (const auto &[name, page] : main_pages(*app)) {
            if (!only.isEmpty() && !only.contains(name))
                continue;
            app->notebook->setCurrentWidget(page);
            settle(300);
            if (!save(window, QDir(folder).filePath(name + u'-' + QLatin1String(language) + QStringLiteral(".png"))))
                return 1;
        }
    }
    return 0;
}
