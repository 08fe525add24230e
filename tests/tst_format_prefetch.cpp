/*
 * Drives a real window, a local HTTP server and a logging wrapper around yt-dlp to check when an
 * address entered in the download tab is listed ahead of the Get Formats press, and what that
 * press then shows. Tests put an address in the field, wait on the prefetch signals, press the
 * button and compare the tab's widgets. The main evidence is the run log, where one line stands
 * for one listing process, so its length tells a reused answer from a new listing. The server and
 * tool directory last for the whole run, while the window, app and log are made anew before each
 * test row.
 */
#include "ComboItems.h"
#include "MediaFixture.h"
#include "ModalAnswerer.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"
#include "download/FormatPrefetch.h"
#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using test::MediaFixture;
using test::ModalAnswerer;
using test::ScriptedReply;
using test::StandIn;
using test::TestHttpServer;

namespace {

// How an address reaches the field.
enum Entry : int { PasteButton, CtrlV, Drop };

// What the tab shows after a listing.
struct Shown
{
    QString status;
    QString info;
    QString button;
    QStringList video;
    QStringList audio;
    // The size stands in for the picture: a null pixmap gives 0x0, which the last test rejects as
    // empty.
    QSize thumbnail;

    // Compares member by member, so a field added here joins the comparison by itself, but
    // describe() has to be extended by hand to show it.
    bool operator==(const Shown &) const = default;
};

// Flattens a snapshot into text for a QVERIFY2 message. List entries are joined with semicolons, a
// thumbnail of 320 by 180 reads "320x180", and the info text comes last on a line of its own
// because it may be long.
QString describe(const Shown &shown)
{
    return shown.status + u" | "_qs + shown.button + u" | "_qs + shown.video.join(u';') + u" | "_qs
           + shown.audio.join(u';') + u" | "_qs + QString::number(shown.thumbnail.width()) + u'x'
           + QString::number(shown.thumbnail.height()) + u"\n"_qs + shown.info;
}

} // namespace

