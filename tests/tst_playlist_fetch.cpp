/*
 * Runs PlaylistFetch against the real yt-dlp, with feeds from a local HTTP server, and against
 * small scripts that take yt-dlp's place to force particular endings. A test that needs just the
 * answer goes through fetch_and_wait(), which turns the loaded and failed signals into one Answer;
 * the two superseding tests keep their own spies, because they step in while a run is under way.
 * The server and its routes live for the whole test case, while init() renews the script folder
 * and the request log. cleanup() then waits for the "playlist" children to be gone, so that no
 * test sees a process of the one before.
 */
#include "MediaFixture.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/ChildProcesses.h"
#include "app/ProcessRunner.h"
#include "batch/PlaylistFetch.h"
#include "batch/PlaylistItem.h"
#include "i18n/LanguageManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using orvex::test::MediaFixture;
using orvex::test::ScriptedReply;
using orvex::test::StandIn;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;

namespace {

const QString watch_host = QStringLiteral("https://www.youtube.com");

// What one fetch reported, whichever signal brought it. With loaded true, title and items count;
// otherwise status does. If neither signal came in time, loaded stays false and status empty, so a
// test that compares the status fails too.
struct Answer
{
    bool loaded = false;
    QString title;
    QList<PlaylistItem> items;
    QString status;
};

// The registry is one object for the whole program, so this sees children of any fetch, also of
// one that was superseded or already destroyed.
QList<qint64> playlist_children()
{
    return ChildProcesses::instance().process_ids(QStringLiteral("playlist"));
}

} // namespace

class TestPlaylistFetch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void lists_the_feed();
    void ytdlp_error_is_the_status();
    void failures_data();
    void failures();
    void option_like_address_starts_nothing_data();
    void option_like_address_starts_nothing();
    void running_fetch_is_superseded_data();
    void running_fetch_is_superseded();
    void superseded_listing_is_never_reported_data();
    void superseded_listing_is_never_reported();
    void slow_site_times_out();

private:
    // Fetches and waits for the one answer, which never comes inside fetch().
    static Answer fetch_and_wait(PlaylistFetch &fetch, const QString &ytdlp, const QString &url, int wait_ms = 60000);
    QString media_url(const QString &relative) const { return server_->url(MediaFixture::url_path(relative)).toString(); }
    // A feed that keeps yt-dlp waiting for its answer.
    QString slow_url() const { return server_->url(QStringLiteral("/slow/feed.rss")).toString(); }
    // A stand-in for yt-dlp with this body, in its own folder.
    QString stand_in(const QByteArray &body);

    QString ytdlp_;
    std::unique_ptr<TestHttpServer> server_;
    // Replaced by init() for every test and every data row; the scripts in it vanish with it.
    std::unique_ptr<QTemporaryDir> stand_ins_;
};

void TestPlaylistFetch::initTestCase()
{
    TestEnvironment::isolate();
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    const MediaFixture &fixture = MediaFixture::instance();
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    server_ = std::make_unique<TestHttpServer>();
    fixture.serve(*server_);
    ScriptedReply slow;
    // The feed is built from the server's own address, so the server has to exist before this
    // reply can be made.
    slow.body = fixture.rss_feed(server_->url(MediaFixture::url_path({})));
    slow.content_type = TestHttpServer::content_type_for(QStringLiteral("feed.rss"));
    // Far longer than the 3 seconds in which running_fetch_is_superseded() expects the process to
    // end, so an end within that time cannot come from the reply having arrived.
    slow.delay_ms = 60000;
    server_->add_route(QStringLiteral("/slow/feed.rss"), slow);
    // Answers at once but sends its body a few bytes a second: yt-dlp's own
    // socket time-out never fires, the fetch's does.
    ScriptedReply trickle = slow;
    // Overrides the minute copied from slow. At 8 bytes every 1000 ms, roughly 32 bytes are out
    // when the 4000 ms limit of slow_site_times_out() is reached, too few for a whole feed.
    trickle.delay_ms = 0;
    trickle.chunk_size = 8;
    trickle.chunk_delay_ms = 1000;
    server_->add_route(QStringLiteral("/trickle/feed.rss"), trickle);
}

