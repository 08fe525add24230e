/*
 * Checks how child processes are run: how their output becomes lines, what the result says about
 * each way of ending, and how a child is stopped together with the processes it started.
 * LineSplitter is fed byte chunks directly, while the other tests start real programs such as
 * /bin/sh and so need a Unix-like system. Runs are asynchronous: a test attaches its spy, calls
 * start(), then lets the event loop turn until finished arrives with the result. The static run()
 * reports to a callback instead.
 */
#include "StandIn.h"
#include "TestEnvironment.h"

#include "app/LineSplitter.h"
#include "app/ProcessRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>


using namespace orvex;
using orvex::test::StandIn;

namespace {

// Looks for a recorded signal first, because QSignalSpy::wait() waits for a new one and would miss
// a result that came earlier. If nothing arrives within the time given, a default-made Result is
// returned.
ProcessRunner::Result wait_result(QSignalSpy &finished, int ms = 10000)
{
    if (finished.isEmpty() && !finished.wait(ms))
        return {};
    return finished.first().first().value<ProcessRunner::Result>();
}

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }

    void lines_are_cut_at_every_line_end_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("newlines") << QList<QByteArray>{"a\nb\n"} << QStringList{u"a"_qs, u"b"_qs};
        // A lone carriage return ends a line as well, so progress that a program redraws in place
        // arrives as separate lines.
        QTest::newRow("carriage returns") << QList<QByteArray>{"10%\r20%\r"} << QStringList{u"10%"_qs, u"20%"_qs};
        QTest::newRow("crlf is one break") << QList<QByteArray>{"a\r\nb\r\n"} << QStringList{u"a"_qs, u"b"_qs};
        // The first read ends right after the carriage return. The newline that opens the next
        // read belongs to the same break and must not give an empty line between "a" and "b".
        QTest::newRow("crlf split across reads") << QList<QByteArray>{"a\r", "\nb\n"} << QStringList{u"a"_qs, u"b"_qs};
        // No line end follows "rest", so it can only come out through finish().
        QTest::newRow("unfinished last line") << QList<QByteArray>{"a\nrest"} << QStringList{u"a"_qs, u"rest"_qs};
        // Each of the two leading newlines ends an empty line, giving two empty texts before "x".
        QTest::newRow("empty lines kept") << QList<QByteArray>{"\n\nx\n"} << QStringList{QString(), QString(), u"x"_qs};
        // "é" is two bytes; a read may end between them.
        QTest::newRow("utf-8 split") << QList<QByteArray>{"caf\xc3", "\xa9\n"} << QStringList{QString::fromUtf8("café")};
    }

    void lines_are_cut_at_every_line_end()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        LineSplitter splitter;
        QStringList got;
        for (const QByteArray &chunk : chunks)
            got += splitter.feed(chunk);
        // Hands over what is still held after the last chunk; without this call the text after the
        // last line end would be lost.
        got += splitter.finish();
        QCOMPARE(got, lines);
    }

    void output_lines_and_exit_code()
    {
        ProcessRunner runner;
        runner.set_capture(true);
        QSignalSpy lines(&runner, &ProcessRunner::line);
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        // The script mixes a newline, two carriage returns and an unfinished last line, and ends
        // with code 3. In printf's format "%%" stands for a single percent sign.
        runner.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("echo err >&2; printf 'one\\n50%%\\r100%%\\rlast'; exit 3")});
        const auto result = wait_result(finished);
        // Completed and succeeded are different things: this child ran to its own end, but its
        // code is not zero.
        QVERIFY(result.completed());
        QCOMPARE(result.exit_code, 3);
        QVERIFY(!result.succeeded());
        QStringList texts;
        for (const auto &args : lines)
            texts.append(args.first().toString());
        // Merged channels: standard error arrives among the lines.
        QVERIFY(texts.contains(QStringLiteral("err")));
        // Only the presence of "err" matters. It is taken out so that the four lines of standard
        // output can be compared in order.
        texts.removeAll(QStringLiteral("err"));
        QCOMPARE(texts, (QStringList{u"one"_qs, u"50%"_qs, u"100%"_qs, u"last"_qs}));
        QCOMPARE(finished.size(), 1);
    }

    void separate_channels_capture_both()
    {
        ProcessRunner runner;
        runner.set_capture(true);
        // Keeps the two streams apart. The captured bytes are raw, so each still ends in its
        // newline.
        runner.set_channels(ProcessRunner::Channels::Separate);
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        runner.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2")});
        const auto result = wait_result(finished);
        QVERIFY(result.succeeded());
        QCOMPARE(result.output, QByteArray("out\n"));
        QCOMPARE(result.error_output, QByteArray("err\n"));
    }

    void arguments_are_never_interpreted_by_a_shell()
    {
        QTemporaryDir dir;
        const QString marker = QDir(dir.path()).filePath(QStringLiteral("marker"));
        ProcessRunner runner;
        runner.set_capture(true);
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        // The text holds both forms of command substitution as one argument. If a shell read it,
        // touch would create the marker file; passed on directly, echo merely prints it.
        runner.start(QStringLiteral("echo"), {QStringLiteral("$(touch %1); `touch %1`").arg(marker)});
        const auto result = wait_result(finished);
        QVERIFY(result.succeeded());
        QVERIFY(!QFile::exists(marker));
    }

    // Children run in the program's own empty folder, never in the folder the
    // program was started from (the program folder, where downloads land).
    void children_run_in_a_folder_of_their_own()
    {
        QTemporaryDir started_from;
        QVERIFY(started_from.isValid());
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(started_from.path()));
        // Restores the folder on every way out, including a failed check. Being declared after
        // started_from, the guard runs before that folder is deleted, so the test does not stand
        // in a folder that is going away.
        const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });

        const QString folder = ProcessRunner::default_working_directory();
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QDir(folder).canonicalPath() != QDir(started_from.path()).canonicalPath());
        // Made again when it went away.
        QVERIFY(QDir(folder).removeRecursively());
        ProcessRunner runner;
        runner.set_capture(true);
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        // With -P, pwd prints the real path with symbolic links resolved, which is the form
        // canonicalPath() returns for the comparison below.
        runner.start(QStringLiteral("/bin/pwd"), {QStringLiteral("-P")});
        const auto result = wait_result(finished);
        QVERIFY2(result.succeeded(), qPrintable(result.error));
        // canonicalPath() is empty for a folder that does not exist, so it is asked only now,
        // after the run has made the folder again.
        QCOMPARE(QString::fromUtf8(result.output).trimmed(), QDir(folder).canonicalPath());
    }

    void missing_program_fails_to_start()
    {
        ProcessRunner runner;
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        runner.start(QStringLiteral("/no/such/program"), {});
        const auto result = wait_result(finished);
        // A program that cannot start reports through the same finished signal as any other run,
        // exactly once and with an error text, so callers need no second path.
        QVERIFY(result.failed_to_start);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(!runner.is_running());
        QCOMPARE(finished.size(), 1);
    }

    void time_out_ends_the_child()
    {
        ProcessRunner runner;
        runner.set_timeout_ms(300);
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        QElapsedTimer clock;
        clock.start();
        runner.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        const auto result = wait_result(finished);
        QVERIFY(result.timed_out);
        QVERIFY(!result.completed());
        // The child would sleep for 30 seconds. The limit is 300 ms, and 5 seconds leave room for
        // a busy machine while still proving that the child was cut short.
        QVERIFY(clock.elapsed() < 5000);
    }

    void stop_ends_the_whole_tree()
    {
        QTemporaryDir dir;
        const QString pid_file = QDir(dir.path()).filePath(QStringLiteral("grandchild.pid"));
        ProcessRunner runner;
        QSignalSpy finished(&runner, &ProcessRunner::finished);
        // A child that starts a grandchild and ignores the polite request itself.
        runner.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("trap '' TERM; sleep 60 & echo $! > '%1'; wait").arg(pid_file)});
        // Waits for content and not just for the file, because the shell creates the file before
        // echo writes the number into it.
        QTRY_VERIFY(QFile(pid_file).size() > 0);
        QFile file(pid_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 grandchild = file.readAll().trimmed().toLongLong();
        // Both ids are read while the run is alive, since they are needed for the checks after it
        // has ended.
        const qint64 child = runner.process_id();
        QVERIFY(StandIn::process_alive(grandchild));

        // The shell ignores TERM, and sleep inherits that, so the request alone ends neither. They
        // go only once the 200 ms of grace are over and force is used.
        runner.stop(200);
        const auto result = wait_result(finished);
        QVERIFY(result.stopped);
        // An end that was asked for is reported as stopped and not as a crash, even though the
        // child did not leave by itself.
        QVERIFY(!result.crashed);
        QTRY_VERIFY(!StandIn::process_alive(child));
        QTRY_VERIFY(!StandIn::process_alive(grandchild));
    }

    // A discarded runner outlives its former owner: deleting the owner right
    // after never ends and reaps the child there and then, and the child
    // still goes (after the grace time) with its tree.
    void discarded_run_outlives_its_owner()
    {
        QTemporaryDir dir;
        const QString pid_file = QDir(dir.path()).filePath(QStringLiteral("grandchild.pid"));
        auto owner = std::make_unique<QObject>();
        // The runner starts as a child object of the owner, so deleting the owner would delete it
        // too, had discard() not taken it out first.
        auto *runner = new ProcessRunner(owner.get());
        QSignalSpy started(runner, &ProcessRunner::started);
        runner->start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("trap '' TERM; sleep 60 & echo $! > '%1'; wait").arg(pid_file)});
        QVERIFY(started.wait(5000));
        QTRY_VERIFY(QFile(pid_file).size() > 0);
        QFile file(pid_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 grandchild = file.readAll().trimmed().toLongLong();
        const qint64 child = runner->process_id();
        // A QPointer turns null when its object is deleted, which lets the test see the runner's
        // end without touching a dead object.
        QPointer<ProcessRunner> watched(runner);

        ProcessRunner::discard(runner, owner.get(), 300);
        owner.reset();
        // Nothing was waited for: both are still on their way out.
        QVERIFY(watched);
        // Can be checked straight away because both processes ignore TERM and the 300 ms of grace
        // have only just begun.
        QVERIFY(StandIn::process_alive(child));
        QVERIFY(StandIn::process_alive(grandchild));
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(child), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(grandchild), 3000);
        // And the runner cleans up after itself.
        QTRY_VERIFY(!watched);
    }

    void short_run_reports_on_the_callers_thread()
    {
        QObject context;
        bool called = false;
        ProcessRunner::Result seen;
        ProcessRunner::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo 2024.01.01")}, 5000,
                           &context, [&](const ProcessRunner::Result &result) {
                               // Compares the callback's thread with that of the context object,
                               // which here is the test's own.
                               QCOMPARE(QThread::currentThread(), context.thread());
                               seen = result;
                               called = true;
                           });
        // Nothing happened yet: the call returned at once.
        QVERIFY(!called);
        // The callback needs the event loop, which turns only inside this wait. That is why called
        // was still false on the line before, and why the local variables captured by reference
        // are still alive when it runs.
        QTRY_VERIFY(called);
        QVERIFY(seen.succeeded());
        QCOMPARE(seen.output.trimmed(), QByteArray("2024.01.01"));
    }
};

// Processes, timers and signals need only a core application, so these tests run without a
// display.
QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_process_runner.moc"
