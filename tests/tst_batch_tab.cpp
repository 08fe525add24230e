// The batch sub-tab as a user meets it: pasting addresses, a run that puts
// one row per address on the downloads list, each downloaded by the real
// yt-dlp from loopback clips, the report on the Download tab, runs side by
// side, the limit of downloads at once, and cancel from the Download tab.

#include "FileBytes.h"
#include "MediaFixture.h"
#include "ModalAnswerer.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/ChildProcesses.h"
#include "app/JsonFile.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/BatchDownloadTab.h"
#include "batch/MultiItemJobs.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"
#include "downloads/DownloadQueue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::FileBytes;
using test::MediaFixture;
using test::ModalAnswerer;
using test::ScriptedReply;
using test::StandIn;
using test::TestHttpServer;

// The tests drive a whole app through its widgets: init builds a new window and app for each test,
// a click on the batch tab starts a run, and the results are read back from the downloads list,
// the signals of the jobs object, the labels of both tabs and the files on disk. The server and
// its clips are set up once and serve every test, so request counts and addresses are shared
// between them, while the app and the download folder are not. cleanup must stop what a test
// leaves running before the next one counts processes.
class TestBatchTab : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    // The download folder of the current test, set by init inside that test's program folder.
    // Tests count the files in it, so it has to start empty.
    QString downloads_;
    // cleanup destroys the window but leaves app_ as it is, so app_ may be used only between init
    // and cleanup.
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;

    // Both tabs are looked up through app_ at each call, so they follow the app that init built
    // for the current test.
    BatchDownloadTab *tab() const { return app_->batch_tab; }
    DownloadTab *download_tab() const { return app_->download_tab; }
    // Turns a fixture file name into the address under which the fixture serves that file on
    // server_.
    QString media_url(const QString &relative) const { return server_.url(MediaFixture::url_path(relative)).toString(); }
    // An address whose reply is delayed by 30 seconds, for tests that need a download to be still
    // unfinished while they act.
    QString slow_url() const { return server_.url(u"/slow/clip.mp4"_s).toString(); }

    // Numbered slow clips, for tests that need several at once: 2 gives /slow/clip2.mp4. The text
    // "/slow/clip" matches these and the unnumbered one.
    QString slow_url(int number) const { return server_.url(u"/slow/clip%1.mp4"_s.arg(number)).toString(); }
    QString paced_url(int number) const { return server_.url(u"/paced/clip%1.mp4"_s.arg(number)).toString(); }

    // The rows of the downloads list, in list order.
    QList<DownloadRecord> rows() const
    {
        // The records are copied, so the result is a snapshot: a test has to call rows() again to
        // see a later state.
        QList<DownloadRecord> all;
        for (int row = 0; row < app_->download_queue->count(); ++row)
            all.append(app_->download_queue->at(row));
        return all;
    }

    // The state of each row as a word, in list order, so that one comparison checks the whole list
    // and its order.
    QStringList states() const
    {
        QStringList names;
        for (const DownloadRecord &record : rows())
            names << DownloadRecord::state_name(record.state);
        return names;
    }

    // The yt-dlp downloads running now whose address has `path_part` in it.
    static int ytdlp_running(const QString &path_part)
    {
        // A process counts when its arguments, joined by spaces, hold path_part. The program's
        // name is not checked, so path_part has to be specific enough to pick out the downloads
        // meant.
        int count = 0;
        for (const qint64 pid : ChildProcesses::instance().process_ids())
            if (StandIn::command_line(pid).join(u' ').contains(path_part))
                ++count;
        return count;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);
        ScriptedReply slow;
        // The 30 second delay is the time a test has to act on a running download. Tests that use
        // these clips pause, cancel or close, or leave the rest to cleanup; none waits for the
        // clip to arrive.
        slow.content_type = "video/mp4";
        slow.delay_ms = 30000;
        server_.serve_file(u"/slow/clip.mp4"_s, fixture.progressive_mp4(), slow);
        for (int number = 1; number <= 3; ++number)
            server_.serve_file(u"/slow/clip%1.mp4"_s.arg(number), fixture.progressive_mp4(), slow);
        // Clips that take a moment each: downloads that overlap.
        ScriptedReply paced;
        // Chunks of 8192 bytes with 40 ms between them come to about 200 KiB a second, slow enough
        // for neighbouring downloads to overlap and for a timer of a few milliseconds to see them.
        paced.content_type = "video/mp4";
        paced.chunk_size = 8192;
        paced.chunk_delay_ms = 40;
        for (int number = 1; number <= 6; ++number)
            server_.serve_file(u"/paced/clip%1.mp4"_s.arg(number), fixture.progressive_mp4(), paced);
        // Most expected texts below are written out in English, so the language is fixed here and
        // put back after each test.
        lang().set_current_language(u"en"_s);
    }

    void init()
    {
        // The program folder is set before the app is built, so that the app finds its paths there
        // from the start. Tests compare the number of rows with exact figures and so rely on a
        // downloads list that starts empty.
        const QString program = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program);
        downloads_ = QDir(program).filePath(u"downloads"_s);
        QVERIFY(QDir().mkpath(downloads_));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // The tool paths are assigned after the app is constructed, so they replace whatever the
        // constructor put there. A test may overwrite ytdlp_exec_path again before it clicks
        // start.
        ORVEX_FIND_TOOL(app_->ytdlp_exec_path, "yt-dlp");
        app_->ffmpeg_exec_path = test::ToolRun::find(u"ffmpeg"_s);
        app_->set_download_directory(downloads_);
        // The window has to be shown because tests check isVisible(): Qt calls a widget visible
        // only when all its ancestors are visible too.
        window_->show();
        // The batch tab sits two levels deep: first the outer page at index 3, then the tab inside
        // plugins_notebook. Starting a run moves the outer notebook to the Download tab, so a test
        // that starts a second batch has to come back here.
        app_->notebook->setCurrentIndex(3);
        app_->plugins_notebook->setCurrentWidget(tab());
    }

    void cleanup()
    {
        // The app goes first, so that it cannot start another download after the processes are
        // killed. Waiting for the count to reach zero keeps a dying yt-dlp of this test out of the
        // process counts of the next.
        window_.reset();
        ChildProcesses::instance().kill_all();
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
        lang().set_current_language(u"en"_s);
    }

    void paste_data()
    {
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        // A pasted line without a scheme continues the line before it, so "v=12" and "34" become
        // "v=1234". The address already in the box is not added again, and the new one goes below
        // it.
        QTest::newRow("broken address joined, duplicate dropped")
            << u"https://b.example/v"_s << u"https://a.example/watch?v=12\n34\nhttps://b.example/v"_s
            << u"https://b.example/v\nhttps://a.example/watch?v=1234"_s << u"Links pasted from clipboard"_s;
        // With no scheme in any line there is no address to begin with, and the three lines still
        // join into one: "xyz".
        QTest::newRow("no scheme") << QString() << u"x\ny\nz"_s << u"xyz"_s << u"Links pasted from clipboard"_s;
        // An empty clipboard changes only the status line; the text already in the box stays.
        QTest::newRow("empty clipboard") << u"https://b.example/v"_s << QString() << u"https://b.example/v"_s
                                         << u"❌ Paste error: No text in clipboard"_s;
    }

    void paste()
    {
        QFETCH(QString, present);
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        QFETCH(QString, status);
        // The box is filled before the click because pasting adds to its content rather than
        // replacing it.
        tab()->batch_links_text->setPlainText(present);
        QApplication::clipboard()->setText(clipboard);
        QTest::mouseClick(tab()->paste_button, Qt::LeftButton);
        QCOMPARE(tab()->batch_links_text->toPlainText(), text);
        QCOMPARE(tab()->batch_status_label->text(), status);
    }

    // "Enter links (one per line):" stands once above the box, in either language.
    void the_prompt_shows_once_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("arabic") << u"ar"_s;
        QTest::newRow("english") << u"en"_s;
    }

    void the_prompt_shows_once()
    {
        QFETCH(QString, language);
        // toggle_language switches to the other language, so it is called only when the wanted one
        // is not yet in use; calling it regardless would switch away from it.
        if (lang().current_language() != language)
            app_->toggle_language();
        // Prompt, labels and titles all go through the same plain() step, so formatting in one of
        // them cannot hide a second showing of the same words.
        const QString prompt = TextFormat::plain(orvex::tr("enter_links"));
        QStringList shown;
        for (QLabel *label : tab()->findChildren<QLabel *>())
            shown << TextFormat::plain(label->text());
        // In a group title Qt shows "&&" as a single ampersand, so the title is turned into what
        // the user reads before it is compared.
        for (QGroupBox *group : tab()->findChildren<QGroupBox *>())
            shown << TextFormat::plain(group->title()).replace(u"&&"_s, u"&"_s);
        // count() matches whole strings: a prompt repeated as a group title would give 2, while
        // one that is part of a longer text does not count.
        QCOMPARE(shown.count(prompt), 1);
        QCOMPARE(tab()->links_label->text(), orvex::tr("enter_links"));
        // The buddy link ties the label to the box, so that a shortcut in the label moves the
        // focus there.
        QCOMPARE(tab()->links_label->buddy(), tab()->batch_links_text);
    }

    void nothing_to_start_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<bool>("ytdlp");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // Spaces and line breaks alone count as an empty list, even though the box is not empty.
        QTest::newRow("empty list") << u"  \n "_s << true << u"Warning"_s << u"Please enter links to download"_s;
        QTest::newRow("no yt-dlp") << u"https://a.example/1"_s << false << u"❌ Error"_s
                                   << u"yt-dlp not installed. Please update first."_s;
    }

    void nothing_to_start()
    {
        QFETCH(QString, links);
        QFETCH(bool, ytdlp);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // An empty path is how the app sees that yt-dlp is not installed. A path that is set but
        // leads nowhere is another case, tested with the runs that fail as a whole.
        if (!ytdlp)
            app_->ytdlp_exec_path.clear();
        tab()->batch_links_text->setPlainText(links);
        // The answerer is made before the click, so that a message box opened during the click
        // finds someone to close it.
        ModalAnswerer answerer({QMessageBox::Ok});
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, title);
        QCOMPARE(answerer.seen().first().text, text);
        // A refused start leaves no trace: no run, no row, and the links stay in the box for
        // another try.
        QVERIFY(!app_->multi_item_jobs->running());
        QCOMPARE(app_->download_queue->count(), 0);
        QCOMPARE(tab()->batch_links_text->toPlainText(), links);
    }

    // Three loopback addresses: three rows on the downloads list, every file
    // lands, the Download tab shows the run, and the end is reported in a box
    // and on both status lines.
    void a_batch_downloads_every_address()
    {
        const QStringList addresses{media_url(u"clip1.mp4"_s), media_url(u"page.html"_s), media_url(u"clip2.mp4"_s)};
        tab()->audio_only_radio->setChecked(false);
        // The blank line between the first two addresses must not become a row: four lines of
        // text, three rows.
        tab()->batch_links_text->setPlainText(addresses.at(0) + u"\n\n"_s + addresses.at(1) + u"\n"_s + addresses.at(2));
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy finished(app_->multi_item_jobs, &MultiItemJobs::run_finished);
        QSignalSpy statuses(app_->multi_item_jobs, &MultiItemJobs::batch_status);
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        // The checks from here to the rows come straight after the click, before the test waits
        // for anything, so starting a run has to update both tabs within the click itself. Later
        // progress texts have not had their turn yet.
        QCOMPARE(app_->notebook->currentWidget(), download_tab());
        QCOMPARE(tab()->batch_status_label->text(), u"✅ Started downloading 3 files..."_s);
        QCOMPARE(download_tab()->status_label->text(), u"Status: Starting download of 3 files..."_s);
        QVERIFY(tab()->batch_links_text->toPlainText().isEmpty());
        QVERIFY(download_tab()->playlist_info_frame->isVisible());
        QVERIFY(!download_tab()->download_button->isEnabled());
        QVERIFY(download_tab()->cancel_button->isEnabled());
        // One row per address, added at once, into the folder of the moment.
        const QList<DownloadRecord> added = rows();
        QCOMPARE(added.size(), 3);
        for (int row = 0; row < 3; ++row) {
            // Rows keep the order of the lines in the box; the checks of titles and states further
            // down rely on that.
            QCOMPARE(added.at(row).url, addresses.at(row));
            QCOMPARE(added.at(row).origin, u"batch"_s);
            QCOMPARE(added.at(row).folder, downloads_);
            QCOMPARE(added.at(row).format, u"best"_s);
            QVERIFY(!added.at(row).audio_only);
            QCOMPARE(added.at(row).kind, DownloadRecord::Kind::Media);
        }

        QVERIFY(finished.wait(120000));
        // One run ends with one signal, however many rows it had. Its first argument is the kind
        // of the run, its second the outcome with the counts.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).value<MultiItemJobs::Kind>(), MultiItemJobs::Kind::Batch);
        // The details row showed yt-dlp's figures of the rows as they came.
        QVERIFY2(download_tab()->speed_label->text() != orvex::tr("speed") + u" --"_s,
                 qPrintable(download_tab()->speed_label->text()));
        QVERIFY2(download_tab()->eta_label->text() != orvex::tr("remaining") + u" --"_s,
                 qPrintable(download_tab()->eta_label->text()));
        const auto outcome = finished.first().at(1).value<MultiItemJobs::Outcome>();
        QCOMPARE(outcome.total, 3);
        QCOMPARE(outcome.completed, 3);
        QCOMPARE(outcome.failed, 0);
        QCOMPARE(states(), (QStringList{u"completed"_s, u"completed"_s, u"completed"_s}));
        // Each row's title comes from the file yt-dlp named.
        QCOMPARE(rows().at(0).title, u"clip1"_s);
        // The title of the clip behind the page is not fixed by this test; it only has to be
        // there.
        QVERIFY(!rows().at(1).title.isEmpty());
        QCOMPARE(rows().at(2).title, u"clip2"_s);
        QVERIFY(QFileInfo::exists(QDir(downloads_).filePath(u"clip1.mp4"_s)));
        QVERIFY(QFileInfo::exists(QDir(downloads_).filePath(u"clip2.mp4"_s)));
        // Exactly three files: a partial or temporary file left behind would make this fail.
        QCOMPARE(QDir(downloads_).entryList(QDir::Files).size(), 3);
        // The count while it ran, in the language in use.
        static const QRegularExpression count_shape(u"^✅ Downloaded [12]/3 files$"_s);
        // The start and end messages are set aside, and everything else the run reported must be
        // "1/3" or "2/3". A "0/3", a "3/3" or a text in another form fails the test, and so does a
        // run that reported no count at all.
        QStringList counts;
        for (const QList<QVariant> &status : std::as_const(statuses))
            if (!status.at(0).toString().startsWith(u"✅ Started"_s) && !status.at(0).toString().startsWith(u"✅ Completed"_s))
                counts << status.at(0).toString();
        QVERIFY2(!counts.isEmpty() && counts.filter(count_shape).size() == counts.size(),
                 qPrintable(counts.join(u" | "_s)));
        const QString done = u"✅ Completed downloading 3 files!"_s;
        QCOMPARE(tab()->batch_status_label->text(), done);
        QCOMPARE(download_tab()->status_label->text(), done);
        // The message box may open after run_finished, so the test polls for it instead of
        // expecting it at once.
        QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 5000);
        QCOMPARE(answerer.seen().first().title, u"Success"_s);
        QCOMPARE(answerer.seen().first().text,
                 done + u"\n\n📁 Folder: "_s + QDir::toNativeSeparators(downloads_)
                     + u"\n✅ Successful: 3\n❌ Failed: 0"_s);
        // The Download tab is ready again.
        QVERIFY(download_tab()->download_button->isEnabled());
        QVERIFY(!download_tab()->cancel_button->isEnabled());
    }

    // An address yt-dlp would read as an option gets no row; the user learns which.
    void an_address_like_an_option_is_left_out()
    {
        tab()->batch_links_text->setPlainText(u"--exec=touch x\n"_s + slow_url());
        ModalAnswerer answerer({QMessageBox::Ok});
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, u"Warning"_s);
        // The warning ends with the address that was left out, on its own after a blank line.
        QVERIFY2(answerer.seen().first().text.endsWith(u"\n\n--exec=touch x"_s), qPrintable(answerer.seen().first().text));
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first().url, slow_url());
        // The number counts the rows added, not the lines typed: two lines, one of them left out,
        // give 1.
        QCOMPARE(tab()->batch_status_label->text(), u"✅ Started downloading 1 files..."_s);
        // The remaining row is a slow clip, so the run is cancelled rather than waited for.
        // cancel() has to end the run before it returns, as the next line checks without waiting.
        app_->multi_item_jobs->cancel();
        QVERIFY(!app_->multi_item_jobs->running());
    }

    // A run that brings nothing (yt-dlp cannot start, or fails every address)
    // ends in the Download tab's error report with the reason, and the batch
    // tab's status line says the same; no completion is claimed, and every row
    // failed with that reason.
    void a_batch_that_fails_as_a_whole_says_why_data()
    {
        QTest::addColumn<QString>("program");   // "missing", "not executable" or "real"
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reason");    // the whole reason, or "*404*": one that holds "404"
        const QString missing = u"Please ensure yt-dlp is available in the correct path."_s;
        QTest::newRow("yt-dlp missing") << u"missing"_s << u"en"_s << missing;
        // Only the words around the reason are translated: the Arabic case expects the same
        // English reason as the case before it.
        QTest::newRow("yt-dlp missing, in Arabic") << u"missing"_s << u"ar"_s << missing;
        QTest::newRow("yt-dlp not executable") << u"not executable"_s << u"en"_s << u"*Permission denied*"_s;
        QTest::newRow("every address fails") << u"real"_s << u"en"_s << u"*404*"_s;
    }

    void a_batch_that_fails_as_a_whole_says_why()
    {
        QFETCH(QString, program);
        QFETCH(QString, language);
        QFETCH(QString, reason);
        // The folder lives until the end of the test, so the path given to the app stays as it was
        // set up while the run tries to start the program.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        if (program == u"missing"_s) {
            // The folder is new and empty, so this path names a file that does not exist.
            app_->ytdlp_exec_path = bin.filePath(u"yt-dlp"_s);
        } else if (program == u"not executable"_s) {
            QFile file(bin.filePath(u"yt-dlp"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nexit 0\n");
            file.close();
            // Readable and writable but not executable: the file is found, and starting it fails
            // with the system's own message.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            app_->ytdlp_exec_path = file.fileName();
        }
        lang().set_current_language(language);
        const QString lost = server_.url(u"/no/such/clip.mp4"_s).toString();
        // Two different addresses, neither of them on the server, so that the list gets two rows
        // and both fail.
        tab()->batch_links_text->setPlainText(lost + u"\n"_s + lost + u"?again"_s);
        // Two answers are ready although one box is expected. Should a completion box follow the
        // error, it is closed and counted by the check after the short wait.
        ModalAnswerer answerer({QMessageBox::Ok, QMessageBox::Ok});
        QSignalSpy finished(app_->multi_item_jobs, &MultiItemJobs::run_finished);
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        QVERIFY(finished.wait(120000));
        QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 5000);
        QTest::qWait(300);
        QCOMPARE(answerer.seen().size(), 1);   // the error only, no completion box

        const QString shown = answerer.seen().first().text;
        QCOMPARE(answerer.seen().first().title, orvex::tr("error"));
        // Filling the message with an empty error leaves just its fixed words. Using them as a
        // prefix works because the error comes last in the message; what follows the prefix is the
        // reason.
        const QString prefix = TextFormat::fill(orvex::tr("batch_download_error"), {{u"error"_s, QString()}});
        QVERIFY2(shown.startsWith(prefix), qPrintable(shown));
        if (language == u"ar"_s)
            QVERIFY(shown.startsWith(u"خطأ في التنزيل المتعدد: "_s));
        const QString given = shown.mid(prefix.size());
        // The stars are cut off before the search: "*404*" has five characters, and mid(1, 3)
        // leaves "404". A reason without stars must match in full, in the isolated form in which
        // the message carries it.
        if (reason.startsWith(u'*'))
            QVERIFY2(given.contains(reason.mid(1, reason.size() - 2)), qPrintable(given));
        else
            QCOMPARE(given, TextFormat::isolate(reason));
        // The Download tab wraps the same message once more, as "Status: Error - " and the
        // message, while the batch tab shows it bare.
        QCOMPARE(download_tab()->status_label->text(),
                 orvex::tr("status") + u": "_s + orvex::tr("error") + u" - "_s + shown);
        QCOMPARE(tab()->batch_status_label->text(), shown);
        QVERIFY(download_tab()->download_button->isEnabled());
        QVERIFY(!download_tab()->playlist_info_frame->isVisible());
        QCOMPARE(states(), (QStringList{u"failed"_s, u"failed"_s}));
        // The reason reported for the run has to contain the error of each row, so the list and
        // the message cannot tell different stories.
        for (const DownloadRecord &record : rows())
            QVERIFY2(given.contains(record.error), qPrintable(record.error));
    }

    // Some addresses come through and some do not: the end says how many of
    // each, with yt-dlp's reason, and never that all is done; also when the
    // address that came through brought more files than one. The failed row
    // keeps the reason.
    void some_addresses_fail_and_the_end_says_so_data()
    {
        QTest::addColumn<QString>("good");   // the address that comes through
        QTest::newRow("a clip") << u"clip1.mp4"_s;
        // The feed brings two files but is one address, so it counts as one completed row; the
        // counts below are the same for both cases.
        QTest::newRow("a feed of two clips") << u"feed.rss"_s;
    }

    void some_addresses_fail_and_the_end_says_so()
    {
        QFETCH(QString, good);
        // The address that fails comes first, so row 0 is the failed one and row 1 the completed
        // one in the checks below.
        tab()->batch_links_text->setPlainText(server_.url(u"/no/such/clip.mp4"_s).toString() + u"\n"_s
                                              + media_url(good));
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy finished(app_->multi_item_jobs, &MultiItemJobs::run_finished);
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        QVERIFY(finished.wait(120000));
        const auto outcome = finished.first().at(1).value<MultiItemJobs::Outcome>();
        QCOMPARE(outcome.completed, 1);
        QCOMPARE(outcome.failed, 1);
        QCOMPARE(states(), (QStringList{u"failed"_s, u"completed"_s}));
        QVERIFY2(rows().first().error.contains(u"404"_s), qPrintable(rows().first().error));

        // The headline counts links, not files: one of two came through, and the total is the
        // number of rows.
        const QString headline = u"⚠️ Downloaded 1 of 2 links; 1 failed"_s;
        QCOMPARE(download_tab()->status_label->text(), headline);
        QCOMPARE(tab()->batch_status_label->text(), headline);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 5000);
        QCOMPARE(answerer.seen().first().title, u"Warning"_s);
        const QString text = answerer.seen().first().text;
        QVERIFY2(text.startsWith(headline + u"\n\n📁 Folder: "_s + QDir::toNativeSeparators(downloads_)
                                 + u"\n✅ Successful: 1\n❌ Failed: 1\n\n"_s),
                 qPrintable(text));
        // The message closes with the reason kept on the failed row, word for word.
        QVERIFY2(text.endsWith(rows().first().error), qPrintable(text));
        QVERIFY(download_tab()->download_button->isEnabled());
        QVERIFY(!download_tab()->cancel_button->isEnabled());
    }

    // A second batch while one runs is not refused: its rows join the list and
    // download beside the first; each run ends on its own, and the Download
    // tab goes on showing the one that still runs.
    void a_second_batch_runs_beside_the_first()
    {
        tab()->batch_links_text->setPlainText(slow_url());
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        QVERIFY(app_->multi_item_jobs->running());

        // The first start moved to the Download tab, so the test goes back to the batch page as a
        // user would.
        app_->notebook->setCurrentIndex(3);
        tab()->batch_links_text->setPlainText(media_url(u"clip2.mp4"_s));
        // The spy hears the runs of the same jobs object. The first run is held up by its slow
        // clip, so the first signal has to come from the second; its total of 1 and the rows
        // checked below bear that out.
        QSignalSpy finished(app_->multi_item_jobs, &MultiItemJobs::run_finished);
        {
            ModalAnswerer answerer({QMessageBox::Ok});
            QTest::mouseClick(tab()->start_button, Qt::LeftButton);
            QCOMPARE(rows().size(), 2);
            QVERIFY(finished.wait(120000));
            QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 5000);
            QCOMPARE(answerer.seen().first().title, u"Success"_s);
        }
        QCOMPARE(finished.first().at(1).value<MultiItemJobs::Outcome>().total, 1);
        QVERIFY(QFileInfo::exists(QDir(downloads_).filePath(u"clip2.mp4"_s)));
        QCOMPARE(rows().at(1).state, DownloadRecord::State::Completed);
        // The slow row is still unfinished here only because everything so far took less than the
        // 30 second delay of its clip.
        QVERIFY(rows().first().unfinished());
        // The first run goes on, and the Download tab still shows it.
        QVERIFY(app_->multi_item_jobs->running());
        QVERIFY(!download_tab()->download_button->isEnabled());
        QVERIFY(download_tab()->cancel_button->isEnabled());
        QVERIFY(download_tab()->playlist_info_frame->isVisible());
        {
            // A direct download from the Download tab starts beside it.
            QSignalSpy done(app_->download_jobs, &DownloadJobs::download_finished);
            app_->download_jobs->download_direct_file(media_url(u"clip1.mp4"_s));
            QVERIFY(done.wait(30000));
            // The first argument of download_finished tells whether the direct download succeeded.
            QVERIFY(done.first().first().toBool());
            QVERIFY(app_->multi_item_jobs->running());
        }
        // Compared byte by byte with the fixture's own file, so a cut or mixed up download beside
        // the running batch would show.
        QCOMPARE(FileBytes::read_all(QDir(downloads_).filePath(u"clip1.mp4"_s)),
                 FileBytes::read_all(MediaFixture::instance().file(u"clip1.mp4"_s)));
    }

    // A row paused from the downloads list holds the run's end back; once it
    // is cancelled there, the run ends, counting it as neither done nor failed.
    void a_paused_row_holds_the_end_back()
    {
        tab()->batch_links_text->setPlainText(slow_url(1) + u"\n"_s + media_url(u"clip1.mp4"_s));
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy finished(app_->multi_item_jobs, &MultiItemJobs::run_finished);
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        // The row is remembered by its id, which is what pause() and cancel() of the list take,
        // not by its position.
        const quint64 slow = rows().at(0).id;
        app_->download_queue->pause(slow);
        QCOMPARE(rows().at(0).state, DownloadRecord::State::Paused);
        QTRY_COMPARE_WITH_TIMEOUT(rows().at(1).state, DownloadRecord::State::Completed, 60000);
        // Half a second in which a run that wrongly ended with its last active row would have sent
        // its signal.
        QTest::qWait(500);
        QCOMPARE(finished.size(), 0);
        QVERIFY(app_->multi_item_jobs->running());
        QVERIFY(download_tab()->cancel_button->isEnabled());
        QCOMPARE(download_tab()->status_label->text(), u"✅ Downloaded 1/2 files"_s);
        QCOMPARE(tab()->batch_status_label->text(), u"✅ Downloaded 1/2 files"_s);
        // One of two rows done is 50.0%; the paused row adds nothing of its own.
        QCOMPARE(download_tab()->progress_label->text(), u"50.0%"_s);

        // Cancelled on the list and not through the run, which is why cancelled_by_user stays
        // false below although the outcome counts one cancelled row.
        app_->download_queue->cancel(slow);
        QVERIFY(finished.wait(5000));
        const auto outcome = finished.first().at(1).value<MultiItemJobs::Outcome>();
        QCOMPARE(outcome.completed, 1);
        QCOMPARE(outcome.failed, 0);
        QCOMPARE(outcome.cancelled, 1);
        QVERIFY(!outcome.cancelled_by_user);
        // One done, none failed, one cancelled: fewer than the two links came through, so the end
        // is a warning and not a success, even with no failure.
        QCOMPARE(tab()->batch_status_label->text(), u"⚠️ Downloaded 1 of 2 links; 0 failed"_s);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 5000);
        QCOMPARE(answerer.seen().first().title, u"Warning"_s);
        QVERIFY(!app_->multi_item_jobs->running());
        QVERIFY(download_tab()->download_button->isEnabled());
    }

    // Cancel on the Download tab cancels every unfinished row of the run: the
    // running yt-dlp processes end at once, the waiting row never starts, and
    // the tab is reset.
    void cancel_from_the_download_tab()
    {
        // Two places for three addresses: the third row has to wait.
        app_->download_queue->set_limit(2);
        tab()->batch_links_text->setPlainText(slow_url(1) + u"\n"_s + slow_url(2) + u"\n"_s + slow_url(3));
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ytdlp_running(u"/slow/clip"_s), 2, 30000);
        // The process ids are noted before the cancel, so that afterwards these very processes can
        // be checked, not just the app's own count of them.
        QList<qint64> pids;
        for (const qint64 pid : ChildProcesses::instance().process_ids())
            if (StandIn::command_line(pid).join(u' ').contains(u"/slow/clip"_s))
                pids << pid;
        // A running process may not have asked for its clip yet. Waiting for both requests makes
        // sure the cancel hits downloads that are under way.
        QTRY_VERIFY_WITH_TIMEOUT(server_.request_count(u"/slow/clip1.mp4"_s) > 0
                                     && server_.request_count(u"/slow/clip2.mp4"_s) > 0,
                                 30000);
        QCOMPARE(rows().at(2).state, DownloadRecord::State::Waiting);

        // Every state the waiting row goes through from here.
        QStringList third;
        connect(app_->download_queue, &DownloadQueue::row_changed, this, [this, &third](int row) {
            if (row == 2)
                third << DownloadRecord::state_name(app_->download_queue->at(row).state);
        });
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy finished(app_->multi_item_jobs, &MultiItemJobs::run_finished);
        QTest::mouseClick(download_tab()->cancel_button, Qt::LeftButton);
        // The states are read right after the click without waiting, so the cancel must have
        // reached all three rows by then.
        QCOMPARE(states(), (QStringList{u"cancelled"_s, u"cancelled"_s, u"cancelled"_s}));
        // Exactly one change: the freed places must not let the waiting row start for a moment
        // before it is cancelled in turn.
        QCOMPARE(third, QStringList{u"cancelled"_s});
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.first().at(1).value<MultiItemJobs::Outcome>().cancelled_by_user);
        for (const qint64 pid : std::as_const(pids))
            QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 1500);
        QVERIFY(!app_->multi_item_jobs->running());
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, u"Info"_s);
        QVERIFY(download_tab()->download_button->isEnabled());
        QVERIFY(!download_tab()->cancel_button->isEnabled());
        QVERIFY(!download_tab()->playlist_info_frame->isVisible());
        QCOMPARE(download_tab()->progress_bar->value(), 0);
        // The run has ended: both status lines say it was cancelled, not that it still stops or starts.
        QCOMPARE(download_tab()->status_label->text(), lang().get("download_cancelled_msg"));
        QCOMPARE(tab()->batch_status_label->text(), lang().get("download_cancelled_msg"));
        // The waiting row never started, and nothing starts later.
        QTest::qWait(1000);
        // The server keeps its counts for all tests, so the zero holds because no other test asks
        // for clip3.
        QCOMPARE(server_.request_count(u"/slow/clip3.mp4"_s), 0);
        QCOMPARE(ytdlp_running(u"/slow/clip"_s), 0);
        QCOMPARE(states(), (QStringList{u"cancelled"_s, u"cancelled"_s, u"cancelled"_s}));
    }

    // Closing the window while a run goes keeps its rows on the downloads
    // list, paused, partial files and all, for the next start: neither
    // cancelled nor failed by the close.
    void closing_keeps_the_rows_for_the_next_start()
    {
        tab()->batch_links_text->setPlainText(slow_url(1) + u"\n"_s + slow_url(2));
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        // Both downloads have to be running before the window closes, or there would be nothing
        // under way to ask about or to stop.
        QTRY_COMPARE_WITH_TIMEOUT(ytdlp_running(u"/slow/clip"_s), 2, 30000);
        {
            // The close asks once about the downloads under way.
            ModalAnswerer answerer({QMessageBox::Yes});
            window_->close();
            // Checked without waiting: the question has been asked and answered by the time
            // close() returns.
            QCOMPARE(answerer.seen().size(), 1);
        }
        QVERIFY(!window_->isVisible());
        QCOMPARE(states(), (QStringList{u"paused"_s, u"paused"_s}));
        QTRY_COMPARE(ytdlp_running(u"/slow/clip"_s), 0);
        QTest::qWait(700);   // the stopped runs have ended meanwhile
        QCOMPARE(states(), (QStringList{u"paused"_s, u"paused"_s}));
        // flush() writes the list out now, so that the file read next holds the states checked
        // above and not an earlier version.
        app_->download_queue->flush();
        const std::optional<ordered_json> list =
            JsonFile::read(QDir(AppPaths::get_ffmpeg_bin_dir()).filePath(u"downloads.json"_s));
        QVERIFY(list);
        // One entry for each address: a row dropped by the close would be missing at the next
        // start.
        QCOMPARE((*list)["downloads"].size(), size_t(2));
        for (const ordered_json &row : (*list)["downloads"])
            QCOMPARE(row["state"].get<std::string>(), std::string("paused"));
    }

    // A batch of many addresses under a limit of two: never more than two
    // yt-dlp at once, every address downloaded.
    void the_limit_holds_for_a_batch()
    {
        app_->download_queue->set_limit(2);
        QStringList addresses;
        for (int number = 1; number <= 6; ++number)
            addresses << paced_url(number);
        tab()->batch_links_text->setPlainText(addresses.join(u'\n'));
        int most = 0;
        QTimer watch;
        // The timer runs in the event loop that finished.wait() keeps going, so the processes are
        // counted all through the run. most is declared before the timer and so outlives it.
        connect(&watch, &QTimer::timeout, this, [&most] { most = std::max(most, ytdlp_running(u"/paced/"_s)); });
        watch.start(5);
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy finished(app_->multi_item_jobs, &MultiItemJobs::run_finished);
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        QVERIFY(finished.wait(180000));
        watch.stop();
        QCOMPARE(finished.first().at(1).value<MultiItemJobs::Outcome>().completed, 6);
        // Exactly 2: a higher figure means the limit was broken, a lower one that the rows were
        // run one after another and the limit was never tested.
        QCOMPARE(most, 2);
        QCOMPARE(QDir(downloads_).entryList(QDir::Files).size(), 6);
    }

    // The audio type always asks for the best audio; the label's first word otherwise.
    void the_selector_reaches_yt_dlp_data()
    {
        QTest::addColumn<bool>("audio");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("selector");
        // Index 1 is a quality whose label begins with the selector itself, and that first word is
        // what is passed on.
        QTest::newRow("video only label") << false << 1 << u"bestvideo"_s;
        // Index 3 is chosen but must have no effect, since the audio type overrides the quality.
        QTest::newRow("audio type") << true << 3 << u"bestaudio"_s;
    }

    void the_selector_reaches_yt_dlp()
    {
        QFETCH(bool, audio);
        QFETCH(int, quality);
        QFETCH(QString, selector);
        (audio ? tab()->audio_only_radio : tab()->video_audio_radio)->setChecked(true);
        tab()->batch_quality_combo->setCurrentIndex(quality);
        tab()->batch_links_text->setPlainText(slow_url());
        QTest::mouseClick(tab()->start_button, Qt::LeftButton);
        QCOMPARE(rows().size(), 1);
        QCOMPARE(rows().first().format, selector);
        QCOMPARE(rows().first().audio_only, audio);
        QTRY_COMPARE_WITH_TIMEOUT(ytdlp_running(u"/slow/clip.mp4"_s), 1, 30000);
        QStringList arguments;
        // Here the address must equal a whole argument, unlike in ytdlp_running, which looks for a
        // part of the joined text.
        for (const qint64 pid : ChildProcesses::instance().process_ids())
            if (StandIn::command_line(pid).contains(slow_url()))
                arguments = StandIn::command_line(pid);
        // The address comes last, after all options.
        QCOMPARE(arguments.last(), slow_url());
        QVERIFY(arguments.contains(u"--ignore-config"_s));
        const qsizetype at = arguments.indexOf(u"-f"_s);
        // Rules out both -1, when the option is missing, and 0, the first entry of the command
        // line.
        QVERIFY(at > 0);
        // value() gives an empty string when "-f" is the last argument, so that case fails the
        // comparison instead of reading past the end.
        QCOMPARE(arguments.value(at + 1), selector);
        // Merging into one container is asked for when there is video; an audio download must not
        // carry the option.
        QCOMPARE(arguments.contains(u"--merge-output-format"_s), !audio);
        app_->multi_item_jobs->cancel();
    }
};

// Supplies main() with the application object the widgets need. The moc file is included below it
// because a class with Q_OBJECT defined in a .cpp needs its generated code in the same file.
QTEST_MAIN(TestBatchTab)
#include "tst_batch_tab.moc"
