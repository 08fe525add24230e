/*
 * Exercises the download tab of a complete application window by clicking its real widgets while a
 * local HTTP server supplies the media. The fixture and its routes are set up once for the run,
 * while the program folder, window and app are built anew around each test. A typical test lists
 * an address, chooses formats or a clip range, starts the download, and then compares three views
 * of the outcome: the tab's widgets, the queue's record and the files on disk. Message boxes are
 * modal, so a ModalAnswerer has to exist before the step that opens one. The interface language
 * and the server outlive a single test, so what one test changes there is still in place for the
 * next.
 */
#include "ComboItems.h"
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "ModalAnswerer.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/Endpoints.h"
#include "app/ChildProcesses.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/PlaylistDownloader.h"
#include "batch/PlaylistFetch.h"
#include "app/Platform.h"
#include "download/ClipRange.h"
#include "download/ConnectionChecker.h"
#include "download/DownloadJobs.h"
#include "downloads/DownloadListModel.h"
#include "downloads/DownloadQueue.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::MediaFixture;
using test::MediaProbe;
using test::ModalAnswerer;
using test::ScriptedReply;
using test::StandIn;
using test::TestHttpServer;

namespace {

// Returns bare file names, so callers join them with the folder again. Partial downloads (*.part)
// are counted on purpose: a result of exactly one file then also proves that no unfinished piece
// was left behind.
QStringList media_files(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.mp4"), QStringLiteral("*.m4a"), QStringLiteral("*.webm"),
                                   QStringLiteral("*.part")},
                                  QDir::Files);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with init() and cleanup()
// around each test and around each row of a _data table. No test can therefore rely on the widgets
// or queue rows of another.
class TestDownloadTab : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    // Program folder of the current test. The downloads folder lies inside it, and several tests
    // count the files there, so it has to start out empty.
    QString program_;
    QString downloads_;
    std::unique_ptr<QMainWindow> window_;
    // Built by init() and not cleared by cleanup(), so it may be used only between the two.
    YouTubeDownloaderApp *app_ = nullptr;

    // Goes through app_ at each call, so it follows the app that init() has just built; a pointer
    // kept from an earlier test would be stale.
    DownloadTab *tab() const { return app_->download_tab; }

    // Lists the formats as a user would and returns once the listing has succeeded, which leaves
    // the format boxes filled for the caller. The first argument of listing_finished is the
    // success flag; on failure the tab's status text becomes the failure message.
    void list_formats(const QString &url)
    {
        tab()->url_entry->setText(url);
        // The spy is connected before the click. Its wait() counts only signals that arrive after
        // waiting has begun, so this relies on the listing finishing after the click has returned.
        QSignalSpy listed(app_->download_jobs, &DownloadJobs::listing_finished);
        QTest::mouseClick(tab()->get_formats_button, Qt::LeftButton);
        QVERIFY(listed.wait(60000));
        QVERIFY2(listed.first().first().toBool(), qPrintable(tab()->status_label->text()));
    }

