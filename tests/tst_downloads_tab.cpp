/*
 * Checks the downloads tab in a real main window, with downloads made by yt-dlp from a local HTTP
 * server. Most tests write a prepared list file, build a window that reads it, then act on the
 * buttons, the table or the menu and check the queue, the model and the files on disk. The order
 * matters: the list has to be on disk before build_window(), and the helpers that reach the tab or
 * the queue work only after it. The tests of cell, title and caption texts need no window and call
 * the text functions directly. The HTTP server and the language object outlive each single test,
 * so the slow downloads have a route each and the language is put back after every test.
 */
#include "MediaFixture.h"
#include "ModalAnswerer.h"
#include "ShownCaption.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/ContrastRatio.h"
#include "app/JsonFile.h"
#include "app/Platform.h"
#include "app/ThemePalette.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "downloads/DownloadActivityText.h"
#include "downloads/DownloadListModel.h"
#include "downloads/DownloadQueue.h"
#include "downloads/DownloadsTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "playback/PlaybackControl.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::MediaFixture;
using test::StandIn;
using test::TestHttpServer;
using State = DownloadRecord::State;

namespace {

// A file that cannot be opened gives a marker, not an empty array, so a failed comparison tells a
// missing file from an empty one. A check that some text is absent also passes on the marker, so
// it needs a second check that other text is present.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The id also sets the address and the time: id 3 gives watch?v=3 and 1700000003, so rows of one
// list differ and later ids are newer. The folder is only a name here. Tests that download or open
// something put downloads_ in its place.
DownloadRecord record_of(quint64 id, const QString &title, State state, double percent = 0, const QString &error = {})
{
    DownloadRecord record;
    record.id = id;
    record.url = QStringLiteral("https://www.example.com/watch?v=%1").arg(id);
    record.title = title;
    record.folder = QStringLiteral("/home/user/Videos");
    record.format = QStringLiteral("best");
    record.origin = QStringLiteral("download");
    record.state = state;
    record.percent = percent;
    record.error = error;
    record.added = 1700000000 + qint64(id);
    return record;
}

// The tab's enabled action buttons, in a fixed order, by what they do ("pause", "open_folder").
QStringList enabled_buttons(const DownloadsTab *tab)
{
    QStringList names;
    // The expected lists in the tests are compared as ordered lists, so they have to follow the
    // order of this array: resume before cancel, play before open_folder, the two "all" buttons
    // last.
    const QPushButton *const buttons[] = {
        tab->downloads_pause_button,  tab->downloads_resume_button,     tab->downloads_cancel_button,
        tab->downloads_retry_button,  tab->downloads_play_button,       tab->downloads_open_folder_button,
        tab->downloads_remove_button, tab->downloads_pause_all_button, tab->downloads_resume_all_button};
    for (const QPushButton *button : buttons) {
        // objectName() returns a copy, so cutting it leaves the button's own name alone:
        // downloads_open_folder_button is listed as open_folder.
        if (button->isEnabled())
            names << button->objectName().remove(u"downloads_"_s).remove(u"_button"_s);
    }
    return names;
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around every test function and every
// row of its data. A slot whose name ends in _data fills the table for the slot of the same name
// without the ending, which reads its columns by name with QFETCH.
class TestDownloadsTab : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    // Set anew by init() for each test, as is downloads_, which lies inside it. The two tool paths
    // below are looked up once for the whole run.
    QString program_;
    QString downloads_;
    QString ytdlp_;
    QString ffmpeg_;
    // Owns the window. app_ is a plain pointer, built over this window and not deleted here, so it
    // must not be used between window_.reset() and the next build_window().
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;

    DownloadsTab *tab() const { return app_->downloads_tab; }
    DownloadQueue *queue() const { return app_->download_queue; }
    QString list_file() const { return QDir(AppPaths::get_ffmpeg_bin_dir()).filePath(QStringLiteral("downloads.json")); }

    // A list file as the program writes it, for the next window to read.
    void write_list(const QList<DownloadRecord> &rows)
    {
        // The next id is one more than the highest id in the list, whatever the order of the rows:
        // ids 1 to 4 give 5, a single row with id 5 gives 6, and an empty list gives 1. A download
        // added later then gets no id that is already taken.
        ordered_json list = ordered_json::object();
        quint64 next = 1;
        ordered_json downloads = ordered_json::array();
        for (const DownloadRecord &record : rows) {
            downloads.push_back(record.to_json());
            next = std::max(next, record.id + 1);
        }
        list["next_id"] = next;
        list["downloads"] = downloads;
        // A failed QVERIFY marks the test as failed but returns only from this helper; the calling
        // test goes on. The same holds for build_window() and build_window_over_four_rows().
        QVERIFY(QDir().mkpath(AppPaths::get_ffmpeg_bin_dir()));
        QVERIFY(JsonFile::write(list_file(), list, 2));
    }

    void build_window(const char *language = "en")
    {
        // The language is set before the window is made, so its first texts are already in that
        // language, without a switch.
        lang().set_current_language(QLatin1String(language));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // The paths are set on the finished app and before any test adds or retries a download, so
        // those use the tools found in initTestCase() and save into this test's own directory.
        app_->ytdlp_exec_path = ytdlp_;
        app_->ffmpeg_exec_path = ffmpeg_;
        app_->set_download_directory(downloads_);
        // A fixed size, since the tests compare column widths, button widths and the width of the
        // tab bar with the room there is. Waiting until the window is exposed and bringing the tab
        // to the front give the later clicks and grabs a laid out, visible page.
        window_->resize(700, 620);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        app_->notebook->setCurrentWidget(tab());
    }

    // The prepared list of four rows: completed, failed, paused and cancelled.
    void build_window_over_four_rows(const char *language = "en")
    {
        // Ids 1 to 4 stand in rows 0 to 3, and the tests address the rows by that position: 0
        // completed, 1 failed, 2 paused, 3 cancelled.
        DownloadRecord completed = record_of(1, QStringLiteral("Sunset over the bay"), State::Completed, 100);
        completed.folder = downloads_;
        completed.file = QDir(downloads_).filePath(QStringLiteral("Sunset over the bay.mp4"));
        completed.size = QStringLiteral("48.20MiB");
        // The completed row gets a real media file, which the play and remove tests rely on.
        // QFile::copy() does not overwrite, so this fails if the file is already there, for
        // example when the helper is called twice in one test.
        QVERIFY(QFile::copy(MediaFixture::instance().progressive_mp4(), completed.file));
        DownloadRecord failed = record_of(2, QStringLiteral("City lights"), State::Failed, 12,
                                          QStringLiteral("ERROR: [generic] Unable to download webpage: HTTP Error 404"));
        DownloadRecord paused = record_of(3, QStringLiteral("غروب الشمس"), State::Paused, 45.5);
        paused.size = QStringLiteral("150.50MiB");
        DownloadRecord cancelled = record_of(4, QStringLiteral("A concert"), State::Cancelled, 30);
        // Written before the window is built, because the window reads the list as it starts.
        write_list({completed, failed, paused, cancelled});
        build_window(language);
    }

    void select_rows(const QList<int> &rows)
    {
        // The selection is cleared once and each row is then added with Select, so {0, 2} ends
        // with both rows selected; ClearAndSelect in the loop would keep only the last. An empty
        // list leaves nothing selected.
        QTableView *view = tab()->downloads_view;
        view->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString cell(int row, DownloadListModel::Column column, int role = Qt::DisplayRole) const
    {
        // plain() takes off the marks that isolate() puts around figures and names, so the
        // expected strings in the tests can be written as ordinary text.
        return TextFormat::plain(tab()->downloads_model->index(row, column).data(role).toString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        // ffplay without a screen or a sound card; the app's children inherit it.
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
        // The fixture's media files are served for the whole run; tests get their addresses from
        // MediaFixture::url_path().
        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);
        ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
        ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
    }

    void init()
    {
        // A new directory for every test and data row, so that a list or a setting saved by one
        // does not turn up in the next.
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        // A settings file as the first start writes it, in English.
        lang().create_default_config();
        // Set and saved, not only set: limit_is_saved_and_applied() compares the settings file
        // byte for byte and expects exactly the "en" entry.
        lang().set_current_language(QStringLiteral("en"));
        lang().save_language();
        downloads_ = QDir(program_).filePath(QStringLiteral("downloads"));
        QVERIFY(QDir().mkpath(downloads_));
    }

    void cleanup()
    {
        // Tests of texts alone build no window, so app_ can be null here. Playback is stopped
        // while the app still exists, so that no player is left running after its window has gone.
        if (app_ && app_->playback())
            app_->playback()->stop();
        window_.reset();
        // Without this, cleanup() after a following test that builds no window would call into an
        // app whose window has already been destroyed.
        app_ = nullptr;
        lang().set_current_language(QStringLiteral("en"));
    }

    // What each cell says, in each language, for each state.
    void model_texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("state_text");
        QTest::addColumn<bool>("figures");   // speed and time left shown

        // The state travels through the table as an int and is cast back in model_texts(). The
        // texts are UTF-8 literals, hence fromUtf8() for them and fromLatin1() for the language
        // code.
        const auto row = [](const char *language, State state, const char *state_text, bool figures,
                            const char *error = "") {
            QTest::addRow("%s %s", language, qPrintable(DownloadRecord::state_name(state)))
                << QString::fromLatin1(language) << int(state) << QString::fromUtf8(error)
                << QString::fromUtf8(state_text) << figures;
        };
        row("en", State::Waiting, "Waiting", false);
        // Speed and time left are shown in three states only: fetching, downloading and merging.
        // In all the others the cells are empty.
        row("en", State::Fetching, "Fetching information", true);
        row("en", State::Downloading, "Downloading", true);
        row("en", State::Merging, "Merging", true);
        row("en", State::Paused, "Paused", false);
        row("en", State::Completed, "Completed", false);
        row("en", State::Failed, "Failed", false);
        row("en", State::Cancelled, "Cancelled", false);
        row("ar", State::Waiting, "في الانتظار", false);
        row("ar", State::Fetching, "جلب المعلومات", true);
        row("ar", State::Downloading, "جارٍ التنزيل", true);
        row("ar", State::Merging, "جارٍ الدمج", true);
        row("ar", State::Paused, "متوقف مؤقتاً", false);
        row("ar", State::Completed, "مكتمل", false);
        row("ar", State::Failed, "فشل", false);
        row("ar", State::Cancelled, "ملغى", false);
        // The error has two lines and only the first is expected after "Failed: ".
        QTest::addRow("en failed with its reason")
            << u"en"_s << int(State::Failed) << u"ERROR: Unable to download\nsecond line"_s
            << u"Failed: ERROR: Unable to download"_s << false;
        QTest::addRow("ar failed with its reason")
            << u"ar"_s << int(State::Failed) << u"ERROR: HTTP Error 404"_s << u"فشل: ERROR: HTTP Error 404"_s << false;
    }

    void model_texts()
    {
        QFETCH(QString, language);
        QFETCH(int, state);
        QFETCH(QString, error);
        QFETCH(QString, state_text);
        QFETCH(bool, figures);
        lang().set_current_language(language);
        DownloadRecord record = record_of(7, u"Clip (2024) - live"_s, State(state), 45.25, error);
        // Size, speed and time left are filled in for every state, so an empty speed cell in a
        // paused row shows that the model hides the figure, not that the record had none.
        record.size = u"150.50MiB"_s;
        record.speed = u"2.50MiB/s"_s;
        record.eta = u"00:42"_s;
        record.folder = u"/home/user/Videos"_s;

        QCOMPARE(TextFormat::plain(DownloadListModel::cell_text(record, DownloadListModel::StateColumn)), state_text);
        QCOMPARE(TextFormat::plain(DownloadListModel::cell_text(record, DownloadListModel::TitleColumn)),
                 u"Clip (2024) - live"_s);
        // The record holds 45.25, which is shown with one decimal and the half rounded up: 45.3%.
        // A completed row says 100% whatever the record holds, here still 45.25.
        QCOMPARE(TextFormat::plain(DownloadListModel::cell_text(record, DownloadListModel::ProgressColumn)),
                 State(state) == State::Completed ? u"100%"_s : u"45.3%"_s);
        QCOMPARE(TextFormat::plain(DownloadListModel::cell_text(record, DownloadListModel::SpeedColumn)),
                 figures ? u"2.50MiB/s"_s : QString());
        QCOMPARE(TextFormat::plain(DownloadListModel::cell_text(record, DownloadListModel::EtaColumn)),
                 figures ? u"00:42"_s : QString());
        // Figures, titles and paths stand apart, so that an Arabic row keeps their order.
        const QString size = DownloadListModel::cell_text(record, DownloadListModel::SizeColumn);
        // Compared without plain(), unlike the cells above, because here the isolating marks
        // themselves are what is checked.
        QCOMPARE(size, TextFormat::isolate(u"150.50MiB"_s));
        // The folder's own name, which a narrow column still shows.
        QCOMPARE(DownloadListModel::cell_text(record, DownloadListModel::FolderColumn), TextFormat::isolate(u"Videos"_s));
        // A failed row says why in its tooltip, whole.
        const QString tip = TextFormat::plain(DownloadListModel::tool_tip(record));
        // The tooltip is expected to equal the state text, so for the error of two lines it too
        // has the first line only. A failed row without a reason goes the other way, like the
        // other states, and its tooltip must contain the address.
        if (State(state) == State::Failed && !error.isEmpty())
            QCOMPARE(tip, state_text);
        else
            QVERIFY2(tip.contains(record.url), qPrintable(tip));
    }

    // The title and the tab's caption while downloads run, and plain otherwise.
    void activity_texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("running");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("short_caption");
        QTest::addColumn<QString>("description");

        // With nothing running, the percentage is passed as -1 and must appear nowhere: the title
        // and both captions are the plain ones and the description is empty.
        QTest::newRow("en idle") << u"en"_s << 0 << -1.0
                                 << u"Orvex Downloader Pro - Download, Convert & Play Media"_s << u"📥 Downloads"_s
                                 << u"📥 Downloads"_s << QString();
        // The percentage is cut to a whole number, not rounded: 45.7 gives 45%.
        QTest::newRow("en two at 45.7%") << u"en"_s << 2 << 45.7
                                         << u"⬇ 2 · 45% — Orvex Downloader Pro - Download, Convert & Play Media"_s
                                         << u"📥 Downloads (2 · 45%)"_s << u"📥 2 · 45%"_s
                                         << u"Downloads: 2 running, 45% done"_s;
        // Rounding would turn 99.9 into 100% while the download is still running; cutting gives
        // 99%.
        QTest::newRow("en one at 99.9% is not done") << u"en"_s << 1 << 99.9
                                                     << u"⬇ 1 · 99% — Orvex Downloader Pro - Download, Convert & Play Media"_s
                                                     << u"📥 Downloads (1 · 99%)"_s << u"📥 1 · 99%"_s
                                                     << u"Downloads: 1 running, 99% done"_s;
        QTest::newRow("ar idle") << u"ar"_s << 0 << -1.0
                                 << u"Orvex Downloader Pro - تحميل وتحويل وتشغيل الوسائط"_s << u"📥 التنزيلات"_s
                                 << u"📥 التنزيلات"_s << QString();
        // The Arabic title has the words for "downloading" after the number, where the English one
        // has the bare number. The short caption is the same in both languages, since it leaves
        // out the tab's name and the brackets.
        QTest::newRow("ar three at 5%") << u"ar"_s << 3 << 5.0
                                        << u"⬇ 3 قيد التنزيل · 5% — Orvex Downloader Pro - تحميل وتحويل وتشغيل الوسائط"_s
                                        << u"📥 التنزيلات (3 · 5%)"_s << u"📥 3 · 5%"_s
                                        << u"التنزيلات: 3 قيد التنزيل، تم 5%"_s;
    }

