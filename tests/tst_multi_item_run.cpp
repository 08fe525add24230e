// A playlist or batch run: the real yt-dlp downloads loopback clips listed in
// a private address file; the run counts what it finished and ends once.

#include "MediaFixture.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/ChildProcesses.h"
#include "batch/BatchFile.h"
#include "batch/MultiItemRun.h"
#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::MediaFixture;
using test::ScriptedReply;
using test::StandIn;
using test::TestHttpServer;

// The server and the path of yt-dlp are shared by the whole class, while each test and each data
// row gets a new download folder from init(). The tests start real child processes, so cleanup()
// ends what is left of them before that folder goes.
class TestMultiItemRun : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    QString ytdlp_;
    std::unique_ptr<QTemporaryDir> downloads_;

    QString clip_url(const QString &name) const { return server_.url(MediaFixture::url_path(name)).toString(); }

    // A run over `addresses` into the download folder, as the tabs prepare it.
    MultiItemRun::Request request(const QStringList &addresses, QString *batch_path = nullptr)
    {
        const YtdlpBatchFile list = YtdlpCommand::batch_file(addresses);
        QString error;
        // A null result means the file could not be made. The request is then built with an empty
        // path, and the warning tells why the test fails later.
        std::shared_ptr<BatchFile> file = BatchFile::create(u"batch"_s, list.contents, &error);
        if (!file)
            qWarning("%s", qPrintable(error));
        if (batch_path)
            *batch_path = file ? file->path() : QString();
        YtdlpBatchRequest batch;
        batch.batch_file = file ? file->path() : QString();
        batch.format = u"best"_s;
        batch.output_folder = downloads_->path();
        MultiItemRun::Request run;
        run.ytdlp_path = ytdlp_;
        run.arguments = YtdlpCommand::batch_download(batch);
        // Counted from the list that batch_file returns and not from the argument, so the total
        // fits the contents that were written.
        run.item_count = int(list.addresses.size());
        run.folder = downloads_->path();
        // The local pointer ends with this function. From then on the request's share keeps the
        // object alive while the run is using it.
        run.batch_file = file;
        run.scan_interval_ms = 500;
        run.final_scan_delay_ms = 200;
        return run;
    }

    static MultiItemRun::Outcome outcome_of(const QSignalSpy &finished)
    {
        // Takes the first argument of the first signal, so a caller has to be sure that finished
        // has arrived.
        return finished.first().first().value<MultiItemRun::Outcome>();
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);
        // A clip whose server answers only after half a minute: a run that waits for it.
        ScriptedReply slow;
        slow.content_type = "video/mp4";
        // Far longer than the 1.5 seconds allowed for a cancel, so a run on this address cannot
        // end by itself in the meantime.
        slow.delay_ms = 30000;
        server_.serve_file(u"/slow/clip.mp4"_s, fixture.progressive_mp4(), slow);
    }

    void init()
    {
        downloads_ = std::make_unique<QTemporaryDir>();
        QVERIFY(downloads_->isValid());
    }

    void cleanup()
    {
        ChildProcesses::instance().kill_all();
        // Waits while events are handled until no child is left, because a living one could still
        // write into the folder removed next.
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
        downloads_.reset();
    }

    void overall_percent_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<double>("file_percent");
        QTest::addColumn<int>("total");
        QTest::addColumn<double>("overall");
        // One file done and 0.4 of the second make 1.4 of 3, which is 46.7 percent.
        QTest::newRow("second of three at 40%") << 1 << 40.0 << 3 << (1 + 0.4) / 3 * 100;
        QTest::newRow("first file starts") << 0 << 0.0 << 2 << 0.0;
        // (2 + 1) / 2 would be 150 percent. The result is held at 99.9, so that 100 is kept for
        // the end.
        QTest::newRow("never 100 while running") << 2 << 100.0 << 2 << 99.9;
        QTest::newRow("more files than items") << 4 << 50.0 << 3 << 99.9;
        // A total of zero gives 0 instead of a division by zero.
        QTest::newRow("no items") << 0 << 50.0 << 0 << 0.0;
    }

    void overall_percent()
    {
        QFETCH(int, completed);
        QFETCH(double, file_percent);
        QFETCH(int, total);
        QFETCH(double, overall);
        // The tolerance is smaller than the gap between 99.9 and 100, so a missing cap would still
        // be noticed.
        QVERIFY(qAbs(MultiItemRun::overall_percent(completed, file_percent, total) - overall) < 0.05);
    }

    // Two loopback clips in one run: both land, both are counted, the list file goes.
    void a_run_downloads_and_counts_every_item()
    {
        // Something already in the folder is not the run's.
        QVERIFY(QFile::copy(MediaFixture::instance().small_mp4(), QDir(downloads_->path()).filePath(u"mine.mp4"_s)));
        MultiItemRun run;
        // The spies are set up before start, so that a signal sent from within start is caught
        // too.
        QSignalSpy finished(&run, &MultiItemRun::finished);
        QSignalSpy progress(&run, &MultiItemRun::progress);
        QSignalSpy counted(&run, &MultiItemRun::counted);
        QString batch_path;
        run.start(request({clip_url(u"clip1.mp4"_s), clip_url(u"clip2.mp4"_s)}, &batch_path));
        QVERIFY(run.is_running());
        QVERIFY(QFileInfo::exists(batch_path));
        QVERIFY(finished.wait(120000));
        const MultiItemRun::Outcome outcome = outcome_of(finished);
        QCOMPARE(outcome.exit_code, 0);
        QVERIFY(!outcome.cancelled);
        QCOMPARE(outcome.total, 2);
        QCOMPARE(outcome.completed, 2);
        QVERIFY(QFileInfo::exists(QDir(downloads_->path()).filePath(u"clip1.mp4"_s)));
        QVERIFY(QFileInfo::exists(QDir(downloads_->path()).filePath(u"clip2.mp4"_s)));
        QVERIFY(!QFileInfo::exists(batch_path));
        QVERIFY(!run.is_running());
        QVERIFY(!counted.isEmpty());
        // mine.mp4 was there before the start, so counting it as well would give 3.
        QCOMPARE(counted.last().at(0).toInt(), 2);
        // The bar moved and never claimed the end before it.
        QVERIFY(!progress.isEmpty());
        for (const QList<QVariant> &step : progress)
            QVERIFY(step.first().toDouble() <= 99.9);
        // Gives a second, late finished signal the time to arrive before they are counted.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    // Files already there when the run starts are not counted again.
    void files_already_there_are_not_counted()
    {
        // The copies bear the names the downloads would get. yt-dlp then has nothing to fetch and
        // ends with 0, so success together with a count of zero is a proper outcome.
        for (const QString &clip : MediaFixture::instance().clips())
            QVERIFY(QFile::copy(clip, QDir(downloads_->path()).filePath(QFileInfo(clip).fileName())));
        MultiItemRun run;
        QSignalSpy finished(&run, &MultiItemRun::finished);
        run.start(request({clip_url(u"clip1.mp4"_s), clip_url(u"clip2.mp4"_s)}));
        QVERIFY(finished.wait(120000));
        const MultiItemRun::Outcome outcome = outcome_of(finished);
        QCOMPARE(outcome.exit_code, 0);
        QCOMPARE(outcome.completed, 0);
    }

    // A failing address: yt-dlp goes on past it, and the run says how it ended.
    void a_failing_item_does_not_stop_the_others()
    {
        MultiItemRun run;
        QSignalSpy finished(&run, &MultiItemRun::finished);
        // The failing address comes first, so clip2.mp4 can be counted only if yt-dlp goes on
        // after the error.
        run.start(request({server_.url(u"/no/such/clip.mp4"_s).toString(), clip_url(u"clip2.mp4"_s)}));
        QVERIFY(finished.wait(120000));
        const MultiItemRun::Outcome outcome = outcome_of(finished);
        QVERIFY(outcome.exit_code != 0);
        QCOMPARE(outcome.completed, 1);
        QCOMPARE(outcome.total, 2);
        // yt-dlp's own word on the address it gave up on.
        QCOMPARE(outcome.error_lines, 1);
        QCOMPARE(outcome.failed_items(), 1);
        QVERIFY2(outcome.failure_reason().contains(u"404"_s), qPrintable(outcome.failure_reason()));
        // yt-dlp can add a request to report the problem to its error text. That part may not
        // reach the reason shown to the user.
        QVERIFY2(!outcome.failure_reason().contains(u"report this issue"_s), qPrintable(outcome.failure_reason()));
    }

    // How many addresses failed, from the exit code, yt-dlp's error lines and the files counted.
    void failed_items_data()
    {
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<int>("error_lines");
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("failed");
        QTest::newRow("all went well") << 0 << 0 << 2 << 2 << 0;
        // An exit code of 0 means that nothing failed, even though 0 of 2 files were counted.
        QTest::newRow("all went well, files were there") << 0 << 0 << 0 << 2 << 0;
        QTest::newRow("one error") << 1 << 1 << 1 << 2 << 1;
        // Where there are error lines they decide, and not total minus completed, which would be
        // -1 here.
        QTest::newRow("one error, more files than addresses") << 1 << 1 << 3 << 2 << 1;
        // Five error lines for two addresses: the result is held at the total, 2.
        QTest::newRow("more errors than addresses") << 1 << 5 << 0 << 2 << 2;
        // Without error lines the missing files are counted: 3 - 0 = 3. In the next row 3 - 3
        // gives 0 although the exit code is 1.
        QTest::newRow("no error line, no file") << 1 << 0 << 0 << 3 << 3;
        QTest::newRow("no error line, every file") << 1 << 0 << 3 << 3 << 0;
    }

    void failed_items()
    {
        QFETCH(int, exit_code);
        QFETCH(int, error_lines);
        QFETCH(int, completed);
        QFETCH(int, total);
        QFETCH(int, failed);
        MultiItemRun::Outcome outcome;
        outcome.exit_code = exit_code;
        outcome.error_lines = error_lines;
        outcome.completed = completed;
        outcome.total = total;
        QCOMPARE(outcome.failed_items(), failed);
    }

    // Cancel while yt-dlp waits for a slow item: the child goes at once, the list file too.
    void cancel_ends_the_run_at_once()
    {
        MultiItemRun run;
        QSignalSpy finished(&run, &MultiItemRun::finished);
        QSignalSpy started(&run, &MultiItemRun::started);
        QString batch_path;
        run.start(request({server_.url(u"/slow/clip.mp4"_s).toString()}, &batch_path));
        QVERIFY(started.wait(10000));
        QTRY_COMPARE(ChildProcesses::instance().process_ids(u"multi_item"_s).size(), 1);
        // Noted before the cancel, since it is needed afterwards to ask the system whether that
        // process is still alive.
        const qint64 pid = ChildProcesses::instance().process_ids(u"multi_item"_s).first();
        // Cancels only after the request has reached the server, so yt-dlp is really waiting for
        // the answer and not still starting up.
        QTRY_VERIFY_WITH_TIMEOUT(server_.request_count(u"/slow/clip.mp4"_s) > 0, 30000);

        QElapsedTimer clock;
        clock.start();
        run.cancel();
        // No events are handled between cancel() and this line, so finished has to be sent from
        // within cancel() itself.
        QCOMPARE(finished.size(), 1);
        QVERIFY(outcome_of(finished).cancelled);
        QVERIFY(!run.is_running());
        QVERIFY(!QFileInfo::exists(batch_path));
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 1500);
        // The clock started before cancel(), so time spent inside that call counts towards the
        // limit too.
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        // The end of the killed child is noticed only later, through the event loop, and may not
        // cause a second finished signal.
        QTest::qWait(300);
        QCOMPARE(finished.size(), 1);
    }

    // yt-dlp missing: the run ends once, as a failure to start, and the list file goes.
    void a_missing_program_ends_the_run()
    {
        MultiItemRun run;
        QSignalSpy finished(&run, &MultiItemRun::finished);
        QString batch_path;
        MultiItemRun::Request missing = request({clip_url(u"clip1.mp4"_s)}, &batch_path);
        // The download folder is new for this test, so nothing of this name can be in it.
        missing.ytdlp_path = QDir(downloads_->path()).filePath(u"no-such-yt-dlp"_s);
        run.start(std::move(missing));
        // wait() counts only signals that arrive from now on, so the failure has to be reported
        // after start() has returned.
        QVERIFY(finished.wait(10000));
        QVERIFY(outcome_of(finished).failed_to_start);
        QCOMPARE(outcome_of(finished).failure_reason(), u"Please ensure yt-dlp is available in the correct path."_s);
        QVERIFY(!QFileInfo::exists(batch_path));
    }
};

QTEST_GUILESS_MAIN(TestMultiItemRun)
#include "tst_multi_item_run.moc"
