#include "ConvertInputs.h"
#include "MediaFixture.h"
#include "ModalAnswerer.h"
#include "StdoutCapture.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/ChildProcesses.h"
#include "app/Endpoints.h"
#include "app/RunFolder.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/BatchDownloadTab.h"
#include "batch/DownloadManager.h"
#include "batch/ScheduledJobs.h"
#include "convert/ConvertTab.h"
#include "desktop/TrayIcon.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"
#include "downloads/DownloadQueue.h"
#include "app/JsonFile.h"
#include "i18n/TextFormat.h"
#include "extras/MediaEmbedder.h"
#include "extras/OrganizerTab.h"
#include "extras/SubtitlesTab.h"
#include "i18n/LanguageManager.h"
#include "options/DesktopOptions.h"
#include "playback/PlaybackControl.h"
#include "playback/PlayerControls.h"
#include "search/SearchJobs.h"
#include "search/SearchOptionsPanel.h"
#include "search/SearchResultCard.h"
#include "search/SearchTab.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QApplication>
#include <QLockFile>
#include <QMainWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <sys/time.h>
#include <ctime>
#include <unistd.h>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::MediaFixture;
using test::ModalAnswerer;
using test::TestHttpServer;

namespace {

// How long the close may hold the UI thread: the grace periods are 0.5 s.
constexpr qint64 close_budget_ms = 900;

// One process as /proc shows it.
struct ProcessEntry
{
    qint64 pid = 0;
    qint64 parent = 0;
    char state = 0;
    QStringList arguments;
    QString command_line;

    // Whether the program (or the script an interpreter runs) is `name`.
    bool runs(const QString &name) const
    {
        for (int i = 0; i < 2 && i < arguments.size(); ++i) {
            if (QFileInfo(arguments.at(i)).fileName() == name)
                return true;
        }
        return false;
    }
};

// Every process of the machine that has not ended (zombies, ended but not
// yet reaped, are left out: they run nothing any more).
QList<ProcessEntry> live_processes()
{
    QList<ProcessEntry> found;
    const QStringList ids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        bool number = false;
        const qint64 pid = id.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(u"/proc/"_s + id + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 2)
            continue;
        ProcessEntry entry;
        entry.pid = pid;
        entry.state = fields.at(0).isEmpty() ? 0 : fields.at(0).at(0);
        entry.parent = fields.at(1).toLongLong();
        if (entry.state == 'Z' || entry.state == 'X')
            continue;
        QFile cmdline(u"/proc/"_s + id + u"/cmdline"_s);
        if (cmdline.open(QIODevice::ReadOnly)) {
            for (const QByteArray &argument : cmdline.readAll().split('\0')) {
                if (!argument.isEmpty())
                    entry.arguments.append(QString::fromLocal8Bit(argument));
            }
            entry.command_line = entry.arguments.join(u' ');
        }
        found.append(entry);
    }
    return found;
}

// What still runs of this test: every process whose chain of parents leads
// here, and any other whose command line names `marker` (children of a
// killed child are handed to another parent, so only their command line
// still tells where they came from).
QList<ProcessEntry> ours(const QString &marker)
{
    const QList<ProcessEntry> processes = live_processes();
    QHash<qint64, qint64> parents;
    for (const ProcessEntry &entry : processes)
        parents.insert(entry.pid, entry.parent);
    const qint64 self = ::getpid();
    QList<ProcessEntry> found;
    for (const ProcessEntry &entry : processes) {
        if (entry.pid == self)
            continue;
        bool mine = !marker.isEmpty() && entry.command_line.contains(marker);
        for (qint64 up = entry.parent, steps = 0; !mine && up > 1 && steps < 64; up = parents.value(up), ++steps)
            mine = up == self;
        if (mine)
            found.append(entry);
    }
    return found;
}

