/*
 * Runs the launcher, the stream pipeline and the player search against real child processes and
 * checks what comes out. The ffplay tests pipe the installed yt-dlp into the installed ffplay; the
 * others put small recording scripts in the place of mpv, vlc and xdg-open and compare the
 * arguments those scripts wrote down. Tests share one local HTTP server, the PATH of this process
 * and the ChildProcesses registry, so PATH and the registry must be restored after each of them.
 * Results arrive through status signals and a completion callback, so the checks mostly let the
 * event loop run until a value appears, then wait a little longer to catch a second call.
 */
#include "MediaFixture.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/ChildProcesses.h"
#include "app/Platform.h"
#include "i18n/LanguageManager.h"
#include "playback/PlayerFinder.h"
#include "playback/PlayerLauncher.h"
#include "playback/StreamPipeline.h"
#include "tools/FfmpegCommand.h"
#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace orvex;
using namespace orvex::test;

namespace {

// Key under which the registry lists the children. One test hands it to a pipeline itself; in the
// others the launcher has to register its children under the same word, or the process counts
// checked here would stay at 0.
const QString player_owner = QStringLiteral("player");

// Creates missing parent folders first. A folder that can't be made shows up as a failed open, and
// a short write also returns false.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The path of the running program of a process (Linux).
QString executable_of(qint64 pid)
{
    // The kernel gives the resolved path, so callers compare it with a canonical path. For a
    // script the link names the interpreter, not the script. The result is empty once the process
    // is gone.
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

// Counts completion calls.
struct Completions
{
    // Shared with the callbacks handed out. Where a launcher is declared before its Completions it
    // is destroyed after it, and a callback made that late still counts into a live int.
    std::shared_ptr<int> count = std::make_shared<int>(0);
    std::function<void()> callback()
    {
        // Copies the pointer into the lambda instead of capturing this, so the callback doesn't
        // depend on the Completions object.
        return [count = count] { ++*count; };
    }
    int calls() const { return *count; }
};

} // namespace

class TestPlayerLauncher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void ffplay_plays_the_stream_to_its_end();
    void closing_ffplay_ends_the_feeder();
    void closing_ffplay_ends_the_launch();
    void a_feeder_that_fails_still_ends_the_player_data();
    void a_feeder_that_fails_still_ends_the_player();
    void stopping_ends_both_children();
    void ffplay_unusable_falls_back_to_the_system_opener_data();
    void ffplay_unusable_falls_back_to_the_system_opener();

    void player_arguments_data();
    void player_arguments();
    void mpv_and_vlc_get_the_stream_addresses_data();
    void mpv_and_vlc_get_the_stream_addresses();
    void dispatcher_starts_the_player_found_data();
    void dispatcher_starts_the_player_found();
    void system_opener_data();
    void system_opener();
    void an_address_that_looks_like_an_option_runs_nothing();
    void a_stream_lookup_that_never_answers_does_not_block_data();
    void a_stream_lookup_that_never_answers_does_not_block();

    void finder_data();
    void finder();

private:
    // Needs the server that initTestCase creates. The port belongs to that server, so expected
    // addresses are built here rather than written out.
    QString media_url(const QString &relative) const { return server_->url(MediaFixture::url_path(relative)).toString(); }
    // A yt-dlp stand-in: records its arguments, prints `output`, exits with `exit_code`.
    QString fake_ytdlp(const QByteArray &output, int exit_code);
    // Replaces the whole PATH rather than adding to it; callers that still want the system's
    // programs must append them.
    void use_path(const QString &folders);
    PlayerLauncher::Tools tools(const QString &ytdlp) const;

    // Points at the shared fixture instance and is not owned here.
    const MediaFixture *fixture_ = nullptr;
    std::unique_ptr<TestHttpServer> server_;
    QString ytdlp_;
    QString ffmpeg_;
    QString ffplay_;
    // Kept as raw bytes, so restoring PATH involves no conversion of its encoding.
    QByteArray original_path_;
    std::unique_ptr<QTemporaryDir> work_;   // per test: stand-ins, program folder, recorded arguments
    QString bin_;                           // stand-ins, first on PATH
    QString program_;                       // an empty program folder
};

void TestPlayerLauncher::initTestCase()
{
    TestEnvironment::isolate();
    // ffplay without a screen or a sound card; the children inherit it.
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
    ORVEX_FIND_TOOL(ffplay_, "ffplay");
    // The launcher is told only where ffmpeg is and looks for ffplay beside it. With the two in
    // different folders the ffplay tests would end in the system opener instead of playing.
    QCOMPARE(QFileInfo(ffplay_).absolutePath(), QFileInfo(ffmpeg_).absolutePath());
    // Must be read before the first init changes PATH, because init and cleanup both build on this
    // value.
    original_path_ = qgetenv("PATH");

    fixture_ = &MediaFixture::instance();
    QVERIFY2(fixture_->ok(), qPrintable(fixture_->error()));
    server_ = std::make_unique<TestHttpServer>();
    fixture_->serve(*server_);
    // The same file from a server that takes half a minute to answer: a feeder
    // that still waits for it when the player goes writes nothing, so only
    // being told to end ends it (one that writes would die of the broken pipe).
    ScriptedReply slow;
    slow.content_type = "video/mp4";
    // Far longer than the 5 s the tests allow for a shutdown, so a child that ends in time can't
    // have ended because the reply arrived.
    slow.delay_ms = 30000;
    server_->serve_file(QStringLiteral("/slow/clip.mp4"), fixture_->progressive_mp4(), slow);
}

void TestPlayerLauncher::init()
{
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    bin_ = work_->filePath(QStringLiteral("bin"));
    program_ = work_->filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(bin_) && QDir().mkpath(program_));
    use_path(bin_ + u':' + QString::fromLocal8Bit(original_path_));
}

