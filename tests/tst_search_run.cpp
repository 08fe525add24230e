#include "MediaFixture.h"
#include "StandIn.h"
#include "StdoutCapture.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/ChildProcesses.h"
#include "app/Console.h"
#include "i18n/LanguageManager.h"
#include "search/SearchCardText.h"
#include "search/SearchFormatFetch.h"
#include "search/SearchQuery.h"
#include "search/SearchRun.h"
#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using orvex::test::MediaFixture;
using orvex::test::StandIn;
using orvex::test::StdoutCapture;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;

namespace {

// A stand-in for yt-dlp for site searches, which would need the internet. It
// logs the process id of every run and its arguments (one a line), prints the
// answer files, and sleeps first when the address holds "slow" (recording the
// process id of its sleep, a child of its own).
class FakeYtdlp
{
public:
    FakeYtdlp()
    {
        set_answer("{}");
        const QByteArray folder = dir_.path().toUtf8();
        QVERIFY(!StandIn::write_script(dir_.path(), QStringLiteral("yt-dlp"),
                                       "d='" + folder + "'\n"
                                       "for last; do :; done\n"
                                       "echo $$ >> \"$d/runs\"\n"
                                       "for a; do printf '%s\\n' \"$a\"; done > \"$d/args.$$\"\n"
                                       "case \"$last\" in\n"
                                       "  *slow*) sleep 60 & echo $! > \"$d/sleep.$$\"; wait $! ;;\n"
                                       "esac\n"
                                       "cat \"$d/err\" >&2\n"
                                       "cat \"$d/out\"\n"
                                       "exit \"$(cat \"$d/exit\")\"\n").isEmpty());
    }

    void set_answer(const QByteArray &output, const QByteArray &error_output = {}, int exit_code = 0)
    {
        write(file(QStringLiteral("out")), output);
        write(file(QStringLiteral("err")), error_output);
        write(file(QStringLiteral("exit")), QByteArray::number(exit_code));
    }

    QString path() const { return file(QStringLiteral("yt-dlp")); }