void TestPlaylistFetch::init()
{
    // The expected status texts are English; the Arabic row of failures() switches the language
    // itself, after this has run.
    lang().set_current_language(QStringLiteral("en"));
    server_->clear_requests();
    // Assigning the new folder destroys the old QTemporaryDir, which removes its directory from
    // disk.
    stand_ins_ = std::make_unique<QTemporaryDir>();
    QVERIFY(stand_ins_->isValid());
}

void TestPlaylistFetch::cleanup()
{
    // Runs even when a check made the test return early, so the Arabic row cannot leak its
    // language.
    lang().set_current_language(QStringLiteral("en"));
    // Every test leaves no child behind.
    QTRY_VERIFY_WITH_TIMEOUT(playlist_children().isEmpty(), 5000);
}

QString TestPlaylistFetch::stand_in(const QByteArray &body)
{
    // Never reset, so each script gets its own folder, run1/yt-dlp, then run2/yt-dlp, and one test
    // can hold several programs of the same name.
    static int count = 0;
    const QString path = StandIn::write_script(stand_ins_->path(), QStringLiteral("run%1/yt-dlp").arg(++count), body);
    // QVERIFY leaves with a bare return, which a function returning QString cannot contain. The
    // lambda takes that return: the test is marked as failed, but the empty path is still handed
    // back.
    [&] { QVERIFY(!path.isEmpty()); }();
    return path;
}

// Expects an idle fetch and runs the event loop until it answers or wait_ms has passed. The answer
// must come exactly once, and is_running() must hold from the call until then.
Answer TestPlaylistFetch::fetch_and_wait(PlaylistFetch &fetch, const QString &ytdlp, const QString &url, int wait_ms)
{
    // Both spies are connected before fetch() is called, so that an answer emitted from inside it
    // would be counted and caught by the first check below.
    QSignalSpy loaded(&fetch, &PlaylistFetch::loaded);
    QSignalSpy failed(&fetch, &PlaylistFetch::failed);
    fetch.fetch(ytdlp, url, watch_host);
    Answer answer;
    // In a lambda because the checks return without a value. After a failed check the code below
    // still builds an Answer from whatever has arrived.
    [&] {
        // No event has been processed since fetch() returned, so this holds even an address that
        // is refused outright to answering later.
        QCOMPARE(loaded.count() + failed.count(), 0);
        QVERIFY(fetch.is_running());
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() + failed.count() > 0, wait_ms);
        QTest::qWait(100); // a second answer would come now
        QCOMPARE(loaded.count() + failed.count(), 1);
        QVERIFY(!fetch.is_running());
    }();
    // Should both signals have come, the count check above has already failed the test, and loaded
    // takes precedence here.
    if (!loaded.isEmpty()) {
        answer.loaded = true;
        answer.title = loaded.at(0).at(0).toString();
        answer.items = loaded.at(0).at(1).value<QList<PlaylistItem>>();
    } else if (!failed.isEmpty()) {
        answer.status = failed.at(0).at(0).toString();
    }
    return answer;
}

void TestPlaylistFetch::lists_the_feed()
{
    PlaylistFetch fetch;
    const Answer answer = fetch_and_wait(fetch, ytdlp_, media_url(QStringLiteral("feed.rss")));
    QVERIFY2(answer.loaded, qPrintable(answer.status));
    QCOMPARE(answer.title, QStringLiteral("Orvex test feed"));
    // Returns on a mismatch, which keeps the at() calls below within the list.
    QCOMPARE(answer.items.size(), 2);
    // Item indexes count from 1, list positions from 0.
    QCOMPARE(answer.items.at(0).index, 1);
    QCOMPARE(answer.items.at(1).index, 2);
    QCOMPARE(answer.items.at(0).url, media_url(QStringLiteral("clip1.mp4")));
    QCOMPARE(answer.items.at(1).url, media_url(QStringLiteral("clip2.mp4")));
    QCOMPARE(answer.items.at(0).title, QStringLiteral("Clip one"));
    QCOMPARE(answer.items.at(1).title, QStringLiteral("Clip two"));
    QVERIFY(answer.items.at(0).selected && answer.items.at(1).selected);
    // Listed flat: the clips themselves were not fetched.
    QCOMPARE(server_->request_count(MediaFixture::url_path(QStringLiteral("clip1.mp4"))), 0);
    QCOMPARE(server_->request_count(MediaFixture::url_path(QStringLiteral("clip2.mp4"))), 0);
}

