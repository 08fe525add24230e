/*
 * Drives the real application window with shell scripts in place of the tools and a local HTTP
 * server in place of the download hosts. A test normally sets the server's replies, prepares a
 * ModalAnswerer for the message boxes, calls build() for a fresh program folder and window, then
 * clicks and waits for the labels to change. The order matters: tool checks and the release check
 * start with the application, so replies and answers they need must be there first. The server and
 * its routes last for the whole class, while cleanup() drops the window after each test or row.
 */
#include "ModalAnswerer.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/AppPaths.h"
#include "app/Endpoints.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "tools/SelfTestDialog.h"
#include "tools/ToolsTab.h"
#include "tools/YtdlpFetcher.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace orvex;
using test::ModalAnswerer;
using test::ScriptedReply;
using test::StandIn;
using test::TestHttpServer;

namespace {

// Script bodies for tools that work. The FFmpeg banner must keep the form "ffmpeg version X ..."
// for "9.9-test" to be read from it.
const QByteArray ffmpeg_ok = "echo 'ffmpeg version 9.9-test Copyright (c) the authors'\n";
const QByteArray ytdlp_ok = "echo 2099.01.01\n";

} // namespace

class TestToolsTab : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    QString program_;
    // app_ is a plain pointer to the application built over this window, and this class never
    // deletes it. After cleanup() it is stale until build() sets both again.
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;

    // Scripts for ffmpeg and ffplay go here. An updated yt-dlp lands here too, while build() puts
    // the first yt-dlp directly into program_.
    QString data_dir() const { return QDir(program_).filePath(QStringLiteral("ffmpeg/bin")); }
    ToolsTab *tab() const { return app_->tools_tab; }
    // This is the general status line on the download tab, not the tool line, which is
    // ffmpeg_status_label.
    QLabel *status() const { return app_->download_tab->status_label; }

    // A program folder with the tools the test wants, and an application built over it.
    void build(const QByteArray &ffmpeg_body, bool with_ffplay, const QByteArray &ytdlp_body)
    {
        // Each call takes a new folder, so no tool from an earlier test is found, and makes it the
        // script folder before the application looks for its tools.
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        // Failures are collected and checked only at the end. QVERIFY2 returns from build() alone
        // and the calling test goes on, so window_ and app_ must be set by then.
        bool written = true;
        // An empty body means the tool is left out of the program folder; write_script() reports a
        // failure with an empty path.
        if (!ffmpeg_body.isEmpty())
            written &= !StandIn::write_script(data_dir(), QStringLiteral("ffmpeg"), ffmpeg_body).isEmpty();
        // ffplay is only looked for, so a script that does nothing will do.
        if (with_ffplay)
            written &= !StandIn::write_script(data_dir(), QStringLiteral("ffplay"), "exit 0\n").isEmpty();
        if (!ytdlp_body.isEmpty())
            written &= !StandIn::write_script(program_, QStringLiteral("yt-dlp"), ytdlp_body).isEmpty();
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        QVERIFY2(written, "a stand-in tool could not be written");
    }

    void wait_for_tool_line()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!app_->download_tab->ffmpeg_status_label->text().contains(QStringLiteral("Checking")),
                                 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
        lang().set_current_language(QStringLiteral("en"));
        // All three hosts point to the local server, so the update, release and FFmpeg requests of
        // these tests stay on this machine.
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server_.port());
        Endpoints::set(Endpoints::ytdlp_release_host, base);
        Endpoints::set(Endpoints::release_api_host, base);
        Endpoints::set(Endpoints::ffmpeg_linux_host, base);
        ScriptedReply release;
        // This is the version that ytdlp_ok prints, so the start-up check finds no different
        // release and opens no box, as long as no test has set another reply for the route.
        release.body = "{\"tag_name\": \"2099.01.01\"}";
        release.content_type = "application/json";
        server_.add_route(QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest"), release);
    }

    // Runs after every test and every data row, so each one starts without a window.
    void cleanup() { window_.reset(); }

    void tool_line_after_verification_data()
    {
        QTest::addColumn<QByteArray>("ffmpeg");
        QTest::addColumn<bool>("ffplay");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("colour");
        const QString version = TextFormat::isolate(u"2099.01.01"_qs);
        QTest::newRow("all working") << ffmpeg_ok << true
                                     << u"FFmpeg+ffplay: ✅ Installed | ✅ yt-dlp installed ("_qs + version + u")"_qs
                                     << "green";
        QTest::newRow("no ffplay") << ffmpeg_ok << false
                                   << u"FFmpeg (no play): ✅ Installed | ✅ yt-dlp installed ("_qs + version + u")"_qs
                                   << "green";
        // The script exists and ffplay is there, yet an exit code of 1 is shown as "Not Found" in
        // red. The yt-dlp half is not affected.
        QTest::newRow("ffmpeg exits with 1") << QByteArray("exit 1\n") << true
                                             << u"❌ FFmpeg Not Found | ✅ yt-dlp installed ("_qs + version + u")"_qs
                                             << "red";
    }

    void tool_line_after_verification()
    {
        QFETCH(QByteArray, ffmpeg);
        QFETCH(bool, ffplay);
        QFETCH(QString, line);
        QFETCH(QString, colour);
        build(ffmpeg, ffplay, ytdlp_ok);
        // The data folder's copy wins over the one on PATH, and stays in use even when it fails its check.
        QCOMPARE(app_->ffmpeg_exec_path, QDir(data_dir()).filePath(QStringLiteral("ffmpeg")));
        // The paths are compared straight after construction, before any check has ended: finding
        // a tool does not wait for its verification.
        QCOMPARE(app_->ytdlp_exec_path, QDir(program_).filePath(QStringLiteral("yt-dlp")));
        // The text arrives once both scripts have run in their own processes, hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(app_->download_tab->ffmpeg_status_label->text(), line, 10000);
        QVERIFY(app_->download_tab->ffmpeg_status_label->styleSheet().contains(colour));
        // Only the rows with a working FFmpeg look at the environment. There the data folder must
        // come first in PATH so that child processes pick the same copy.
        if (colour == QLatin1String("green")) {
            QVERIFY(qEnvironmentVariable("PATH").startsWith(data_dir()));
            QCOMPARE(qEnvironmentVariable("FFMPEG_LOCATION"), data_dir());
        }
    }

    void verification_never_blocks_the_window()
    {
        QElapsedTimer clock;
        clock.start();
        // Both tools take three seconds to answer. A constructor that waited for even one of them
        // would go past the 1500 ms limit below.
        build("sleep 3; " + ffmpeg_ok, true, "sleep 3; " + ytdlp_ok);
        QVERIFY2(clock.elapsed() < 1500, "construction waited for the tool checks");
        // The event loop keeps running while the checks go on.
        QElapsedTimer tick;
        tick.start();
        // qWait() handles events for 50 ms. A check that blocked the event loop would stretch this
        // towards three seconds and fail the limit of one second.
        QTest::qWait(50);
        QVERIFY(tick.elapsed() < 1000);
        // Even run one after the other, the two checks need about six seconds, so the limit leaves
        // room. Only the start of the line matters here.
        QTRY_VERIFY_WITH_TIMEOUT(app_->download_tab->ffmpeg_status_label->text().startsWith(u"FFmpeg+ffplay"_qs),
                                 15000);
    }

    void information_lines_follow_the_files()
    {
        build(ffmpeg_ok, true, ytdlp_ok);
        QTRY_COMPARE_WITH_TIMEOUT(tab()->ytdlp_info_label->text(),
                                  u"✅ yt-dlp installed (Version: "_qs + TextFormat::isolate(u"2099.01.01"_qs) + u")"_qs,
                                  10000);
        // Kept in a variable because the same line must come back after the refresh below.
        const QString ffmpeg_line = u"✅ FFmpeg installed (Version: "_qs + TextFormat::isolate(u"9.9-test"_qs) + u")"_qs;
        QTRY_COMPARE_WITH_TIMEOUT(tab()->ffmpeg_tools_info_label->text(), ffmpeg_line, 10000);
        // yt-dlp deleted while the program runs: its line says so, and the FFmpeg line is still refreshed.
        QVERIFY(QFile::remove(app_->ytdlp_exec_path));
        // Without this marker the last comparison could pass on the text left over from the first
        // check.
        tab()->ffmpeg_tools_info_label->setText(QStringLiteral("stale"));
        tab()->update_tools_info();
        // No wait is needed here: a missing file is noticed without running anything, so the line
        // is already right when update_tools_info() returns.
        QCOMPARE(tab()->ytdlp_info_label->text(), u"❌ yt-dlp file not found at specified path"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(tab()->ffmpeg_tools_info_label->text(), ffmpeg_line, 10000);
    }

    void ytdlp_update_end_to_end()
    {
        build(ffmpeg_ok, true, ytdlp_ok);
        ScriptedReply release;
        // The body carries its own #! line, as this copy does not go through write_script(). The
        // padding is one long shell comment and does not change what the script prints.
        release.body = "#!/bin/sh\necho 2100.02.02\n" + QByteArray(32 * 1024, '#');
        // The body has 26 + 32768 = 32794 bytes, so it comes in nine pieces, eight full ones and a
        // last one of 26 bytes, with a short delay between them.
        release.chunk_size = 4096;
        release.chunk_delay_ms = 10;
        server_.add_route(YtdlpFetcher::release_path(), release);

        // The answerer must exist before the box opens, because a modal box holds up the code that
        // shows it until someone answers.
        ModalAnswerer answers({QMessageBox::Ok});
        // Starting from the tools tab makes the switch to the download tab visible.
        app_->notebook->setCurrentWidget(app_->tools_tab);
        QTest::mouseClick(tab()->update_ytdlp_button, Qt::LeftButton);
        QCOMPARE(app_->notebook->currentWidget(), app_->download_tab);
        // Nothing waits between the click and these checks, so the click handler itself must have
        // set them. The disabled button keeps a second update from starting meanwhile.
        QVERIFY(!tab()->update_ytdlp_button->isEnabled());
        QCOMPARE(app_->download_tab->progress_bar->maximum(), 0); // indeterminate
        QCOMPARE(status()->text(), u"⏳ Downloading yt-dlp..."_qs);

        QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 1, 15000);
        QCOMPARE(answers.seen().first().title, u"Success"_qs);
        QCOMPARE(answers.seen().first().text, u"⏳ ytdlp updated success..."_qs);
        // The new copy goes into the data folder and the application switches to it; the old one
        // was in the program folder.
        QCOMPARE(app_->ytdlp_exec_path, QDir(data_dir()).filePath(QStringLiteral("yt-dlp")));
        // By the time the box has been answered, the button is usable again and the progress
        // widgets show a finished download.
        QVERIFY(tab()->update_ytdlp_button->isEnabled());
        QCOMPARE(status()->text(), u"✅ Download completed successfully"_qs);
        QCOMPARE(app_->download_tab->progress_bar->value(), 100);
        QCOMPARE(app_->download_tab->progress_label->text(), u"100%"_qs);
        // The new copy is verified and shown.
        QTRY_COMPARE_WITH_TIMEOUT(tab()->ytdlp_info_label->text(),
                                  u"✅ yt-dlp installed (Version: "_qs + TextFormat::isolate(u"2100.02.02"_qs) + u")"_qs,
                                  10000);
        // Three seconds later the progress widgets are back at zero.
        QTRY_COMPARE_WITH_TIMEOUT(app_->download_tab->progress_label->text(), u"0%"_qs, 6000);
        QCOMPARE(app_->download_tab->progress_bar->value(), 0);
    }

    void ytdlp_update_failure_is_reported()
    {
        build(ffmpeg_ok, true, ytdlp_ok);
        // A failed update must leave the tool in use as it was, so its path is kept for
        // comparison.
        const QString before = app_->ytdlp_exec_path;
        ScriptedReply missing;
        missing.status = 404;
        // This takes the place of the good reply that the previous test set for the same route.
        server_.add_route(YtdlpFetcher::release_path(), missing);
        ModalAnswerer answers({QMessageBox::Ok});
        tab()->update_ytdlp_gui();
        QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 1, 15000);
        QCOMPARE(answers.seen().first().title, u"❌ Error"_qs);
        // Only the beginning is compared, up to the status code; what follows it is left open.
        QVERIFY(answers.seen().first().text.startsWith(u"❌ Download failed: Failed to download yt-dlp: 404"_qs));
        QCOMPARE(status()->text(), u"❌ Download failed"_qs);
        QCOMPARE(app_->ytdlp_exec_path, before);
        QVERIFY(tab()->update_ytdlp_button->isEnabled());
        // The maximum was 0 during the download, so 100 shows that the bar has left its busy state
        // and can display a value again.
        QCOMPARE(app_->download_tab->progress_bar->maximum(), 100);
    }

    void declining_ffmpeg_redownload_changes_nothing()
    {
        build(ffmpeg_ok, true, ytdlp_ok);
        // The folder's file names are noted first, to show that declining neither adds nor removes
        // a file.
        const QStringList before = QDir(data_dir()).entryList(QDir::Files);
        ModalAnswerer answers({QMessageBox::No});
        QTest::mouseClick(tab()->download_ffmpeg_button, Qt::LeftButton);
        // There is no wait here: the question is asked inside the click handler, so it has been
        // answered when mouseClick() returns.
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen().first().title, u"FFmpeg Found"_qs);
        QCOMPARE(answers.seen().first().text, u"FFmpeg already found.\n\nDo you want to re-download?"_qs);
        QVERIFY(tab()->download_ffmpeg_button->isEnabled());
        QCOMPARE(tab()->download_ffmpeg_button->text(), u"📥 Download FFmpeg"_qs);
        QCOMPARE(status()->text(), u"✅ FFmpeg download cancelled"_qs);
        QCOMPARE(QDir(data_dir()).entryList(QDir::Files), before);
        // No request shows that declining stops before the network is used. The server is shared
        // by the class, so this test has to stay ahead of failed_ffmpeg_fetch_is_reported(), which
        // does request this path.
        QCOMPARE(server_.request_count(QStringLiteral("/ffmpeg/releases/ffmpeg-release-amd64-static.tar.xz")), 0);
    }

    void failed_ffmpeg_fetch_is_reported()
    {
        // No FFmpeg is written to the data folder, so the one found must come from elsewhere on
        // the system.
        build(QByteArray(), false, ytdlp_ok);
        ScriptedReply missing;
        missing.status = 404;
        server_.add_route(QStringLiteral("/ffmpeg/releases/ffmpeg-release-amd64-static.tar.xz"), missing);
        // The FFmpeg of the system is found first: ask for a fresh copy anyway.
        ModalAnswerer answers({QMessageBox::Yes, QMessageBox::Ok});
        tab()->download_ffmpeg_gui();
        // The first box is answered inside the call above, so the button must already show the
        // running download when it returns.
        QCOMPARE(tab()->download_ffmpeg_button->text(), u"Downloading"_qs);
        QVERIFY(!tab()->download_ffmpeg_button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 2, 15000);
        // The order of the boxes is checked as well: first the question, then the error.
        QCOMPARE(answers.seen().at(0).title, u"FFmpeg Found"_qs);
        QCOMPARE(answers.seen().at(1).title, u"❌ Error"_qs);
        QVERIFY(answers.seen().at(1).text.startsWith(u"Error: "_qs));
        QCOMPARE(status()->text(), u"❌ Status: FFmpeg download failed"_qs);
        // After a failure the button gets its caption and its red back and is enabled, so the user
        // can try again.
        QCOMPARE(tab()->download_ffmpeg_button->text(), u"📥 Download FFmpeg"_qs);
        QVERIFY(tab()->download_ffmpeg_button->styleSheet().contains(u"#e74c3c"_qs));
        QVERIFY(tab()->download_ffmpeg_button->isEnabled());
    }

    void manual_check_results_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box_title");
        // The leading "v" of the tag must not count as a difference: "v2099.01.01" equals the
        // installed 2099.01.01, and the status shows it without the letter.
        QTest::newRow("same version") << QByteArray("v2099.01.01") << QMessageBox::Ok
                                      << "✅ You have the latest version (2099.01.01)" << "No Updates";
        // The answer No also marks this row as the one where the start-up check opens a box;
        // manual_check_results() relies on that.
        QTest::newRow("other version") << QByteArray("2100.01.01") << QMessageBox::No
                                       << "Update Available: 2100.01.01" << "Update Available";
    }

    void manual_check_results()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QString, status);
        QFETCH(QString, box_title);
        ScriptedReply release;
        release.body = "{\"tag_name\": \"" + tag + "\"}";
        // Set before build(), because the start-up check asks the same route as the button.
        server_.add_route(QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest"), release);
        // A different release is also offered by the start-up check, a second later: decline it first.
        const bool offered_at_start = answer == QMessageBox::No;
        // Answers are used in order, so the one for the start-up box goes in front. The "other
        // version" row ends up with two times No, the "same version" row with a single Ok.
        QList<QMessageBox::StandardButton> script{answer};
        if (offered_at_start)
            script.prepend(QMessageBox::No);
        ModalAnswerer answers(script);
        build(ffmpeg_ok, true, ytdlp_ok);
        // The start-up check has to be over before the click, or its box could be taken for the
        // result of the manual check. With no box to wait for, a fixed 1.5 seconds covers its
        // delay of one second.
        if (offered_at_start)
            QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 1, 10000);
        else
            QTest::qWait(1500);
        QTest::mouseClick(tab()->check_updates_button, Qt::LeftButton);
        // The local variable status hides the method of that name, hence this->.
        QCOMPARE(this->status()->text(), u"⏳ Checking for updates..."_qs);
        // Waiting for the answers to run out works for both rows, whether one box or two were
        // expected.
        QTRY_COMPARE_WITH_TIMEOUT(answers.remaining(), 0, 10000);
        QCOMPARE(answers.seen().last().title, box_title);
        QCOMPARE(this->status()->text(), status);
        QVERIFY(tab()->check_updates_button->isEnabled());
    }

    void startup_check_offers_a_different_release()
    {
        ScriptedReply release;
        release.body = "{\"tag_name\": \"2100.05.05\"}";
        server_.add_route(QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest"), release);
        ModalAnswerer answers({QMessageBox::No});
        // Nothing is clicked after this: building the application is enough to bring up the offer.
        build(ffmpeg_ok, true, ytdlp_ok);
        QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 1, 10000);
        QCOMPARE(answers.seen().first().title, u"Update Available"_qs);
        // The text must name both versions, the one the installed script prints and the one from
        // the release tag.
        QVERIFY(answers.seen().first().text.contains(u"📌 Current version: 2099.01.01\n🆕 New version: 2100.05.05"_qs));
    }

    void cleanup_reports_what_it_did()
    {
        build(ffmpeg_ok, true, ytdlp_ok);
        // The ".part" ending marks a leftover to be removed. The other file has "temp_" at the
        // front of its name but must be kept.
        const QString leftover = QDir(program_).filePath(QStringLiteral("clip.mp4.part"));
        const QString keep = QDir(program_).filePath(QStringLiteral("temp_holiday.mp4"));
        for (const QString &path : {leftover, keep}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(2048, 'x'));
        }
        {
            ModalAnswerer answers({QMessageBox::Ok});
            QTest::mouseClick(tab()->cleanup_button, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 1, 15000);
            QCOMPARE(answers.seen().first().title, u"Success"_qs);
            // Both files have 2048 bytes, so 2.0 KB means that exactly one was counted; deleting
            // both would give 4.0 KB.
            QVERIFY2(answers.seen().first().text.contains(u"💾 freed_space: 2.0 KB"_qs),
                     qPrintable(answers.seen().first().text));
        }
        QVERIFY(!QFileInfo::exists(leftover));
        QVERIFY(QFileInfo::exists(keep));
        {
            // The second pass finds nothing left and must say so in an "Info" box. The block gives
            // it an answerer of its own, after the first one is gone.
            ModalAnswerer answers({QMessageBox::Ok});
            tab()->cleanup_temp_files();
            QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 1, 15000);
            QCOMPARE(answers.seen().first().title, u"Info"_qs);
            QCOMPARE(status()->text(), lang().get("no_temp_files_status"));
        }
    }

    void self_test_window()
    {
        build(ffmpeg_ok, true, ytdlp_ok);
        QString report;
        // Queued before the click, because the click opens a modal dialog and does not return
        // until it closes. The dialog's own event loop then runs this function.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<SelfTestDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->size(), QSize(500, 400));
            QTest::mouseClick(dialog->start_button, Qt::LeftButton);
            QTest::mouseClick(dialog->start_button, Qt::LeftButton); // a second press starts afresh
            // The text is read straight after the click, so the self-test must write its whole
            // report before the button handler returns.
            report = dialog->report_text->toPlainText();
            // Closing the dialog ends its event loop, which lets the click on test_button return
            // and the checks below run.
            QTest::mouseClick(dialog->close_button, Qt::LeftButton);
        });
        QTest::mouseClick(tab()->test_button, Qt::LeftButton);
        QVERIFY(report.startsWith(u"🔍 Starting comprehensive test...\n\n✅ Operating System: "_qs
                                  + TextFormat::isolate(u"Linux"_qs) + u"\n✅ yt-dlp: Found\n"_qs));
        // Two presses but one heading: the second run cleared the first report and did not append
        // to it.
        QCOMPARE(report.count(u"Starting comprehensive test"_qs), 1);
        // The drawn icon is held: there is no icon.png in the program folder.
        QVERIFY(!app_->icon_ref.isNull());
        // The report calls the icon embedded as soon as the application holds one, also when it
        // was drawn and not loaded from a file.
        QVERIFY(report.contains(u"🔍 Icon: Embedded in EXE\n✅ Icon: Working properly\n"_qs));
    }
};

QTEST_MAIN(TestToolsTab)
#include "tst_tools_tab.moc"