    void activity_texts()
    {
        QFETCH(QString, language);
        QFETCH(int, running);
        QFETCH(double, percent);
        QFETCH(QString, title);
        QFETCH(QString, caption);
        QFETCH(QString, short_caption);
        QFETCH(QString, description);
        lang().set_current_language(language);
        QCOMPARE(TextFormat::plain(DownloadActivityText::window_title(running, percent)), title);
        QCOMPARE(TextFormat::plain(DownloadActivityText::tab_caption(running, percent)), caption);
        QCOMPARE(TextFormat::plain(DownloadActivityText::short_tab_caption(running, percent)), short_caption);
        QCOMPARE(TextFormat::plain(DownloadActivityText::tab_description(running, percent)), description);
        // The raw caption is searched, since plain() would remove the marks looked for here. The
        // idle rows have no number to look for.
        if (language == u"ar"_s && running > 0) {
            // The numbers stand apart inside the Arabic sentence.
            QVERIFY(DownloadActivityText::tab_caption(running, percent)
                        .contains(TextFormat::isolate(QString::number(running))));
        }
    }

    // The tab in each language: the caption whole, the headings, the buttons,
    // and the names a screen reader says.
    void tab_texts_data()
    {
        // The headings stand in column order, because tab_texts() uses them both to compare the
        // header and, by index, to measure the width of each column.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QString>("limit");

        QTest::newRow("English") << u"en"_s << u"📥 Downloads"_s
                                 << QStringList{u"Title"_s, u"State"_s, u"Progress"_s, u"Size"_s, u"Speed"_s,
                                                u"Time Left"_s, u"Folder"_s}
                                 << u"⏸️ Pause"_s << u"Downloads at the same time:"_s;
        QTest::newRow("Arabic") << u"ar"_s << u"📥 التنزيلات"_s
                                << QStringList{u"العنوان"_s, u"الحالة"_s, u"التقدم"_s, u"الحجم"_s, u"السرعة"_s,
                                               u"الوقت المتبقي"_s, u"المجلد"_s}
                                << u"⏸️ إيقاف مؤقت"_s << u"التنزيلات في نفس الوقت:"_s;
    }

