// The playlist tab with the real yt-dlp on the loopback RSS feed: one row per
// item, ticking, the quality by type, and the ticked items downloaded as rows
// of the downloads list, the run reported on the Download tab.

#include "MediaFixture.h"
#include "ModalAnswerer.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/ChildProcesses.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/MultiItemJobs.h"
#include "batch/PlaylistDownloader.h"
#include "batch/PlaylistFetch.h"
#include "batch/PlaylistItem.h"
#include "batch/PlaylistItemRow.h"
#include "download/DownloadTab.h"
#include "downloads/DownloadQueue.h"
#include "i18n/LanguageManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::MediaFixture;
using test::ModalAnswerer;
using test::ScriptedReply;
using test::TestHttpServer;

// The server and its routes live as long as the test object, while the window, the app and the
// program folder are made anew for each test. Nothing ticked, chosen or queued in one test is
// therefore seen by the next.
class TestPlaylistTab : public QObject
{
    Q_OBJECT

    // The slow feed answers after this long: a listing of it is still running
    // when the user opens another address.
    static constexpr int slow_feed_delay_ms = 3000;

    // Filled once in initTestCase(). Feed addresses are built from server_.url(), so no test needs
    // to know the port.
    TestHttpServer server_;
    QString downloads_;
    // Replaced in init() and destroyed in cleanup(). The app is made for this window, so app_ must
    // not be used between the two.
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;

    // Asks app_ on each call instead of keeping a pointer, since each test has another app.
    PlaylistDownloader *playlist() const { return app_->playlist_downloader; }
    QString feed_url() const { return server_.url(MediaFixture::url_path(u"feed.rss"_s)).toString(); }

    // Shared first step of several tests. It stands outside the slots section, so Qt Test does not
    // run it as a test of its own.
    void open_feed()
    {
        // A spy records only what is emitted after it is made, so it has to exist before the tab
        // is opened.
        QSignalSpy shown(playlist(), &PlaylistDownloader::list_shown);
        app_->show_playlist_tab(feed_url());
        QVERIFY(shown.wait(60000));
        // The signal's first argument tells whether the listing worked. If it did not, the status
        // label holds the reason, which becomes the failure message.
        QVERIFY2(shown.first().first().toBool(), qPrintable(playlist()->status_label->text()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        const MediaFixture &fixture = MediaFixture::instance();
        // A failure here ends the whole run before its first test, since all the feeds are built
        // from this fixture.
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);
        // A listing that takes its time: a refresh meanwhile must win.
        ScriptedReply slow;
        // The slow route serves a feed made from the same fixture, so its rows would not give it
        // away. The test that uses it therefore looks at the address and at how often a list was
        // shown.
        slow.content_type = "application/rss+xml";
        slow.body = fixture.rss_feed(server_.url(MediaFixture::url_path(QString())));
        slow.delay_ms = slow_feed_delay_ms;
        server_.add_route(u"/slow/feed.rss"_s, slow);
        lang().set_current_language(u"en"_s);
    }

    void init()
    {
        const QString program = test::TestEnvironment::make_program_dir();
        // Set before the app is constructed, so the constructor already finds the new program
        // folder in place.
        AppPaths::set_script_dir(program);
        downloads_ = QDir(program).filePath(u"downloads"_s);
        QVERIFY(QDir().mkpath(downloads_));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // The tool paths and the download folder are set after construction and so replace
        // whatever the app chose for itself.
        ORVEX_FIND_TOOL(app_->ytdlp_exec_path, "yt-dlp");
        app_->ffmpeg_exec_path = test::ToolRun::find(u"ffmpeg"_s);
        app_->set_download_directory(downloads_);
        // A child widget counts as visible only when its window is shown, and two tests check
        // isVisible() on a frame of the Download tab.
        window_->show();
    }

    void cleanup()
    {
        // The window goes first, then any child still registered is killed, and the wait lasts
        // until none is left. A yt-dlp from one test can thus not run on into the next.
        window_.reset();
        ChildProcesses::instance().kill_all();
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
        lang().set_current_language(u"en"_s);
    }

    void the_feed_lists_one_row_per_item()
    {
        open_feed();
        QCOMPARE(app_->notebook->currentWidget(), playlist()->playlist_tab);
        QCOMPARE(playlist()->rows().size(), 2);
        QCOMPARE(playlist()->rows().at(0)->index_label->text(), u"001"_s);
        QCOMPARE(playlist()->rows().at(1)->index_label->text(), u"002"_s);
        QVERIFY(playlist()->rows().at(0)->check_box->isChecked());
        // This text is shown once after loading. As soon as a tick changes, the label switches to
        // the "Total" form checked below.
        QCOMPARE(playlist()->status_label->text(), u"✅ Loaded 2 videos | Selected: 2"_s);
        QVERIFY(playlist()->download_button->isEnabled());
        QVERIFY(playlist()->tab_text().startsWith(u"📋 "_s));
        QVERIFY(!playlist()->tab_text().contains(u"Loading"_s));

        // Rows start ticked, so one click clears the second and takes the count from 2 to 1.
        // click() acts like a user and emits clicked(), which setChecked() would not.
        playlist()->rows().at(1)->check_box->click();
        QCOMPARE(playlist()->status_label->text(), u"📋 Total: 2 | Selected: 1"_s);
        QTest::mouseClick(playlist()->deselect_all_button, Qt::LeftButton);
        QCOMPARE(playlist()->status_label->text(), u"📋 Total: 2 | Selected: 0"_s);
        QVERIFY(!playlist()->rows().at(0)->check_box->isChecked());
        {
            // Must exist before the click, as a modal box can hold up the click until somebody
            // answers it. The inner block ends the answerer together with this one box.
            ModalAnswerer answerer({QMessageBox::Ok});
            QTest::mouseClick(playlist()->download_button, Qt::LeftButton);
            QTRY_COMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen().first().text, u"No videos selected for download"_s);
        }
        QTest::mouseClick(playlist()->select_all_button, Qt::LeftButton);
        QCOMPARE(playlist()->status_label->text(), u"📋 Total: 2 | Selected: 2"_s);
    }