    // The process ids of the runs so far, in order.
    QList<qint64> runs() const
    {
        QList<qint64> pids;
        for (const QByteArray &line : read(file(QStringLiteral("runs"))).split('\n')) {
            if (!line.isEmpty())
                pids.append(line.toLongLong());
        }
        return pids;
    }
    QStringList arguments(qint64 pid) const
    {
        QStringList arguments = QString::fromUtf8(read(file(QStringLiteral("args.%1").arg(pid)))).split(u'\n');
        arguments.removeLast(); // after the last line feed
        return arguments;
    }
    qint64 sleep_pid(qint64 pid) const { return read(file(QStringLiteral("sleep.%1").arg(pid))).trimmed().toLongLong(); }

private:
    QString file(const QString &name) const { return QDir(dir_.path()).filePath(name); }
    static QByteArray read(const QString &file_path)
    {
        QFile file(file_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void write(const QString &file_path, const QByteArray &bytes)
    {
        QFile file(file_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir dir_;
};

struct Answer
{
    bool ok = false;
    SearchRun::Results results;
    QString error;
};

QStringList titles(const QList<QVariantMap> &entries)
{
    QStringList list;
    for (const QVariantMap &entry : entries)
        list.append(SearchCardText::title(entry));
    return list;
}

} // namespace

class TestSearchRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void parse_data();
    void parse();

    // With the installed yt-dlp and the loopback media.
    void lists_pages_and_feeds_data();
    void lists_pages_and_feeds();
    void ytdlp_error_is_the_failure();

    // With a stand-in yt-dlp for what needs the internet, or a timing the test decides.
    void site_search_runs_the_search_address();
    void failures_data();
    void failures();
    void option_like_address_never_reaches_ytdlp_data();
    void option_like_address_never_reaches_ytdlp();
    void running_search_ends_at_once_data();
    void running_search_ends_at_once();
    void console_keeps_no_password();

private:
    QString media_url(const QString &relative) const { return server_->url(MediaFixture::url_path(relative)).toString(); }
    // Runs one search to its answer.
    Answer search(SearchRun &run, const QString &ytdlp, const QString &address, int wait_ms = 60000);

    QString ytdlp_;
    std::unique_ptr<TestHttpServer> server_;
};

void TestSearchRun::initTestCase()
{
    TestEnvironment::isolate();
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    const MediaFixture &fixture = MediaFixture::instance();
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    server_ = std::make_unique<TestHttpServer>();
    fixture.serve(*server_);
}

void TestSearchRun::init()
{
    lang().set_current_language(QStringLiteral("en"));
    server_->clear_requests();
}

Answer TestSearchRun::search(SearchRun &run, const QString &ytdlp, const QString &address, int wait_ms)
{
    QSignalSpy results(&run, &SearchRun::results);
    QSignalSpy failed(&run, &SearchRun::failed);
    run.start(ytdlp, address);
    Answer answer;
    [&] {
        QCOMPARE(results.count() + failed.count(), 0); // never answered inside the call
        QTRY_VERIFY_WITH_TIMEOUT(results.count() + failed.count() > 0, wait_ms);
        QCOMPARE(results.count() + failed.count(), 1);
        QVERIFY(!run.is_running());
    }();
    if (!results.isEmpty()) {
        answer.ok = true;
        answer.results = results.at(0).at(0).value<SearchRun::Results>();
    } else if (!failed.isEmpty()) {
        answer.error = failed.at(0).at(0).toString();
    }
    return answer;
}

void TestSearchRun::parse_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("list") << QByteArray(R"({"_type": "playlist", "entries": [{"title": "a"}, {"title": "b"}]})") << true
                          << 2 << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("empty and null entries counted, not listed")
        << QByteArray(R"({"entries": [null, {"title": "a"}, {}, 7, {"title": "b"}]})") << true << 5
        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("no results") << QByteArray(R"({"entries": []})") << true << 0 << QStringList();
    QTest::newRow("null list") << QByteArray(R"({"entries": null})") << true << 0 << QStringList();
    QTest::newRow("single page is its own entry")
        << QByteArray(R"({"title": "page", "webpage_url": "http://x/"})") << true << 1
        << QStringList{QStringLiteral("page")};
    QTest::newRow("record after other lines") << QByteArray("[generic] noise\n{\"entries\": [{\"title\": \"a\"}]}\n")
                                              << true << 1 << QStringList{QStringLiteral("a")};
    QTest::newRow("null") << QByteArray("null\n") << false << 0 << QStringList();
    QTest::newRow("list, no record") << QByteArray(R"([{"title": "a"}])") << false << 0 << QStringList();
    QTest::newRow("cut short") << QByteArray(R"({"entries": [{"title": "a"})") << false << 0 << QStringList();
    QTest::newRow("nothing") << QByteArray() << false << 0 << QStringList();
}

void TestSearchRun::parse()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QFETCH(int, count);
    QFETCH(QStringList, titles);

    QString error;
    const std::optional<SearchRun::Results> results = SearchRun::parse(json, &error);
    QCOMPARE(results.has_value(), ok);
    QCOMPARE(error.isEmpty(), ok);
    if (!results)
        return;
    QCOMPARE(results->count, count);
    QCOMPARE(::titles(results->entries), titles);
}

void TestSearchRun::lists_pages_and_feeds_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("thumbnails");

    QTest::newRow("single video page")
        << media_url(QStringLiteral("page.html")) << QStringList{QStringLiteral("Orvex test clip (1)")}
        << QStringList{media_url(QStringLiteral("page.html"))} << QStringList{media_url(QStringLiteral("thumbnail.jpg"))};
    QTest::newRow("feed as a list") << media_url(QStringLiteral("feed.rss"))
                                    << QStringList{QStringLiteral("Clip one"), QStringLiteral("Clip two")}
                                    << QStringList{media_url(QStringLiteral("clip1.mp4")), media_url(QStringLiteral("clip2.mp4"))}
                                    << QStringList{QString(), QString()};
}

void TestSearchRun::lists_pages_and_feeds()
{
    QFETCH(QString, address);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, thumbnails);