    void tab_texts()
    {
        QFETCH(QString, language);
        QFETCH(QString, caption);
        QFETCH(QStringList, headings);
        QFETCH(QString, pause);
        QFETCH(QString, limit);
        // build_window() takes a const char pointer, so the QString from the table is mapped to
        // one of two literals.
        build_window_over_four_rows(language == u"ar"_s ? "ar" : "en");
        // The tab has to stand directly to the right of the download tab.
        QCOMPARE(app_->notebook->indexOf(tab()), app_->notebook->indexOf(app_->download_tab) + 1);
        QCOMPARE(test::shown_caption(app_->notebook->tabText(app_->notebook->indexOf(tab()))), caption);
        QStringList shown;
        for (int column = 0; column < DownloadListModel::ColumnCount; ++column)
            shown << TextFormat::plain(tab()->downloads_model->headerData(column, Qt::Horizontal).toString());
        QCOMPARE(shown, headings);
        // Every heading shows whole in its column.
        QHeaderView *header = tab()->downloads_view->horizontalHeader();
        // The title column, number 0, is left out of this measure. For the others the bare text
        // width is the least the section must have; margins are not counted.
        for (int column = 1; column < DownloadListModel::ColumnCount; ++column)
            QVERIFY2(header->sectionSize(column) >= header->fontMetrics().horizontalAdvance(headings.at(column)),
                     qPrintable(headings.at(column)));
        QCOMPARE(test::shown_caption(tab()->downloads_pause_button->text()), pause);
        QCOMPARE(tab()->downloads_limit_label->text(), limit);
        // Accessible names are compared with the language object, not with literals, so they need
        // no column in the table.
        QCOMPARE(tab()->downloads_view->accessibleName(), lang().get("downloads_list"));
        QCOMPARE(tab()->downloads_limit_spin->accessibleName(), lang().get("downloads_limit"));
        // Captions fit their buttons.
        for (QPushButton *button : tab()->findChildren<QPushButton *>())
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));

        // After a switch the other language, headings and states included.
        app_->toggle_language();
        // The English row has now switched to Arabic and the Arabic row to English, so both
        // directions are covered. The language is read after the switch to choose the expected
        // texts. Row 0 is the completed one.
        const bool now_arabic = lang().current_language() == u"ar"_s;
        QCOMPARE(TextFormat::plain(tab()->downloads_model->headerData(0, Qt::Horizontal).toString()),
                 now_arabic ? u"العنوان"_s : u"Title"_s);
        QCOMPARE(cell(0, DownloadListModel::StateColumn), now_arabic ? u"مكتمل"_s : u"Completed"_s);
        QCOMPARE(test::shown_caption(app_->notebook->tabText(app_->notebook->indexOf(tab()))),
                 now_arabic ? u"📥 التنزيلات"_s : u"📥 Downloads"_s);
        QCOMPARE(tab()->downloads_view->accessibleName(), lang().get("downloads_list"));
        QCOMPARE(TextFormat::plain(tab()->pause_action->text()), TextFormat::plain(lang().get("downloads_pause")));
    }

    // The rows of a list kept from an earlier run, as they were left.
    void rows_of_the_list_file()
    {
        build_window_over_four_rows();
        QCOMPARE(tab()->downloads_model->rowCount(), 4);
        QCOMPARE(cell(0, DownloadListModel::TitleColumn), u"Sunset over the bay"_s);
        QCOMPARE(cell(0, DownloadListModel::StateColumn), u"Completed"_s);
        QCOMPARE(cell(0, DownloadListModel::ProgressColumn), u"100%"_s);
        QCOMPARE(cell(0, DownloadListModel::SizeColumn), u"48.20MiB"_s);
        QCOMPARE(cell(1, DownloadListModel::StateColumn),
                 u"Failed: ERROR: [generic] Unable to download webpage: HTTP Error 404"_s);
        // This error has a single line, so the tooltip and the state cell say the same.
        QCOMPARE(cell(1, DownloadListModel::TitleColumn, Qt::ToolTipRole),
                 u"Failed: ERROR: [generic] Unable to download webpage: HTTP Error 404"_s);
        QCOMPARE(cell(2, DownloadListModel::StateColumn), u"Paused"_s);
        QCOMPARE(cell(2, DownloadListModel::ProgressColumn), u"45.5%"_s);
        // Beside the text "45.5%" the model gives the bare number under a role of its own.
        QCOMPARE(tab()->downloads_model->index(2, DownloadListModel::ProgressColumn)
                     .data(DownloadListModel::PercentRole).toDouble(), 45.5);
        QCOMPARE(cell(3, DownloadListModel::StateColumn), u"Cancelled"_s);
        // Nothing runs: the plain title.
        QCOMPARE(window_->windowTitle(), lang().get("app_title"));
        // The bars are painted, not a widget per row.
        QVERIFY(tab()->downloads_view->findChildren<QProgressBar *>().isEmpty());
    }

    // Which actions a selection offers, on the buttons and in the context menu.
    void actions_follow_the_selection_data()
    {
        QTest::addColumn<QList<int>>("rows");   // of completed, failed, paused, cancelled
        QTest::addColumn<QStringList>("enabled");

        // A paused row is in the list: Resume All is offered whatever the selection.
        QTest::newRow("nothing") << QList<int>{} << QStringList{u"resume_all"_s};
        QTest::newRow("completed") << QList<int>{0}
                                   << QStringList{u"play"_s, u"open_folder"_s, u"remove"_s, u"resume_all"_s};
        QTest::newRow("failed") << QList<int>{1}
                                << QStringList{u"retry"_s, u"open_folder"_s, u"remove"_s, u"resume_all"_s};
        QTest::newRow("paused") << QList<int>{2}
                                << QStringList{u"resume"_s, u"cancel"_s, u"open_folder"_s, u"remove"_s,
                                               u"resume_all"_s};
        QTest::newRow("cancelled") << QList<int>{3}
                                   << QStringList{u"retry"_s, u"open_folder"_s, u"remove"_s, u"resume_all"_s};
        // A mixed selection offers what either row allows: play comes from the completed row,
        // resume and cancel from the paused one. Retry is missing because neither row failed or
        // was cancelled. No row of this table expects pause or pause_all, as none of the four
        // downloads is under way.
        QTest::newRow("completed and paused")
            << QList<int>{0, 2}
            << QStringList{u"resume"_s, u"cancel"_s, u"play"_s, u"open_folder"_s, u"remove"_s, u"resume_all"_s};
    }

    void actions_follow_the_selection()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, enabled);
        build_window_over_four_rows();
        select_rows(rows);
        // Polled, so that an update of the buttons that comes only after select_rows() has
        // returned still counts.
        QTRY_COMPARE(enabled_buttons(tab()), enabled);

        // The context menu offers the same.
        QTableView *view = tab()->downloads_view;
        // The signal is emitted directly, in place of a right click, which could itself change the
        // selection. For the empty selection, value(0) falls back to 0, so the menu is asked for
        // over row 0 with nothing selected; it must still offer resume_all alone, so the request
        // must not select the row.
        Q_EMIT view->customContextMenuRequested(view->visualRect(view->model()->index(rows.value(0), 0)).center());
        QMenu *menu = tab()->open_menu();
        QVERIFY(menu);
        QStringList menu_enabled;
        // Names are cut as for the buttons, so open_folder_action becomes open_folder. The menu
        // therefore has to keep the order of enabled_buttons() as well as its contents.
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled())
                menu_enabled << action->objectName().remove(u"_action"_s);
        }
        QCOMPARE(menu_enabled, enabled);
        menu->close();
    }

    // Pause and Resume reach the queue and its yt-dlp, and the buttons follow the new states.
    void pause_and_resume_reach_the_queue()
    {
        test::ScriptedReply slow;
        slow.content_type = "video/mp4";
        slow.body = read_all(MediaFixture::instance().progressive_mp4());
        // 8192 bytes every 150 ms is about 53 KiB a second, slow enough for the test to catch the
        // download while it runs.
        slow.chunk_size = 8192;
        slow.chunk_delay_ms = 150;
        server_.add_route(u"/paused/clip.mp4"_s, slow);
        build_window();
        DownloadRecord record;
        record.url = server_.url(u"/paused/clip.mp4"_s).toString();
        record.title = u"Clip to pause"_s;
        record.folder = downloads_;
        record.format = u"best"_s;
        record.origin = u"download"_s;
        // The record goes straight into the queue, without the download tab. The id that add()
        // returns is used to look the record up afresh at every check.
        const quint64 id = queue()->add(record);
        QTRY_COMPARE_WITH_TIMEOUT(queue()->find(id)->state, State::Downloading, 30000);
        select_rows({0});
        QTRY_COMPARE(enabled_buttons(tab()),
                     (QStringList{u"pause"_s, u"cancel"_s, u"open_folder"_s, u"remove"_s, u"pause_all"_s}));

        QTest::mouseClick(tab()->downloads_pause_button, Qt::LeftButton);
        // Not polled: the queue and the cell have to say Paused by the time the click returns.
        // Only the buttons may follow later.
        QCOMPARE(queue()->find(id)->state, State::Paused);
        QCOMPARE(cell(0, DownloadListModel::StateColumn), u"Paused"_s);
        QTRY_COMPARE(enabled_buttons(tab()), (QStringList{u"resume"_s, u"cancel"_s, u"open_folder"_s, u"remove"_s,
                                                          u"resume_all"_s}));

        QTest::mouseClick(tab()->downloads_resume_button, Qt::LeftButton);
        // The state right after Resume can be any on the way to downloading, so the test asks only
        // that it is no longer Paused.
        QVERIFY(queue()->find(id)->state != State::Paused);
        QTRY_COMPARE_WITH_TIMEOUT(queue()->find(id)->state, State::Completed, 120000);
        // With the only download completed, neither pause_all nor resume_all is offered any more.
        QTRY_COMPARE(enabled_buttons(tab()), (QStringList{u"play"_s, u"open_folder"_s, u"remove"_s}));
    }

    // Cancel of a paused row reaches the queue.
    void cancel_reaches_the_queue()
    {
        build_window_over_four_rows();
        select_rows({2});
        QTest::mouseClick(tab()->downloads_cancel_button, Qt::LeftButton);
        QCOMPARE(queue()->at(2).state, State::Cancelled);
        QCOMPARE(cell(2, DownloadListModel::StateColumn), u"Cancelled"_s);
        // resume_all has gone too, because the row just cancelled was the only paused one.
        QTRY_COMPARE(enabled_buttons(tab()), (QStringList{u"retry"_s, u"open_folder"_s, u"remove"_s}));
    }

    // Remove takes the selected rows off the list; their files stay.
    void remove_takes_the_selected_rows_off()
    {
        build_window_over_four_rows();
        // The path is copied first, since the record is gone from the queue after the removal.
        const QString file = queue()->at(0).file;
        // Two rows that are not next to each other. Once row 0 is gone, the old row 2 stands at 1,
        // so removing by stale positions would take off "A concert"; ids 2 and 4 must be the ones
        // left.
        select_rows({0, 2});
        QTest::mouseClick(tab()->downloads_remove_button, Qt::LeftButton);
        QCOMPARE(queue()->count(), 2);
        QCOMPARE(tab()->downloads_model->rowCount(), 2);
        QCOMPARE(queue()->at(0).id, quint64(2));
        QCOMPARE(queue()->at(1).id, quint64(4));
        QCOMPARE(cell(0, DownloadListModel::TitleColumn), u"City lights"_s);
        QCOMPARE(cell(1, DownloadListModel::TitleColumn), u"A concert"_s);
        QVERIFY(QFileInfo::exists(file));
        // Has the list written out now, so that the file read next holds the state after the
        // removal.
        queue()->flush();
        const QByteArray saved = read_all(list_file());
        QVERIFY(!saved.contains("Sunset over the bay"));
        // Needed beside the check above, which would also pass if the file could not be read at
        // all.
        QVERIFY(saved.contains("City lights"));
        // Nothing is selected any more: no row action is offered.
        QTRY_COMPARE(enabled_buttons(tab()), QStringList{});
    }

    // Retry of a failed row downloads it with the real yt-dlp from this machine.
    void retry_completes_a_failed_row()
    {
        // The row starts with no title and no progress, and its made-up address is replaced by one
        // the local server answers, so the retry can succeed.
        DownloadRecord failed = record_of(5, QString(), State::Failed, 0, u"ERROR: timed out"_s);
        failed.url = server_.url(MediaFixture::url_path(u"progressive.mp4"_s)).toString();
        failed.folder = downloads_;
        write_list({failed});
        build_window();
        QCOMPARE(cell(0, DownloadListModel::StateColumn), u"Failed: ERROR: timed out"_s);
        select_rows({0});
        QTRY_VERIFY(tab()->downloads_retry_button->isEnabled());
        QTest::mouseClick(tab()->downloads_retry_button, Qt::LeftButton);
        QVERIFY(queue()->at(0).state != State::Failed);
        QTRY_COMPARE_WITH_TIMEOUT(queue()->at(0).state, State::Completed, 120000);
        QCOMPARE(cell(0, DownloadListModel::StateColumn), u"Completed"_s);
        QCOMPARE(cell(0, DownloadListModel::ProgressColumn), u"100%"_s);
        const QString file = queue()->at(0).file;
        // The file must lie directly in the folder the record names. Both paths are made absolute
        // first, so that two spellings of the same directory still compare equal.
        QVERIFY2(QFileInfo(file).isFile() && QFileInfo(file).absolutePath() == QFileInfo(downloads_).absoluteFilePath(),
                 qPrintable(file));
        QTRY_VERIFY(tab()->downloads_play_button->isEnabled());
    }

    // How many run at once: saved in config.json once changed, applied at once and at the next start.
    void limit_is_saved_and_applied()
    {
        build_window();
        QCOMPARE(tab()->downloads_limit_spin->value(), 3);
        QCOMPARE(tab()->downloads_limit_spin->minimum(), 1);
        QCOMPARE(tab()->downloads_limit_spin->maximum(), 5);
        QCOMPARE(queue()->limit(), 3);
        // Untouched, the settings file stays as it always was.
        QCOMPARE(read_all(lang().config_file()), QByteArray("{\n    \"lang\": \"en\"\n}"));

        tab()->downloads_limit_spin->setValue(1);
        QCOMPARE(queue()->limit(), 1);
        QCOMPARE(read_all(lang().config_file()),
                 QByteArray("{\n    \"lang\": \"en\",\n    \"simultaneous_downloads\": 1\n}"));
        // A language switch keeps it.
        app_->toggle_language();
        // Only the entry is looked for, as the language in the file may have changed with the
        // switch. The second switch goes back to English.
        QVERIFY(read_all(lang().config_file()).contains("\"simultaneous_downloads\": 1"));
        app_->toggle_language();

        // The next start reads it.
        window_.reset();
        // The language object lives on after the window, with the limit still in memory. Loading
        // again makes the checks below test what was saved, not what was remembered.
        lang().load_language();
        QCOMPARE(lang().simultaneous_downloads(), 1);
        build_window();
        QCOMPARE(tab()->downloads_limit_spin->value(), 1);
        QCOMPARE(queue()->limit(), 1);
    }

    // While a download runs, the title and the tab's caption say how many and
    // how far; back to the plain texts when it has ended.
    void title_and_caption_follow_a_running_download()
    {
        test::ScriptedReply slow;
        slow.content_type = "video/mp4";
        slow.body = read_all(MediaFixture::instance().progressive_mp4());
        slow.chunk_size = 8192;
        slow.chunk_delay_ms = 150;
        server_.add_route(u"/slow/clip.mp4"_s, slow);
        build_window();
        const QString plain_title = lang().get("app_title");
        QCOMPARE(window_->windowTitle(), plain_title);

        DownloadRecord record;
        record.url = server_.url(u"/slow/clip.mp4"_s).toString();
        record.folder = downloads_;
        record.format = u"best"_s;
        record.origin = u"download"_s;
        QList<QString> titles;
        // Collects every title set from here on. At least two are expected by the end: one with
        // the figures and the plain one that comes back.
        connect(window_.get(), &QWidget::windowTitleChanged, this, [&titles](const QString &t) { titles << t; });
        const quint64 id = queue()->add(record);
        const int index = app_->notebook->indexOf(tab());
        // The start is matched only as far as the count, because the percentage changes while the
        // test looks. The end, from the percent sign on, is fixed again.
        QTRY_VERIFY_WITH_TIMEOUT(window_->windowTitle().startsWith(u"⬇ 1 · "_s), 30000);
        QVERIFY2(window_->windowTitle().endsWith(u"% — "_s + plain_title), qPrintable(window_->windowTitle()));
        // The figures, with the tab's name where the row has room for it; every tab still shows.
        const auto caption = [this, index] { return test::shown_caption(app_->notebook->tabText(index)); };
        // Either form is right: the long caption with the tab's name or the short one, depending
        // on the room in the row of tabs.
        QTRY_VERIFY(caption().startsWith(u"📥 Downloads (1 · "_s) || caption().startsWith(u"📥 1 · "_s));
        QTabBar *bar = app_->notebook->tabBar();
        // The width that all the tabs want together must fit the notebook, or some of them would
        // have to be scrolled to.
        QVERIFY2(bar->sizeHint().width() <= app_->notebook->width(),
                 qPrintable(u"%1 > %2"_s.arg(bar->sizeHint().width()).arg(app_->notebook->width())));
        // The whole sentence as the tab's tooltip and for screen readers.
        const QString description = app_->notebook->tabToolTip(index);
        QVERIFY2(description.startsWith(u"Downloads: 1 running, "_s), qPrintable(description));
        QAccessibleInterface *bar_access = QAccessible::queryAccessibleInterface(bar);
        // Child number index of the tab bar's accessible interface is the tab with that index, so
        // this is the name a screen reader gets for it.
        QVERIFY(bar_access && bar_access->child(index));
        QCOMPARE(bar_access->child(index)->text(QAccessible::Name), description);
        // A language switch while it runs says the same in the other language.
        app_->toggle_language();
        QVERIFY2(window_->windowTitle().contains(u"قيد التنزيل"_s), qPrintable(window_->windowTitle()));
        QVERIFY2(caption().startsWith(u"📥 التنزيلات ("_s) || caption().startsWith(u"📥 1 · "_s), qPrintable(caption()));
        // plain() is needed here because the number inside the Arabic sentence is set apart with
        // marks.
        QVERIFY(TextFormat::plain(app_->notebook->tabToolTip(index)).startsWith(u"التنزيلات: 1 قيد التنزيل"_s));
        QVERIFY2(bar->sizeHint().width() <= app_->notebook->width(),
                 qPrintable(u"%1 > %2"_s.arg(bar->sizeHint().width()).arg(app_->notebook->width())));
        app_->toggle_language();
        // The download may have ended during the checks above, and then the title is already
        // plain; so completion is accepted too.
        QVERIFY(window_->windowTitle().startsWith(u"⬇ 1 · "_s) || queue()->find(id)->state == State::Completed);
        QTRY_COMPARE_WITH_TIMEOUT(queue()->find(id)->state, State::Completed, 120000);
        QTRY_COMPARE(window_->windowTitle(), plain_title);
        QCOMPARE(caption(), u"📥 Downloads"_s);
        QCOMPARE(app_->notebook->tabToolTip(index), QString());
        // With no description left, the accessible name falls back to the text on the tab.
        QCOMPARE(bar_access->child(index)->text(QAccessible::Name), app_->notebook->tabText(index));
        QVERIFY(titles.size() >= 2);
    }

    // Closing the window while a download runs keeps it paused, to go on at the next start.
    void closing_keeps_a_running_download_paused()
    {
        test::ScriptedReply slow;
        slow.content_type = "video/mp4";
        slow.body = read_all(MediaFixture::instance().progressive_mp4());
        // 4096 bytes every 300 ms is a quarter of the speed in the other slow tests, so the
        // download does not come to its end on its own before the window is closed.
        slow.chunk_size = 4096;
        slow.chunk_delay_ms = 300;
        server_.add_route(u"/slower/clip.mp4"_s, slow);
        build_window();
        DownloadRecord record;
        record.url = server_.url(u"/slower/clip.mp4"_s).toString();
        record.folder = downloads_;
        record.format = u"best"_s;
        record.origin = u"download"_s;
        const quint64 id = queue()->add(record);
        QTRY_COMPARE_WITH_TIMEOUT(queue()->find(id)->state, State::Downloading, 30000);
        // Called directly and without destroying the window, so the queue can still be asked
        // afterwards.
        app_->on_closing();
        // The killed yt-dlp is no failure of the download.
        QTest::qWait(1500);
        // The wait above gives the end of the stopped process time to be reported; the row must
        // not turn to Failed when it is.
        QCOMPARE(queue()->find(id)->state, State::Paused);
        // No flush() comes before this: closing has to write the list itself.
        QVERIFY2(read_all(list_file()).contains("\"state\": \"paused\""), read_all(list_file()).constData());
    }

    // A double click on a finished row plays its file; Open Folder hands its folder to the system's opener.
    void finished_rows_play_and_open()
    {
        // QSKIP leaves the function, so on other systems the playing part is skipped as well.
        if constexpr (!IS_LINUX)
            QSKIP("the stand-in opener is xdg-open");
        build_window_over_four_rows();
        const QString file = queue()->at(0).file;
        QTableView *view = tab()->downloads_view;
        const QRect cell_rect = view->visualRect(view->model()->index(0, DownloadListModel::TitleColumn));
        // A press and a release, then the second press as a double click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell_rect.center());
        // Mouse events go to the viewport, since that is where the table paints its cells and what
        // visualRect() measures from.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell_rect.center());
        QTRY_VERIFY_WITH_TIMEOUT(app_->playback()->play_process(), 10000);
        QTRY_VERIFY(StandIn::command_line(app_->playback()->play_process()->process_id()).contains(file));
        // The player has to be gone before the next part, which takes a running one as a sign that
        // the paused row was played.
        app_->playback()->stop();

        // A row not finished plays nothing.
        const QPoint paused = view->visualRect(view->model()->index(2, DownloadListModel::TitleColumn)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, paused);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, paused);
        // Nothing happening cannot be waited for, so a player gets a short time to appear before
        // the test says there is none.
        QTest::qWait(200);
        QVERIFY(!app_->playback()->play_process());

        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString recorded = StandIn::write_recorder(bin.path(), u"xdg-open"_s);
        QVERIFY(!recorded.isEmpty());
        const QByteArray path = qgetenv("PATH");
        // PATH is replaced, not extended, so a lookup through it finds the recorder and no opener
        // of the system.
        qputenv("PATH", QFile::encodeName(bin.path()));
        // Puts PATH back on every way out, also when a check below fails and returns early; the
        // tests after this one share the environment.
        const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
        select_rows({0});
        QSignalSpy handled(tab(), &DownloadsTab::folder_open_handled);
        QTest::mouseClick(tab()->downloads_open_folder_button, Qt::LeftButton);
        // wait() counts only a signal that comes while it runs, so the opener's end has to be
        // reported after the click has returned.
        QVERIFY(handled.wait(10000));
        // The recorder must have been given one argument, the folder itself and not the file in
        // it.
        QCOMPARE(StandIn::read_lines(recorded), QStringList{downloads_});
    }

    // A long list is a table painted row by row: it fills at once and scrolls to its end.
    void a_thousand_rows()
    {
        QList<DownloadRecord> rows;
        // Odd ids are completed and even ids paused, so both kinds alternate down the list. The
        // completed ones name a file, but none is created.
        for (quint64 id = 1; id <= 1000; ++id) {
            rows << record_of(id, u"Clip %1"_s.arg(id), id % 2 ? State::Completed : State::Paused, 50);
            if (rows.last().state == State::Completed)
                rows.last().file = QDir(downloads_).filePath(u"Clip %1.mp4"_s.arg(id));
        }
        write_list(rows);
        build_window();
        QCOMPARE(tab()->downloads_model->rowCount(), 1000);
        QTableView *view = tab()->downloads_view;
        // Widgets in the cells would mean a thousand or more of them; the progress and the texts
        // have to be painted.
        QVERIFY(view->findChildren<QProgressBar *>().isEmpty());
        QVERIFY(view->findChildren<QLabel *>().isEmpty());
        view->scrollToBottom();
        // A point 5 pixels from the left and 3 above the lower edge lies in the last visible row,
        // which after scrolling is 999, the last of 1000. Below the rows indexAt() would give -1.
        QTRY_COMPARE(view->indexAt(QPoint(5, view->viewport()->height() - 3)).row(), 999);
        // Selecting all of them offers the actions of both kinds.
        view->selectAll();
        QTRY_VERIFY(tab()->downloads_play_button->isEnabled() && tab()->downloads_resume_button->isEnabled());
    }

    // In the dark scheme every row reads well, the alternate ones too, and the headings.
    void dark_rows_read_well()
    {
        build_window_over_four_rows();
        app_->toggle_dark_mode();
        QTest::qWait(50);
        const ThemePalette palette = ThemePalette::of(true);
        QTableView *view = tab()->downloads_view;
        // A selected row is painted in the highlight colour, which would hide the row colours
        // measured here.
        view->clearSelection();
        const QImage page = view->viewport()->grab().toImage();
        const QColor text = view->palette().color(QPalette::Text);
        for (int row = 0; row < 4; ++row) {
            const QRect rect = view->visualRect(view->model()->index(row, DownloadListModel::SizeColumn));
            // Near the upper right corner of the size cell, away from its text, so the pixel shows
            // the background. Four rows in turn cover the normal and the alternate colour.
            const QColor painted = page.pixelColor(rect.right() - 2, rect.top() + 2);
            // Contrast alone would also be met by dark text on a light row, so the background has
            // to be dark as well.
            QVERIFY2(ContrastRatio::of(text, painted) >= ContrastRatio::body_text_minimum && painted.lightnessF() < 0.5,
                     qPrintable(u"row %1: %2 on %3"_s.arg(row).arg(text.name(), painted.name())));
        }
        const QPalette heading = view->horizontalHeader()->palette();
        // The headings are judged by the colours of their palette, not by painted pixels as the
        // rows are.
        QVERIFY(ContrastRatio::of(heading.color(QPalette::ButtonText), heading.color(QPalette::Button))
                >= ContrastRatio::body_text_minimum);
        QCOMPARE(heading.color(QPalette::Button), palette.button_background);
    }
};

// Makes the application object and runs the slots. The moc file is included below because the
// class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestDownloadsTab)
#include "tst_downloads_tab.moc"