    // A feed pasted on the Download tab turns out to be a list: its entries open in the playlist tab.
    void a_list_pasted_on_the_download_tab_opens_here()
    {
        app_->download_tab->url_entry->setText(feed_url());
        QSignalSpy shown(playlist(), &PlaylistDownloader::list_shown);
        QTest::mouseClick(app_->download_tab->get_formats_button, Qt::LeftButton);
        // Waits twice as long as open_feed(), because the request for formats has to find out that
        // the address is a list before the list can be shown.
        QVERIFY(shown.wait(120000));
        QVERIFY(shown.first().first().toBool());
        QCOMPARE(app_->notebook->currentWidget(), playlist()->playlist_tab);
        QCOMPARE(playlist()->rows().size(), 2);
        // Handing the address over to the playlist tab must also end the Download tab's own
        // request, leaving its button usable again.
        QVERIFY(app_->download_tab->get_formats_button->isEnabled());
    }

    void the_type_chooses_the_quality_list()
    {
        QCOMPARE(playlist()->quality_combo->currentText(), u"✨ Best overall"_s);
        QCOMPARE(playlist()->selected_quality, u"best"_s);
        // Changing the index from code does not emit activated(), which QComboBox keeps for a
        // user's choice. The test therefore emits it by hand after moving the index.
        playlist()->quality_combo->setCurrentIndex(3);
        Q_EMIT playlist()->quality_combo->activated(3);
        QCOMPARE(playlist()->selected_quality, u"bestvideo[height=720]+bestaudio/best[height=720]"_s);
        // Switching the type replaces the entries and resets the choice: the 720 format picked
        // above gives way to "bestaudio", the format of the entry now shown.
        playlist()->audio_only_radio->setChecked(true);
        QCOMPARE(playlist()->quality_combo->currentText(), u"🎵 Best audio quality"_s);
        QCOMPARE(playlist()->selected_quality, u"bestaudio"_s);
        QCOMPARE(playlist()->quality_combo->count(), 6);
    }