QStringList left_behind(const QString &marker)
{
    QStringList left;
    for (const ProcessEntry &entry : ours(marker))
        left.append(QString::number(entry.pid) + u": "_s + entry.command_line);
    return left;
}

// How many descendants of this test run `program` with `needle` in their command line.
int running(const QString &program, const QString &needle)
{
    int count = 0;
    for (const ProcessEntry &entry : ours(QString())) {
        if (entry.runs(program) && entry.command_line.contains(needle))
            ++count;
    }
    return count;
}

QStringList run_folders(const QString &temp)
{
    return QDir(temp).entryList({RunFolder::prefix() + u'*'}, QDir::Dirs | QDir::Files | QDir::System | QDir::Hidden);
}

} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    QTemporaryDir inputs_;
    QString temp_;       // the system's temporary folder of this test (TMPDIR)
    QString marker_;     // in the command line of every child a test starts
    QString downloads_;
    QString long_clip_;
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;

    void open_window()
    {
        const QString program = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program);
        downloads_ = QDir(program).filePath(u"downloads"_s);
        QVERIFY(QDir().mkpath(downloads_));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        ORVEX_FIND_TOOL(app_->ytdlp_exec_path, "yt-dlp");
        app_->ffmpeg_exec_path = test::ToolRun::find(u"ffmpeg"_s);
        app_->set_download_directory(downloads_);
        app_->convert_view->save_path_entry->setText(downloads_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Closes the window as the user does; answers how long the UI thread was held.
    qint64 close_window()
    {
        QElapsedTimer held;
        held.start();
        window_->close();
        return held.elapsed();
    }

    // A row of the downloads list, as the Download tab adds one.
    quint64 add_download(const QString &url)
    {
        DownloadRecord row;
        row.url = url;
        row.title = u"Slow"_s;
        row.folder = downloads_;
        row.format = u"best"_s;
        row.origin = u"download"_s;
        return app_->download_queue->add(row);
    }

    void expect_nothing_left()
    {
        QStringList left;
        QTRY_VERIFY2_WITH_TIMEOUT((left = left_behind(marker_)).isEmpty(), qPrintable(left.join(u'\n')), 3000);
        // Killed children are reported ended by the event loop, a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(ChildProcesses::instance().running_count(), 0, 3000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        lang().set_current_language(u"en"_s);
        // ffplay without a screen or a sound card; the window's children inherit it.
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
        ORVEX_REQUIRE_TOOL("ffmpeg");
        ORVEX_REQUIRE_TOOL("ffplay");
        ORVEX_REQUIRE_TOOL("yt-dlp");
        QVERIFY(inputs_.isValid());

        // A temporary folder of this test's own, shared with nobody.
        temp_ = QDir(test::TestEnvironment::root()).filePath(u"system-temp"_s);
        QVERIFY(QDir().mkpath(temp_));
        qputenv("TMPDIR", QFile::encodeName(temp_));
        QCOMPARE(QDir::tempPath(), QDir::cleanPath(temp_));
        marker_ = test::TestEnvironment::root();

        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);

        // A stream whose segments come slowly and that yt-dlp hands to ffmpeg
        // (it leaves encrypted streams to ffmpeg): a download whose tree is
        // yt-dlp and its ffmpeg for as long as a test needs.
        test::ScriptedReply playlist;
        playlist.content_type = "application/vnd.apple.mpegurl";
        playlist.body = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
                        "#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"key.bin\"\n";
        test::ScriptedReply slow;
        slow.content_type = "video/mp2t";
        slow.chunk_size = 2048;
        slow.chunk_delay_ms = 200;
        for (int i = 0; i < 3; ++i) {
            const QString name = u"high_%1.ts"_s.arg(i, 3, 10, QLatin1Char('0'));
            playlist.body += "#EXTINF:1.000000,\n" + name.toLatin1() + '\n';
            server_.serve_file(u"/sealed/"_s + name, fixture.file(u"hls/"_s + name), slow);
        }
        playlist.body += "#EXT-X-ENDLIST\n";
        server_.add_route(u"/sealed/stream.m3u8"_s, playlist);
        test::ScriptedReply key;
        key.body = QByteArray(16, '\0');
        server_.add_route(u"/sealed/key.bin"_s, key);
        // A file that comes slowly: a stream's yt-dlp keeps feeding the player.
        server_.serve_file(u"/slow/clip.mp4"_s, fixture.progressive_mp4(), slow);

        QString error;
        long_clip_ = test::ConvertInputs::video(inputs_.filePath(u"long.mp4"_s), 90, 320, 240, &error);
        QVERIFY2(!long_clip_.isEmpty(), qPrintable(error));
    }

    void init() { open_window(); }

    void cleanup()
    {
        window_.reset();
        ChildProcesses::instance().kill_all();
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
        // Whatever a test left in the temporary folder is not the next one's business.
        for (const QString &name : run_folders(temp_)) {
            const QString path = QDir(temp_).filePath(name);
            if (QFileInfo(path).isSymLink() || !QFileInfo(path).isDir())
                QFile::remove(path);
            else
                QDir(path).removeRecursively();
        }
    }

    // yt-dlp, with the ffmpeg it started, ends with the window. The close asks
    // once, and the download is paused with its partial file for the next
    // start; No keeps the window and the download.
    void closing_during_a_download()
    {
        app_->download_tab->url_entry->setText(server_.url(u"/sealed/stream.m3u8"_s).toString());
        QSignalSpy listed(app_->download_jobs, &DownloadJobs::listing_finished);
        QTest::mouseClick(app_->download_tab->get_formats_button, Qt::LeftButton);
        QVERIFY(listed.wait(60000));
        QVERIFY2(listed.first().first().toBool(), qPrintable(app_->download_tab->status_label->text()));

        ModalAnswerer answers({QMessageBox::No, QMessageBox::Yes});
        QTest::mouseClick(app_->download_tab->download_button, Qt::LeftButton);
        // The grandchild is what matters: yt-dlp's ffmpeg reading the stream.
        const QString stream = u"/sealed/stream.m3u8"_s;
        QTRY_VERIFY_WITH_TIMEOUT(running(u"ffmpeg"_s, stream) > 0, 30000);
        QCOMPARE(running(u"yt-dlp"_s, stream), 1);
        QVERIFY2(answers.seen().isEmpty(), qPrintable(answers.seen().value(0).text));
        const quint64 id = app_->download_jobs->followed_download();

        // No: the window stays, and so does the download.
        close_window();
        QVERIFY(window_->isVisible());
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen().first().title, lang().get("close_downloads_title"));
        QCOMPARE(answers.seen().first().text,
                 TextFormat::fill(lang().get("close_downloads_question"), {{u"count"_s, 1}}));
        QCOMPARE(running(u"yt-dlp"_s, stream), 1);
        QVERIFY(app_->download_queue->find(id)->running());

        // Yes: one question, no cancelled box; the row is written as paused.
        const qint64 held = close_window();
        QVERIFY2(held < close_budget_ms, qPrintable(u"the close held the window for %1 ms"_s.arg(held)));
        QVERIFY(!window_->isVisible());
        QCOMPARE(answers.seen().size(), 2);
        expect_nothing_left();
        const std::optional<ordered_json> list =
            JsonFile::read(QDir(AppPaths::get_ffmpeg_bin_dir()).filePath(u"downloads.json"_s));
        QVERIFY(list);
        QCOMPARE((*list)["downloads"].size(), size_t(1));
        QCOMPARE((*list)["downloads"][0]["state"].get<std::string>(), std::string("paused"));
        QCOMPARE((*list)["downloads"][0]["id"].get<quint64>(), id);
    }

    // The other tabs that download: each run's yt-dlp and its ffmpeg end with
    // the window. A batch's addresses, a search result's download and a
    // scheduled download are rows of the downloads list: the close asks about
    // them once, and pauses them.
    void closing_during_other_downloads_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("batch run") << u"batch"_s;
        QTest::newRow("search download") << u"search"_s;
        QTest::newRow("scheduled run") << u"scheduled"_s;
    }

    void closing_during_other_downloads()
    {
        QFETCH(QString, part);
        const QString stream = server_.url(u"/sealed/stream.m3u8"_s).toString();
        ModalAnswerer answers({QMessageBox::Yes, QMessageBox::Ok});
        if (part == u"batch"_s) {
            app_->batch_tab->batch_links_text->setPlainText(stream);
            QTest::mouseClick(app_->batch_tab->start_button, Qt::LeftButton);
        } else if (part == u"search"_s) {
            app_->notebook->setCurrentWidget(app_->search_tab);
            app_->search_tab->search_entry->setText(stream);
            QSignalSpy shown(app_->search_tab, &SearchTab::cards_shown);
            QTest::mouseClick(app_->search_tab->search_btn, Qt::LeftButton);
            QVERIFY2(shown.wait(60000), qPrintable(app_->search_tab->search_status_lbl->text()));
            QCOMPARE(app_->search_tab->cards().size(), 1);
            SearchResultCard *card = app_->search_tab->cards().first();
            QVERIFY(card->fetch_button);
            QSignalSpy listed(app_->search_jobs, &SearchJobs::details_finished);
            QTest::mouseClick(card->fetch_button, Qt::LeftButton);
            QVERIFY(listed.wait(60000));
            QVERIFY2(listed.first().first().toBool(), qPrintable(app_->search_tab->search_status_lbl->text()));
            QVERIFY(card->panel());
            QTest::mouseClick(card->panel()->download_button, Qt::LeftButton);
        } else {
            app_->download_manager->add_scheduled_download(stream, u"best"_s, u"sealed"_s,
                                                           DownloadManager::system_now() - 1);
            app_->scheduled_jobs->check_schedule_timer();
        }
        QTRY_VERIFY2_WITH_TIMEOUT(running(u"ffmpeg"_s, u"/sealed/stream.m3u8"_s) > 0,
                                  qPrintable(left_behind(marker_).join(u'\n')), 30000);
        QCOMPARE(running(u"yt-dlp"_s, QString()), 1);

        const qint64 held = close_window();
        QVERIFY2(held < close_budget_ms, qPrintable(u"the close held the window for %1 ms"_s.arg(held)));
        QVERIFY(!window_->isVisible());
        expect_nothing_left();
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen().first().title, lang().get("close_downloads_title"));
    }

    // ffmpeg converting a long clip ends with the window, without a box.
    void closing_during_a_conversion()
    {
        app_->notebook->setCurrentWidget(app_->convert_view);
        app_->convert_view->choose_file(long_clip_);
        ModalAnswerer answers({QMessageBox::Ok});
        QTest::mouseClick(app_->convert_view->convert_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(running(u"ffmpeg"_s, long_clip_) == 1, 20000);
        // Under way, not just started.
        QTest::qWait(300);
        QCOMPARE(running(u"ffmpeg"_s, long_clip_), 1);

        const qint64 held = close_window();
        QVERIFY2(held < close_budget_ms, qPrintable(u"the close held the window for %1 ms"_s.arg(held)));
        expect_nothing_left();
        QVERIFY2(answers.seen().isEmpty(), qPrintable(answers.seen().value(0).text));
    }

    // The organizer's walks end with the window: the program, which waits for
    // its background work as it ends, is not kept alive by them.
    void closing_during_a_duplicate_search()
    {
        // Two huge files alike from the start (sparse, so they take no disk):
        // the search reads both whole, for a long time.
        for (const QString &name : {u"huge one.bin"_s, u"huge two.bin"_s}) {
            QFile file(QDir(downloads_).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(qint64(64) << 30));
        }
        QTRY_COMPARE_WITH_TIMEOUT(app_->organizer_tab->running(), 0, 20000);
        QTest::mouseClick(app_->organizer_tab->duplicates_button, Qt::LeftButton);
        QCOMPARE(app_->organizer_tab->running(), 1);

        const qint64 held = close_window();
        QVERIFY2(held < close_budget_ms, qPrintable(u"the close held the window for %1 ms"_s.arg(held)));
        QElapsedTimer ending;
        ending.start();
        QVERIFY2(QThreadPool::globalInstance()->waitForDone(2000),
                 qPrintable(u"background work still runs %1 ms after the close"_s.arg(ending.elapsed())));
    }

    // An embed under way ends with the window, and its hidden copy of the
    // video goes with it.
    void closing_during_an_embed()
    {
        // The video comes through a pipe, a little at a time, for a minute.
        const QString video = QDir(downloads_).filePath(u"Slow.mkv"_s);
        QCOMPARE(::mkfifo(QFile::encodeName(video).constData(), 0600), 0);
        QProcess writer;
        writer.start(app_->ffmpeg_exec_path,
                     {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-re"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"testsrc=size=64x48:rate=10:duration=60"_s, u"-c:v"_s, u"mpeg4"_s, u"-f"_s, u"matroska"_s,
                      u"-y"_s, video});
        const auto stop_writer = qScopeGuard([&writer] {
            writer.kill();
            writer.waitForFinished(5000);
        });
        const QString subtitle = QDir(downloads_).filePath(u"Slow.en.srt"_s);
        {
            QFile file(subtitle);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1\n00:00:00,000 --> 00:00:01,000\nHello\n");
        }
        MediaEmbedder::embed(MediaEmbedder::Kind::Subtitle, video, subtitle, app_->ffmpeg_exec_path,
                             app_->subtitles_tab, [](const MediaEmbedder::Outcome &) {});
        const QString hidden = MediaEmbedder::temporary_output(video);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(hidden), 20000);

        close_window();
        QVERIFY(!QFileInfo::exists(hidden));
        window_.reset();
        QTest::qWait(200);
        QVERIFY(!QFileInfo::exists(hidden));
        writer.kill();
        writer.waitForFinished(5000);
        expect_nothing_left();
    }

    // A player and a stream (yt-dlp feeding the player) end with the window.
    void closing_during_playback_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::newRow("ffplay playing a file") << false;
        QTest::newRow("ffplay fed by yt-dlp") << true;
    }

    void closing_during_playback()
    {
        QFETCH(bool, stream);
        const QString file = QDir(downloads_).filePath(u"long.mp4"_s);
        QVERIFY(QFile::copy(long_clip_, file));
        const QString url = server_.url(u"/slow/clip.mp4"_s).toString();
        if (stream)
            QVERIFY(app_->playback()->play_stream(app_->ytdlp_exec_path, url, u"best"_s,
                                                  QFileInfo(app_->ffmpeg_exec_path).dir().filePath(u"ffplay"_s)));
        else
            app_->player_controls->play_media(file);
        QTRY_VERIFY_WITH_TIMEOUT(running(u"ffplay"_s, QString()) == 1, 20000);
        if (stream)
            QTRY_VERIFY_WITH_TIMEOUT(running(u"yt-dlp"_s, url) == 1, 20000);
        QVERIFY(app_->playback()->playback_in_progress());

        const qint64 held = close_window();
        QVERIFY2(held < close_budget_ms, qPrintable(u"the close held the window for %1 ms"_s.arg(held)));
        expect_nothing_left();
        QVERIFY(!app_->playback()->playback_in_progress());
    }

    // Entries of the temporary folder named like a run folder: which ones
    // the close takes away, and that it never follows a link.
    void stale_entries_at_close_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("lock of a process that has ended") << u"dead"_s << true;
        QTest::newRow("lock held in this process") << u"held"_s << false;
        QTest::newRow("being made: no lock yet") << u"fresh"_s << false;
        QTest::newRow("left without a lock long ago") << u"old"_s << true;
        QTest::newRow("link to another folder") << u"link"_s << false;
        QTest::newRow("plain file") << u"file"_s << false;
    }

    void stale_entries_at_close()
    {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        const QString path = QDir(temp_).filePath(RunFolder::prefix() + u"entry"_s);
        // Someone else's folder a link points at, with a file in it.
        QTemporaryDir elsewhere(QDir(test::TestEnvironment::root()).filePath(u"elsewhere-XXXXXX"_s));
        QVERIFY(elsewhere.isValid());
        const QString precious = QDir(elsewhere.path()).filePath(u"precious.txt"_s);
        {
            QFile file(precious);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        QVERIFY(QFile::copy(precious, QDir(elsewhere.path()).filePath(RunFolder::lock_name())));
        std::unique_ptr<QLockFile> held;

        if (kind == u"link"_s) {
            QVERIFY(QFile::link(elsewhere.path(), path));
        } else if (kind == u"file"_s) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(QDir(path).filePath(u"inside/deeper"_s)));
            QFile data(QDir(path).filePath(u"inside/deeper/partial.tmp"_s));
            QVERIFY(data.open(QIODevice::WriteOnly));
            // A link inside the folder: removed itself, its target left alone.
            QVERIFY(QFile::link(elsewhere.path(), QDir(path).filePath(u"inside/outward"_s)));
            const QString lock_path = QDir(path).filePath(RunFolder::lock_name());
            if (kind == u"dead"_s) {
                // A lock written by QLockFile itself, then given the id of a process that has ended.
                QByteArray contents;
                {
                    QLockFile lock(lock_path);
                    QVERIFY(lock.tryLock(0));
                    QFile written(lock_path);
                    QVERIFY(written.open(QIODevice::ReadOnly));
                    contents = written.readAll();
                }
                QProcess ended;
                ended.start(u"true"_s, {});
                QVERIFY(ended.waitForStarted(10000));
                const qint64 dead = ended.processId();
                QVERIFY(dead > 0);
                QVERIFY(ended.waitForFinished(10000));
                QVERIFY(!QFileInfo::exists(u"/proc/%1"_s.arg(dead)));
                contents = QByteArray::number(dead) + contents.mid(contents.indexOf('\n'));
                QFile stale(lock_path);
                QVERIFY(stale.open(QIODevice::WriteOnly));
                stale.write(contents);
            } else if (kind == u"held"_s) {
                held = std::make_unique<QLockFile>(lock_path);
                QVERIFY(held->tryLock(0));
            } else if (kind == u"old"_s) {
                const timeval hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
                QCOMPARE(::utimes(QFile::encodeName(path).constData(), hour_ago), 0);
            }
        }
        const QString own = app_->run_folder->path();
        QVERIFY(QFileInfo(own).isDir());
        QVERIFY(QFileInfo::exists(QDir(own).filePath(RunFolder::lock_name())));
        QCOMPARE(QFileInfo(own).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        test::StdoutCapture console;
        close_window();
        const QString printed = console.text();

        QCOMPARE(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink(), removed);
        QVERIFY2(printed.contains(path) == (kind != u"link"_s && kind != u"file"_s), qPrintable(printed));
        // The own folder goes last, after its children.
        QVERIFY(!QFileInfo::exists(own));
        // Nothing outside was touched, through either link.
        QCOMPARE(QFileInfo(precious).size(), qint64(7));
        QVERIFY(QFileInfo::exists(QDir(elsewhere.path()).filePath(RunFolder::lock_name())));
    }

    // Without a usable temporary folder the program still starts and closes,
    // and nothing of it reaches the user.
    void closing_without_a_run_folder()
    {
        window_.reset();
        const QString missing = QDir(temp_).filePath(u"missing/folder"_s);
        // The working folder holds what looks like a stale run folder: not the close's business.
        const QString work = QDir(test::TestEnvironment::root()).filePath(u"work"_s);
        const QString lookalike = QDir(work).filePath(RunFolder::prefix() + u"old"_s);
        QVERIFY(QDir().mkpath(lookalike));
        const timeval hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        QCOMPARE(::utimes(QFile::encodeName(lookalike).constData(), hour_ago), 0);
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work));
        qputenv("TMPDIR", QFile::encodeName(missing));
        const auto restore = qScopeGuard([this, previous] {
            qputenv("TMPDIR", QFile::encodeName(temp_));
            QDir::setCurrent(previous);
        });
        ModalAnswerer answers({QMessageBox::Ok});
        open_window();
        QVERIFY2(app_->run_folder->path().isEmpty(), qPrintable(app_->run_folder->path()));
        // Nor anywhere else, such as the working folder.
        QCOMPARE(QDir(work).entryList({RunFolder::prefix() + u'*'}, QDir::AllEntries),
                 QStringList{RunFolder::prefix() + u"old"_s});
        close_window();
        QVERIFY(QFileInfo(lookalike).isDir());
        QVERIFY(!window_->isVisible());
        QVERIFY(!QFileInfo::exists(missing));
        QVERIFY2(answers.seen().isEmpty(), qPrintable(answers.seen().value(0).text));
    }

    // The real program, running beside this window, keeps its folder through
    // this window's close; once it has been killed its folder is stale and the
    // next close removes it.
    void folder_of_another_running_instance()
    {
        const QString binary = qEnvironmentVariable("ORVEX_APP_BINARY");
        if (binary.isEmpty() || !QFileInfo::exists(binary))
            QSKIP("the program binary is not known to this test run");
        // Its own program folder, so its settings files land there.
        const QString copy = QDir(test::TestEnvironment::make_program_dir()).filePath(u"OrvexDownloaderPro"_s);
        QVERIFY(QFile::copy(binary, copy));
        const QStringList before = run_folders(temp_);

        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"TMPDIR"_s, temp_);
        for (const char *name : Endpoints::names())
            env.insert(u"ORVEX_"_s + QString::fromLatin1(name).toUpper(), u"http://127.0.0.1:9"_s);
        other.setProcessEnvironment(env);
        other.setWorkingDirectory(temp_);
        other.setStandardOutputFile(QProcess::nullDevice());
        other.setStandardErrorFile(QProcess::nullDevice());
        other.start(copy, {});
        QVERIFY(other.waitForStarted());
        const auto guard = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished(5000);
        });
        QString theirs;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString &name : run_folders(temp_)) {
                    const QString path = QDir(temp_).filePath(name);
                    if (!before.contains(name) && path != app_->run_folder->path()
                        && QFileInfo::exists(QDir(path).filePath(RunFolder::lock_name()))) {
                        theirs = path;
                        return true;
                    }
                }
                return false;
            }(),
            20000);
        QCOMPARE(other.state(), QProcess::Running);

        {
            test::StdoutCapture console;
            close_window();
            const QString printed = console.text();
            QVERIFY2(printed.contains(u"in use"_s) && printed.contains(theirs), qPrintable(printed));
        }
        QVERIFY(QFileInfo::exists(QDir(theirs).filePath(RunFolder::lock_name())));
        QCOMPARE(other.state(), QProcess::Running);

        // It crashes: its lock now names a process that is gone.
        other.kill();
        QVERIFY(other.waitForFinished(10000));
        QVERIFY(QFileInfo::exists(theirs));
        window_.reset();
        open_window();
        close_window();
        QVERIFY(!QFileInfo::exists(theirs));
    }

    // With "keep running in the tray" on and a tray on the desktop, closing
    // the window only hides it: no question, the download goes on, and Show
    // window brings the window back. With the option off, or without a tray,
    // the close is the usual one: the question, then everything ends.
    void closing_with_keep_in_tray_data()
    {
        QTest::addColumn<bool>("keep_in_tray");
        QTest::addColumn<bool>("tray");
        QTest::newRow("option on, tray") << true << true;
        QTest::newRow("option on, no tray") << true << false;
        QTest::newRow("option off, tray") << false << true;
    }

    void closing_with_keep_in_tray()
    {
        QFETCH(bool, keep_in_tray);
        QFETCH(bool, tray);
        const bool hides = keep_in_tray && tray;
        DesktopOptions::put_in_force({keep_in_tray, false});
        const auto restore = qScopeGuard([] {
            DesktopOptions::put_in_force({});
            QApplication::setQuitOnLastWindowClosed(true);
        });
        app_->tray_icon->set_available(tray);
        const QString url = server_.url(u"/slow/clip.mp4"_s).toString();
        const quint64 id = add_download(url);
        QTRY_VERIFY_WITH_TIMEOUT(running(u"yt-dlp"_s, url) == 1, 30000);

        ModalAnswerer answers({QMessageBox::Yes});
        const qint64 held = close_window();
        QVERIFY2(held < close_budget_ms, qPrintable(u"the close held the window for %1 ms"_s.arg(held)));
        QVERIFY(!window_->isVisible());
        if (!hides) {
            QCOMPARE(answers.seen().size(), 1);
            QCOMPARE(answers.seen().first().title, lang().get("close_downloads_title"));
            expect_nothing_left();
            QCOMPARE(app_->download_queue->find(id)->state, DownloadRecord::State::Paused);
            return;
        }
        QVERIFY2(answers.seen().isEmpty(), qPrintable(answers.seen().value(0).text));
        // A box closed meanwhile is not the last window closed: the program stays.
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        QVERIFY(app_->download_queue->find(id)->running());
        QCOMPARE(running(u"yt-dlp"_s, url), 1);

        app_->tray_icon->show_window_action->trigger();
        QVERIFY(window_->isVisible());
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(app_->download_queue->find(id)->running());
        QVERIFY(answers.seen().isEmpty());
        // Shown again by other means (a later start handing over an address): the same.
        close_window();
        QVERIFY(!window_->isVisible());
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        window_->show();
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(answers.seen().isEmpty());
    }

    // The tray's Quit while the window is hidden in the tray: the close's one
    // question; No keeps the program and its download, Yes ends everything
    // (the download paused for the next start).
    void tray_quit_closes_as_the_window_does()
    {
        DesktopOptions::put_in_force({true, false});
        const auto restore = qScopeGuard([] {
            DesktopOptions::put_in_force({});
            QApplication::setQuitOnLastWindowClosed(true);
        });
        app_->tray_icon->set_available(true);
        const QString url = server_.url(u"/slow/clip.mp4"_s).toString();
        const quint64 id = add_download(url);
        QTRY_VERIFY_WITH_TIMEOUT(running(u"yt-dlp"_s, url) == 1, 30000);
        close_window();
        QVERIFY(!window_->isVisible());

        ModalAnswerer answers({QMessageBox::No, QMessageBox::Yes});
        app_->tray_icon->quit_action->trigger();
        QCOMPARE(answers.seen().size(), 1);
        QCOMPARE(answers.seen().first().title, lang().get("close_downloads_title"));
        QVERIFY(app_->download_queue->find(id)->running());
        QCOMPARE(running(u"yt-dlp"_s, url), 1);
        QVERIFY(!window_->isVisible());

        app_->tray_icon->quit_action->trigger();
        QCOMPARE(answers.seen().size(), 2);
        expect_nothing_left();
        QCOMPARE(app_->download_queue->find(id)->state, DownloadRecord::State::Paused);
        QVERIFY(app_->run_folder->path().isEmpty());
    }
};

QTEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
