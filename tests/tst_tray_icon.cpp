// The tray icon: its menu reaches the downloads list and the window, its
// tooltip follows the downloads that run, its texts follow the language, and
// a notification without a notification service goes to it. The test
// platform has no tray, so the icon is made and driven without one.

#include "MediaFixture.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/YouTubeDownloaderApp.h"
#include "desktop/DesktopNotifier.h"
#include "desktop/TrayIcon.h"
#include "downloads/DownloadActivityText.h"
#include "downloads/DownloadQueue.h"
#include "downloads/DownloadRecord.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using State = DownloadRecord::State;

namespace {

constexpr int download_timeout_ms = 90 * 1000;

// The menu's entries as the tray shows them, in order.
QStringList menu_texts(const TrayIcon &tray)
{
    QStringList texts;
    for (QAction *action : tray.menu()->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

QStringList expected_menu_texts()
{
    return {TextFormat::caption(lang().get("tray_show_window")), TextFormat::caption(lang().get("downloads_pause_all")),
            TextFormat::caption(lang().get("downloads_resume_all")), TextFormat::caption(lang().get("tray_quit"))};
}

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TestHttpServer> server_;
    QString ytdlp_;

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
        const test::MediaFixture &fixture = test::MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        server_ = std::make_unique<test::TestHttpServer>();
        fixture.serve(*server_);
        test::ScriptedReply slow;
        slow.chunk_size = 4096;
        slow.chunk_delay_ms = 150;
        server_->serve_file(u"/slow/clip.mp4"_s, fixture.progressive_mp4(), slow);
    }

    void init() { lang().set_current_language(u"en"_s); }

    // Pause all and Resume all act on the downloads list; Show window and
    // Quit ask the application; the tooltip names the program, and while a
    // download runs also how many run and how far they are.
    void menu_and_tooltip_follow_the_downloads()
    {
        DownloadQueue queue{QString()};
        const QString ytdlp = ytdlp_;
        queue.set_tools_source([ytdlp] { return DownloadQueue::Tools{ytdlp, {}}; });
        TrayIcon tray(queue, false);
        QVERIFY(!tray.available());
        QVERIFY(!tray.icon()->isVisible());
        QCOMPARE(menu_texts(tray), expected_menu_texts());
        const QString idle = u"Orvex Downloader Pro"_s;
        QCOMPARE(tray.tool_tip(), idle);
        QCOMPARE(tray.icon()->contextMenu(), tray.menu());

        QTemporaryDir folder;
        DownloadRecord row;
        row.url = server_->url(u"/slow/clip.mp4"_s).toString();
        row.folder = folder.path();
        row.format = u"best"_s;
        row.origin = u"download"_s;
        const quint64 id = queue.add(row);
        QTRY_VERIFY_WITH_TIMEOUT(queue.find(id)->state == State::Downloading && queue.overall_percent() > 0,
                                 download_timeout_ms);
        const auto now = [&queue] { return DownloadActivityText::tray_tooltip(queue.running_count(), queue.overall_percent()); };
        QTRY_COMPARE(tray.tool_tip(), now());
        QVERIFY2(tray.tool_tip().startsWith(idle + u'\n'), qPrintable(tray.tool_tip()));
        QVERIFY2(tray.tool_tip().contains(u"1 running"_s), qPrintable(tray.tool_tip()));

        tray.pause_all_action->trigger();
        QCOMPARE(queue.find(id)->state, State::Paused);
        QTRY_COMPARE(tray.tool_tip(), idle);

        tray.resume_all_action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(queue.find(id)->running(), download_timeout_ms);
        QTRY_VERIFY(tray.tool_tip() != idle);
        QTRY_COMPARE_WITH_TIMEOUT(queue.find(id)->state, State::Completed, download_timeout_ms);
        QTRY_COMPARE(tray.tool_tip(), idle);

        QSignalSpy show(&tray, &TrayIcon::show_requested);
        QSignalSpy quit(&tray, &TrayIcon::quit_requested);
        tray.show_window_action->trigger();
        QCOMPARE(show.size(), 1);
        QCOMPARE(quit.size(), 0);
        tray.quit_action->trigger();
        QCOMPARE(quit.size(), 1);
        // A tray that shows up later shows the icon.
        tray.set_available(true);
        QVERIFY(tray.available());
    }

    // The window's tray follows the language switch: menu and tooltip; and
    // where neither a notification service nor a tray is there, a download's
    // notice ends in the console and nothing breaks.
    void texts_follow_the_language_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Arabic first") << u"ar"_s;
        QTest::newRow("English first") << u"en"_s;
    }
    void texts_follow_the_language()
    {
        QFETCH(QString, language);
        lang().set_current_language(language);
        AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
        QMainWindow window;
        auto *app = new YouTubeDownloaderApp(&window);
        QVERIFY(app->tray_icon);
        QCOMPARE(app->tray_icon->available(), QSystemTrayIcon::isSystemTrayAvailable());
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(menu_texts(*app->tray_icon), expected_menu_texts());
            QCOMPARE(app->tray_icon->tool_tip(), lang().get("tray_tooltip_idle"));
            app->toggle_language();
        }
        QCOMPARE(lang().current_language(), language);

        QVERIFY(app->desktop_notifier);
        QSignalSpy fell_back(app->desktop_notifier, &DesktopNotifier::fell_back);
        app->desktop_notifier->notify({lang().get("notify_download_complete"), u"Clip"_s, u"/tmp"_s, false});
        QTRY_COMPARE(fell_back.size(), 1);
        QCOMPARE(fell_back.first().at(1).toBool(), false);   // neither a service nor a tray: the console
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_tray_icon.moc"
