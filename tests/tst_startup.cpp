/*
 * Qt Test suite for the start of the program, run against local HTTP servers so no test reaches a
 * real host. The first tests call Startup::check_ytdlp on an app built in this process, with
 * message boxes answered from a prepared list, and compare the status texts, progress and files
 * that result. The next one claims a data folder under different lock states. The last two start a
 * copy of the real binary and judge it by the files it leaves, one of them killing it mid-download
 * and resuming from what stayed on disk.
 */
#include "FileBytes.h"
#include "MediaFixture.h"
#include "ModalAnswerer.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/AppPaths.h"
#include "app/Endpoints.h"
#include "app/InstanceLock.h"
#include "app/Startup.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/DownloadManager.h"
#include "downloads/DownloadQueue.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "tools/YtdlpFetcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::ModalAnswerer;
using test::ScriptedReply;
using test::TestHttpServer;

namespace {

// Gives a marker instead of an empty array when the file cannot be opened, so a failed comparison
// tells a missing file from an empty one.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// The server and program folder are shared by all tests, while the window and app are rebuilt
// around each one. A file left in program_ or a route left on server_ is therefore still there for
// the tests that follow.
class TestStartup : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    QString program_;
    std::unique_ptr<QMainWindow> window_;
    // Nothing here deletes this pointer or sets it back to null. Use it only between init and
    // cleanup, while window_ is alive.
    YouTubeDownloaderApp *app_ = nullptr;