    // The question before a download speaks the language in use.
    void download_question_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("expected");
        // The lines holding eight spaces are part of the expected text, so they must match
        // exactly.
        QTest::newRow("English, video") << u"en"_s << false
                                        << u"Will download 3 files with following quality:\n        \nType: Video\n"
                                           "Quality: best\n        \nDo you want to continue?"_s;
        // The quality is inserted as passed in, so "best" stays untranslated within the Arabic
        // question.
        QTest::newRow("Arabic, audio") << u"ar"_s << true
                                       << u"سيتم تنزيل 3 ملف بالجودة التالية:\n        \nالنوع: صوت فقط\n"
                                          "الجودة: best\n        \nهل تريد المتابعة؟"_s;
    }

    void download_question()
    {
        QFETCH(QString, language);
        QFETCH(bool, audio);
        QFETCH(QString, expected);
        lang().set_current_language(language);
        const QString question = PlaylistDownloader::download_question(3, audio, u"best"_s);
        // Put back before the comparison, since a failing QCOMPARE would skip anything after it.
        lang().set_current_language(u"en"_s);
        QCOMPARE(question, expected);
    }

    // The ticked items, and only they, become rows of the downloads list, one
    // each, titled as the listing names them; their files land, and the run is
    // shown on the Download tab.
    void ticked_items_are_downloaded_data()
    {
        QTest::addColumn<QList<int>>("ticked");   // positions in the listing
        QTest::addColumn<QString>("question");
        QTest::newRow("both") << QList<int>{0, 1} << u"Will download 2 files with following quality:"_s;
        // The count is put into a fixed sentence, so a single item also reads "1 files".
        QTest::newRow("the second only") << QList<int>{1} << u"Will download 1 files with following quality:"_s;
    }

    void ticked_items_are_downloaded()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QString, question);
        open_feed();
        // This is a copy, needed because the queue's records are compared with it after the tab
        // has been taken away.
        const QList<PlaylistItem> listed = playlist()->items();
        QCOMPARE(listed.size(), 2);
        // All rows start ticked, so only the ones not wanted are clicked. For {1} that is row 0.
        for (int position = 0; position < listed.size(); ++position)
            if (!ticked.contains(position))
                playlist()->rows().at(position)->check_box->click();
        ModalAnswerer answerer({QMessageBox::Yes});
        QSignalSpy finished(app_->multi_item_jobs, &MultiItemJobs::run_finished);
        QTest::mouseClick(playlist()->download_button, Qt::LeftButton);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, u"Yes"_s);
        // The question names the quality by its label, "✨ Best overall", while the records checked
        // below carry the format "best" behind it.
        QCOMPARE(answerer.seen().first().text,
                 question + u"\n        \nType: Video\nQuality: ✨ Best overall\n        \nDo you want to continue?"_s);
        // The tab goes away as the run starts, and the Download tab shows it.
        QCOMPARE(app_->notebook->indexOf(playlist()->playlist_tab), -1);
        QCOMPARE(app_->notebook->currentIndex(), 0);
        // This text belongs to the start of the run, so it is checked before waiting for the end,
        // when the label reads differently.
        QCOMPARE(app_->download_tab->status_label->text(),
                 u"Status: Starting download %1 videos..."_s.arg(ticked.size()));
        QVERIFY(app_->download_tab->playlist_info_frame->isVisible());
        QCOMPARE(app_->download_queue->count(), ticked.size());
        // Queue rows follow the ticked items and not the listing: with {1}, queue row 0 must match
        // item 1.
        for (int row = 0; row < ticked.size(); ++row) {
            const DownloadRecord &record = app_->download_queue->at(row);
            const PlaylistItem &item = listed.at(ticked.at(row));
            QCOMPARE(record.url, item.url);
            QCOMPARE(record.title, item.title);
            QCOMPARE(record.origin, u"playlist"_s);
            QCOMPARE(record.format, u"best"_s);
            QVERIFY(!record.audio_only);
            QCOMPARE(record.folder, downloads_);
        }
        QVERIFY(finished.wait(120000));
        // The outcome is the second argument of run_finished, hence at(1).
        const auto outcome = finished.first().at(1).value<MultiItemJobs::Outcome>();
        QCOMPARE(outcome.completed, int(ticked.size()));
        // arg() replaces both places of %1, so two ticked items give "Complete 2 of 2 videos".
        QCOMPARE(app_->download_tab->status_label->text(),
                 u"✅ Complete %1 of %1 videos"_s.arg(ticked.size()));
        QStringList expected;
        for (const int position : std::as_const(ticked))
            expected << QFileInfo(MediaFixture::instance().clips().at(position)).fileName();
        // The folder must hold exactly the expected files, so a leftover partial file fails too.
        // The found names are sorted while the expected ones stand in listing order, which
        // requires that the fixture's clip names sort in that order.
        QStringList files = QDir(downloads_).entryList(QDir::Files);
        files.sort();
        QCOMPARE(files, expected);
        for (int row = 0; row < ticked.size(); ++row)
            QCOMPARE(app_->download_queue->at(row).state, DownloadRecord::State::Completed);
    }

    // A run whose yt-dlp cannot start is reported with the reason.
    void a_run_that_cannot_start_says_why()
    {
        open_feed();
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        // Points into an empty folder, so there is no program to start. It is set after
        // open_feed(), which needs the real yt-dlp for the listing.
        app_->ytdlp_exec_path = bin.filePath(u"yt-dlp"_s);
        // Two boxes come in turn: Yes answers the question before the download, Ok closes the
        // error that follows.
        ModalAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        QSignalSpy finished(app_->multi_item_jobs, &MultiItemJobs::run_finished);
        QTest::mouseClick(playlist()->download_button, Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        QTRY_COMPARE(answerer.seen().size(), 2);
        const QString message = u"Playlist download error: Please ensure yt-dlp is available in the correct path."_s;
        QCOMPARE(answerer.seen().at(1).title, u"❌ Error"_s);
        QCOMPARE(answerer.seen().at(1).text, message);
        // The label and the box must give the same reason. The checks after it make sure that the
        // tab has left its running state, with the button enabled and the playlist frame hidden.
        QCOMPARE(app_->download_tab->status_label->text(), u"Status: ❌ Error - "_s + message);
        QVERIFY(app_->download_tab->download_button->isEnabled());
        QVERIFY(!app_->download_tab->playlist_info_frame->isVisible());
    }

    // A refresh while the first listing still runs: only the newest list ever shows.
    void a_refresh_supersedes_the_running_fetch()
    {
        QSignalSpy shown(playlist(), &PlaylistDownloader::list_shown);
        app_->show_playlist_tab(server_.url(u"/slow/feed.rss"_s).toString());
        // Makes sure the first fetch is really under way before the second address is opened;
        // otherwise there would be nothing to supersede.
        QTRY_VERIFY(playlist()->fetch()->is_running());
        // The user opens another address meanwhile.
        app_->show_playlist_tab(feed_url());
        QVERIFY(shown.wait(60000));
        QCOMPARE(playlist()->rows().size(), 2);
        QCOMPARE(playlist()->playlist_url, feed_url());
        // The slow answer, when it would have come, changes nothing.
        QTest::qWait(slow_feed_delay_ms + 1000);
        // The wait above lasts 3000 + 1000 ms from the second list on, which is past the moment
        // the slow feed would have answered. A count still at 1 shows that the first fetch
        // reported neither a list nor a failure.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(playlist()->rows().size(), 2);
    }

    void a_failed_fetch_keeps_the_loading_title()
    {
        QSignalSpy shown(playlist(), &PlaylistDownloader::list_shown);
        app_->show_playlist_tab(server_.url(u"/no/such/list.rss"_s).toString());
        QVERIFY(shown.wait(60000));
        // A failed listing also emits list_shown, with false, so whoever waits for the signal is
        // released in both cases.
        QVERIFY(!shown.first().first().toBool());
        QVERIFY(playlist()->status_label->text().startsWith(u"❌ Error: "_s));
        QCOMPARE(playlist()->tab_text(), u"📋 Playlist (Loading...)"_s);
        // There is nothing to download without a listing, so the button must stay off.
        QVERIFY(!playlist()->download_button->isEnabled());
    }
};

// Real widgets are shown and clicked, which needs a full QApplication and not just a core
// application.
QTEST_MAIN(TestPlaylistTab)
#include "tst_playlist_tab.moc"