void TestPlaylistFetch::ytdlp_error_is_the_status()
{
    PlaylistFetch fetch;
    const Answer answer = fetch_and_wait(fetch, ytdlp_, media_url(QStringLiteral("no/such/list.rss")));
    QVERIFY(!answer.loaded);
    // The first "Error:" is the application's own prefix, the "ERROR:" after it begins yt-dlp's
    // message.
    QVERIFY2(answer.status.startsWith(QStringLiteral("❌ Error: ERROR:")), qPrintable(answer.status));
    QVERIFY2(answer.status.contains(QLatin1String("404")), qPrintable(answer.status));
    // The limit of 100 applies to the message alone. The prefix has 9 characters, so the whole
    // status may have up to 109.
    QVERIFY(answer.status.size() <= QStringLiteral("❌ Error: ").size() + 100);
    // At least one, as yt-dlp may ask for the same address more than once.
    QVERIFY(server_->request_count(MediaFixture::url_path(QStringLiteral("no/such/list.rss"))) >= 1);
}

void TestPlaylistFetch::failures_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("body"); // of the stand-in; empty: a program that does not exist
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("whole"); // the status is exactly that, or begins with it

    // 50 characters over the limit, so the row that uses it must get exactly 100 of them back.
    const QByteArray long_error(150, 'e');
    QTest::newRow("exit code, nothing said") << QStringLiteral("en") << QByteArray("exit 2\n")
                                             << QStringLiteral("❌ Error: Unknown error") << true;
    // Blanks on the error output count as nothing said, so the text is the same as in the row
    // above.
    QTest::newRow("exit code, only blanks said") << QStringLiteral("en") << QByteArray("echo '   ' >&2\nexit 1\n")
                                                 << QStringLiteral("❌ Error: Unknown error") << true;
    // Only the prefix follows the language; "Unknown error" stays English.
    QTest::newRow("exit code, Arabic") << QStringLiteral("ar") << QByteArray("exit 2\n")
                                       << QStringLiteral("❌ خطأ: Unknown error") << true;
    QTest::newRow("long error cut to 100 characters")
        << QStringLiteral("en") << QByteArray("echo '" + long_error + "' >&2\nexit 1\n")
        << QStringLiteral("❌ Error: ") + QString(100, u'e') << true;
    // echo makes the script exit with 0, so this failure comes from reading the output, not from
    // the exit code.
    QTest::newRow("no JSON printed") << QStringLiteral("en") << QByteArray("echo 'not a listing'\n")
                                     << QStringLiteral("❌ Cannot parse playlist data") << true;
    // Valid JSON whose single entry is null: the entry is passed over and the listing ends up
    // empty, which has a message of its own.
    QTest::newRow("no entries") << QStringLiteral("en") << QByteArray(R"(echo '{"title": "t", "entries": [null]}')" "\n")
                                << QStringLiteral("❌ No videos found in playlist") << true;
    // $$ is the shell's own process id, so the script ends by a signal instead of an exit code.
    // The text behind the prefix is not fixed here, hence false.
    QTest::newRow("crashed") << QStringLiteral("en") << QByteArray("kill -KILL $$\n")
                             << QStringLiteral("❌ Unexpected error: ") << false;
    QTest::newRow("cannot start") << QStringLiteral("en") << QByteArray() << QStringLiteral("❌ Unexpected error: ") << false;
}

void TestPlaylistFetch::failures()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, body);
    QFETCH(QString, status);
    QFETCH(bool, whole);

    lang().set_current_language(language);
    // An empty body selects a path in a folder that was never created, so the start itself fails.
    const QString program = body.isEmpty() ? stand_ins_->filePath(QStringLiteral("missing/yt-dlp")) : stand_in(body);
    PlaylistFetch fetch;
    // The scripts do not look at their arguments, and .invalid is a reserved domain that never
    // resolves, so no network is involved.
    const Answer answer = fetch_and_wait(fetch, program, QStringLiteral("https://example.invalid/list"), 15000);
    QVERIFY(!answer.loaded);
    if (whole) {
        QCOMPARE(answer.status, status);
    } else {
        QVERIFY2(answer.status.startsWith(status), qPrintable(answer.status));
        // Strictly longer than the prefix: a bare prefix without a reason fails.
        QVERIFY2(answer.status.size() > status.size(), qPrintable(answer.status)); // with the error text
    }
}