class TestFormatPrefetch : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    // Kept for the whole run; init() writes the wrapper script into it again before each row,
    // along with that test's log.
    QTemporaryDir bin_;
    QString ytdlp_;
    QString wrapper_;
    QString run_log_;
    std::unique_ptr<QMainWindow> window_;
    // Assigned in init() with each new window. Cleanup resets window_ but not this pointer, so use
    // it only between the two.
    YouTubeDownloaderApp *app_ = nullptr;

    // Looked up on each call instead of being stored, so the helpers follow app_ when a test
    // rebuilds the window halfway.
    DownloadTab *tab() const { return app_->download_tab; }
    FormatPrefetch *prefetch() const { return app_->download_jobs->prefetch(); }
    // The process ids of the listings so far, one a start.
    QStringList runs() const { return StandIn::read_lines(run_log_); }

    // A page whose video the generic extractor finds, with a picture for the
    // thumbnail; its answer waits `delay_ms`.
    QString add_page(const QString &path, int delay_ms = 0)
    {
        // The poster and src are paths on the same server, so yt-dlp finds both the video and a
        // thumbnail without leaving this machine. The title is what
        // another_address_cancels_the_run() looks for in the info label.
        ScriptedReply page;
        page.content_type = "text/html";
        page.delay_ms = delay_ms;
        page.body = "<html><head><title>Prefetched clip</title></head><body><video poster=\""
                    + MediaFixture::url_path(u"thumbnail.jpg"_qs).toUtf8() + "\" src=\""
                    + MediaFixture::url_path(u"progressive.mp4"_qs).toUtf8() + "\"></video></body></html>";
        // The route has to exist before the address is entered, because a paste starts fetching
        // the page at once.
        server_.add_route(path, page);
        return server_.url(path).toString();
    }

    // Leaves the field holding exactly `text`, whichever way it went in. A failed check in this
    // helper is recorded but returns from the helper alone, so the calling test carries on.
    void enter(int entry, const QString &text)
    {
        QApplication::clipboard()->setText(text);
        if (entry == PasteButton) {
            QTest::mouseClick(tab()->paste_button, Qt::LeftButton);
        } else if (entry == Drop) {
            // A line edit inserts dropped text at a cursor position, so an old address left in the
            // field would be mixed with the new one.
            tab()->url_entry->clear();
            QMimeData mime;
            mime.setText(text);
            const QPoint at = tab()->url_entry->rect().center();
            // Enter, move and drop are sent in the order of a real drag. sendEvent() delivers
            // synchronously, so the mime data on the stack outlives its use.
            QDragEnterEvent enter_event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tab()->url_entry, &enter_event);
            QDragMoveEvent move_event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tab()->url_entry, &move_event);
            QDropEvent drop_event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tab()->url_entry, &drop_event);
        } else {
            tab()->url_entry->setFocus();
            // Selecting first makes the paste replace what is there.
            // another_address_cancels_the_run() pastes over a filled field and would otherwise get
            // two addresses run together.
            tab()->url_entry->selectAll();
            QTest::keyClick(tab()->url_entry, Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(tab()->url_entry->text(), text);
    }

    // Get Formats, to the end of the listing it shows.
    void press_get_formats(bool expect_ok = true)
    {
        // The spy must exist before the click: with an answer already held, the listing finishes
        // inside the click itself.
        QSignalSpy listed(app_->download_jobs, &DownloadJobs::listing_finished);
        QTest::mouseClick(tab()->get_formats_button, Qt::LeftButton);
        // Polling the count also passes when the signal has already come, where wait() would sit
        // out its timeout for another one. The signal's first argument tells success.
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 60000);
        QCOMPARE(listed.first().first().toBool(), expect_ok);
    }

    // Takes the tab as it is now. The thumbnail can arrive after the listing has finished, so wait
    // for it before comparing snapshots.
    Shown shown() const
    {
        return {tab()->status_label->text(),
                tab()->video_info_label->text(),
                tab()->get_formats_button->text(),
                test::combo_items(tab()->format_combobox),
                test::combo_items(tab()->audio_format_combobox),
                tab()->thumbnail_label->pixmap().size()};
    }