    SearchRun run;
    // The count plays no part for an address.
    const Answer answer = search(run, ytdlp_, SearchQuery::search_address(address, QStringLiteral("5"), QStringLiteral("YouTube")));
    QVERIFY2(answer.ok, qPrintable(answer.error));
    QCOMPARE(answer.results.count, titles.size());
    QCOMPARE(::titles(answer.results.entries), titles);
    QStringList found_addresses;
    QStringList found_thumbnails;
    for (const QVariantMap &entry : answer.results.entries) {
        found_addresses.append(SearchCardText::address(entry));
        found_thumbnails.append(SearchCardText::thumbnail_url(entry).toString());
    }
    QCOMPARE(found_addresses, addresses);
    QCOMPARE(found_thumbnails, thumbnails);
    // Listed flat: the feed's clips themselves were not fetched.
    for (const QString &clip : MediaFixture::instance().clips())
        QCOMPARE(server_->request_count(MediaFixture::url_path(QFileInfo(clip).fileName())), 0);
}

void TestSearchRun::ytdlp_error_is_the_failure()
{
    SearchRun run;
    const Answer answer = search(run, ytdlp_, media_url(QStringLiteral("no/such/page.html")));
    QVERIFY(!answer.ok);
    QVERIFY2(answer.error.startsWith(QLatin1String("ERROR:")), qPrintable(answer.error));
    QVERIFY2(answer.error.contains(QLatin1String("404")), qPrintable(answer.error));
    QVERIFY(!answer.error.contains(u'\n'));
    QVERIFY(server_->request_count(MediaFixture::url_path(QStringLiteral("no/such/page.html"))) >= 1);
}

void TestSearchRun::site_search_runs_the_search_address()
{
    FakeYtdlp fake;
    fake.set_answer(R"({"_type": "playlist", "id": "cats and dogs", "entries": [)"
                    R"({"_type": "url", "title": "Cats", "url": "https://www.youtube.com/watch?v=aaaaaaaaaaa", "duration": 61.0, "uploader": "Cat TV"},)"
                    R"(null,)"
                    R"({"_type": "url", "title": "Dogs", "url": "https://www.youtube.com/watch?v=bbbbbbbbbbb", "duration": null, "uploader": null}]})"
                    "\n");
    const QString address = SearchQuery::search_address(QStringLiteral("cats and dogs"), QStringLiteral("5"),
                                                         QStringLiteral("YouTube"));
    SearchRun run;
    const Answer answer = search(run, fake.path(), address, 15000);
    QVERIFY2(answer.ok, qPrintable(answer.error));

    QCOMPARE(fake.runs().size(), 1);
    const QStringList arguments = fake.arguments(fake.runs().first());
    QVERIFY2(arguments.contains(QStringLiteral("--ignore-config")), qPrintable(arguments.join(u' ')));
    QVERIFY(arguments.contains(QStringLiteral("--flat-playlist")));
    QVERIFY(arguments.contains(QStringLiteral("--dump-single-json")));
    QCOMPARE(arguments.mid(arguments.size() - 2), (QStringList{QStringLiteral("--"), QStringLiteral("ytsearch5:cats and dogs")}));

    QCOMPARE(answer.results.count, 3);
    QCOMPARE(::titles(answer.results.entries), (QStringList{QStringLiteral("Cats"), QStringLiteral("Dogs")}));
    QCOMPARE(SearchCardText::address(answer.results.entries.at(1)), QStringLiteral("https://www.youtube.com/watch?v=bbbbbbbbbbb"));
    QCOMPARE(SearchCardText::duration(answer.results.entries.at(0)), QStringLiteral("01:01"));
    QCOMPARE(SearchCardText::duration(answer.results.entries.at(1)), QStringLiteral("Unknown"));
    QCOMPARE(SearchCardText::uploader(answer.results.entries.at(1)), QStringLiteral("Unknown"));
}