void TestPlaylistFetch::option_like_address_starts_nothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("-o") << QStringLiteral("-o");
    QTest::newRow("--exec") << QStringLiteral("--exec=touch x");
    // The dash counts behind leading blanks too; a look at the first character alone would miss
    // it.
    QTest::newRow("blank first") << QStringLiteral("  -x");
}

void TestPlaylistFetch::option_like_address_starts_nothing()
{
    QFETCH(QString, url);
    // The returned path is the record a run would leave behind, not the program. The program is
    // the yt-dlp in the same folder, passed to the fetch below.
    const QString recorder = StandIn::write_recorder(stand_ins_->path(), QStringLiteral("yt-dlp"));
    QVERIFY(!recorder.isEmpty());
    PlaylistFetch fetch;
    const Answer answer = fetch_and_wait(fetch, stand_ins_->filePath(QStringLiteral("yt-dlp")), url, 5000);
    QVERIFY(!answer.loaded);
    QCOMPARE(answer.status, QStringLiteral("❌ Invalid address: a link cannot begin with \"-\"."));
    QVERIFY(playlist_children().isEmpty());
    // Gives a process that was started after all the time to write its record before its absence
    // is taken as proof.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(recorder)); // the program never ran
}

void TestPlaylistFetch::running_fetch_is_superseded_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a new fetch") << QStringLiteral("new fetch");
    QTest::newRow("cancel") << QStringLiteral("cancel");
    // The window's stop of every playlist child: the fetch still answers, so the tab is not left waiting.
    QTest::newRow("stopped from elsewhere") << QStringLiteral("owner");
}

// Brings a real yt-dlp to the point where it waits for the server, ends it in one of three ways,
// then checks that the process dies and which signals came.
void TestPlaylistFetch::running_fetch_is_superseded()
{
    QFETCH(QString, how);
    const bool by_new_fetch = how == QLatin1String("new fetch");
    const bool by_owner = how == QLatin1String("owner");
    PlaylistFetch fetch;
    QSignalSpy loaded(&fetch, &PlaylistFetch::loaded);
    QSignalSpy failed(&fetch, &PlaylistFetch::failed);

    fetch.fetch(ytdlp_, slow_url(), watch_host);
    QTRY_COMPARE_WITH_TIMEOUT(playlist_children().size(), 1, 10000);
    // Kept now, while it is the only child; a new fetch adds a second one to the list.
    const qint64 first = playlist_children().first();
    // yt-dlp is waiting for the feed.
    QTRY_VERIFY_WITH_TIMEOUT(server_->request_count(QStringLiteral("/slow/feed.rss")) >= 1, 30000);
    QVERIFY(StandIn::process_alive(first));
    QVERIFY(fetch.is_running());

    if (by_new_fetch) {
        fetch.fetch(ytdlp_, media_url(QStringLiteral("feed.rss")), watch_host);
        QVERIFY(fetch.is_running());
    } else if (by_owner) {
        // Goes past the fetch object, which learns of the stop only through the end of its
        // process. Its state is therefore checked further down, once the answer is in.
        ChildProcesses::instance().stop(QStringLiteral("playlist"));
    } else {
        fetch.cancel();
        // cancel() makes the fetch idle at once, before the process is known to have ended.
        QVERIFY(!fetch.is_running());
    }
    // Ended at once, not after the server's minute.
    QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(first), 3000);

    if (by_new_fetch) {
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 60000);
        QCOMPARE(loaded.at(0).at(0).toString(), QStringLiteral("Orvex test feed"));
        QCOMPARE(loaded.at(0).at(1).value<QList<PlaylistItem>>().size(), 2);
        QVERIFY(!fetch.is_running());
    }
    QTRY_VERIFY_WITH_TIMEOUT(playlist_children().isEmpty(), 3000);
    if (by_owner) {
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
        const QString status = failed.at(0).at(0).toString();
        QVERIFY2(status.startsWith(QStringLiteral("❌ Unexpected error: ")), qPrintable(status));
        QVERIFY(!fetch.is_running());
    }
    QTest::qWait(500); // the first run's end would be reported by now
    // The spies cover the whole test. Expected loaded and failed counts are 1 and 0 for a new
    // fetch, 0 and 0 for cancel, 0 and 1 for a stop from elsewhere.
    QCOMPARE(loaded.count(), by_new_fetch ? 1 : 0);
    QCOMPARE(failed.count(), by_owner ? 1 : 0);
}

