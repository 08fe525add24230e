/*
 * Builds the whole application window once and drives it with simulated clicks and keys, then
 * checks captions, layout direction, placement and the settings files on disk. The tests share
 * that window, the language behind lang() and one program folder, and Qt Test runs them in the
 * order they are declared. Tests that switch the language therefore end in Arabic, and the check
 * of freshly created files comes before anything rewrites them. Only the last test builds a second
 * window, in a program folder where construction has to fail.
 */
#include "ModalAnswerer.h"
#include "ShownCaption.h"
#include "TestEnvironment.h"

#include "app/AppPaths.h"
#include "app/Startup.h"
#include "app/SubTabStrip.h"
#include "app/WindowPlacement.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "downloads/DownloadsTab.h"
#include "search/SearchTab.h"
#include "extras/OrganizerTab.h"
#include "playback/PlaybackControl.h"
#include "tools/ToolsTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace orvex;

namespace {

// Gathers the captions in tab order, so one comparison with a list checks text, order and number
// together.
QStringList tab_texts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts.append(test::shown_caption(tabs->tabText(i)));
    return texts;
}

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file and
// shows up plainly in a failed comparison.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    QString program_;
    // Owns the window from initTestCase until cleanupTestCase; the tests in between all work on
    // this one.
    std::unique_ptr<QMainWindow> window_;
    // Built on window_ and not deleted by the tests.
    YouTubeDownloaderApp *app_ = nullptr;

    // The window's direction, seen on the Download tab's address row: the
    // caption stands at the reading start of its entry; the entry and the
    // folder line stay left to right whatever the window does.
    void verify_direction(Qt::LayoutDirection direction)
    {
        QCOMPARE(QApplication::layoutDirection(), direction);
        QCOMPARE(window_->layoutDirection(), direction);
        QCOMPARE(app_->notebook->tabBar()->layoutDirection(), direction);
        DownloadTab *tab = app_->download_tab;
        QCOMPARE(tab->url_entry->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(tab->dir_label->layoutDirection(), Qt::LeftToRight);
        // Gives the left edge in the tab's own coordinates, so widgets with different parents can
        // be compared.
        auto left_of = [tab](const QWidget *widget) { return widget->mapTo(tab, QPoint(0, 0)).x(); };
        if (direction == Qt::RightToLeft) {
            // The caption must start beyond the entry's last pixel: an entry at x 10 and 300 wide
            // ends at 309, so the caption starts at 310 or later. QTRY_VERIFY keeps polling,
            // because a layout may be applied only once events run.
            QTRY_VERIFY(left_of(tab->url_label) > left_of(tab->url_entry) + tab->url_entry->width() - 1);
        } else {
            // The mirror case: the caption's last pixel lies left of the entry's first.
            QTRY_VERIFY(left_of(tab->url_label) + tab->url_label->width() - 1 < left_of(tab->url_entry));
        }
        // The organizer's report lines up at the reading start too.
        const Qt::Alignment report = app_->organizer_tab->organizer_results_text->document()->defaultTextOption().alignment();
        // The mask keeps only the horizontal left and right bits, so a vertical alignment flag
        // cannot upset the comparison.
        QCOMPARE(report & (Qt::AlignLeft | Qt::AlignRight), direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        // The first main tab stands at the reading start of the tab row.
        const QTabBar *bar = app_->notebook->tabBar();
        if (direction == Qt::RightToLeft)
            QTRY_VERIFY(bar->tabRect(0).center().x() > bar->tabRect(1).center().x());
        else
            QTRY_VERIFY(bar->tabRect(0).center().x() < bar->tabRect(1).center().x());
    }

private Q_SLOTS:
    // The order matters: the script directory is set before lang() is asked and before the
    // application is built, so that the settings files land in this test's program folder.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        QCOMPARE(lang().current_language(), QStringLiteral("ar"));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        window_->show();
        // Clicks and measured positions need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    void cleanupTestCase() { window_.reset(); }

    void first_construction_creates_the_settings_files()
    {
        // The settings live in ffmpeg/bin below the script directory, and construction has to
        // create that folder and its files.
        const QDir data(QDir(program_).filePath(QStringLiteral("ffmpeg/bin")));
        QCOMPARE(read_all(data.filePath(QStringLiteral("config.json"))), QByteArray("{\n    \"lang\": \"ar\"\n}"));
        // The layouts differ by file: the history is indented by two spaces, config.json by four,
        // and the empty lists are a bare [].
        QCOMPARE(read_all(data.filePath(QStringLiteral("download_history.json"))),
                 QByteArray("{\n  \"completed\": [],\n  \"failed\": []\n}"));
        QCOMPARE(read_all(data.filePath(QStringLiteral("schedule.json"))), QByteArray("[]"));
        QCOMPARE(read_all(data.filePath(QStringLiteral("translation_history.json"))), QByteArray("[]"));
    }

    void window_has_its_tabs_in_arabic()
    {
        // Read right to left, as the Arabic sentence it is, though it opens with the Latin name.
        QCOMPARE(window_->windowTitle(),
                 TextFormat::right_to_left(QStringLiteral("Orvex Downloader Pro - تحميل وتحويل وتشغيل الوسائط")));
        QVERIFY(window_->windowTitle().startsWith(QChar(TextFormat::right_to_left_mark)));
        QCOMPARE(tab_texts(app_->notebook),
                 (QStringList{QStringLiteral("⬇️ تنزيل الفيديو"), QStringLiteral("📥 التنزيلات"),
                              QStringLiteral("🔍 بحث وتحميل"), QStringLiteral("🔄 تحويل الملفات"),
                              QStringLiteral("🧩 الإضافات"), QStringLiteral("🛠️ أدوات البرنامج")}));
        // The downloads list right after the Download tab.
        const QList<QWidget *> pages{app_->download_tab, app_->downloads_tab, app_->search_tab,
                                     app_->convert_tab,  app_->plugins_tab,   app_->tools_tab};
        // Captions alone could sit on the wrong pages, so the page behind each tab is compared by
        // pointer too.
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(app_->notebook->widget(i), pages.at(i));
        // The playlist frame exists but is no tab until a playlist is opened.
        QVERIFY(app_->playlist_tab);
        QCOMPARE(app_->notebook->indexOf(app_->playlist_tab), -1);
        QCOMPARE(app_->plugins_notebook->count(), 7);
        QCOMPARE(app_->plugins_notebook->tabText(0), lang().get("subtitles_download"));
        QCOMPARE(app_->plugins_notebook->tabText(6), lang().get("translation"));
        // The button names the language a click would switch to, not the current one.
        QCOMPARE(app_->download_tab->lang_btn->text(), QStringLiteral("🇺🇸 English"));
        QCOMPARE(app_->download_tab->progress_label->text(), QStringLiteral("0%"));
    }

    void language_switch_relabels_the_window()
    {
        // The paths are set by hand, so the tool line does not depend on what is installed: a
        // filled yt-dlp path and an empty FFmpeg path must give one tick and one cross.
        app_->ytdlp_exec_path = QStringLiteral("/usr/bin/yt-dlp");
        app_->ffmpeg_exec_path.clear();
        // A passing message, put here to see that the switch overwrites it.
        app_->download_tab->status_label->setText(QStringLiteral("⏳ busy"));

        QTest::mouseClick(app_->download_tab->lang_btn, Qt::LeftButton);

        QCOMPARE(lang().current_language(), QStringLiteral("en"));
        QCOMPARE(window_->windowTitle(), QStringLiteral("Orvex Downloader Pro - Download, Convert & Play Media"));
        QCOMPARE(tab_texts(app_->notebook),
                 (QStringList{QStringLiteral("⬇️ Video Download"), QStringLiteral("📥 Downloads"),
                              QStringLiteral("🔍 Search & Download"), QStringLiteral("🔄 File Converter"),
                              QStringLiteral("🧩 Plugins"), QStringLiteral("🛠️ Tools")}));
        QCOMPARE(tab_texts(app_->plugins_notebook),
                 (QStringList{QStringLiteral("📝Download Subtitles"), QStringLiteral("🖼Download Thumbnails"),
                              QStringLiteral("📁File Organizer"), QStringLiteral("⏰Download Scheduler"),
                              QStringLiteral("📊Statistics"), QStringLiteral("🔢Batch Download"),
                              QStringLiteral("🌐Translation")}));
        QCOMPARE(app_->download_tab->lang_btn->text(), QStringLiteral("🇸🇦 العربية"));
        // A registered caption returns to its catalogue text.
        QCOMPARE(app_->download_tab->status_label->text(), QStringLiteral("✅ Status: Ready"));
        QCOMPARE(app_->download_tab->ffmpeg_status_label->text(),
                 QStringLiteral("❌ FFmpeg Not Found | ✅ yt-dlp installed"));
        QCOMPARE(read_all(lang().config_file()), QByteArray("{\n    \"lang\": \"en\"\n}"));

        // Switches back, both to check the return and because later tests expect Arabic.
        QTest::mouseClick(app_->download_tab->lang_btn, Qt::LeftButton);
        QCOMPARE(lang().current_language(), QStringLiteral("ar"));
        QCOMPARE(app_->notebook->tabText(0), QStringLiteral("⬇️ تنزيل الفيديو"));
        QCOMPARE(app_->download_tab->lang_btn->text(), QStringLiteral("🇺🇸 English"));
        QCOMPARE(read_all(lang().config_file()), QByteArray("{\n    \"lang\": \"ar\"\n}"));
    }

    // Arabic lays the window out right to left, English left to right, and
    // a switch turns it over at once; addresses and paths read from the left
    // in both.
    void layout_follows_the_language()
    {
        // The Download tab must be in front, since verify_direction measures widgets on it and a
        // hidden page may not be laid out yet.
        app_->notebook->setCurrentWidget(app_->download_tab);
        QCOMPARE(lang().current_language(), QStringLiteral("ar"));
        verify_direction(Qt::RightToLeft);
        QTest::mouseClick(app_->download_tab->lang_btn, Qt::LeftButton);
        QCOMPARE(lang().current_language(), QStringLiteral("en"));
        verify_direction(Qt::LeftToRight);
        QTest::mouseClick(app_->download_tab->lang_btn, Qt::LeftButton);
        QCOMPARE(lang().current_language(), QStringLiteral("ar"));
        verify_direction(Qt::RightToLeft);
    }

    // The Tools tab's choice keeps Arabic left to right, at once and in the
    // settings file; the file holds the choice only once one was made.
    void mirroring_can_be_turned_off()
    {
        const QString config = lang().config_file();
        // Relies on no earlier test having made the choice, as the key appears only once the box
        // is clicked.
        QCOMPARE(read_all(config), QByteArray("{\n    \"lang\": \"ar\"\n}"));
        QCheckBox *check = app_->tools_tab->mirror_layout_check;
        app_->notebook->setCurrentWidget(app_->tools_tab);
        QTRY_VERIFY(check->isVisible());
        QVERIFY(check->isChecked());

        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(!check->isChecked());
        QCOMPARE(read_all(config), QByteArray("{\n    \"lang\": \"ar\",\n    \"mirror_layout\": false\n}"));
        app_->notebook->setCurrentWidget(app_->download_tab);
        // The language is still Arabic, so only the choice can have turned the window.
        verify_direction(Qt::LeftToRight);
        // A trip through English and back must not bring the mirroring back.
        QTest::mouseClick(app_->download_tab->lang_btn, Qt::LeftButton);
        verify_direction(Qt::LeftToRight);
        QTest::mouseClick(app_->download_tab->lang_btn, Qt::LeftButton);
        QCOMPARE(lang().current_language(), QStringLiteral("ar"));
        verify_direction(Qt::LeftToRight);

        app_->notebook->setCurrentWidget(app_->tools_tab);
        QTRY_VERIFY(check->isVisible());
        QTest::mouseClick(check, Qt::LeftButton);
        QVERIFY(check->isChecked());
        // Ticking the box again stores true; the key stays in the file from here on.
        QCOMPARE(read_all(config), QByteArray("{\n    \"lang\": \"ar\",\n    \"mirror_layout\": true\n}"));
        app_->notebook->setCurrentWidget(app_->download_tab);
        verify_direction(Qt::RightToLeft);
    }

    // Every Plugins page is one click away in both languages at the
    // window's fixed size: each caption shows whole, none hides behind
    // scroll arrows, and the captions and the pages follow each other.
    void plugins_captions_show_whole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Arabic") << QStringLiteral("ar");
        QTest::newRow("English") << QStringLiteral("en");
    }

    void plugins_captions_show_whole()
    {
        QFETCH(QString, language);
        // Set directly and not through the button, so each row starts from a known language;
        // update_ui_texts then puts it on the widgets.
        lang().set_current_language(language);
        app_->update_ui_texts();
        // The widths below mean something only at the window's final, fixed size.
        Startup::place_window(*window_);
        app_->notebook->setCurrentWidget(app_->plugins_tab);
        const QList<QToolButton *> buttons = app_->plugins_strip->buttons();
        QCOMPARE(buttons.size(), app_->plugins_notebook->count());
        // The strip of buttons stands in for the notebook's own tab bar, which has to stay hidden.
        QVERIFY(!app_->plugins_notebook->tabBar()->isVisible());
        for (int i = 0; i < buttons.size(); ++i) {
            QToolButton *button = buttons.at(i);
            const QString caption = test::shown_caption(button->text());
            QCOMPARE(caption, test::shown_caption(app_->plugins_notebook->tabText(i)));
            QVERIFY2(button->isVisible(), qPrintable(caption));
            // isVisible stays true for a button clipped away by its parent, so the region actually
            // drawn is checked as well.
            QVERIFY2(button->rect().intersects(button->visibleRegion().boundingRect()), qPrintable(caption));
            // The text, its padding and the border on either side.
            const int needed = button->fontMetrics().horizontalAdvance(caption) + 10;
            // A caption 80 pixels wide needs a button of at least 90; a narrower one would cut the
            // text.
            QVERIFY2(needed <= button->width(),
                     qPrintable(QStringLiteral("%1: %2 > %3").arg(caption).arg(needed).arg(button->width())));
            QVERIFY(window_->rect().contains(button->mapTo(window_.get(), button->rect().bottomRight())));
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), caption);

            // From strip to notebook: the click must change the page and check the button.
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(app_->plugins_notebook->currentIndex(), i);
            QVERIFY(button->isChecked());
        }
        // The other way round: changing the page in code must move the checked button, and only
        // one may stay checked.
        app_->plugins_notebook->setCurrentIndex(2);
        QVERIFY(buttons.at(2)->isChecked());
        QCOMPARE(std::count_if(buttons.cbegin(), buttons.cend(), [](QToolButton *b) { return b->isChecked(); }), 1);
        // Leaves the shared window in Arabic after the English row.
        lang().set_current_language(QStringLiteral("ar"));
        app_->update_ui_texts();
    }

    void window_is_fixed_and_centred()
    {
        Startup::place_window(*window_);
        const QSize expected = WindowPlacement::final_size();
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(window_->minimumSize(), expected);
        QCOMPARE(window_->maximumSize(), expected);
        const QRect screen = window_->screen()->geometry();
        // centred() works on a screen that starts at 0,0, so the screen's own corner is added for
        // a monitor placed elsewhere.
        QCOMPARE(window_->pos(),
                 screen.topLeft() + WindowPlacement::centred(expected, screen.size()).topLeft());
    }

    // The text reads width x height + x + y, each offset being half the space left over. For Linux
    // that is (1920 - 700) / 2 = 610 and (1080 - 620) / 2 = 230. The "other" row has odd
    // remainders: 375 / 2 gives 187 and 189 / 2 gives 94.
    void placement_rules_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("geometry");
        QTest::newRow("linux") << int(Os::Linux) << QSize(1920, 1080) << "700x620+610+230";
        QTest::newRow("mac") << int(Os::Mac) << QSize(1440, 900) << "700x620+370+140";
        QTest::newRow("windows") << int(Os::Windows) << QSize(1366, 768) << "650x580+358+94";
        QTest::newRow("other") << int(Os::Other) << QSize(1025, 769) << "650x580+187+94";
        // A screen smaller than the window gives negative offsets, rounded down: (641 - 700) / 2
        // is -29.5 and becomes -30, where plain integer division in C++ would give -29.
        QTest::newRow("tiny screen") << int(Os::Linux) << QSize(641, 480) << "700x620+-30+-70";
    }

    void placement_rules()
    {
        QFETCH(int, os);
        QFETCH(QSize, screen);
        QFETCH(QString, geometry);
        const QRect rect = WindowPlacement::centred(WindowPlacement::final_size(Os(os)), screen);
        QCOMPARE(WindowPlacement::geometry_text(rect), geometry);
    }

    void keys_are_bound_on_the_window()
    {
        // The keys go to the window with the Plugins page in front, so they must work away from
        // the Download tab. Each press moves the volume by 10, and the pair leaves it as it was.
        app_->notebook->setCurrentWidget(app_->plugins_tab);
        const int before = app_->playback()->volume_level();
        QTest::keyClick(window_.get(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(app_->playback()->volume_level(), before - 10);
        QTest::keyClick(window_.get(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(app_->playback()->volume_level(), before);
    }

    void tool_line_leads_to_the_tools_tab()
    {
        app_->notebook->setCurrentWidget(app_->download_tab);
        QTest::mouseClick(app_->download_tab->ffmpeg_status_label, Qt::LeftButton);
        QCOMPARE(app_->notebook->currentWidget(), app_->tools_tab);
    }

    void failed_construction_shows_the_red_label()
    {
        const QString program = test::TestEnvironment::make_program_dir();
        // A folder where the history file must go: the settings files cannot be created.
        QVERIFY(QDir().mkpath(QDir(program).filePath(QStringLiteral("ffmpeg/bin/download_history.json"))));
        AppPaths::set_script_dir(program);
        QMainWindow window;
        QString error;
        // The constructor must throw. If it does not, error stays empty and the check below fails.
        try {
            YouTubeDownloaderApp app(&window);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Restored before any check, because a failed QVERIFY2 leaves the function at once.
        AppPaths::set_script_dir(program_);
        QVERIFY2(error.contains(QStringLiteral("download_history.json")), qPrintable(error));

        // The padding makes the message longer than 100 characters, so the cut to the first 100 is
        // really put to use.
        const QString long_error = error + QString(200, QLatin1Char('x'));
        Startup::show_construction_error(window, long_error);
        auto *label = window.findChild<QLabel *>(QStringLiteral("startup_error_label"));
        QVERIFY(label);
        QCOMPARE(label->text(), lang().get("error_starting_app") + QStringLiteral(":\n") + long_error.left(100));
        QVERIFY(label->styleSheet().contains(QStringLiteral("red")));
    }
};

// Starts a full QApplication, which the widgets here need.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