    void build_app()
    {
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // Drops whatever path the constructor may have set, so the outcome does not depend on
        // whether the machine running the tests has yt-dlp.
        app_->ytdlp_exec_path.clear();
    }

private Q_SLOTS:
    // Isolation comes first, before any path is made or set. The release host is pointed at
    // server_, so a fetch gets the scripted replies, and the language is fixed to English because
    // the tests compare literal English texts.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        Endpoints::set(Endpoints::ytdlp_release_host, QStringLiteral("http://127.0.0.1:%1").arg(server_.port()));
        lang().set_current_language(QStringLiteral("en"));
    }

    // Qt Test calls init and cleanup around every test function, and around each data row too, so
    // no widget state passes from one to the next.
    void init() { build_app(); }
    void cleanup() { window_.reset(); }

    void found_ytdlp_is_reported_ready()
    {
        // Nothing creates this file: a path that is not empty is enough for the ready status.
        app_->ytdlp_exec_path = QStringLiteral("/somewhere/yt-dlp");
        // An empty answer list means no box is expected; the check on seen() below would catch
        // one.
        ModalAnswerer answers({});
        Startup::check_ytdlp(*app_);
        QVERIFY(answers.seen().isEmpty());
        QCOMPARE(app_->download_tab->status_label->text(), QStringLiteral("✅ Status: Ready (yt-dlp found)"));
    }

    void declining_the_fetch_warns_about_limits()
    {
        // Answers are listed in the order the boxes appear: No to the offer to fetch, then Ok to
        // the warning that follows.
        ModalAnswerer answers({QMessageBox::No, QMessageBox::Ok});
        Startup::check_ytdlp(*app_);
        QCOMPARE(answers.seen().size(), 2);
        QCOMPARE(answers.seen().at(0).title, QStringLiteral("Warning"));
        QCOMPARE(answers.seen().at(0).text, Startup::ytdlp_question_text());
        QVERIFY(answers.seen().at(0).text.startsWith(QStringLiteral("⚠️ Important: yt-dlp is not installed!\n\n")));
        QVERIFY(answers.seen().at(0).text.contains(QStringLiteral("\n• Fetching video qualities\n")));
        QCOMPARE(answers.seen().at(1).text, Startup::limited_functionality_text());
        QCOMPARE(answers.seen().at(1).icon, QMessageBox::Warning);
        QCOMPARE(app_->download_tab->status_label->text(),
                 QStringLiteral("⚠️ Status: yt-dlp not installed. Some features may not work."));
        QVERIFY(app_->ytdlp_exec_path.isEmpty());
    }

    void accepting_fetches_into_the_data_folder()
    {
        ScriptedReply reply;
        // The body is a small shell script padded with '#', which the shell reads as a comment. It
        // has 26 + 65536 = 65562 bytes, so chunks of 8192 make nine pieces and the download
        // arrives in steps, not at once.
        reply.body = QByteArray("#!/bin/sh\necho 2099.01.01\n") + QByteArray(64 * 1024, '#');
        reply.chunk_size = 8192;
        reply.chunk_delay_ms = 5;
        server_.add_route(YtdlpFetcher::release_path(), reply);
        // Puts another tab in front first, so that finding download_tab in front afterwards proves
        // check_ytdlp switched to it.
        app_->notebook->setCurrentWidget(app_->plugins_tab);

        ModalAnswerer answers({QMessageBox::Yes, QMessageBox::Ok});
        Startup::check_ytdlp(*app_);
        QCOMPARE(app_->notebook->currentWidget(), app_->download_tab);
        // The fetch goes on after check_ytdlp has returned, so the event loop must run until the
        // path is set. The success box is awaited separately, since it need not be there at the
        // same moment.
        QTRY_VERIFY_WITH_TIMEOUT(!app_->ytdlp_exec_path.isEmpty(), 20000);
        QTRY_COMPARE(answers.seen().size(), 2);

        const QString expected = QDir(program_).filePath(QStringLiteral("ffmpeg/bin/yt-dlp"));
        QCOMPARE(app_->ytdlp_exec_path, expected);
        QCOMPARE(read_all(expected), reply.body);
        QVERIFY(QFileInfo(expected).isExecutable());
        QCOMPARE(answers.seen().at(1).title, QStringLiteral("Success"));
        QCOMPARE(app_->download_tab->status_label->text(), QStringLiteral("✅ yt-dlp installed successfully!"));
        QCOMPARE(app_->download_tab->progress_bar->value(), 100);
        QCOMPARE(app_->download_tab->progress_label->text(), QStringLiteral("100%"));
        // The failing fetch test uses the same program_ folder and checks that no file exists at
        // this path.
        QFile::remove(expected);
    }

    void failed_fetch_shows_where_to_get_it()
    {
        ScriptedReply reply;
        reply.status = 404;
        reply.body = "missing";
        // The same release path as in the accepting test, now answered with 404.
        server_.add_route(YtdlpFetcher::release_path(), reply);

        ModalAnswerer answers({QMessageBox::Yes, QMessageBox::Ok});
        Startup::check_ytdlp(*app_);
        QTRY_COMPARE_WITH_TIMEOUT(answers.seen().size(), 2, 20000);
        const auto failure = answers.seen().at(1);
        QCOMPARE(failure.title, QStringLiteral("❌ Error"));
        QVERIFY2(failure.text.startsWith(QStringLiteral("Failed to download yt-dlp:\nFailed to download yt-dlp: 404")),
                 qPrintable(failure.text));
        // The link for a manual download is built from the configured release host, so here it
        // carries the port of the test server.
        QVERIFY(failure.text.contains(QStringLiteral("\n\nYou can manually download it from:\nhttp://127.0.0.1:%1/yt-dlp/yt-dlp/releases\n\n")
                                          .arg(server_.port())));
        QVERIFY(failure.text.endsWith(QStringLiteral("Place the file in the program folder.")));
        QCOMPARE(app_->download_tab->status_label->text(), QStringLiteral("❌ yt-dlp download failed"));
        QCOMPARE(app_->download_tab->progress_bar->value(), 0);
        QCOMPARE(app_->download_tab->progress_label->text(), QStringLiteral("0%"));
        QVERIFY(app_->ytdlp_exec_path.isEmpty());
        // A failed fetch must leave nothing at the final path, where a later start could take it
        // for a usable program.
        QVERIFY(!QFileInfo::exists(QDir(program_).filePath(QStringLiteral("ffmpeg/bin/yt-dlp"))));
    }

    // Only one running copy of the program owns a data folder. A second one
    // that cannot reach it is told so and leaves. A lock left by a copy that
    // no longer runs is taken over.
    void claiming_the_data_folder_data()
    {
        // The enum values travel as plain int, which needs no metatype registration for QFETCH.
        // NoButton in the answer column means that the row expects no message box.
        QTest::addColumn<QString>("holder");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("expected");
        QTest::newRow("free") << u"none"_s << int(QMessageBox::NoButton) << int(Startup::DataFolderUse::Own);
        QTest::newRow("held, no answer") << u"running"_s << int(QMessageBox::Ok)
                                         << int(Startup::DataFolderUse::Unreachable);
        QTest::newRow("left by a copy that ended") << u"ended"_s << int(QMessageBox::NoButton)
                                                   << int(Startup::DataFolderUse::Own);
    }

    void claiming_the_data_folder()
    {
        QFETCH(QString, holder);
        QFETCH(int, answer);
        QFETCH(int, expected);
        const QString data = QDir(test::TestEnvironment::make_program_dir()).filePath(u"ffmpeg/bin"_s);
        QVERIFY(QDir().mkpath(data));
        std::unique_ptr<InstanceLock> other;
        if (holder == u"running"_s) {
            // The holder lives in this test process, which is running, so its lock cannot pass for
            // one left behind.
            other = std::make_unique<InstanceLock>(data);
            QCOMPARE(other->acquire(), InstanceLock::Claim::Held);
        } else if (holder == u"ended"_s) {
            // The lock of a process that has gone.
            QProcess ended;
            ended.start(u"sleep"_s, {u"0.1"_s});
            QVERIFY(ended.waitForStarted(5000));
            // The pid has to be read while the process runs, because QProcess reports 0 once it
            // has ended. Waiting for the end afterwards makes it the pid of a process that is
            // gone.
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished(5000));
            QFile file(QDir(data).filePath(InstanceLock::file_name()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Writes the lock by hand as three lines: pid, application name, host name. The two
            // names are those of this very process and machine, so only the dead pid marks the
            // lock as abandoned.
            file.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8()
                       + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
            file.close();
        }
        ModalAnswerer answerer(answer == int(QMessageBox::NoButton)
                                   ? QList<QMessageBox::StandardButton>{}
                                   : QList<QMessageBox::StandardButton>{QMessageBox::StandardButton(answer)});
        InstanceLock lock(data);
        QCOMPARE(int(Startup::claim_data_folder(lock, {}, 200)), expected);
        // The lock object must agree with the returned value: held for Own, not held for
        // Unreachable.
        QCOMPARE(lock.held(), expected == int(Startup::DataFolderUse::Own));
        if (answer == int(QMessageBox::NoButton)) {
            QVERIFY(answerer.seen().isEmpty());
            return;
        }
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().at(0).title, u"Orvex Downloader Pro is already running"_s);
        // The box shows the path in the form TextFormat::isolate gives it, so a search for the
        // bare path would not test the same thing.
        QVERIFY2(answerer.seen().at(0).text.contains(TextFormat::isolate(data)), qPrintable(answerer.seen().at(0).text));
        // Once the first copy has gone, the next start owns the folder.
        other.reset();
        InstanceLock next(data);
        QCOMPARE(next.acquire(), InstanceLock::Claim::Held);
    }

    // The real program, copied into an empty folder, makes exactly its five files
    // and its lock.
    void program_in_an_empty_folder_creates_its_files()
    {
        // The path of the built program comes from the environment. Without it the test is
        // skipped, not failed.
        const QString binary = qEnvironmentVariable("ORVEX_APP_BINARY");
        if (binary.isEmpty() || !QFileInfo::exists(binary))
            QSKIP("the program binary is not known to this test run");
        const QString folder = test::TestEnvironment::make_program_dir();
        const QString copy = QDir(folder).filePath(QStringLiteral("OrvexDownloaderPro"));
        QVERIFY(QFile::copy(binary, copy));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Every web host of the program is a closed port here.
        for (const char *name : Endpoints::names())
            env.insert(QStringLiteral("ORVEX_") + QString::fromLatin1(name).toUpper(), QStringLiteral("http://127.0.0.1:9"));
        program.setProcessEnvironment(env);
        // The working directory differs from the program's folder, so files turning up beside the
        // copy show that it finds its data folder from its own location.
        program.setWorkingDirectory(QDir::tempPath());
        program.start(copy, {});
        QVERIFY(program.waitForStarted());
        const QDir data(QDir(folder).filePath(QStringLiteral("ffmpeg/bin")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data.filePath(QStringLiteral("translation_history.json"))), 20000);
        // Let it settle into its event loop, then end it.
        QByteArray output;
        // Output is gathered over the repeated tries because the message may arrive split between
        // two reads. The wait also ends if the program exits early, and the next check then
        // reports that.
        QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardOutput()).contains("Application created successfully")
                                     || program.state() != QProcess::Running,
                                 20000);
        QCOMPARE(program.state(), QProcess::Running);
        // It holds the data folder for as long as it runs.
        InstanceLock second(data.path());
        QCOMPARE(second.acquire(), InstanceLock::Claim::HeldElsewhere);
        QCOMPARE(second.holder_pid(), program.processId());
        program.terminate();
        QVERIFY(program.waitForFinished(10000));

        // Hidden files are listed too, so an unexpected one would fail the comparison. Sorting
        // fixes the order, and the expected list, including the lock's name, must be written in
        // that same order.
        QStringList files = data.entryList(QDir::Files | QDir::Hidden);
        files.sort();
        // The lock stays after a kill; the next start takes it over.
        QCOMPARE(files, (QStringList{QStringLiteral("config.json"), QStringLiteral("download_history.json"),
                                     InstanceLock::file_name(), QStringLiteral("schedule.json"),
                                     QStringLiteral("translation_history.json"),
                                     QStringLiteral("translation_services.json")}));
        // The same object that was refused while the program ran now gets the lock. This comes
        // after the listing, so the lock file seen there is the program's own.
        QCOMPARE(second.acquire(), InstanceLock::Claim::Held);
        // The services' settings hold keys once filled in: only their owner may read them.
        QCOMPARE(QFile::permissions(data.filePath(QStringLiteral("translation_services.json")))
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // Contents are compared byte for byte, so a change of indentation fails as well. The
        // language is "ar" because the child process starts without a config; the English set in
        // initTestCase applies to this process only.
        QCOMPARE(read_all(data.filePath(QStringLiteral("config.json"))), QByteArray("{\n    \"lang\": \"ar\"\n}"));
        QCOMPARE(read_all(data.filePath(QStringLiteral("download_history.json"))),
                 QByteArray("{\n  \"completed\": [],\n  \"failed\": []\n}"));
        QCOMPARE(read_all(data.filePath(QStringLiteral("schedule.json"))), QByteArray("[]"));
        QCOMPARE(read_all(data.filePath(QStringLiteral("translation_history.json"))), QByteArray("[]"));
    }

    // The program killed in the middle of a download: at its next start the
    // row is back, paused, and its resume ends with the whole file.
    void killed_program_leaves_a_download_to_resume()
    {
        const QString binary = qEnvironmentVariable("ORVEX_APP_BINARY");
        if (binary.isEmpty() || !QFileInfo::exists(binary))
            QSKIP("the program binary is not known to this test run");
        // The resume at the end runs the real yt-dlp, so it has to be on the search path.
        if (QStandardPaths::findExecutable(u"yt-dlp"_s).isEmpty())
            QSKIP("yt-dlp is not installed");
        const test::MediaFixture &fixture = test::MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        TestHttpServer server;
        ScriptedReply slow;
        // 8192 bytes every 250 ms is about 32 KiB per second, slow enough to kill the program
        // while the file is still incomplete.
        slow.chunk_size = 8192;
        slow.chunk_delay_ms = 250;
        server.serve_file(u"/slow/lecture.mp4"_s, fixture.progressive_mp4(), slow);
        const QByteArray source = test::FileBytes::read_all(fixture.progressive_mp4());

        const QString folder = test::TestEnvironment::make_program_dir();
        const QString copy = QDir(folder).filePath(u"OrvexDownloaderPro"_s);
        QVERIFY(QFile::copy(binary, copy));
        const QDir data(QDir(folder).filePath(u"ffmpeg/bin"_s));
        QVERIFY(QDir().mkpath(data.path()));
        {
            // A download that fell due while the program was closed: it starts with the program.
            DownloadManager manager(data.path());
            manager.add_scheduled_download(server.url(u"/slow/lecture.mp4"_s).toString(), u"best"_s, u"Lecture"_s,
                                           DownloadManager::system_now() - 60);
            // The entry must be on disk before the program starts, and the enclosing block ends
            // the manager so that it does not share the folder with the program.
            manager.flush();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        for (const char *name : Endpoints::names())
            env.insert(u"ORVEX_"_s + QString::fromLatin1(name).toUpper(), u"http://127.0.0.1:9"_s);
        const auto start = [&](QProcess &program) {
            program.setProcessEnvironment(env);
            program.setWorkingDirectory(QDir::tempPath());
            program.setProcessChannelMode(QProcess::MergedChannels);
            program.start(copy, {});
            return program.waitForStarted();
        };
        const QString list = data.filePath(u"downloads.json"_s);
        // yt-dlp writes to a name ending in .part until the file is complete, so the size of this
        // file shows the progress.
        const QString partial = QDir(folder).filePath(u"lecture.mp4.part"_s);

        QProcess first;
        QVERIFY(start(first));
        // Waits for at least two chunks of 8192 bytes, so there is something to resume from.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() >= 16384, 60000);
        // The row must also have reached the list on disk. After a kill the next start knows only
        // what was written by then.
        QTRY_VERIFY_WITH_TIMEOUT(test::FileBytes::read_all(list).contains("\"downloading\""), 10000);
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        // A yt-dlp started by the program is a process of its own and may outlive the kill for a
        // moment. The pause lets the partial file stop growing before its size is taken.
        QTest::qWait(1000);
        const qint64 kept = QFileInfo(partial).size();
        QVERIFY(kept > 0 && kept < source.size());

        // The next start: the row comes back paused and nothing runs by itself.
        QProcess second;
        QVERIFY(start(second));
        QTRY_VERIFY_WITH_TIMEOUT(test::FileBytes::read_all(list).contains("\"paused\""), 20000);
        // At the server's pace 1500 ms would bring about six more chunks, so an unchanged size
        // shows that no download went on.
        QTest::qWait(1500);
        QCOMPARE(QFileInfo(partial).size(), kept);
        // The second program must be gone before the queue below opens the same list file.
        second.terminate();
        QVERIFY(second.waitForFinished(10000));

        // Resume goes on from the partial file to the whole file.
        DownloadQueue queue(list);
        const QString ytdlp = QStandardPaths::findExecutable(u"yt-dlp"_s);
        // The path is captured by value, so the function stays valid whenever the queue calls it.
        // It is set before resume, which needs the tool.
        queue.set_tools_source([ytdlp] { return DownloadQueue::Tools{ytdlp, {}}; });
        queue.load();
        QCOMPARE(queue.count(), 1);
        QCOMPARE(queue.at(0).state, DownloadRecord::State::Paused);
        // The row still knows that it came from the schedule after a kill and a restart.
        QCOMPARE(queue.at(0).origin, u"scheduled"_s);
        const quint64 id = queue.at(0).id;
        queue.resume(id);
        // Looks the row up by id on each try, so the check does not rely on its position or on an
        // old reference.
        QTRY_COMPARE_WITH_TIMEOUT(queue.find(id)->state, DownloadRecord::State::Completed, 60000);
        // Equality with the source shows that the resumed part joined the kept bytes without a gap
        // or a repeat.
        QCOMPARE(test::FileBytes::read_all(QDir(folder).filePath(u"lecture.mp4"_s)), source);
    }
};

// Supplies main with the application object that widgets need. The moc file is included after it
// because a Q_OBJECT class declared in a .cpp needs its generated code in the same unit.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