void TestSearchRun::failures_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error_output");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("timeout_ms");
    QTest::addColumn<QString>("error"); // empty: any text

    const QString words = QStringLiteral("ytsearch10:cats");
    QTest::newRow("last ERROR line")
        << QByteArray("null\n")
        << QByteArray("WARNING: [youtube] slow\nERROR: [youtube] first\nERROR: [youtube] cats: no results page\n"
                      "  more details\n")
        << 1 << words << 0 << QStringLiteral("ERROR: [youtube] cats: no results page");
    QTest::newRow("no ERROR line: all of standard error")
        << QByteArray() << QByteArray("\n  Traceback: something broke  \n") << 1 << words << 0
        << QStringLiteral("Traceback: something broke");
    QTest::newRow("silent: the exit code") << QByteArray() << QByteArray() << 3 << words << 0
                                           << QStringLiteral("yt-dlp exited with code 3");
    QTest::newRow("ERROR words in a title do not fail a search")
        << QByteArray(R"({"entries": [{"title": "ERROR: the movie"}]})") << QByteArray("WARNING: x\n") << 0 << words << 0
        << QString();
    QTest::newRow("no record") << QByteArray("null\n") << QByteArray() << 0 << words << 0 << QString();
    QTest::newRow("no output") << QByteArray() << QByteArray() << 0 << words << 0 << QString();
    QTest::newRow("time-out") << QByteArray() << QByteArray() << 0 << QStringLiteral("ytsearch10:slow") << 500
                              << QStringLiteral("The search took too long and was stopped");
    QTest::newRow("missing program") << QByteArray() << QByteArray() << 0 << words << 0 << QString();
}

void TestSearchRun::failures()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error_output);
    QFETCH(int, exit_code);
    QFETCH(QString, address);
    QFETCH(int, timeout_ms);
    QFETCH(QString, error);

    FakeYtdlp fake;
    fake.set_answer(output, error_output, exit_code);
    const bool missing = QLatin1String(QTest::currentDataTag()) == QLatin1String("missing program");
    const QString program = missing ? QDir(TestEnvironment::make_program_dir()).filePath(QStringLiteral("yt-dlp")) : fake.path();
    SearchRun run;
    // Without a time-out of its own a search still ends, as the listing of a result's qualities does.
    QCOMPARE(run.timeout(), SearchFormatFetch::timeout_ms);
    run.set_timeout(timeout_ms);
    const Answer answer = search(run, program, address, 15000);
    if (QLatin1String(QTest::currentDataTag()).startsWith(QLatin1String("ERROR words"))) {
        QVERIFY2(answer.ok, qPrintable(answer.error));
        QCOMPARE(::titles(answer.results.entries), QStringList{QStringLiteral("ERROR: the movie")});
        return;
    }
    QVERIFY(!answer.ok);
    QVERIFY(!answer.error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(answer.error, error);
    if (timeout_ms > 0) {
        QCOMPARE(fake.runs().size(), 1);
        QTRY_VERIFY(!StandIn::process_alive(fake.runs().first()));
    }
}

void TestSearchRun::option_like_address_never_reaches_ytdlp_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("an option") << QStringLiteral("-F");
    QTest::newRow("an option with a value") << QStringLiteral("--exec=touch /tmp/x");
    QTest::newRow("blanks before the dash") << QStringLiteral("  -o/tmp/x http://127.0.0.1/");
}

void TestSearchRun::option_like_address_never_reaches_ytdlp()
{
    QFETCH(QString, address);
    FakeYtdlp fake;
    for (const char *language : {"en", "ar"}) {
        lang().set_current_language(QLatin1String(language));
        SearchRun run;
        const Answer answer = search(run, fake.path(), address, 5000);
        QVERIFY(!answer.ok);
        QCOMPARE(answer.error, orvex::tr(YtdlpCommand::invalid_address_key()));
    }
    QVERIFY(fake.runs().isEmpty());
}