// The order matters: the children must be gone before the folder they may still write to is
// removed. If the wait fails, the macro returns early, and the next init still sets PATH from the
// saved value and replaces the folder.
void TestPlayerLauncher::cleanup()
{
    ChildProcesses::instance().kill_all();
    QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
    qputenv("PATH", original_path_);
    work_.reset();
}

// Writes the output to a file that the script prints with cat, so the bytes need no shell quoting.
// Returns an empty string if that file can't be written.
QString TestPlayerLauncher::fake_ytdlp(const QByteArray &output, int exit_code)
{
    const QString folder = work_->path();
    const QString output_file = QDir(folder).filePath(QStringLiteral("g_output"));
    if (!write_file(output_file, output))
        return QString();
    const QByteArray script = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                              + QDir(folder).filePath(QStringLiteral("yt-dlp.args")).toUtf8() + "'\n"
                              + "/bin/cat '" + output_file.toUtf8() + "'\nexit " + QByteArray::number(exit_code) + "\n";
    return StandIn::write_script(folder, QStringLiteral("fake-yt-dlp"), script);
}

// Changes the environment of this process, which children started afterwards inherit.
void TestPlayerLauncher::use_path(const QString &folders)
{
    qputenv("PATH", folders.toLocal8Bit());
}

// The values follow the order of the fields in Tools: yt-dlp, ffmpeg, program folder. The program
// folder is empty unless the test has put files into it.
PlayerLauncher::Tools TestPlayerLauncher::tools(const QString &ytdlp) const
{
    return {ytdlp, ffmpeg_, program_};
}

// --- ffplay fed by yt-dlp -------------------------------------------------

void TestPlayerLauncher::ffplay_plays_the_stream_to_its_end()
{
    PlayerLauncher launcher;
    // The spy has to exist before the launch, since the first status is sent while the launching
    // call is still running.
    QSignalSpy status(&launcher, &PlayerLauncher::status);
    Completions done;
    launcher.play_with_ffplay(tools(ytdlp_), media_url(QStringLiteral("page.html")), QString(), done.callback());

    // Checked without waiting: the status line and the playing count must be right as soon as the
    // call returns, before either child has done anything.
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toString(), orvex::tr("playing_video"));
    QCOMPARE(launcher.playing(), 1);
    // Both children run, listed for the player.
    QTRY_COMPARE(ChildProcesses::instance().process_ids(player_owner).size(), 2);
    // Remember the process ids while both children run; the registry no longer lists them at the
    // end.
    const QList<qint64> pids = ChildProcesses::instance().process_ids(player_owner);
    QStringList programs;
    for (qint64 pid : pids)
        programs << executable_of(pid);
    // Only ffplay is looked for, as yt-dlp may be a script and then shows up as its interpreter.
    QVERIFY2(programs.contains(QFileInfo(ffplay_).canonicalFilePath()), qPrintable(programs.join(u' ')));

    // -autoexit: the player closes at the end of the 3 s clip by itself.
    QTRY_VERIFY_WITH_TIMEOUT(done.calls() > 0, 60000);
    // By the time the completion callback runs, the final status has been sent and the playing
    // count is back to 0, so neither check needs a wait.
    QCOMPARE(status.size(), 2);
    QCOMPARE(status.at(1).at(0).toString(), orvex::tr("playback_finished"));
    QCOMPARE(launcher.playing(), 0);
    // The registry and the system are asked separately: an entry could be dropped while its
    // process still runs.
    QVERIFY(!ChildProcesses::instance().any_running(player_owner));
    for (qint64 pid : pids)
        QVERIFY(!StandIn::process_alive(pid));
    // A late second call would show up here.
    QTest::qWait(200);
    QCOMPARE(done.calls(), 1);
    QCOMPARE(status.size(), 2);
}

void TestPlayerLauncher::closing_ffplay_ends_the_feeder()
{
    // Uses the pipeline without a launcher, so the feeder's and the player's process ids and the
    // finished signal can be checked directly.
    StreamPipeline pipeline(player_owner);
    QSignalSpy started(&pipeline, &StreamPipeline::started);
    QSignalSpy finished(&pipeline, &StreamPipeline::finished);
    // Builds the yt-dlp arguments that send the stream to standard output, with no particular
    // format asked for. The result has to be checked with ok() before its arguments are used.
    const CommandArguments feed = YtdlpCommand::stream_to_stdout(server_->url(QStringLiteral("/slow/clip.mp4")).toString(), QString());
    QVERIFY(feed.ok());
    pipeline.start(ytdlp_, feed.arguments, ffplay_, FfmpegCommand::search_stream_player());
    QVERIFY(started.wait(10000));
    QVERIFY(pipeline.is_running());
    // Taken while both run, because the pipeline has let go of both processes once it has
    // finished.
    const qint64 feeder = pipeline.feeder_pid();
    const qint64 player = pipeline.player_pid();
    QVERIFY(StandIn::process_alive(feeder) && StandIn::process_alive(player));
    QCOMPARE(ChildProcesses::instance().process_ids(player_owner).size(), 2);
    // The feeder waits for the slow server when the window goes.
    // yt-dlp takes a few seconds to start on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(server_->request_count(QStringLiteral("/slow/clip.mp4")) > 0, 30000);

    // SIGKILL can't be handled, so ffplay gets no chance to end anything itself: stopping the
    // feeder is left entirely to the pipeline.
    QCOMPARE(::kill(pid_t(player), SIGKILL), 0);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.size(), 1);
    // An empty text means no error: a player that goes away is a normal end, even when it was
    // killed.
    QCOMPARE(finished.first().first().toString(), QString());
    // No retry here: the feeder must already be dead when finished is sent.
    QVERIFY(!StandIn::process_alive(feeder));
    QVERIFY(!pipeline.is_running());
    QVERIFY(!pipeline.player() && !pipeline.feeder());
    QVERIFY(!ChildProcesses::instance().any_running(player_owner));
    // The feeder's own end must not send finished a second time.
    QTest::qWait(200);
    QCOMPARE(finished.size(), 1);
}

