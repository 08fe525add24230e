#include "MediaFixture.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/ChildProcesses.h"
#include "app/ProcessRunner.h"
#include "playback/PlaybackControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace orvex;
using test::MediaFixture;
using test::ScriptedReply;
using test::StandIn;
using test::TestHttpServer;
using test::ToolRun;

namespace {

// The value that follows an option in an argument list.
QString value_after(const QStringList &arguments, const QString &option)
{
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

} // namespace

class TestPlaybackControl : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> server_;
    QTemporaryDir media_;
    QString ytdlp_;
    QString ffmpeg_;
    QString ffplay_;
    QString long_file_;  // long enough to hold still and look at
    QString short_file_; // over in about a second

    bool make_clip(const QString &path, int seconds)
    {
        const ToolRun::Result made = ToolRun::run(
            ffmpeg_, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=160x120:rate=10:duration=%1").arg(seconds), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=%1").arg(seconds),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                      QStringLiteral("-shortest"), path});
        if (made.exit_code != 0)
            qWarning("%s", qPrintable(made.describe()));
        return made.exit_code == 0;
    }

    QString media_url(const char *relative) const
    {
        return server_->url(MediaFixture::url_path(QString::fromLatin1(relative))).toString();
    }

    static QList<qint64> playback_children() { return ChildProcesses::instance().process_ids(PlaybackControl::owner()); }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        // ffplay without a screen or a sound card; the children inherit it.
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
        ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
        ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
        ORVEX_FIND_TOOL(ffplay_, "ffplay");
        QVERIFY(media_.isValid());
        // A name with a blank and a leading dash: it reaches ffplay as a file, never as an option.
        long_file_ = media_.filePath(QStringLiteral("-long clip.mp4"));
        short_file_ = media_.filePath(QStringLiteral("short.mp4"));
        QVERIFY(make_clip(long_file_, 60));
        QVERIFY(make_clip(short_file_, 1));

        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        server_ = std::make_unique<TestHttpServer>();
        fixture.serve(*server_);
        // A server that takes half a minute to answer: the feeder is still
        // waiting for it when the player goes, so only being told to end ends it.
        ScriptedReply slow;
        slow.content_type = "video/mp4";
        slow.delay_ms = 30000;
        server_->serve_file(QStringLiteral("/slow/clip.mp4"), fixture.progressive_mp4(), slow);
        server_->serve_file(QStringLiteral("/long.mp4"), long_file_);
    }

    void cleanup()
    {
        ChildProcesses::instance().kill_all();
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
    }

    // Play, pause, resume and stop one file, looking at the real player each time.
    void a_file_plays_pauses_resumes_and_stops()
    {
        PlaybackControl playback;
        QSignalSpy finished(&playback, &PlaybackControl::finished);
        QSignalSpy failed(&playback, &PlaybackControl::failed);
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        QCOMPARE(playback.volume_level(), 80);

        QString error;
        QVERIFY2(playback.play_file(ffplay_, long_file_, &error), qPrintable(error));
        QCOMPARE(playback.state(), PlaybackControl::State::Playing);
        QCOMPARE(playback.kind(), PlaybackControl::Kind::File);
        QVERIFY(playback.play_process());
        QTRY_VERIFY(playback.play_process()->process_id() > 0);
        const qint64 pid = playback.play_process()->process_id();
        QCOMPARE(playback_children(), QList<qint64>{pid});

        QTRY_VERIFY(!StandIn::command_line(pid).isEmpty());
        const QStringList arguments = StandIn::command_line(pid);
        QCOMPARE(QFileInfo(arguments.first()).fileName(), QStringLiteral("ffplay"));
        QCOMPARE(value_after(arguments, QStringLiteral("-volume")), QStringLiteral("80"));
        QCOMPARE(value_after(arguments, QStringLiteral("-window_title")), QStringLiteral("Playing: -long clip.mp4"));
        QCOMPARE(value_after(arguments, QStringLiteral("-loglevel")), QStringLiteral("quiet"));
        QVERIFY(arguments.contains(QStringLiteral("-autoexit")) && arguments.contains(QStringLiteral("-stats")));
        QVERIFY2(QFileInfo(arguments.last()).canonicalFilePath() == QFileInfo(long_file_).canonicalFilePath(),
                 qPrintable(arguments.last()));

        QVERIFY2(playback.pause(&error), qPrintable(error));
        QTRY_COMPARE(StandIn::scheduler_state(pid), 'T');
        QCOMPARE(playback.state(), PlaybackControl::State::Paused);
        QVERIFY(playback.is_paused() && playback.playback_in_progress());

        QVERIFY2(playback.resume(&error), qPrintable(error));
        QTRY_VERIFY(StandIn::scheduler_state(pid) == 'R' || StandIn::scheduler_state(pid) == 'S');
        QCOMPARE(playback.state(), PlaybackControl::State::Playing);

        QVERIFY(playback.stop());
        // The state is idle at once; the player goes in the background.
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        QVERIFY(!playback.play_process());
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
        QTRY_VERIFY(playback_children().isEmpty());
        // A stop is not an end of its own: nobody is told the playback finished.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(failed.size(), 0);
        // Nothing to stop any more.
        QVERIFY(!playback.stop());
    }

    // Pausing twice holds the player still once: one resume lets it go on
    // (Windows counts the holds of a process, each needing a release of its own).
    void a_second_pause_holds_nothing_more()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString log = scratch.filePath(QStringLiteral("signals"));
        // A player that writes down each hold and release it is sent instead of obeying it.
        const QString player = StandIn::write_script(
            scratch.path(), QStringLiteral("ffplay"),
            "trap 'echo hold >> \"" + log.toUtf8() + "\"' TSTP\n"
            "trap 'echo release >> \"" + log.toUtf8() + "\"' CONT\n"
            "echo ready >> \"" + log.toUtf8() + "\"\n"
            "while :; do sleep 1 & wait $!; done\n");
        QVERIFY(!player.isEmpty());
        PlaybackControl playback;
        QString error;
        QVERIFY2(playback.play_file(player, long_file_, &error), qPrintable(error));
        QTRY_VERIFY(playback.play_process()->process_id() > 0);
        QTRY_COMPARE(StandIn::read_lines(log), QStringList{QStringLiteral("ready")});

        QVERIFY2(playback.pause(&error), qPrintable(error));
        QTRY_COMPARE(StandIn::read_lines(log).size(), 2);
        QVERIFY2(playback.pause(&error), qPrintable(error));
        QCOMPARE(playback.state(), PlaybackControl::State::Paused);
        QTest::qWait(300);
        QCOMPARE(StandIn::read_lines(log), (QStringList{QStringLiteral("ready"), QStringLiteral("hold")}));

        QVERIFY2(playback.resume(&error), qPrintable(error));
        QCOMPARE(playback.state(), PlaybackControl::State::Playing);
        QTRY_COMPARE(StandIn::read_lines(log),
                     (QStringList{QStringLiteral("ready"), QStringLiteral("hold"), QStringLiteral("release")}));
        QVERIFY(playback.stop());
    }

    // A player held still ends on the stop request itself, not only on the kill that follows it.
    void a_paused_player_ends_when_stopped()
    {
        PlaybackControl playback;
        QVERIFY(playback.play_file(ffplay_, long_file_));
        QTRY_VERIFY(playback.play_process()->process_id() > 0);
        const qint64 pid = playback.play_process()->process_id();
        QTRY_VERIFY(!StandIn::command_line(pid).isEmpty());
        QVERIFY(playback.pause());
        QTRY_COMPARE(StandIn::scheduler_state(pid), 'T');

        QElapsedTimer clock;
        clock.start();
        QVERIFY(playback.stop());
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
        QVERIFY2(clock.elapsed() < 450, qPrintable(QString::number(clock.elapsed())));
    }

    void a_file_played_to_its_end_finishes_once()
    {
        PlaybackControl playback;
        QSignalSpy finished(&playback, &PlaybackControl::finished);
        QVERIFY(playback.play_file(ffplay_, short_file_));
        QTRY_VERIFY(playback.play_process()->process_id() > 0);
        const qint64 pid = playback.play_process()->process_id();
        QVERIFY(finished.wait(20000));
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        QVERIFY(!playback.play_process());
        QVERIFY(!StandIn::process_alive(pid));
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);

        // The player is gone: pause and resume have nobody to signal.
        QString error;
        QVERIFY(!playback.pause(&error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!playback.resume(&error));
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
    }

    // A stop followed at once by a new start: the old player's end must not
    // reset the new playback.
    void a_replaced_playback_never_resets_its_successor()
    {
        PlaybackControl playback;
        QSignalSpy finished(&playback, &PlaybackControl::finished);
        QVERIFY(playback.play_file(ffplay_, long_file_));
        QTRY_VERIFY(playback.play_process()->process_id() > 0);
        const qint64 first = playback.play_process()->process_id();

        QVERIFY(playback.stop());
        QVERIFY(playback.play_file(ffplay_, long_file_));
        QTRY_VERIFY(playback.play_process()->process_id() > 0);
        const qint64 second = playback.play_process()->process_id();
        QVERIFY(second != first);

        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(first), 3000);
        QTest::qWait(300);
        QCOMPARE(finished.size(), 0);
        QCOMPARE(playback.state(), PlaybackControl::State::Playing);
        QCOMPARE(playback.play_process()->process_id(), second);
        QVERIFY(StandIn::process_alive(second));

        // The same when the first ends by itself while the second plays.
        QVERIFY(playback.play_file(ffplay_, short_file_));
        QTRY_VERIFY(playback.play_process()->process_id() > 0);
        const qint64 third = playback.play_process()->process_id();
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(second), 3000);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!StandIn::process_alive(third));
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
    }

    void a_player_that_cannot_start_is_reported()
    {
        PlaybackControl playback;
        QSignalSpy failed(&playback, &PlaybackControl::failed);
        QSignalSpy finished(&playback, &PlaybackControl::finished);
        const QString missing = media_.filePath(QStringLiteral("no-such-ffplay"));
        QString error;
        const bool started = playback.play_file(missing, long_file_, &error);
        // Refused at once or reported once the system has answered: either way once, and idle after.
        if (started)
            QVERIFY(failed.wait(5000));
        else
            QVERIFY(!error.isEmpty());
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        QCOMPARE(finished.size(), 0);
        if (started) {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed.first().first().value<PlaybackControl::Kind>(), PlaybackControl::Kind::File);
        }
    }

    void volume_stays_within_bounds_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("levels");
        QTest::newRow("up to the top") << QList<int>{10, 10, 10} << QList<int>{90, 100, 100};
        QTest::newRow("down to silence")
            << QList<int>{-10, -10, -10, -10, -10, -10, -10, -10, -10}
            << QList<int>{70, 60, 50, 40, 30, 20, 10, 0, 0};
        QTest::newRow("a large step") << QList<int>{-500, 35} << QList<int>{0, 35};
    }

    void volume_stays_within_bounds()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, levels);
        PlaybackControl playback;
        for (int i = 0; i < steps.size(); ++i) {
            QCOMPARE(playback.adjust_volume(steps.at(i)), levels.at(i));
            QCOMPARE(playback.volume_level(), levels.at(i));
        }
    }

    // The level reaches the next file's player; the running one keeps its own.
    void the_next_file_gets_the_volume()
    {
        PlaybackControl playback;
        playback.adjust_volume(-50);
        QVERIFY(playback.play_file(ffplay_, long_file_));
        QTRY_VERIFY(playback.play_process()->process_id() > 0);
        const qint64 pid = playback.play_process()->process_id();
        QTRY_VERIFY(!StandIn::command_line(pid).isEmpty());
        QCOMPARE(value_after(StandIn::command_line(pid), QStringLiteral("-volume")), QStringLiteral("30"));
        playback.adjust_volume(100);
        QCOMPARE(value_after(StandIn::command_line(pid), QStringLiteral("-volume")), QStringLiteral("30"));
        QVERIFY(playback.stop());
    }

    // yt-dlp writes the loopback MP4 into a pipe that ffplay reads.
    void an_address_streams_into_ffplay()
    {
        PlaybackControl playback;
        QSignalSpy finished(&playback, &PlaybackControl::finished);
        QString error;
        QVERIFY2(playback.play_stream(ytdlp_, media_url("progressive.mp4"), QString(), ffplay_, &error),
                 qPrintable(error));
        QCOMPARE(playback.state(), PlaybackControl::State::Playing);
        QCOMPARE(playback.kind(), PlaybackControl::Kind::Stream);
        QTRY_COMPARE(playback_children().size(), 2);
        const qint64 player = playback.play_process()->process_id();
        const qint64 feeder = playback.feeder_process()->process_id();
        QTRY_VERIFY(!StandIn::command_line(player).isEmpty() && !StandIn::command_line(feeder).isEmpty());

        const QStringList player_arguments = StandIn::command_line(player);
        QCOMPARE(value_after(player_arguments, QStringLiteral("-window_title")), QStringLiteral("Direct Stream"));
        QCOMPARE(value_after(player_arguments, QStringLiteral("-i")), QStringLiteral("-"));
        QVERIFY(player_arguments.contains(QStringLiteral("-infbuf")));
        QVERIFY(!player_arguments.contains(QStringLiteral("-volume")));
        const QStringList feeder_arguments = StandIn::command_line(feeder);
        QCOMPARE(value_after(feeder_arguments, QStringLiteral("-f")), QStringLiteral("best"));
        QCOMPARE(value_after(feeder_arguments, QStringLiteral("--output")), QStringLiteral("-"));
        QVERIFY(feeder_arguments.contains(QStringLiteral("--ignore-config")));
        QCOMPARE(feeder_arguments.last(), media_url("progressive.mp4"));
        // ffplay's input is yt-dlp's output.
        const auto pipe_of = [](qint64 pid, int fd) {
            return QFileInfo(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)).symLinkTarget().section(u'/', -1);
        };
        QVERIFY2(pipe_of(player, 0).startsWith(QStringLiteral("pipe:")), qPrintable(pipe_of(player, 0)));
        QCOMPARE(pipe_of(player, 0), pipe_of(feeder, 1));

        // The three seconds play to their end, and both children are gone.
        QVERIFY(finished.wait(30000));
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        QVERIFY(!StandIn::process_alive(player) && !StandIn::process_alive(feeder));
        QVERIFY(playback_children().isEmpty());
    }

    // The player's window closed (here: the player killed) while yt-dlp still
    // waits for the site: the feeder is ended too, and the playback finishes.
    void ending_ffplay_ends_the_feeder()
    {
        PlaybackControl playback;
        QSignalSpy finished(&playback, &PlaybackControl::finished);
        QVERIFY(playback.play_stream(ytdlp_, server_->url(QStringLiteral("/slow/clip.mp4")).toString(),
                                     QStringLiteral("bestaudio"), ffplay_));
        QTRY_COMPARE(playback_children().size(), 2);
        const qint64 player = playback.play_process()->process_id();
        const qint64 feeder = playback.feeder_process()->process_id();
        QTRY_VERIFY(!StandIn::command_line(feeder).isEmpty());
        QCOMPARE(value_after(StandIn::command_line(feeder), QStringLiteral("-f")), QStringLiteral("bestaudio"));

        QVERIFY(::kill(pid_t(player), SIGKILL) == 0);
        QVERIFY(finished.wait(5000));
        QVERIFY(!StandIn::process_alive(feeder));
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        QVERIFY(playback_children().isEmpty());
    }

    // What yt-dlp cannot fetch is a failed stream, not a finished one; a stream
    // whose player is closed while yt-dlp still writes is simply over.
    void a_stream_that_cannot_be_fetched_fails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("close_player");
        QTest::addColumn<bool>("fails");
        QTest::newRow("no such page") << QStringLiteral("/no/such/clip.mp4") << QString() << false << true;
        QTest::newRow("no such format") << MediaFixture::url_path(QStringLiteral("progressive.mp4"))
                                        << QStringLiteral("no-such-format") << false << true;
        QTest::newRow("player closed mid-stream") << QStringLiteral("/long.mp4") << QString() << true << false;
    }

    void a_stream_that_cannot_be_fetched_fails()
    {
        QFETCH(QString, path);
        QFETCH(QString, format);
        QFETCH(bool, close_player);
        QFETCH(bool, fails);
        PlaybackControl playback;
        QSignalSpy finished(&playback, &PlaybackControl::finished);
        QSignalSpy stream_failed(&playback, &PlaybackControl::stream_failed);
        QVERIFY(playback.play_stream(ytdlp_, server_->url(path).toString(), format, ffplay_));
        if (close_player) {
            QTRY_COMPARE(playback_children().size(), 2);
            const qint64 player = playback.play_process()->process_id();
            // Playing for a moment: yt-dlp is writing into the pipe when the window goes.
            QTRY_VERIFY_WITH_TIMEOUT(server_->request_count(path) > 0, 30000);
            QTest::qWait(1500);
            QVERIFY(::kill(pid_t(player), SIGTERM) == 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() + stream_failed.size() > 0, 30000);
        QTest::qWait(100);
        QCOMPARE(stream_failed.size(), fails ? 1 : 0);
        QCOMPARE(finished.size(), fails ? 0 : 1);
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        QTRY_VERIFY(playback_children().isEmpty());
    }

    void stopping_a_stream_ends_both()
    {
        PlaybackControl playback;
        QSignalSpy finished(&playback, &PlaybackControl::finished);
        QVERIFY(playback.play_stream(ytdlp_, server_->url(QStringLiteral("/slow/clip.mp4")).toString(), QString(),
                                     ffplay_));
        QTRY_COMPARE(playback_children().size(), 2);
        const QList<qint64> children = playback_children();
        // Pause holds the player of a stream too.
        QVERIFY(playback.pause());
        QTRY_COMPARE(StandIn::scheduler_state(playback.play_process()->process_id()), 'T');
        QVERIFY(playback.stop());
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        for (qint64 pid : children)
            QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
        QTest::qWait(100);
        QCOMPARE(finished.size(), 0);
    }

    // An address yt-dlp would read as an option never reaches it.
    void an_option_like_address_starts_nothing()
    {
        PlaybackControl playback;
        QString error;
        QVERIFY(!playback.play_stream(ytdlp_, QStringLiteral("--exec=touch /tmp/x"), QString(), ffplay_, &error));
        QCOMPARE(error, QStringLiteral("invalid_url_option"));
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        QVERIFY(playback_children().isEmpty());
    }

    // Without a player the stream cannot start: reported as a stream's failure, nothing left behind.
    void a_stream_without_a_player_fails()
    {
        PlaybackControl playback;
        QSignalSpy failed(&playback, &PlaybackControl::failed);
        QVERIFY(playback.play_stream(ytdlp_, media_url("progressive.mp4"), QString(),
                                     media_.filePath(QStringLiteral("no-such-ffplay"))));
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().value<PlaybackControl::Kind>(), PlaybackControl::Kind::Stream);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QCOMPARE(playback.state(), PlaybackControl::State::Idle);
        QTRY_VERIFY(playback_children().isEmpty());
    }

    // Closing the window ends every child of the playback at once.
    void destroying_the_control_ends_its_children()
    {
        QList<qint64> children;
        {
            PlaybackControl playback;
            QVERIFY(playback.play_stream(ytdlp_, server_->url(QStringLiteral("/slow/clip.mp4")).toString(), QString(),
                                         ffplay_));
            QTRY_COMPARE(playback_children().size(), 2);
            children = playback_children();
        }
        for (qint64 pid : children)
            QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
    }
};

QTEST_GUILESS_MAIN(TestPlaybackControl)
#include "tst_playback_control.moc"