void TestSearchRun::running_search_ends_at_once_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a new search") << QStringLiteral("new search");
    QTest::newRow("cancel") << QStringLiteral("cancel");
    // The window's stop of every search child: the search still answers.
    QTest::newRow("stopped from elsewhere") << QStringLiteral("owner");
}

void TestSearchRun::running_search_ends_at_once()
{
    QFETCH(QString, how);
    const bool by_new_search = how == QLatin1String("new search");
    FakeYtdlp fake;
    fake.set_answer(R"({"entries": [{"title": "Quick one"}]})");
    SearchRun run;
    QSignalSpy results(&run, &SearchRun::results);
    QSignalSpy failed(&run, &SearchRun::failed);

    run.start(fake.path(), QStringLiteral("ytsearch10:slow words"));
    QVERIFY(run.is_running());
    QTRY_COMPARE(fake.runs().size(), 1);
    const qint64 first = fake.runs().first();
    QTRY_VERIFY(fake.sleep_pid(first) > 0);
    const qint64 first_sleep = fake.sleep_pid(first);
    QVERIFY(StandIn::process_alive(first));

    if (by_new_search) {
        run.start(fake.path(), QStringLiteral("ytsearch10:quick words"));
        QVERIFY(run.is_running());
    } else if (how == QLatin1String("cancel")) {
        run.cancel();
        QVERIFY(!run.is_running());
    } else {
        // The runner learns its child's id when Qt reports the start, which a busy machine may deliver late.
        QTRY_COMPARE(ChildProcesses::instance().process_ids(QStringLiteral("search")), QList<qint64>{first});
        ChildProcesses::instance().stop(QStringLiteral("search"));
    }
    // The child and its own child are gone at once, not after their minute of sleep.
    QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(first), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(first_sleep), 3000);

    if (by_new_search) {
        QTRY_COMPARE_WITH_TIMEOUT(results.count(), 1, 15000);
        QCOMPARE(::titles(results.at(0).at(0).value<SearchRun::Results>().entries), QStringList{QStringLiteral("Quick one")});
        QCOMPARE(fake.runs().size(), 2);
        QCOMPARE(fake.arguments(fake.runs().at(1)).last(), QStringLiteral("ytsearch10:quick words"));
        QVERIFY(!run.is_running());
    } else {
        QCOMPARE(fake.runs().size(), 1);
    }
    // Only a stop from elsewhere is answered (once Qt has seen the child end,
    // which may come a moment after it is gone).
    if (how == QLatin1String("owner")) {
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
        QVERIFY(!run.is_running());
    } else {
        QCOMPARE(failed.count(), 0);
    }
    QCOMPARE(results.count(), by_new_search ? 1 : 0);
}

void TestSearchRun::console_keeps_no_password()
{
    FakeYtdlp fake;
    const QString address = QStringLiteral("http://viewer:s3cr3tword@127.0.0.1:9/watch");
    fake.set_answer({}, "ERROR: [generic] Unable to download http://viewer:s3cr3tword@127.0.0.1:9/watch\n", 1);
    StdoutCapture capture;
    SearchRun run;
    const Answer answer = search(run, fake.path(), address, 15000);
    const QString console = capture.text();
    QVERIFY(!answer.ok);
    QCOMPARE(answer.error, QStringLiteral("ERROR: [generic] Unable to download http://viewer@127.0.0.1:9/watch"));
    QVERIFY2(console.contains(QStringLiteral("🔍 Searching: http://viewer@127.0.0.1:9/watch")), qPrintable(console));
    QVERIFY2(!console.contains(QLatin1String("s3cr3tword")), qPrintable(console));
    // yt-dlp itself got the address as typed.
    QCOMPARE(fake.arguments(fake.runs().first()).last(), address);
}

QTEST_GUILESS_MAIN(TestSearchRun)
#include "tst_search_run.moc"