void TestPlaylistFetch::superseded_listing_is_never_reported_data()
{
    QTest::addColumn<bool>("by_new_fetch"); // or by cancel()
    QTest::newRow("a new fetch") << true;
    QTest::newRow("cancel") << false;
}

// The first run has ended well and its listing is being read when the next
// fetch (or cancel) comes: what it read is dropped.
void TestPlaylistFetch::superseded_listing_is_never_reported()
{
    QFETCH(bool, by_new_fetch);
    // The two listings differ in title and id, so the result shows which run it came from.
    const QString old_list = stand_in(R"(echo '{"title": "Old", "entries": [{"id": "old"}]}')" "\n");
    const QString new_list = stand_in(R"(echo '{"title": "New", "entries": [{"id": "new"}]}')" "\n");
    PlaylistFetch fetch;
    QSignalSpy loaded(&fetch, &PlaylistFetch::loaded);
    QSignalSpy failed(&fetch, &PlaylistFetch::failed);

    fetch.fetch(old_list, QStringLiteral("https://example.invalid/old"), watch_host);
    // Relies on fetch() having created the runner as a child object before it returns. It is
    // looked up before the event loop runs, so its end cannot be missed.
    auto *run = fetch.findChild<ProcessRunner *>();
    QVERIFY(run);
    bool superseded = false;
    // Connected after the fetch's own handler, so this runs once the reading has begun.
    connect(run, &ProcessRunner::finished, this, [&](const ProcessRunner::Result &result) {
        // If this fails, the lambda returns with superseded still false, and the wait below fails
        // the test as well.
        QVERIFY(result.succeeded());
        superseded = true;
        if (by_new_fetch)
            fetch.fetch(new_list, QStringLiteral("https://example.invalid/new"), watch_host);
        else
            fetch.cancel();
    });
    QTRY_VERIFY_WITH_TIMEOUT(superseded, 15000);
    if (by_new_fetch) {
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 15000);
        QCOMPARE(loaded.at(0).at(0).toString(), QStringLiteral("New"));
        QCOMPARE(loaded.at(0).at(1).value<QList<PlaylistItem>>().first().id, QStringLiteral("new"));
    }
    // Time for the dropped listing to surface, if it were still going to be reported.
    QTest::qWait(300);
    QCOMPARE(loaded.count(), by_new_fetch ? 1 : 0);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!fetch.is_running());
}

// A site too slow to list in time: the fetch gives up after its time-out and
// ends yt-dlp (cleanup() checks that no child is left).
void TestPlaylistFetch::slow_site_times_out()
{
    const QString url = server_->url(QStringLiteral("/trickle/feed.rss")).toString();
    PlaylistFetch fetch;
    // The 45 s of a real fetch, shortened: long enough for yt-dlp to ask.
    const int timeout_ms = 4000;
    fetch.set_timeout_ms(timeout_ms);
    QElapsedTimer clock;
    // Started before the fetch, so the measured time includes the whole time-out.
    clock.start();
    // Waits 19 seconds in all, so a late time-out is still received and judged by its text.
    const Answer answer = fetch_and_wait(fetch, ytdlp_, url, timeout_ms + 15000);
    QVERIFY(!answer.loaded);
    QCOMPARE(answer.status, QStringLiteral("❌ Fetch timeout"));
    // Qt's coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= timeout_ms * 95 / 100, qPrintable(QString::number(clock.elapsed())));
    // Shows that yt-dlp had reached the server, so the time-out was not spent on its start alone.
    QVERIFY(server_->request_count(QStringLiteral("/trickle/feed.rss")) >= 1);
}

// Provides a QCoreApplication without a GUI, whose event loop delivers the process, timer and
// socket events the waits depend on.
QTEST_GUILESS_MAIN(TestPlaylistFetch)
#include "tst_playlist_fetch.moc"