private Q_SLOTS:
    // Runs once, before the tests. A failed check here makes Qt Test skip the test functions,
    // which could do nothing without the media files and yt-dlp.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);
        ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
        QVERIFY(bin_.isValid());
    }

    // Qt Test calls this before each data row; same_display_as_a_plain_listing() also calls it by
    // hand to get a second window.
    void init()
    {
        // The Arabic row of a display test changes the language, so it is put back here for
        // whatever runs next.
        lang().set_current_language(QStringLiteral("en"));
        // yt-dlp behind a stand-in that writes down the process id of each listing
        // (the window's own start-up checks run yt-dlp too).
        run_log_ = QDir(bin_.path()).filePath(u"runs-%1.log"_qs.arg(QLatin1String(QTest::currentTestFunction())));
        // The log is named after the function, not the row, so rows share a file. Without the
        // removal, the two runs of the "paste button" row would make "ctrl+v" count 3 where it
        // expects 1.
        QFile::remove(run_log_);
        // Calls with -F among their arguments are logged. `exec` then replaces the shell while
        // keeping its process id, so the number in the log is that of yt-dlp itself and can be
        // used to see whether it was stopped.
        wrapper_ = StandIn::write_script(bin_.path(), u"yt-dlp"_qs,
                                         "case \"$*\" in *-F*) echo $$ >> '" + QFile::encodeName(run_log_)
                                             + "';; esac\nexec '"
                                             + QFile::encodeName(ytdlp_) + "' \"$@\"\n");
        QVERIFY(!wrapper_.isEmpty());

        const QString program = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program);
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // Replaces the path after construction, so listings from here on go through the logging
        // wrapper.
        app_->ytdlp_exec_path = wrapper_;
        app_->set_download_directory(QDir(program).filePath(u"downloads"_qs));
        window_->show();
    }

    void cleanup() { window_.reset(); }

    void wants_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("page") << u"https://example.com/watch?v=abc"_qs << true;
        // Surrounding spaces and a line break, common in copied text, must not change the verdict.
        QTest::newRow("plain http, spaces around") << u"  http://127.0.0.1:8080/page.html \n"_qs << true;
        QTest::newRow("tiktok video") << u"https://www.tiktok.com/@someone/video/123"_qs << true;
        // The next two addresses name a file by its extension, so there is no page to list formats
        // for.
        QTest::newRow("direct media file") << u"https://example.com/files/clip.mp4"_qs << false;
        QTest::newRow("archive") << u"https://example.com/files/setup.zip"_qs << false;
        QTest::newRow("playlist") << u"https://www.youtube.com/playlist?list=PL123"_qs << false;
        // The list parameter decides, even though the address also names a single video.
        QTest::newRow("video in a playlist") << u"https://www.youtube.com/watch?v=abc&list=PL123"_qs << false;
        QTest::newRow("channel") << u"https://www.youtube.com/channel/UC123"_qs << false;
        // Differs from the wanted TikTok row by the missing /video/ part: a profile holds many
        // videos.
        QTest::newRow("tiktok profile") << u"https://www.tiktok.com/@someone"_qs << false;
        QTest::newRow("no scheme") << u"example.com/watch?v=abc"_qs << false;
        QTest::newRow("other scheme") << u"ftp://example.com/watch"_qs << false;
        QTest::newRow("scheme later in the text") << u"see https://example.com/watch"_qs << false;
        QTest::newRow("option") << u"--exec=touch /tmp/x https://example.com/"_qs << false;
        QTest::newRow("words") << u"hello"_qs << false;
        QTest::newRow("empty") << QString() << false;
    }

    void wants()
    {
        QFETCH(QString, address);
        QFETCH(bool, wanted);
        QCOMPARE(FormatPrefetch::wants(address), wanted);
    }

    // The rows draw the line by how many characters went in at one stroke: one is a key press, two
    // or more are a paste.
    void looks_pasted_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("pasted");
        QTest::newRow("key at the end") << u"https://a.b/wat"_qs << u"https://a.b/watc"_qs << false;
        QTest::newRow("key in the middle") << u"https://a.b/watch"_qs << u"https://ax.b/watch"_qs << false;
        // The new t equals its neighbour, so it fits both the shared start and the shared end of
        // the two texts. It must still count as one inserted character.
        QTest::newRow("repeated letter") << u"https://a.b/wat"_qs << u"https://a.b/watt"_qs << false;
        QTest::newRow("backspace") << u"https://a.b/watch"_qs << u"https://a.b/watc"_qs << false;
        // One key replaces 17 characters. A large change is not enough; what went in is a single
        // letter.
        QTest::newRow("key over everything") << u"https://a.b/watch"_qs << u"h"_qs << false;
        QTest::newRow("into an empty field") << QString() << u"https://a.b/watch"_qs << true;
        // Both texts are 15 characters long, so a difference in length alone would miss this paste
        // of three.
        QTest::newRow("over everything") << u"https://a.b/one"_qs << u"https://a.b/two"_qs << true;
        QTest::newRow("into the middle") << u"https://a.b/?v=1"_qs << u"https://a.b/watch?v=1"_qs << true;
        QTest::newRow("two letters") << QString() << u"ab"_qs << true;
    }

    void looks_pasted()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, pasted);
        QCOMPARE(FormatPrefetch::looks_pasted(before, after), pasted);
    }

    // A paste lists the page at once, and Get Formats shows that listing
    // without a second run; the next press lists anew.
    void paste_then_press_lists_once_data()
    {
        // The enum travels as an int, which QFETCH can read without registering a meta type.
        QTest::addColumn<int>("entry");
        QTest::newRow("paste button") << int(PasteButton);
        QTest::newRow("ctrl+v") << int(CtrlV);
        QTest::newRow("drop") << int(Drop);
    }

    void paste_then_press_lists_once()
    {
        QFETCH(int, entry);
        const QString url = add_page(u"/prefetch/once.html"_qs);
        QSignalSpy prefetched(prefetch(), &FormatPrefetch::prefetched);
        const QString status_before = tab()->status_label->text();
        enter(entry, url);
        QVERIFY(prefetched.wait(30000));
        QCOMPARE(prefetched.first().at(0).toString(), url);
        QCOMPARE(prefetched.first().at(1).toBool(), true);
        QCOMPARE(runs().size(), 1);
        // Silent: nothing filled, the status line as the paste left it.
        QCOMPARE(tab()->format_combobox->count(), 0);
        QVERIFY(!tab()->download_button->isEnabled());
        // The paste button is left out because its click may write to the status line itself; the
        // other two ways must leave it untouched.
        if (entry != PasteButton)
            QCOMPARE(tab()->status_label->text(), status_before);

        QSignalSpy listed(app_->download_jobs, &DownloadJobs::listing_finished);
        QTest::mouseClick(tab()->get_formats_button, Qt::LeftButton);
        // Shown during the press itself.
        QCOMPARE(listed.size(), 1);
        QVERIFY(listed.first().first().toBool());
        QVERIFY(tab()->format_combobox->count() > 0);
        QVERIFY(tab()->download_button->isEnabled());
        QCOMPARE(runs().size(), 1);

        // An answer serves one press.
        press_get_formats();
        // The count rises from 1 to 2 because the first press used up the held answer.
        QCOMPARE(runs().size(), 2);
    }

    // Pressed while the listing made ahead still runs: the press waits for
    // that same run, with the usual notice meanwhile.
    void press_during_the_run_waits_for_it()
    {
        // The page holds back its answer for 1.5 seconds, leaving time to press while the listing
        // still runs.
        const QString url = add_page(u"/prefetch/slow.html"_qs, 1500);
        QSignalSpy started(prefetch(), &FormatPrefetch::started);
        enter(PasteButton, url);
        QCOMPARE(started.size(), 1);
        // Waits for the log line, so yt-dlp is known to be running before the press.
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);

        QSignalSpy listed(app_->download_jobs, &DownloadJobs::listing_finished);
        QTest::mouseClick(tab()->get_formats_button, Qt::LeftButton);
        // These checks come before the event loop runs again, so they see the tab while it is
        // waiting.
        QCOMPARE(tab()->status_label->text(), lang().get("fetching_formats"));
        QVERIFY(!tab()->get_formats_button->isEnabled());
        QVERIFY(app_->download_jobs->listing_running());
        QVERIFY(listed.wait(60000));
        QVERIFY(listed.first().first().toBool());
        QVERIFY(tab()->format_combobox->count() > 0);
        QVERIFY(tab()->get_formats_button->isEnabled());
        QCOMPARE(runs().size(), 1);
        // The server's count backs up the log: one process ran, and it fetched the page once.
        QCOMPARE(server_.request_count(u"/prefetch/slow.html"_qs), 1);
    }

    // Another address while a run is under way: the old run is stopped with
    // its yt-dlp, the new address gets a run of its own, and Get Formats shows
    // the new one.
    void another_address_cancels_the_run()
    {
        const QString slow = add_page(u"/prefetch/first.html"_qs, 5000);
        const QString second = add_page(u"/prefetch/second.html"_qs);
        enter(PasteButton, slow);
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
        const qint64 first_pid = runs().first().toLongLong();
        // Without this, a process that had already ended by itself would pass the check below as
        // if it had been stopped.
        QVERIFY(StandIn::process_alive(first_pid));

        // Counts from after the first run began, so a size of 1 with the second address shows that
        // the stopped run announced no answer.
        QSignalSpy prefetched(prefetch(), &FormatPrefetch::prefetched);
        enter(CtrlV, second);
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(first_pid), 5000);
        QVERIFY(prefetched.wait(30000));
        QCOMPARE(prefetched.size(), 1);
        QCOMPARE(prefetched.first().first().toString(), second);
        QCOMPARE(runs().size(), 2);

        // An edit by any means counts: the answer for the second address is dropped too.
        tab()->url_entry->setText(slow);
        QVERIFY(prefetch()->address().isEmpty());
        tab()->url_entry->setText(second);
        press_get_formats();
        // Two runs before, one for the press. Had the answer for the second address survived the
        // edit away and back, the count would have stayed at 2.
        QCOMPARE(runs().size(), 3);
        QVERIFY(tab()->video_info_label->text().contains(u"Prefetched clip"_qs));
    }

    // An edit that leaves the trimmed address as it was keeps the run.
    void spaces_around_keep_the_run()
    {
        const QString url = add_page(u"/prefetch/spaces.html"_qs, 1000);
        enter(PasteButton, url);
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
        tab()->url_entry->setFocus();
        // Puts the cursor at the end with nothing selected, so the space is appended instead of
        // replacing the address.
        tab()->url_entry->end(false);
        QTest::keyClick(tab()->url_entry, Qt::Key_Space);
        QCOMPARE(prefetch()->address(), url);
        QVERIFY(prefetch()->is_running());
        press_get_formats();
        QCOMPARE(runs().size(), 1);
    }

    // Typing starts a run once it pauses, not on every key.
    void typing_starts_after_a_pause()
    {
        const QString url = add_page(u"/prefetch/typed.html"_qs);
        // Set before the first key. The keys are sent without a delay between them, so the whole
        // address is in well before 300 ms of quiet have passed.
        prefetch()->set_pause(300);
        QSignalSpy started(prefetch(), &FormatPrefetch::started);
        QSignalSpy prefetched(prefetch(), &FormatPrefetch::prefetched);
        tab()->url_entry->setFocus();
        QTest::keyClicks(tab()->url_entry, url);
        QCOMPARE(tab()->url_entry->text(), url);
        QCOMPARE(started.size(), 0);
        QVERIFY(started.wait(5000));
        QCOMPARE(started.first().first().toString(), url);
        QVERIFY(prefetched.wait(30000));
        press_get_formats();
        QCOMPARE(runs().size(), 1);
    }

    // Pressed before the pause is over: the press lists it, and no second
    // run follows when the pause would have ended.
    void press_before_the_pause_ends()
    {
        const QString url = add_page(u"/prefetch/quick.html"_qs);
        prefetch()->set_pause(300);
        QSignalSpy started(prefetch(), &FormatPrefetch::started);
        tab()->url_entry->setFocus();
        QTest::keyClicks(tab()->url_entry, url);
        press_get_formats();
        // 400 ms after the listing is longer than the 300 ms pause, so a timer left running would
        // have fired by now and shown up in both counts.
        QTest::qWait(400);
        QCOMPARE(started.size(), 0);
        QCOMPARE(runs().size(), 1);
    }

    void no_run_for_other_addresses_data()
    {
        QTest::addColumn<QString>("address");
        // This file is really served, so the lack of a run comes from the kind of address and not
        // from a dead link.
        QTest::newRow("direct media file") << server_.url(MediaFixture::url_path(u"progressive.mp4"_qs)).toString();
        QTest::newRow("playlist") << u"https://www.youtube.com/playlist?list=PL123"_qs;
        QTest::newRow("channel") << u"https://www.youtube.com/channel/UC123"_qs;
        QTest::newRow("no scheme") << u"127.0.0.1/prefetch/page.html"_qs;
        QTest::newRow("option") << u"--exec=touch /tmp/x"_qs;
    }

    void no_run_for_other_addresses()
    {
        QFETCH(QString, address);
        prefetch()->set_pause(50);
        QSignalSpy started(prefetch(), &FormatPrefetch::started);
        enter(PasteButton, address);
        // Emptied so that the second paste is a real change to the field and not the same text
        // again.
        tab()->url_entry->clear();
        enter(CtrlV, address);
        // Typing, and its pause.
        QTest::keyClick(tab()->url_entry, Qt::Key_End);
        // The space is an edit by key, which takes the typing path; the wait of 200 ms is four
        // times the pause set above.
        QTest::keyClick(tab()->url_entry, Qt::Key_Space);
        QTest::qWait(200);
        QCOMPARE(started.size(), 0);
        QVERIFY(!prefetch()->is_running());
        QVERIFY(runs().isEmpty());
    }

    // A listing made ahead fails silently; the press reports it as its own failure.
    void failure_is_reported_on_the_press()
    {
        // No route is added for this path, so the listing has nothing to find and fails.
        const QString url = server_.url(u"/prefetch/no-such-page"_qs).toString();
        QSignalSpy prefetched(prefetch(), &FormatPrefetch::prefetched);
        {
            // Answers a box, should one come; none may.
            ModalAnswerer none({QMessageBox::Ok});
            enter(PasteButton, url);
            QVERIFY(prefetched.wait(30000));
            QCOMPARE(prefetched.first().at(1).toBool(), false);
            // Gives a box that opens slightly late the chance to be seen.
            QTest::qWait(100);
            QVERIFY(none.seen().isEmpty());
        }
        // The first answerer is gone by now, so a box counted here belongs to the press.
        ModalAnswerer answers({QMessageBox::Ok});
        press_get_formats(false);
        QTRY_COMPARE(answers.seen().size(), 1);
        QVERIFY(tab()->status_label->text().startsWith(lang().get("status") + u": "_qs + lang().get("error")));
        QVERIFY(tab()->get_formats_button->isEnabled());
        // Still one run: the press reports the failure already held and does not try the address
        // again.
        QCOMPARE(runs().size(), 1);
    }

    // An answer past its age is not shown: the press lists anew.
    void stale_answer_is_listed_again()
    {
        const QString url = add_page(u"/prefetch/stale.html"_qs);
        QSignalSpy prefetched(prefetch(), &FormatPrefetch::prefetched);
        enter(PasteButton, url);
        QVERIFY(prefetched.wait(30000));
        // With a limit of -1 even an answer 0 ms old is past its age, so the test need not sleep.
        prefetch()->set_max_age(-1);
        press_get_formats();
        QCOMPARE(runs().size(), 2);
        QVERIFY(tab()->format_combobox->count() > 0);
    }

    // What a press shows after a listing made ahead is what a plain press shows.
    void same_display_as_a_plain_listing_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << u"en"_qs;
        QTest::newRow("ar") << u"ar"_qs;
    }

    void same_display_as_a_plain_listing()
    {
        QFETCH(QString, language);
        lang().set_current_language(language);
        const QString url = add_page(u"/prefetch/same.html"_qs);

        // Set from code and not pasted; the count of 1 below shows that the press made the listing
        // by itself.
        tab()->url_entry->setText(url);
        press_get_formats();
        QTRY_VERIFY_WITH_TIMEOUT(!tab()->thumbnail_label->pixmap().isNull(), 10000);
        const Shown plain = shown();
        QCOMPARE(runs().size(), 1);

        // A fresh tab, the same address pasted.
        window_.reset();
        // Also clears the log and returns to English. That is why the language is set again below,
        // and why the second count is 1 and not 2.
        init();
        lang().set_current_language(language);
        QSignalSpy prefetched(prefetch(), &FormatPrefetch::prefetched);
        enter(PasteButton, url);
        QVERIFY(prefetched.wait(30000));
        press_get_formats();
        QTRY_VERIFY_WITH_TIMEOUT(!tab()->thumbnail_label->pixmap().isNull(), 10000);
        const Shown ahead = shown();
        QCOMPARE(runs().size(), 1);
        QVERIFY2(ahead == plain, qPrintable(describe(ahead) + u"\n---\n"_qs + describe(plain)));
        // Two empty displays would be equal as well, so these checks make sure there was something
        // to compare.
        QVERIFY(!plain.video.isEmpty());
        QVERIFY(!plain.thumbnail.isEmpty());
    }
};

// Supplies main() with the application object the widgets need. The moc include follows because a
// Q_OBJECT class defined in a .cpp file needs its generated code compiled in the same unit.
QTEST_MAIN(TestFormatPrefetch)
#include "tst_format_prefetch.moc"