// The same sudden end of the player, seen through the launcher: it has to become one completion
// call and the ordinary finished status.
void TestPlayerLauncher::closing_ffplay_ends_the_launch()
{
    PlayerLauncher launcher;
    QSignalSpy status(&launcher, &PlayerLauncher::status);
    Completions done;
    launcher.play_with_ffplay(tools(ytdlp_), server_->url(QStringLiteral("/slow/clip.mp4")).toString(), QString(),
                              done.callback());
    QTRY_COMPARE(ChildProcesses::instance().process_ids(player_owner).size(), 2);
    qint64 player = 0;
    qint64 feeder = 0;
    // The conditional picks the variable to assign to. With ffplay as process 410 and yt-dlp as
    // 411, player becomes 410 and feeder 411. A variable that no process matched keeps its 0.
    for (qint64 pid : ChildProcesses::instance().process_ids(player_owner))
        (executable_of(pid) == QFileInfo(ffplay_).canonicalFilePath() ? player : feeder) = pid;
    // Must come before the kill: process id 0 would address the whole process group, this test
    // included.
    QVERIFY(player > 0 && feeder > 0);

    QCOMPARE(::kill(pid_t(player), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(done.calls(), 1, 5000);
    QVERIFY(!StandIn::process_alive(feeder));
    QCOMPARE(status.last().at(0).toString(), orvex::tr("playback_finished"));
    QCOMPARE(launcher.playing(), 0);
}

void TestPlayerLauncher::a_feeder_that_fails_still_ends_the_player_data()
{
    QTest::addColumn<QByteArray>("feeder");   // a stand-in's script; empty: the real yt-dlp
    QTest::addColumn<QString>("outcome");     // the last status key
    // yt-dlp finds no such format and writes nothing: the player reads the end
    // of its input at once and closes.
    QTest::newRow("no such format") << QByteArray() << QStringLiteral("failed_get_stream_url");
    // The same failure, with the player's end reported before the feeder's:
    // the feeder closes its output first and lingers a moment, past the stop
    // that the player's end sends it (as a feeder that has exited but is not
    // yet reported would): still a failure.
    QTest::newRow("failure reported after the player's end")
        << QByteArray("trap '' TERM\necho 'ERROR: [generic] page: Requested format is not available' >&2\n"
                      "exec 1>&-\n/bin/sleep 0.3\nexit 1\n")
        << QStringLiteral("failed_get_stream_url");
    // The player went first and yt-dlp died writing into the closed pipe: no
    // fault of the stream.
    QTest::newRow("broken pipe after the player's end")
        << QByteArray("trap '' TERM\nexec 1>&-\n/bin/sleep 0.3\n"
                      "echo 'ERROR: unable to write data: [Errno 32] Broken pipe' >&2\nexit 1\n")
        << QStringLiteral("playback_finished");
}

void TestPlayerLauncher::a_feeder_that_fails_still_ends_the_player()
{
    // Nothing waits forever, and the status line says the stream could not be
    // fetched rather than that it finished, whichever child the system reports first.
    QFETCH(QByteArray, feeder);
    QFETCH(QString, outcome);
    const QString ytdlp = feeder.isEmpty() ? ytdlp_ : StandIn::write_script(work_->path(), QStringLiteral("failing-yt-dlp"), feeder);
    QVERIFY(!ytdlp.isEmpty());
    PlayerLauncher launcher;
    QSignalSpy status(&launcher, &PlayerLauncher::status);
    Completions done;
    launcher.play_with_ffplay(tools(ytdlp), media_url(QStringLiteral("page.html")), QStringLiteral("no-such-format"),
                              done.callback());
    QTRY_VERIFY_WITH_TIMEOUT(done.calls() > 0, 60000);
    QCOMPARE(done.calls(), 1);
    // The rows hold the key and it is translated here. The last status is compared because an
    // earlier one announces the playback.
    QCOMPARE(status.last().at(0).toString(), orvex::tr(outcome));
    QVERIFY(!ChildProcesses::instance().any_running(player_owner));
}

// Covers both ways of ending playback from the program: an explicit stop_all and the destruction
// of the launcher.
void TestPlayerLauncher::stopping_ends_both_children()
{
    PlayerLauncher launcher;
    QSignalSpy status(&launcher, &PlayerLauncher::status);
    Completions done;
    launcher.play_with_ffplay(tools(ytdlp_), server_->url(QStringLiteral("/slow/clip.mp4")).toString(), QString(),
                              done.callback());
    QTRY_COMPARE(ChildProcesses::instance().process_ids(player_owner).size(), 2);
    const QList<qint64> pids = ChildProcesses::instance().process_ids(player_owner);
    QCOMPARE(launcher.playing(), 1);

    launcher.stop_all();
    // A stop still reports completion, exactly once, so a caller waiting for the callback is not
    // left hanging.
    QTRY_COMPARE_WITH_TIMEOUT(done.calls(), 1, 5000);
    for (qint64 pid : pids)
        QVERIFY(!StandIn::process_alive(pid));
    QCOMPARE(launcher.playing(), 0);
    // A requested stop reads as finished, although the feeder was cut off before it delivered
    // anything.
    QCOMPARE(status.last().at(0).toString(), orvex::tr("playback_finished"));

    // A launcher that goes away takes its players along.
    {
        PlayerLauncher short_lived;
        short_lived.play_with_ffplay(tools(ytdlp_), server_->url(QStringLiteral("/slow/clip.mp4")).toString(),
                                     QString(), done.callback());
        // Both children must be seen running before the scope ends, or the check after it would
        // pass without proving anything.
        QTRY_COMPARE(ChildProcesses::instance().process_ids(player_owner).size(), 2);
    }
    // No retry: the destructor has to have ended its children before it returns.
    QVERIFY(!ChildProcesses::instance().any_running(player_owner));
}

void TestPlayerLauncher::ffplay_unusable_falls_back_to_the_system_opener_data()
{
    QTest::addColumn<bool>("ffmpeg_known");
    QTest::newRow("no ffmpeg path") << false;
    QTest::newRow("no ffplay beside ffmpeg") << true;
}

void TestPlayerLauncher::ffplay_unusable_falls_back_to_the_system_opener()
{
    QFETCH(bool, ffmpeg_known);
    QVERIFY(!StandIn::write_recorder(bin_, QStringLiteral("xdg-open")).isEmpty());
    // A copy, so the path can be changed for this launch alone.
    PlayerLauncher::Tools given = tools(ytdlp_);
    if (ffmpeg_known) {
        // An ffmpeg with nothing beside it.
        given.ffmpeg_path = StandIn::write_script(work_->path(), QStringLiteral("ffmpeg-only/ffmpeg"), {});
        QVERIFY(!given.ffmpeg_path.isEmpty());
    } else {
        given.ffmpeg_path.clear();
    }
    PlayerLauncher launcher;
    QSignalSpy status(&launcher, &PlayerLauncher::status);
    Completions done;
    launcher.play_with_ffplay(given, media_url(QStringLiteral("page.html")), QString(), done.callback());
    // The fallback starts no pipeline, so it doesn't count as playing.
    QCOMPARE(launcher.playing(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(done.calls() > 0, 60000);
    // Exactly one status: the launcher must not announce ffplay playback before it falls back.
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toString(), orvex::tr("opened_in_system_player"));
    // The opener gets the video file's address, not the page's, which shows that yt-dlp resolved
    // it. The wait is needed because completion may be reported before the opener has written its
    // file.
    QTRY_COMPARE(StandIn::read_lines(QDir(bin_).filePath(QStringLiteral("xdg-open.args"))),
                 QStringList{media_url(QStringLiteral("progressive.mp4"))});
    QCOMPARE(done.calls(), 1);
}

// --- mpv and VLC ---------------------------------------------------------

void TestPlayerLauncher::player_arguments_data()
{
    // The text yt-dlp printed, followed by the argument list expected for each player. An empty
    // list means the output is refused and no player should start.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("mpv");
    QTest::addColumn<QStringList>("vlc");
    // The escaped slash and the ampersand must come through unchanged, since decoding either would
    // alter the address.
    const QString v = QStringLiteral("https://cdn.example/v.mp4?sig=a%2Fb&x=1");
    const QString a = QStringLiteral("http://127.0.0.1:8080/a.m4a");
    QTest::newRow("one address") << v + u'\n' << QStringList{v} << QStringList{v};
    QTest::newRow("video and audio") << v + u'\n' + a << QStringList{v, QStringLiteral("--audio-file=") + a}
                                     << QStringList{v, QStringLiteral("--input-slave=") + a};
    // Blanks and carriage returns are trimmed and empty lines dropped, so four raw lines come down
    // to the two addresses.
    QTest::newRow("windows line ends and blanks") << QStringLiteral("  ") + v + QStringLiteral("\r\n") + a + QStringLiteral("\r\n\r\n")
                                                  << QStringList{v, QStringLiteral("--audio-file=") + a}
                                                  << QStringList{v, QStringLiteral("--input-slave=") + a};
    QTest::newRow("rtmp") << QStringLiteral("rtmp://live.example/app/stream") << QStringList{QStringLiteral("rtmp://live.example/app/stream")}
                          << QStringList{QStringLiteral("rtmp://live.example/app/stream")};
    QTest::newRow("empty") << QString() << QStringList() << QStringList();
    QTest::newRow("an option") << QStringLiteral("--script=/tmp/x.lua") << QStringList() << QStringList();
    // One bad line voids the whole output: the good address before it is not played on its own.
    QTest::newRow("an option after an address") << v + QStringLiteral("\n--input-slave=/etc/passwd") << QStringList() << QStringList();
    QTest::newRow("a local file") << QStringLiteral("file:///etc/passwd") << QStringList() << QStringList();
    // Having a scheme is not enough. http, https and rtmp addresses pass in these rows, while file
    // and av are refused.
    QTest::newRow("a player's own protocol") << QStringLiteral("av://lavfi:sine") << QStringList() << QStringList();
    QTest::newRow("a relative path") << QStringLiteral("video.mp4") << QStringList() << QStringList();
    QTest::newRow("a drive path") << QStringLiteral("C:/videos/v.mp4") << QStringList() << QStringList();
    QTest::newRow("an error text") << QStringLiteral("ERROR: Unsupported URL") << QStringList() << QStringList();
    // Two lines mean video and audio; a third has no meaning, so nothing is guessed and the list
    // is empty.
    QTest::newRow("three streams") << v + u'\n' + a + u'\n' + a << QStringList() << QStringList();
}

void TestPlayerLauncher::player_arguments()
{
    QFETCH(QString, output);
    QFETCH(QStringList, mpv);
    QFETCH(QStringList, vlc);
    // Works on plain text and starts no process. The two players differ only in how the second
    // address is passed: --audio-file= for mpv, --input-slave= for VLC.
    QCOMPARE(PlayerLauncher::mpv_arguments(output), mpv);
    QCOMPARE(PlayerLauncher::vlc_arguments(output), vlc);
}

void TestPlayerLauncher::mpv_and_vlc_get_the_stream_addresses_data()
{
    QTest::addColumn<QString>("player");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QStringList>("arguments");   // empty: the player must not start
    const QString v = QStringLiteral("http://127.0.0.1:9/v.mp4");
    const QString a = QStringLiteral("http://127.0.0.1:9/a.m4a");
    const QByteArray two = (v + u'\n' + a + u'\n').toUtf8();
    QTest::newRow("mpv, video and audio") << u"mpv"_qs << two << 0 << QStringList{v, QStringLiteral("--audio-file=") + a};
    QTest::newRow("vlc, video and audio") << u"vlc"_qs << two << 0 << QStringList{v, QStringLiteral("--input-slave=") + a};
    QTest::newRow("mpv, one address") << u"mpv"_qs << (v + u'\n').toUtf8() << 0 << QStringList{v};
    QTest::newRow("vlc, one address") << u"vlc"_qs << (v + u'\n').toUtf8() << 0 << QStringList{v};
    QTest::newRow("mpv, yt-dlp fails") << u"mpv"_qs << QByteArray() << 1 << QStringList();
    // The output holds two good addresses but the exit code is 2: the code decides, and the
    // addresses are not used.
    QTest::newRow("vlc, yt-dlp fails") << u"vlc"_qs << two << 2 << QStringList();
    QTest::newRow("mpv, an option in the output") << u"mpv"_qs << (v + QStringLiteral("\n--script=/tmp/x.lua\n")).toUtf8() << 0
                                                  << QStringList();
    QTest::newRow("vlc, no address") << u"vlc"_qs << QByteArray("-\n") << 0 << QStringList();
}

void TestPlayerLauncher::mpv_and_vlc_get_the_stream_addresses()
{
    QFETCH(QString, player);
    QFETCH(QByteArray, output);
    QFETCH(int, exit_code);
    QFETCH(QStringList, arguments);
    QVERIFY(!StandIn::write_recorder(bin_, player).isEmpty());
    const QString ytdlp = fake_ytdlp(output, exit_code);
    QVERIFY(!ytdlp.isEmpty());
    const QString url = media_url(QStringLiteral("page.html"));
    const QString format = QStringLiteral("137+140");

    PlayerLauncher launcher;
    QSignalSpy status(&launcher, &PlayerLauncher::status);
    Completions done;
    if (player == QLatin1String("mpv"))
        launcher.play_with_mpv(tools(ytdlp), url, format, done.callback());
    else
        launcher.play_with_vlc(tools(ytdlp), url, format, done.callback());
    // Nothing has happened yet when the call returns.
    QCOMPARE(done.calls(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(done.calls(), 1, 30000);

    // The exact order counts: -- must stand directly before the address, so yt-dlp can't read the
    // address as an option, and --ignore-config keeps a user's own settings from changing the
    // output. The format is passed on as given.
    QCOMPARE(StandIn::read_lines(work_->filePath(QStringLiteral("yt-dlp.args"))),
             (QStringList{u"--ignore-config"_qs, u"-g"_qs, u"-f"_qs, format, u"--"_qs, url}));
    const QString recorded = QDir(bin_).filePath(player + QStringLiteral(".args"));
    // A refused or failed look-up stays silent here: completion is reported but no status is sent.
    // The pause gives a player started by mistake time to write its file before its absence is
    // checked.
    if (arguments.isEmpty()) {
        QVERIFY(status.isEmpty());
        QTest::qWait(300);
        QVERIFY(!QFile::exists(recorded));
    } else {
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.at(0).at(0).toString(), player == QLatin1String("mpv") ? u"▶️ Streaming with mpv..."_qs
                                                                                : u"▶️ Streaming with VLC..."_qs);
        QTRY_COMPARE(StandIn::read_lines(recorded), arguments);
        // The user's own player window: not among the children the window ends.
        QVERIFY(!ChildProcesses::instance().any_running(player_owner));
    }
    QTest::qWait(100);
    QCOMPARE(done.calls(), 1);
}

void TestPlayerLauncher::dispatcher_starts_the_player_found_data()
{
    // The recorder column is relative to the test's folder and gets .args added: bin/mpv stands
    // for the file bin/mpv.args.
    QTest::addColumn<QString>("program_file");   // a stand-in in the program folder
    QTest::addColumn<QString>("path_program");   // a stand-in on PATH (PATH holds nothing else)
    QTest::addColumn<QString>("recorder");       // which stand-in gets the address
    QTest::addColumn<QString>("status");
    QTest::newRow("mpv on PATH") << QString() << u"mpv"_qs << u"bin/mpv"_qs << u"▶️ Streaming with mpv..."_qs;
    QTest::newRow("vlc on PATH") << QString() << u"vlc"_qs << u"bin/vlc"_qs << u"▶️ Streaming with VLC..."_qs;
    // The player search settles on this VLC; the VLC launcher plays it.
    QTest::newRow("vlc beside ffmpeg in the program folder")
        << u"ffmpeg/bin/vlc"_qs << QString() << u"program/ffmpeg/bin/vlc"_qs << u"▶️ Streaming with VLC..."_qs;
    // A VLC on PATH is there as well, so this row shows the program folder winning over PATH.
    QTest::newRow("mpv in the program folder")
        << u"mpv"_qs << u"vlc"_qs << u"program/mpv"_qs << u"▶️ Streaming with mpv..."_qs;
    QTest::newRow("no player: the system opener") << QString() << u"xdg-open"_qs << u"bin/xdg-open"_qs
                                                  << orvex::tr("opened_in_system_player");
}

void TestPlayerLauncher::dispatcher_starts_the_player_found()
{
    QFETCH(QString, program_file);
    QFETCH(QString, path_program);
    QFETCH(QString, recorder);
    QFETCH(QString, status);
    if (!program_file.isEmpty()) {
        // The name may contain folders. For ffmpeg/bin/vlc the recorder is written as vlc in a
        // folder ffmpeg/bin made first, and its arguments file lies beside it.
        const QFileInfo file(QDir(program_).filePath(program_file));
        QVERIFY(QDir().mkpath(file.absolutePath()));
        QVERIFY(!StandIn::write_recorder(file.absolutePath(), file.fileName()).isEmpty());
    }
    if (!path_program.isEmpty())
        QVERIFY(!StandIn::write_recorder(bin_, path_program).isEmpty());
    // The system's ffplay and players are out of reach; the real yt-dlp is called by its path.
    use_path(bin_);

    PlayerLauncher launcher;
    QSignalSpy statuses(&launcher, &PlayerLauncher::status);
    Completions done;
    launcher.play_video_with_quality(tools(ytdlp_), media_url(QStringLiteral("page.html")), QString(), done.callback());
    QTRY_COMPARE_WITH_TIMEOUT(done.calls(), 1, 60000);
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.at(0).at(0).toString(), status);
    QTRY_COMPARE(StandIn::read_lines(work_->filePath(recorder + QStringLiteral(".args"))),
                 QStringList{media_url(QStringLiteral("progressive.mp4"))});
}

void TestPlayerLauncher::system_opener_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<bool>("opener_present");
    QTest::addColumn<QString>("opened");   // what the opener gets; empty: not started
    QTest::addColumn<QString>("status");
    const QString v = QStringLiteral("https://127.0.0.1:9/v.mp4");
    const QString a = QStringLiteral("https://127.0.0.1:9/a.m4a");
    QTest::newRow("one address") << (v + u'\n').toUtf8() << 0 << true << v << orvex::tr("opened_in_system_player");
    // The opener takes one address, so the audio address on the second line is left out.
    QTest::newRow("video and audio: the first") << (v + u'\n' + a).toUtf8() << 0 << true << v
                                                << orvex::tr("opened_in_system_player");
    QTest::newRow("yt-dlp fails") << QByteArray() << 1 << true << QString() << orvex::tr("failed_get_stream_url");
    QTest::newRow("an option for an address") << QByteArray("--help\n") << 0 << true << QString()
                                              << orvex::tr("failed_get_stream_url");
    // A successful exit without output gives the same status as a failed one.
    QTest::newRow("no output") << QByteArray() << 0 << true << QString() << orvex::tr("failed_get_stream_url");
    // Here the look-up succeeds and only the opener is missing, so the status names the program
    // and not the stream.
    QTest::newRow("no opener") << (v + u'\n').toUtf8() << 0 << false << QString()
                               << orvex::tr("playback_error") + QStringLiteral(": xdg-open not found");
}

void TestPlayerLauncher::system_opener()
{
    QFETCH(QByteArray, output);
    QFETCH(int, exit_code);
    QFETCH(bool, opener_present);
    QFETCH(QString, opened);
    QFETCH(QString, status);
    if (opener_present)
        QVERIFY(!StandIn::write_recorder(bin_, QStringLiteral("xdg-open")).isEmpty());
    use_path(bin_);
    const QString ytdlp = fake_ytdlp(output, exit_code);

    PlayerLauncher launcher;
    QSignalSpy statuses(&launcher, &PlayerLauncher::status);
    Completions done;
    launcher.play_video_with_system_player(tools(ytdlp), media_url(QStringLiteral("page.html")), QStringLiteral("18"),
                                           done.callback());
    // Completion must not be reported from inside the call, so callers can finish their own setup
    // first.
    QCOMPARE(done.calls(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(done.calls(), 1, 30000);
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.at(0).at(0).toString(), status);
    const QString recorded = QDir(bin_).filePath(QStringLiteral("xdg-open.args"));
    // Unlike mpv and VLC, the system opener sends a status on failure too, so that check above
    // runs for every row, and only the recorded file differs here.
    if (opened.isEmpty()) {
        QTest::qWait(300);
        QVERIFY(!QFile::exists(recorded));
    } else {
        QTRY_COMPARE(StandIn::read_lines(recorded), QStringList{opened});
    }
    QTest::qWait(100);
    QCOMPARE(done.calls(), 1);
}

void TestPlayerLauncher::an_address_that_looks_like_an_option_runs_nothing()
{
    const QString ytdlp = fake_ytdlp("http://127.0.0.1:9/v.mp4\n", 0);
    QVERIFY(!StandIn::write_recorder(bin_, QStringLiteral("mpv")).isEmpty());
    QVERIFY(!StandIn::write_recorder(bin_, QStringLiteral("xdg-open")).isEmpty());
    const QString address = QStringLiteral("--exec=touch /tmp/x");
    // The launcher shortens the translated reason to its first 50 characters, so the expected text
    // is cut the same way.
    const QString error_status = orvex::tr("playback_error") + QStringLiteral(": ")
                                 + orvex::tr(YtdlpCommand::invalid_address_key()).left(50);

    PlayerLauncher launcher;
    QSignalSpy statuses(&launcher, &PlayerLauncher::status);
    Completions ffplay_done;
    Completions mpv_done;
    Completions system_done;
    // One launcher takes all three requests, each with its own counter, so a callback that is lost
    // or called twice can be traced to its launch.
    launcher.play_with_ffplay(tools(ytdlp), address, QString(), ffplay_done.callback());
    launcher.play_with_mpv(tools(ytdlp), address, QString(), mpv_done.callback());
    launcher.play_video_with_system_player(tools(ytdlp), address, QString(), system_done.callback());
    QTRY_VERIFY(ffplay_done.calls() == 1 && mpv_done.calls() == 1 && system_done.calls() == 1);
    QCOMPARE(launcher.playing(), 0);
    // ffplay's and the system opener's errors; mpv stays silent.
    QCOMPARE(statuses.size(), 2);
    QCOMPARE(statuses.at(0).at(0).toString(), error_status);
    QCOMPARE(statuses.at(1).at(0).toString(), error_status);
    QVERIFY(!QFile::exists(work_->filePath(QStringLiteral("yt-dlp.args"))));
    QVERIFY(!QFile::exists(QDir(bin_).filePath(QStringLiteral("mpv.args"))));
}

void TestPlayerLauncher::a_stream_lookup_that_never_answers_does_not_block_data()
{
    QTest::addColumn<QString>("launch");
    QTest::newRow("mpv") << u"mpv"_qs;
    QTest::newRow("vlc") << u"vlc"_qs;
    QTest::newRow("system opener") << u"system"_qs;
}

void TestPlayerLauncher::a_stream_lookup_that_never_answers_does_not_block()
{
    QFETCH(QString, launch);
    QVERIFY(!StandIn::write_recorder(bin_, QStringLiteral("mpv")).isEmpty());
    QVERIFY(!StandIn::write_recorder(bin_, QStringLiteral("vlc")).isEmpty());
    QVERIFY(!StandIn::write_recorder(bin_, QStringLiteral("xdg-open")).isEmpty());
    // exec turns the shell into sleep, so the process id in the registry is that of the sleeper
    // itself and ending it leaves no child behind.
    const QString ytdlp =
        StandIn::write_script(work_->path(), QStringLiteral("sleeping-yt-dlp"), "exec /bin/sleep 60\n");
    QVERIFY(!ytdlp.isEmpty());

    PlayerLauncher launcher;
    QSignalSpy statuses(&launcher, &PlayerLauncher::status);
    Completions done;
    QTimer ticker;
    QSignalSpy ticks(&ticker, &QTimer::timeout);
    // Ticks are only delivered by a running event loop. Five of them, about 100 ms at this
    // interval, show that the launch didn't hold up the thread.
    ticker.start(20);
    const QString url = media_url(QStringLiteral("page.html"));
    if (launch == QLatin1String("mpv"))
        launcher.play_with_mpv(tools(ytdlp), url, QString(), done.callback());
    else if (launch == QLatin1String("vlc"))
        launcher.play_with_vlc(tools(ytdlp), url, QString(), done.callback());
    else
        launcher.play_video_with_system_player(tools(ytdlp), url, QString(), done.callback());

    // The event loop runs on while yt-dlp says nothing.
    QTRY_VERIFY(ticks.size() >= 5);
    // The look-up is the only child so far, and it is listed under the player's key, which is how
    // it can be found and ended.
    QTRY_COMPARE(ChildProcesses::instance().process_ids(player_owner).size(), 1);
    const qint64 pid = ChildProcesses::instance().process_ids(player_owner).first();
    QVERIFY(StandIn::process_alive(pid));
    QCOMPARE(done.calls(), 0);

    launcher.stop_all();
    // Cancelling still calls back once, although no player was ever started.
    QTRY_COMPARE(done.calls(), 1);
    QVERIFY(!StandIn::process_alive(pid));
    // A cancelled look-up is no failure to report.
    QVERIFY(statuses.isEmpty());
    QVERIFY(!ChildProcesses::instance().any_running(player_owner));
}

// --- the player search ---------------------------------------------------

void TestPlayerLauncher::finder_data()
{
    QTest::addColumn<int>("os");
    QTest::addColumn<QStringList>("program_files");   // files in the program folder
    QTest::addColumn<QStringList>("path_programs");   // stand-ins on PATH (nothing else is there)
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("player");   // "program/<relative>", "bin/<name>" or empty
    QTest::addColumn<QString>("mpv");
    QTest::addColumn<QString>("vlc");
    // The search takes the system as a parameter, so the Windows names and their order can be
    // checked on Linux. Names on PATH are written without .exe because the real PATH look-up runs
    // on the test machine.
    const int on_windows = int(Os::Windows);
    const int on_linux = int(Os::Linux);

    // All three ffplay candidates exist and the one beside ffmpeg wins. The mpv search is
    // independent of that result and still reports its own find.
    QTest::newRow("windows: ffplay beside ffmpeg before everything")
        << on_windows << QStringList{u"ffmpeg/bin/ffplay.exe"_qs, u"ffplay.exe"_qs, u"mpv.exe"_qs}
        << QStringList{u"ffplay"_qs} << u"ffplay"_qs << u"program/ffmpeg/bin/ffplay.exe"_qs << u"program/mpv.exe"_qs
        << QString();
    QTest::newRow("windows: ffplay in the program folder")
        << on_windows << QStringList{u"ffplay.exe"_qs, u"ffmpeg/bin/mpv.exe"_qs} << QStringList() << u"ffplay"_qs
        << u"program/ffplay.exe"_qs << u"program/ffmpeg/bin/mpv.exe"_qs << QString();
    QTest::newRow("windows: mpv beside ffmpeg before mpv in the program folder")
        << on_windows << QStringList{u"mpv.exe"_qs, u"ffmpeg/bin/mpv.exe"_qs, u"ffmpeg/bin/vlc.exe"_qs}
        << QStringList() << u"mpv"_qs << u"program/ffmpeg/bin/mpv.exe"_qs << u"program/ffmpeg/bin/mpv.exe"_qs
        << u"program/ffmpeg/bin/vlc.exe"_qs;
    QTest::newRow("windows: vlc beside ffmpeg is found by both")
        << on_windows << QStringList{u"ffmpeg/bin/vlc.exe"_qs} << QStringList() << u"vlc"_qs
        << u"program/ffmpeg/bin/vlc.exe"_qs << QString() << u"program/ffmpeg/bin/vlc.exe"_qs;
    // The VLC search accepts this place but the general search does not, so kind stays empty while
    // a VLC path is found.
    QTest::newRow("windows: vlc in the program folder is not a player kind")
        << on_windows << QStringList{u"vlc.exe"_qs} << QStringList() << QString() << QString() << QString()
        << u"program/vlc.exe"_qs;
    // Both files exist and both searches are right: the general one stops at the file beside
    // ffmpeg, while the VLC search looks at the portable folder first.
    QTest::newRow("windows: portable VLC, each search in its own order")
        << on_windows << QStringList{u"VLCPortable/App/vlc/vlc.exe"_qs, u"ffmpeg/bin/VLCPortable.exe"_qs}
        << QStringList() << u"vlc"_qs << u"program/ffmpeg/bin/VLCPortable.exe"_qs << QString()
        << u"program/VLCPortable/App/vlc/vlc.exe"_qs;
    // ffplay is preferred over VLC only within one place. A VLC in the program folder beats an
    // ffplay on PATH, and the mpv search still goes on to PATH.
    QTest::newRow("windows: the program folder before PATH")
        << on_windows << QStringList{u"ffmpeg/bin/App/vlc/vlc.exe"_qs} << QStringList{u"ffplay"_qs, u"mpv"_qs}
        << u"vlc"_qs << u"program/ffmpeg/bin/App/vlc/vlc.exe"_qs << u"bin/mpv"_qs
        << u"program/ffmpeg/bin/App/vlc/vlc.exe"_qs;
    QTest::newRow("linux: ffplay beside ffmpeg")
        << on_linux << QStringList{u"ffmpeg/bin/ffplay"_qs, u"mpv"_qs} << QStringList() << u"ffplay"_qs
        << u"program/ffmpeg/bin/ffplay"_qs << u"program/mpv"_qs << QString();
    QTest::newRow("linux: windows names do not count")
        << on_linux << QStringList{u"ffmpeg/bin/ffplay.exe"_qs, u"mpv.exe"_qs, u"vlc.exe"_qs} << QStringList()
        << QString() << QString() << QString() << QString();
    QTest::newRow("linux: vlc beside ffmpeg")
        << on_linux << QStringList{u"ffmpeg/bin/vlc"_qs} << QStringList{u"ffplay"_qs} << u"vlc"_qs
        << u"program/ffmpeg/bin/vlc"_qs << QString() << u"program/ffmpeg/bin/vlc"_qs;
    QTest::newRow("linux: PATH, ffplay first") << on_linux << QStringList() << QStringList{u"vlc"_qs, u"mpv"_qs, u"ffplay"_qs}
                                               << u"ffplay"_qs << u"bin/ffplay"_qs << u"bin/mpv"_qs << u"bin/vlc"_qs;
    QTest::newRow("linux: PATH, mpv before vlc") << on_linux << QStringList() << QStringList{u"vlc"_qs, u"mpv"_qs}
                                                 << u"mpv"_qs << u"bin/mpv"_qs << u"bin/mpv"_qs << u"bin/vlc"_qs;
    QTest::newRow("linux: PATH, vlc alone") << on_linux << QStringList() << QStringList{u"vlc"_qs} << u"vlc"_qs
                                            << u"bin/vlc"_qs << QString() << u"bin/vlc"_qs;
    // The trailing slash tells finder to create folders with these names; a folder with the right
    // name must not be taken for a program.
    QTest::newRow("linux: a folder is no player") << on_linux << QStringList{u"mpv/"_qs, u"ffplay/"_qs} << QStringList()
                                                  << QString() << QString() << QString() << QString();
    QTest::newRow("linux: nothing anywhere") << on_linux << QStringList() << QStringList() << QString() << QString()
                                             << QString() << QString();
}

void TestPlayerLauncher::finder()
{
    QFETCH(int, os);
    QFETCH(QStringList, program_files);
    QFETCH(QStringList, path_programs);
    QFETCH(QString, kind);
    QFETCH(QString, player);
    QFETCH(QString, mpv);
    QFETCH(QString, vlc);
    for (const QString &name : program_files) {
        // The files are empty scripts, since the search only has to find them and nothing here
        // runs them.
        if (name.endsWith(u'/'))
            QVERIFY(QDir().mkpath(QDir(program_).filePath(name)));
        else
            QVERIFY(!StandIn::write_script(program_, name, {}).isEmpty());
    }
    for (const QString &name : path_programs)
        QVERIFY(!StandIn::write_script(bin_, name, {}).isEmpty());
    // Without the rest of PATH an installed player can't change the result, which the rows
    // expecting nothing depend on.
    use_path(bin_);
    // Turns bin/mpv into the full path inside the test's folder. An empty value must stay empty,
    // or it would become the folder itself instead of meaning nothing found.
    const auto expected = [this](const QString &relative) {
        return relative.isEmpty() ? QString() : work_->filePath(relative);
    };

    // Asks the general search once, then the mpv and VLC searches on their own, because each
    // launcher uses its own search and the orders differ.
    const PlayerFinder::Found found = PlayerFinder::find_player(program_, Os(os));
    QCOMPARE(found.kind, kind);
    QCOMPARE(found.found(), !kind.isEmpty());
    // Paths are cleaned so that only the file counts and not how the search joined its parts; an
    // empty path stays empty.
    QCOMPARE(QDir::cleanPath(found.path), expected(player));
    QCOMPARE(QDir::cleanPath(PlayerFinder::find_mpv(program_, Os(os))), expected(mpv));
    QCOMPARE(QDir::cleanPath(PlayerFinder::find_vlc(program_, Os(os))), expected(vlc));
    // Whatever the search settles on, the launcher of that kind finds a player too.
    if (kind == QLatin1String("vlc"))
        QVERIFY(!PlayerFinder::find_vlc(program_, Os(os)).isEmpty());
    // This holds in one direction only: a VLC directly in the program folder is found by its own
    // search while the general search reports no kind.
    if (kind == QLatin1String("mpv"))
        QVERIFY(!PlayerFinder::find_mpv(program_, Os(os)).isEmpty());
}

// Creates an application without a GUI, which still provides the event loop that the timers,
// signal waits and child processes need. The moc file is included because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPlayerLauncher)
#include "tst_player_launcher.moc"