private Q_SLOTS:
    // Runs once. If a check fails here, Qt Test runs none of the test functions, so a missing
    // fixture shows up as one error instead of many.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);
        // The language is shared by the whole process and is not set again in init(). A test that
        // switches it has to put English back, because others compare literal English texts.
        lang().set_current_language(QStringLiteral("en"));
    }

    void init()
    {
        // The script folder is set before the app is constructed, so that anything the constructor
        // looks up there belongs to this test.
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        downloads_ = QDir(program_).filePath(QStringLiteral("downloads"));
        QVERIFY(QDir().mkpath(downloads_));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        ORVEX_FIND_TOOL(app_->ytdlp_exec_path, "yt-dlp");
        // An empty path means that there is no FFmpeg; clip_refusals_start_nothing clears it to
        // get that case.
        app_->ffmpeg_exec_path = test::ToolRun::find(QStringLiteral("ffmpeg"));
        app_->set_download_directory(downloads_);
        window_->show();
    }

    void cleanup() { window_.reset(); }

    // The manifest offers picture and sound as separate streams, so this follows the longest path:
    // choose both, download both, and merge them into one MP4.
    void dash_listing_merge_download()
    {
        list_formats(server_.url(MediaFixture::url_path(QStringLiteral("dash/manifest.mpd"))).toString());
        const QStringList video = test::combo_items(tab()->format_combobox);
        const QStringList audio = test::combo_items(tab()->audio_format_combobox);
        // This also protects the search below: without a matching entry, find_if would return the
        // end, and the index would be one past the last entry of the box.
        QVERIFY2(std::any_of(video.begin(), video.end(), [](const QString &t) { return t.contains(u"🎥 Video only"_qs); }),
                 qPrintable(video.join(u'\n')));
        QVERIFY2(!audio.isEmpty(), "the audio stream is listed");
        QVERIFY(tab()->download_button->isEnabled());
        QVERIFY(tab()->get_formats_button->text().startsWith(lang().get("get_formats") + u" ("_qs));

        // Choosing the video-only entry opens the audio box with the first audio format of the table.
        const int video_only = int(std::find_if(video.begin(), video.end(),
                                                [](const QString &t) { return t.contains(u"🎥"_qs); })
                                   - video.begin());
        tab()->format_combobox->setCurrentIndex(video_only);
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
        // user, so the signal is sent by hand to reach the tab's handler.
        Q_EMIT tab()->format_combobox->activated(video_only);
        QVERIFY(tab()->audio_format_combobox->isEnabled());
        QVERIFY(!tab()->selected_audio_id.isEmpty());
        QCOMPARE(tab()->selected_audio_id, tab()->available_audio_formats_map.first().second);

        QSignalSpy done(app_->download_jobs, &DownloadJobs::download_finished);
        // Progress is recorded as it happens, because the tab is back at 0% once the download has
        // ended and a later look would show nothing.
        QList<int> bar_values;
        connect(tab()->progress_bar, &QProgressBar::valueChanged, this, [&](int value) { bar_values.append(value); });
        ModalAnswerer answers({QMessageBox::Ok});
        QTest::mouseClick(tab()->download_button, Qt::LeftButton);
        // The download is a row of the downloads list; the tab stays free for the next one.
        QVERIFY(tab()->download_button->isEnabled());
        QVERIFY(tab()->get_formats_button->isEnabled());
        QVERIFY(tab()->cancel_button->isEnabled());
        const quint64 id = app_->download_jobs->followed_download();
        QCOMPARE(app_->download_queue->find(id)->origin, u"download"_qs);
        // The two ids are joined with a plus sign, yt-dlp's notation for merging: a video id of v1
        // and an audio id of a1 give v1+a1.
        QCOMPARE(app_->download_queue->find(id)->format,
                 tab()->selected_format_id + u'+' + tab()->selected_audio_id);
        QVERIFY(done.wait(120000));
        QVERIFY2(done.first().first().toBool(), qPrintable(tab()->status_label->text()));
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen().first().title, lang().get("download_complete"));
        QVERIFY(std::any_of(bar_values.begin(), bar_values.end(), [](int v) { return v > 0; }));

        const QStringList files = media_files(downloads_);
        // One file is the proof of the merge: separate video and audio files, or a leftover .part,
        // would raise the count.
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().endsWith(u".mp4"_qs));
        QCOMPARE(MediaProbe::stream_types(QDir(downloads_).filePath(files.first())),
                 (QStringList{u"audio"_qs, u"video"_qs}));
        // The tab is back to rest, and the row says where the file is.
        QVERIFY(tab()->download_button->isEnabled());
        QCOMPARE(app_->download_queue->find(id)->state, DownloadRecord::State::Completed);
        QCOMPARE(app_->download_queue->find(id)->file, QDir(downloads_).filePath(files.first()));
        QVERIFY(!tab()->cancel_button->isEnabled());
        QCOMPARE(tab()->progress_label->text(), u"0%"_qs);
    }

    // Switching the mode has to move the selected ids as well as the enabled state of the boxes,
    // since the download takes its format from those ids.
    void audio_only_switch_clears_the_video_choice()
    {
        list_formats(server_.url(MediaFixture::url_path(QStringLiteral("dash/manifest.mpd"))).toString());
        tab()->audio_only_radio->setChecked(true);
        QVERIFY(!tab()->format_combobox->isEnabled());
        QVERIFY(tab()->audio_format_combobox->isEnabled());
        QVERIFY(tab()->selected_format_id.isEmpty());
        QVERIFY(!tab()->selected_audio_id.isEmpty());
        tab()->video_audio_radio->setChecked(true);
        // Reads as "if the audio box is open, an audio id is chosen". After the switch back, the
        // box may also be closed, because that depends on the video entry: a video-only one opens
        // it.
        QVERIFY(!tab()->audio_format_combobox->isEnabled() || !tab()->selected_audio_id.isEmpty());
        QVERIFY(!tab()->selected_format_id.isEmpty());
    }

    // Covers two things that share one slow transfer: a second listing that fails while the
    // download runs, and then the cancel itself.
    void cancel_during_a_slow_download()
    {
        // A page whose video comes slowly: long enough to cancel in the middle.
        ScriptedReply slow;
        // 4096 bytes every 100 ms is about 40 KB per second, so a file of 400 KB would take around
        // ten seconds.
        slow.chunk_size = 4096;
        slow.chunk_delay_ms = 100;
        server_.serve_file(QStringLiteral("/slow/clip.mp4"), MediaFixture::instance().progressive_mp4(), slow);
        ScriptedReply page;
        page.content_type = "text/html";
        // The video's address has a path but no host, so it resolves to the test server that
        // delivered the page.
        page.body = "<html><head><title>Slow clip</title></head><body><video src=\"/slow/clip.mp4\"></video></body></html>";
        server_.add_route(QStringLiteral("/slow/page.html"), page);
        list_formats(server_.url(QStringLiteral("/slow/page.html")).toString());

        QTest::mouseClick(tab()->download_button, Qt::LeftButton);
        const quint64 followed = app_->download_jobs->followed_download();
        // Zero is the id for "no download followed", so this shows that the click has really
        // started one.
        QVERIFY(followed != 0);
        DownloadQueue *queue = app_->download_queue;
        QTRY_VERIFY_WITH_TIMEOUT(tab()->progress_bar->value() > 0 || !tab()->status_label->text().isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(queue->process_id(followed) > 0, 20000);
        // Kept now, because after the cancel the test has to ask the system about this very
        // process, not the queue.
        const qint64 pid = queue->process_id(followed);
        QTest::qWait(500);

        // The next address, pasted while the download runs, and Enter: it is
        // listed at once, and its failure leaves the running download, its bar
        // and its cancel button alone.
        {
            // The inner scope removes this spy and this answerer before the cancel part creates
            // its own, so that two answerers never wait for the same box.
            QSignalSpy listed(app_->download_jobs, &DownloadJobs::listing_finished);
            ModalAnswerer error_box({QMessageBox::Ok});
            QVERIFY(tab()->get_formats_button->isEnabled());
            tab()->url_entry->setText(server_.url(u"/no/such/page"_qs).toString());
            tab()->url_entry->setFocus();
            QTest::keyClick(tab()->url_entry, Qt::Key_Return);
            QVERIFY(listed.wait(30000));
            QCOMPARE(listed.first().first().toBool(), false);
            // The error box may open only after the signal has been delivered, so its count is
            // polled.
            QTRY_COMPARE(error_box.seen().size(), 1);
            QVERIFY(queue->find(followed)->running());
            QVERIFY(app_->download_jobs->download_running());
            QVERIFY(tab()->cancel_button->isEnabled());
            QVERIFY(tab()->get_formats_button->isEnabled());
        }

        QSignalSpy done(app_->download_jobs, &DownloadJobs::download_finished);
        // One box is expected, but two answers are ready: an unwanted failure report would then be
        // closed and counted by the later check instead of blocking the test.
        ModalAnswerer answers({QMessageBox::Ok, QMessageBox::Ok});
        QTest::mouseClick(tab()->cancel_button, Qt::LeftButton);
        // Checked without waiting: the notice is modal and opens inside the click, so it has been
        // answered by the time mouseClick() returns.
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen().first().text, lang().get("download_cancelled_msg"));
        QVERIFY(tab()->download_button->isEnabled());
        QVERIFY(!tab()->cancel_button->isEnabled());
        // The child may be gone already while the notice was shown.
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
        QCOMPARE(done.first().first().toBool(), false);
        // The child and everything it started are gone, and no failure report follows.
        QTRY_VERIFY(!StandIn::process_alive(pid));
        // Gives a late failure report time to appear; without the pause, the count below could be
        // taken too early.
        QTest::qWait(300);
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(queue->find(followed)->state, DownloadRecord::State::Cancelled);
        // Once the run has ended, the tab says so and is at rest; the wait notice is gone.
        QCOMPARE(tab()->status_label->text(), lang().get("download_cancelled_msg"));
        QVERIFY(tab()->download_button->isEnabled());
        QVERIFY(tab()->get_formats_button->isEnabled());
        QVERIFY(!tab()->cancel_button->isEnabled());
        QCOMPARE(tab()->progress_label->text(), u"0%"_qs);
    }

    // An address of a media file skips the format listing: the same button asks for consent and
    // then starts the transfer, so there is no click on the download button.
    void direct_media_link_downloads_the_file()
    {
        const QString url = server_.url(MediaFixture::url_path(QStringLiteral("progressive.mp4"))).toString();
        tab()->url_entry->setText(url);
        QSignalSpy done(app_->download_jobs, &DownloadJobs::download_finished);
        ModalAnswerer answers({QMessageBox::Yes});
        QTest::mouseClick(tab()->get_formats_button, Qt::LeftButton);
        QCOMPARE(answers.seen().size(), 1);
        QVERIFY(answers.seen().first().text.endsWith(u"This is a direct media file. Do you want to download it directly?"_qs));
        QVERIFY(done.wait(30000));
        QVERIFY(done.first().first().toBool());
        // The file name passes through TextFormat::isolate because the status line carries it in
        // that form.
        QCOMPARE(tab()->status_label->text(),
                 lang().get("download_completed_file") + u": "_qs + TextFormat::isolate(u"progressive.mp4"_qs));
        // Equal sizes show that the transfer ran to its end and was not cut short.
        QCOMPARE(QFileInfo(QDir(downloads_).filePath(u"progressive.mp4"_qs)).size(),
                 QFileInfo(MediaFixture::instance().progressive_mp4()).size());
        QVERIFY(answers.remaining() == 0);
    }

    // Cancel stops a direct transfer too: nothing of it stays in the folder.
    void cancel_stops_a_direct_download()
    {
        ScriptedReply slow;
        slow.chunk_size = 2048;
        slow.chunk_delay_ms = 100;
        server_.serve_file(QStringLiteral("/slow-direct/clip.mp4"), MediaFixture::instance().progressive_mp4(), slow);
        tab()->url_entry->setText(server_.url(u"/slow-direct/clip.mp4"_qs).toString());
        QSignalSpy done(app_->download_jobs, &DownloadJobs::download_finished);
        {
            ModalAnswerer answers({QMessageBox::Yes});
            QTest::mouseClick(tab()->get_formats_button, Qt::LeftButton);
            QCOMPARE(answers.seen().size(), 1);
        }
        // The cancel has to come after data has arrived; otherwise the check for an empty folder
        // would prove nothing about a half-written file.
        QTRY_VERIFY_WITH_TIMEOUT(tab()->progress_bar->value() > 0, 20000);
        QVERIFY(tab()->cancel_button->isEnabled());

        ModalAnswerer answers({QMessageBox::Ok});
        QTest::mouseClick(tab()->cancel_button, Qt::LeftButton);
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen().first().text, lang().get("download_cancelled_msg"));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
        QCOMPARE(done.first().first().toBool(), false);
        QVERIFY(!app_->download_jobs->direct_download_running());
        QVERIFY(tab()->get_formats_button->isEnabled());
        QVERIFY(!tab()->cancel_button->isEnabled());
        QCOMPARE(tab()->progress_bar->value(), 0);
        // Looks at every entry, hidden ones included, rather than using media_files(), so a
        // temporary file under any name is noticed. It is polled because the removal may follow
        // the signal.
        QTRY_COMPARE(QDir(downloads_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QTest::qWait(300);
        QCOMPARE(answers.seen().size(), 1);   // no failure report after the cancel
        QCOMPARE(tab()->status_label->text(), lang().get("download_cancelled_msg"));
    }

    // The From and To fields: what makes no clip is refused with its reason
    // before anything starts, in either language.
    void clip_refusals_start_nothing()
    {
        list_formats(server_.url(MediaFixture::url_path(QStringLiteral("page.html"))).toString());
        // As a listing that knows the video's length (3 s) leaves it.
        tab()->video_info[u"duration"_s] = 3.0;
        struct Case
        {
            const char *from;
            const char *to;
            ClipRange::Problem problem;
        };
        // Measured against a length of 3 seconds. "0:02" and "2" are the same moment, so the clip
        // would be empty; a start at "0:03" is already the end; "0:05" lies beyond it. An empty
        // field sets no limit on its side.
        const Case cases[] = {
            {"0:0x", "", ClipRange::Problem::FromUnreadable}, {"", "two", ClipRange::Problem::ToUnreadable},
            {"2", "1", ClipRange::Problem::FromNotBeforeTo},  {"0:02", "2", ClipRange::Problem::FromNotBeforeTo},
            {"0:03", "", ClipRange::Problem::FromBeyondEnd},  {"", "0:05", ClipRange::Problem::ToBeyondEnd},
            {"-1", "2", ClipRange::Problem::Negative},
        };
        for (const QString &language : {u"en"_s, u"ar"_s}) {
            lang().set_current_language(language);
            for (const Case &c : cases) {
                const QString from = QString::fromUtf8(c.from);
                const QString to = QString::fromUtf8(c.to);
                // Names the language and both fields in a failure message, since all rounds of the
                // two loops run inside a single test function.
                const QString what = language + u": \""_s + from + u"\" to \""_s + to + u'"';
                tab()->clip_from_entry->setText(from);
                tab()->clip_to_entry->setText(to);
                // The same check is called directly, which gives the expected problem and, through
                // problem_message(), the exact text that the tab's warning must show in the
                // current language.
                const ClipRange::Checked checked = ClipRange::check(from, to, 3.0);
                QCOMPARE(checked.problem, c.problem);
                ModalAnswerer answers({QMessageBox::Ok});
                QTest::mouseClick(tab()->download_button, Qt::LeftButton);
                QVERIFY2(answers.seen().size() == 1, qPrintable(what));
                QCOMPARE(answers.seen().first().title, lang().get("warning"));
                QCOMPARE(answers.seen().first().icon, QMessageBox::Warning);
                QCOMPARE(answers.seen().first().text, ClipRange::problem_message(checked));
                // The queue is not emptied between rounds, so a download started by any earlier
                // case would show up here too.
                QVERIFY2(app_->download_queue->count() == 0, qPrintable(what));
                QCOMPARE(app_->download_jobs->followed_download(), quint64(0));
                QVERIFY(!tab()->cancel_button->isEnabled());
            }
        }
        lang().set_current_language(u"en"_s);

        // A good range without FFmpeg, which would cut it.
        app_->ffmpeg_exec_path.clear();
        // From second 1 to the end at second 3 is a valid range, so the only thing left to refuse
        // is the missing FFmpeg.
        tab()->clip_from_entry->setText(u"1"_s);
        tab()->clip_to_entry->clear();
        {
            ModalAnswerer answers({QMessageBox::Ok});
            QTest::mouseClick(tab()->download_button, Qt::LeftButton);
            QCOMPARE(answers.seen().size(), 1);
            QCOMPARE(answers.seen().first().title, lang().get("warning"));
            QCOMPARE(answers.seen().first().text, lang().get("clip_needs_ffmpeg"));
        }
        QCOMPARE(app_->download_queue->count(), 0);
        // A download started by mistake would need a moment to create a file, so the folder is
        // examined after a pause.
        QTest::qWait(300);
        QCOMPARE(media_files(downloads_), QStringList());
    }

    // Only "To": the first two seconds, in a file of their own, and a row
    // that is this clip.
    void clip_download_from_the_tab()
    {
        list_formats(server_.url(MediaFixture::url_path(QStringLiteral("page.html"))).toString());
        tab()->clip_to_entry->setText(u"0:02"_s);
        QSignalSpy done(app_->download_jobs, &DownloadJobs::download_finished);
        ModalAnswerer answers({QMessageBox::Ok});
        QTest::mouseClick(tab()->download_button, Qt::LeftButton);
        const quint64 id = app_->download_jobs->followed_download();
        QVERIFY(id != 0);
        // Only the end is set: "0:02" is read as 2 seconds, and the untouched start stands for the
        // beginning of the video.
        ClipRange expected;
        expected.to = 2;
        QCOMPARE(app_->download_queue->find(id)->clip, expected);
        QVERIFY(done.wait(120000));
        QVERIFY2(done.first().first().toBool(), qPrintable(tab()->status_label->text()));

        const QStringList files = media_files(downloads_);
        QCOMPARE(files.size(), 1);
        // The name writes the times with dots, since Windows does not allow colons in file names;
        // the title in the list keeps the colons.
        QVERIFY2(files.first().endsWith(u" [0.00.00-0.00.02].mp4"_s), qPrintable(files.first()));
        const QString file = QDir(downloads_).filePath(files.first());
        QCOMPARE(app_->download_queue->find(id)->file, file);
        const double duration = MediaProbe::probe(file).duration;
        // Accepts 1.5 to 2.5 seconds. The tolerance leaves room for an inexact cut, yet the uncut
        // 3-second video would still fail.
        QVERIFY2(std::abs(duration - 2.0) <= 0.5, qPrintable(QString::number(duration)));
        // The downloads list shows the range after the title.
        const QString title = TextFormat::plain(
            DownloadListModel::cell_text(*app_->download_queue->find(id), DownloadListModel::TitleColumn));
        QVERIFY2(title.endsWith(u" (0:00:00–0:00:02)"_s), qPrintable(title));
    }

    // Text that begins with dashes would be read by yt-dlp as an option, and --exec makes it run a
    // command, so such an address must be refused before it reaches the command line.
    void address_that_looks_like_an_option_is_refused()
    {
        tab()->url_entry->setText(u"--exec=touch /tmp/x"_qs);
        // No scheme: asked whether to go on; the listing then refuses the address itself.
        ModalAnswerer answers({QMessageBox::Yes, QMessageBox::Ok});
        QTest::mouseClick(tab()->get_formats_button, Qt::LeftButton);
        // The answers are used in order: Yes to the question about the missing scheme, then OK to
        // the refusal. The second box may open after the click has returned, hence the polling.
        QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 2, 10000);
        QCOMPARE(answers.seen().at(1).text, lang().get("invalid_url_option"));
        QVERIFY(tab()->get_formats_button->isEnabled());
    }

    void playlist_addresses_open_the_playlist_tab()
    {
        tab()->url_entry->setText(u"https://www.youtube.com/playlist?list=PL123"_qs);
        QTest::mouseClick(tab()->get_formats_button, Qt::LeftButton);
        // The listing would need the internet: it is called off before its program starts.
        app_->playlist_downloader->fetch()->cancel();
        QCOMPARE(app_->notebook->currentWidget(), app_->playlist_tab);
        QCOMPARE(app_->notebook->tabText(app_->notebook->count() - 1),
                 lang().get("tab_playlist") + u" (Loading...)"_qs);
        // Leaves time for a delayed start to happen, so that the empty list of processes means the
        // cancelled listing never launched its program.
        QTest::qWait(200);
        QVERIFY(ChildProcesses::instance().process_ids(u"playlist"_qs).isEmpty());
    }

    // No route is registered for this path, so the listing fails. The user must get one box, a
    // status line that begins with the error state, and a button that works again.
    void failing_listing_is_reported()
    {
        tab()->url_entry->setText(server_.url(u"/no/such/page"_qs).toString());
        QSignalSpy listed(app_->download_jobs, &DownloadJobs::listing_finished);
        ModalAnswerer answers({QMessageBox::Ok});
        QTest::mouseClick(tab()->get_formats_button, Qt::LeftButton);
        QVERIFY(listed.wait(60000));
        QVERIFY(!listed.first().first().toBool());
        QCOMPARE(answers.seen().size(), 1);
        QVERIFY(tab()->status_label->text().startsWith(lang().get("status") + u": "_qs + lang().get("error")));
        QVERIFY(tab()->get_formats_button->isEnabled());
    }

    void connection_indicator_turns_red_when_offline()
    {
        // The resolver is a setting: here, a closed port on this machine.
        Endpoints::set(Endpoints::dns_resolver_host, QStringLiteral("127.0.0.1"));
        QTest::mouseClick(tab()->connection_status_label, Qt::LeftButton);
        // The label has to change within the click itself, before any result can arrive.
        QCOMPARE(tab()->connection_status_label->text(), lang().get("checking"));
        QTRY_COMPARE_WITH_TIMEOUT(tab()->connection_status_label->text(), lang().get("disconnected"), 5000);
        QVERIFY(tab()->connection_status_label->styleSheet().contains(u"red"_qs));
    }

    // While offline one chain of re-checks runs, however often the user
    // clicks the indicator or switches the language.
    void connection_rechecks_never_multiply()
    {
        Endpoints::set(Endpoints::dns_resolver_host, QStringLiteral("127.0.0.1"));
        auto *checker = tab()->findChild<ConnectionChecker *>();
        QVERIFY(checker);
        QSignalSpy results(checker, &ConnectionChecker::result);
        // The interval is in milliseconds; shortening it lets several re-checks fit into a test of
        // a few seconds.
        tab()->set_connection_recheck_interval(300);
        // Each round gives two occasions for a new chain, a click and a language switch, so six in
        // all.
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(tab()->connection_status_label, Qt::LeftButton);
            app_->toggle_language();
        }
        // Three results show that the re-checks repeat by themselves; the pause after it lets
        // checks begun by the clicks finish before counting starts.
        QTRY_VERIFY_WITH_TIMEOUT(results.size() >= 3, 5000);
        QTest::qWait(200);
        // Counting begins at zero here. With 300 ms between checks, even two chains would give
        // about ten results in 1.5 seconds, above the limit of seven, while the lower limit of two
        // allows for a slow machine.
        results.clear();
        QTest::qWait(1500);
        // One chain: about five checks in 1.5 s; three chains would make fifteen.
        QVERIFY2(results.size() >= 2 && results.size() <= 7, qPrintable(QString::number(results.size())));
        for (const QList<QVariant> &result : std::as_const(results))
            QCOMPARE(result.first().toBool(), false);
        // Three switches are an odd number, so the interface would otherwise stay in the other
        // language for the tests that follow.
        lang().set_current_language(QStringLiteral("en"));
    }

    // The folder opener's own failure reaches the user, with its words.
    void opening_the_folder_reports_the_openers_error_data()
    {
        QTest::addColumn<QByteArray>("opener");   // the stand-in xdg-open; empty: none on PATH
        QTest::addColumn<QString>("shown");       // what follows "Cannot open folder: "; empty: no box

        QTest::newRow("opens it") << QByteArray("exit 0\n") << QString();
        // The shell replaces $1 with the script's first argument, and the test replaces %1 with
        // the downloads folder. A match proves that the folder was passed on and that the error
        // output reached the box.
        QTest::newRow("fails with a message")
            << QByteArray("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
            << QStringLiteral("xdg-open: no method available for opening '%1'");
        QTest::newRow("fails without a word") << QByteArray("exit 4\n") << QStringLiteral("exit code 4");
        // The asterisk is a marker of this table: some reason must be shown, but its wording is
        // not fixed.
        QTest::newRow("no opener at all") << QByteArray() << QStringLiteral("*");
    }

    void opening_the_folder_reports_the_openers_error()
    {
        if constexpr (!IS_LINUX)
            QSKIP("the stand-in opener is xdg-open");
        QFETCH(QByteArray, opener);
        QFETCH(QString, shown);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        if (!opener.isEmpty())
            QVERIFY(!StandIn::write_script(bin.path(), QStringLiteral("xdg-open"), opener).isEmpty());
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        // Restores PATH on every way out, including the early return and a failed check, since the
        // environment belongs to the whole process.
        const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });

        ModalAnswerer answers({QMessageBox::Ok});
        QTest::mouseClick(tab()->dir_label, Qt::LeftButton);
        // Success is silent, so the test can only wait a while and confirm that no box came up.
        if (shown.isEmpty()) {
            QTest::qWait(1000);
            QVERIFY(answers.seen().isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 1, 5000);
        const QString text = answers.seen().first().text;
        QVERIFY2(text.startsWith(u"Cannot open folder: "_qs), qPrintable(text));
        // "Cannot open folder: " is 20 characters long, so a longer text carries a reason, and
        // that reason must not simply end with the folder's path.
        if (shown == u"*"_qs)
            QVERIFY2(text.size() > 20 && !text.endsWith(downloads_), qPrintable(text));
        else
            QCOMPARE(text, u"Cannot open folder: "_qs + (shown.contains(u"%1"_qs) ? shown.arg(downloads_) : shown));
    }

    // The path stands apart from the sentence (left to right even in Arabic), shortened past 80 characters.
    void folder_line_shortens_long_paths_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("shortened");
        QTest::newRow("short") << 30 << false;
        QTest::newRow("90 characters") << 90 << true;
    }

    void folder_line_shortens_long_paths()
    {
        QFETCH(int, length);
        QFETCH(bool, shortened);
        // The slash counts towards the length: 90 means one slash and 89 letters. The folder need
        // not exist, as only the label is examined.
        const QString folder = u"/"_qs + QString(length - 1, u'a');
        app_->set_download_directory(folder);
        // The end of the path is kept, as it tells folders apart best: for 90 characters, three
        // dots and the last 75 make 78, which is below the limit of 80.
        const QString shown = shortened ? u"..."_qs + folder.right(75) : folder;
        QCOMPARE(tab()->dir_label->text(), u"📂 "_qs + TextFormat::isolate_ltr(shown));
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestDownloadTab)
#include "tst_download_tab.moc"
