/*
 * Drives the yt-dlp update check end to end, with small shell scripts standing in for yt-dlp and a
 * loopback HTTP server standing in for the release API. The pure steps (tag to version, comparing
 * versions, reading an answer, message texts) are called directly with literal values. The
 * start-up and manual checks run from data tables: use_api() points the release host at the server
 * or at a closed port, a check is started with short timeouts, and signal spies record what it
 * emits. The server, the script folder and the host setting are shared by the test methods, so
 * use_api() has to run before each check that depends on the release answer or on a request count.
 */
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/Endpoints.h"
#include "i18n/LanguageManager.h"
#include "tools/ReleaseChecker.h"
#include "tools/UpdateCheck.h"
#include "tools/VersionCompare.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using test::ScriptedReply;
using test::StandIn;
using test::TestHttpServer;

namespace {

using Kind = ReleaseChecker::Outcome::Kind;

// Where the release API is: the loopback server, or a port nobody listens on.
enum class Api { Server, Refused };

// Has to equal what the scripts written in initTestCase() print, since the tables decide between
// "same version" and "update" against this value.
const QString installed_version = QStringLiteral("2024.01.01");

// The status can be set apart from the body, so a row can pair a valid release body with a 500 and
// show that the status decides.
ScriptedReply json_reply(const QByteArray &body, int status = 200)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    reply.content_type = "application/json";
    return reply;
}

// The tag is pasted into the JSON unescaped, so it must not hold quotes or backslashes. The other
// fields are there so that the reader has to pick tag_name out of a larger object.
ScriptedReply release(const QByteArray &tag)
{
    return json_reply("{\"url\": \"x\", \"tag_name\": \"" + tag + "\", \"name\": \"yt-dlp " + tag + "\"}");
}

// Sends the status line, the headers and one byte, then nothing for a long while.
ScriptedReply stalled_reply()
{
    ScriptedReply reply = release("2024.02.01");
    // One byte per chunk with 20 seconds between chunks leaves the body unfinished long after the
    // 400 ms release timeout of quick_timeouts(), so the check has to give up by itself.
    reply.chunk_size = 1;
    reply.chunk_delay_ms = 20000;
    return reply;
}

// Finds a port that refuses connections: listening on port 0 lets the system pick a free one, and
// closing the probe frees it again. Returns 0 when listening fails, which use_api() treats as a
// test failure.
quint16 closed_port()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    // Read before close(), because a closed server reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Builds the result of a finished process without running one, for the pure steps. Fields other
// than the exit code and the output keep their defaults; a test that needs a crash sets those
// itself.
ProcessRunner::Result exited(int code, const QByteArray &output = QByteArray())
{
    ProcessRunner::Result result;
    result.exit_code = code;
    result.output = output;
    return result;
}

} // namespace

class TestUpdateCheck : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    // Holds the fake yt-dlp scripts for the whole run and is deleted with the test object.
    QTemporaryDir tools_;
    // Serves both as the route to answer on and as the key for counting requests, so the two can't
    // drift apart.
    const QString release_path_ = QString::fromLatin1(ReleaseChecker::release_path);

    // Only joins the path and doesn't look for the file. The rows named "absent" rely on this to
    // get a well-formed path to nothing.
    QString tool(const QString &name) const { return QDir(tools_.path()).filePath(name); }
    // An empty path from write_script() counts as failure, which lets initTestCase() stop before a
    // check runs against a script that isn't there.
    bool write_tool(const QString &name, const QByteArray &body) const
    {
        return !StandIn::write_script(tools_.path(), name, body).isEmpty();
    }

    // A yt-dlp for a table row.
    QString ytdlp(const QString &which) const
    {
        // Two row values are keywords rather than script names: "empty path" gives no path at all,
        // and "folder" gives a path that exists but can't be run. Any other value is taken as a
        // file name in the tools folder.
        if (which == QLatin1String("empty path"))
            return QString();
        if (which == QLatin1String("folder"))
            return tools_.path();
        return tool(which);
    }

    // Sets up the release API for one test. The route is added even for Api::Refused; in that case
    // the host points at a closed port, so the server should see no request.
    void use_api(Api api, const ScriptedReply &reply)
    {
        server_.add_route(release_path_, reply);
        // The server outlives each test, so old requests are dropped here; otherwise the exact
        // request counts would include those of earlier rows.
        server_.clear_requests();
        const quint16 port = api == Api::Server ? server_.port() : closed_port();
        QVERIFY(port != 0);
        Endpoints::set(Endpoints::release_api_host, QStringLiteral("http://127.0.0.1:%1").arg(port));
    }

    // Keeps the failing rows short. The 400 also appears in the expected texts, such as "timed out
    // after 400 ms", so a change here has to be made in the tables too.
    static UpdateCheck::Timeouts quick_timeouts()
    {
        UpdateCheck::Timeouts timeouts;
        timeouts.startup_version_ms = 400;
        timeouts.manual_version_ms = 400;
        timeouts.startup_release_ms = 400;
        timeouts.manual_release_ms = 400;
        // With no delay the start-up notice is due by the time the check finishes, which
        // startup_check() relies on when it reads the notices without a further wait.
        timeouts.notice_delay_ms = 0;
        return timeouts;
    }

    // The rows shared by the start-up and the manual check.
    static void add_columns()
    {
        // These three come first in both tables, so each row has to give yt, api and reply in this
        // order before its own columns. The api travels as an int and is cast back to Api in the
        // test.
        QTest::addColumn<QString>("yt");
        QTest::addColumn<int>("api");
        QTest::addColumn<ScriptedReply>("reply");
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        // The expected messages are English literals, so the language has to be fixed before any
        // check builds a text.
        lang().set_current_language(QStringLiteral("en"));
        QVERIFY(tools_.isValid());
        QVERIFY(write_tool(QStringLiteral("yt-dlp"), "echo 2024.01.01\n"));
        // Blanks around the version and a line on stderr: the rows using it expect "same version",
        // which holds only if the output is trimmed and stderr is kept out of it.
        QVERIFY(write_tool(QStringLiteral("yt-dlp-padded"), "echo '  2024.01.01  '\necho >&2 noise\n"));
        // Prints a valid version and then fails, so a check that looked at the output alone would
        // wrongly go on to the release API.
        QVERIFY(write_tool(QStringLiteral("yt-dlp-exit1"), "echo 2024.01.01\nexit 1\n"));
        // exec replaces the shell with sleep, so ending the process on timeout ends the sleep
        // itself and leaves no child running for 30 seconds.
        QVERIFY(write_tool(QStringLiteral("yt-dlp-hangs"), "exec sleep 30\n"));
        // Answers only once the test creates "<script>.go".
        QVERIFY(write_tool(QStringLiteral("yt-dlp-gated"),
                           "while [ ! -e \"$0.go\" ]; do sleep 0.02; done\necho 2024.01.01\n"));
    }

    // The host setting is global, so the override made by use_api() is taken back once the tests
    // are done.
    void cleanupTestCase() { Endpoints::set(Endpoints::release_api_host, QString()); }

    // ---- pure parts ----

    void tag_to_version_data()
    {
        // Only lower-case v's at the front are dropped, however many there are: "vv2024.01.01"
        // gives "2024.01.01", while a capital V or a v at the end stays. A tag of nothing but v's
        // becomes an empty version, which update_offered() then treats as unknown.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("version");
        QTest::newRow("plain") << "2024.01.01" << "2024.01.01";
        QTest::newRow("one v") << "v2024.01.01" << "2024.01.01";
        QTest::newRow("two v") << "vv2024.01.01" << "2024.01.01";
        QTest::newRow("only v") << "vvv" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("capital V kept") << "V2024.01.01" << "V2024.01.01";
        QTest::newRow("inner v kept") << "v2024.01.01v" << "2024.01.01v";
    }

    void tag_to_version()
    {
        QFETCH(QString, tag);
        QFETCH(QString, version);
        QCOMPARE(VersionCompare::latest_from_tag(tag), version);
    }

    // The rule is "different", not "newer": a local 2024.03.10 is still offered 2024.01.01, and so
    // is a nightly build with an extra number. The unknown cases are not symmetric: an empty
    // latest version is never offered, but an empty installed one is.
    void update_offered_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("offered");
        QTest::newRow("same") << "2024.01.01" << "2024.01.01" << false;
        QTest::newRow("older local") << "2023.12.30" << "2024.01.01" << true;
        QTest::newRow("newer local") << "2024.03.10" << "2024.01.01" << true;
        QTest::newRow("nightly local") << "2024.01.01.232921" << "2024.01.01" << true;
        QTest::newRow("latest unknown") << "2024.01.01" << "" << false;
        QTest::newRow("installed unknown") << "" << "2024.01.01" << true;
    }

    void update_offered()
    {
        QFETCH(QString, installed);
        QFETCH(QString, latest);
        QFETCH(bool, offered);
        QCOMPARE(VersionCompare::update_offered(installed, latest), offered);
    }

    void release_answer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("latest");
        QTest::newRow("tag") << 200 << QByteArray(R"({"tag_name": "2024.02.01"})") << int(Kind::Ok) << "2024.02.01";
        QTest::newRow("v tag") << 200 << QByteArray(R"({"tag_name": "v2024.02.01"})") << int(Kind::Ok)
                               << "2024.02.01";
        // A missing tag_name is a good answer with an unknown version, so no error is reported. A
        // tag_name that is present but null or a number is an error instead.
        QTest::newRow("no tag_name") << 200 << QByteArray(R"({"name": "x"})") << int(Kind::Ok) << "";
        QTest::newRow("tag_name a number") << 200 << QByteArray(R"({"tag_name": 2024})") << int(Kind::OtherError)
                                           << "";
        QTest::newRow("tag_name null") << 200 << QByteArray(R"({"tag_name": null})") << int(Kind::OtherError) << "";
        QTest::newRow("array") << 200 << QByteArray(R"([{"tag_name": "2024.02.01"}])") << int(Kind::OtherError)
                               << "";
        QTest::newRow("html") << 200 << QByteArray("<html>rate limited</html>") << int(Kind::OtherError) << "";
        QTest::newRow("empty body") << 200 << QByteArray() << int(Kind::OtherError) << "";
        // The status is judged before the body: the release inside is readable, yet the outcome is
        // BadStatus and the latest version stays empty.
        QTest::newRow("500 with a release") << 500 << QByteArray(R"({"tag_name": "2024.02.01"})")
                                            << int(Kind::BadStatus) << "";
        QTest::newRow("403") << 403 << QByteArray(R"({"message": "API rate limit exceeded"})")
                             << int(Kind::BadStatus) << "";
    }

    void release_answer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, latest);
        const ReleaseChecker::Outcome outcome = ReleaseChecker::read_answer(status, body);
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.latest, latest);
        QCOMPARE(outcome.status, status);
        // An error text is present exactly when the kind isn't Ok, so a bad status has to carry
        // one as well.
        QCOMPARE(outcome.error.isEmpty(), kind == int(Kind::Ok));
    }

    void release_url_uses_the_host_setting()
    {
        // The trailing slash is deliberate: the joined URL must have a single slash between host
        // and path.
        Endpoints::set(Endpoints::release_api_host, QStringLiteral("https://api.example.test/"));
        QCOMPARE(ReleaseChecker::release_url(),
                 QUrl(QStringLiteral("https://api.example.test/repos/yt-dlp/yt-dlp/releases/latest")));
        // An empty setting brings back the built-in public host, which is also what
        // cleanupTestCase() relies on.
        Endpoints::set(Endpoints::release_api_host, QString());
        QCOMPARE(ReleaseChecker::release_url().host(), QStringLiteral("api.github.com"));
        QCOMPARE(ReleaseChecker::release_url().scheme(), QStringLiteral("https"));
    }

    // Ends of `yt-dlp --version` that no loopback run produces.
    void version_run_that_crashed()
    {
        // The exit code is left at 0, so the crashed flag alone has to stop the check. Start-up
        // stays silent about it, while the manual check tells the user.
        ProcessRunner::Result crashed = exited(0);
        crashed.crashed = true;
        crashed.error = QStringLiteral("Process crashed");
        const UpdateCheck::Step startup = UpdateCheck::after_version(UpdateCheck::Mode::Startup, crashed);
        QVERIFY(!startup.go_on);
        QVERIFY(startup.console.isEmpty());
        const UpdateCheck::Step manual = UpdateCheck::after_version(UpdateCheck::Mode::Manual, crashed);
        QVERIFY(!manual.go_on);
        QCOMPARE(manual.status, QStringLiteral("❌ Failed to read yt-dlp version"));
    }

    void other_errors_keep_thirty_characters()
    {
        ReleaseChecker::Outcome outcome;
        outcome.kind = Kind::OtherError;
        // The 28 digits, the emoji and the "t" make 30 characters, but the emoji takes two UTF-16
        // units in a QString. Cutting at 30 units would lose the "t", so the limit has to count
        // whole characters.
        outcome.error = QStringLiteral("0123456789012345678901234567😀tail");
        QCOMPARE(UpdateCheck::after_release(UpdateCheck::Mode::Manual, installed_version, outcome).status,
                 QStringLiteral("❌ Error: 0123456789012345678901234567😀t"));
        // The console line of the start-up check keeps the full error; only the manual status text
        // is shortened.
        QCOMPARE(UpdateCheck::after_release(UpdateCheck::Mode::Startup, installed_version, outcome).console,
                 QStringLiteral("⚠️ Error checking updates: 0123456789012345678901234567😀tail"));
        QCOMPARE(UpdateCheck::first_characters(QStringLiteral("short"), 30), QStringLiteral("short"));
    }

    void installed_version_is_trimmed_output()
    {
        // The carriage return has to go too, or the version would never equal the tag and an
        // update would be offered forever.
        QCOMPARE(UpdateCheck::installed_version(exited(0, " 2024.01.01\r\n")), installed_version);
        QCOMPARE(UpdateCheck::installed_version(exited(0)), QString());
    }

    void box_texts()
    {
        // The installed version comes first and the latest second. Both are plain strings, so
        // swapped arguments would compile and show up only in this text.
        QCOMPARE(UpdateCheck::notice_question(installed_version, QStringLiteral("2024.02.01")),
                 QStringLiteral("✅ A new update is available for yt-dlp!\n\n📌 Current version: 2024.01.01\n"
                                "🆕 New version: 2024.02.01\n\nDo you want to update now?"));
        QVERIFY(UpdateCheck::manual_question(installed_version, QStringLiteral("2024.02.01"))
                    .startsWith(QStringLiteral("✅ A new update is available for yt-dlp!\n\n")));
        QCOMPARE(UpdateCheck::up_to_date_message(installed_version),
                 QStringLiteral("You have the latest version of yt-dlp!\n\n📌 Current version: 2024.01.01"));
    }

    // ---- the start-up check against a loopback release API ----

    void startup_check_data()
    {
        add_columns();
        QTest::addColumn<QString>("notice");   // the latest version offered, empty: no notice
        QTest::addColumn<QString>("console");  // the diagnostic line
        QTest::addColumn<bool>("asks_api");
        const int server = int(Api::Server);
        const QString error = QStringLiteral("⚠️ Error checking updates: ");
        const QString not_found = QStringLiteral("⚠️ yt-dlp executable not found. Skipping update check.");

        QTest::newRow("newer release") << "yt-dlp" << server << release("2024.02.01") << "2024.02.01" << "" << true;
        // An older release is offered as well, in line with the "different, not newer" rule of the
        // comparison.
        QTest::newRow("older release") << "yt-dlp" << server << release("2023.11.16") << "2023.11.16" << "" << true;
        QTest::newRow("v tag of the same version") << "yt-dlp" << server << release("v2024.01.01") << "" << "" << true;
        QTest::newRow("vv tag of the same version") << "yt-dlp" << server << release("vv2024.01.01") << "" << ""
                                                    << true;
        QTest::newRow("padded version output") << "yt-dlp-padded" << server << release("2024.01.01") << "" << ""
                                               << true;
        QTest::newRow("v tag of a newer version") << "yt-dlp" << server << release("v2024.02.01") << "2024.02.01"
                                                  << "" << true;
        QTest::newRow("no tag_name") << "yt-dlp" << server << json_reply(R"({"name": "x"})") << "" << "" << true;
        // A bad status leaves no console line at start-up, unlike bad JSON or a network failure
        // below. The manual check does report it.
        QTest::newRow("status 500") << "yt-dlp" << server << json_reply(R"({"tag_name": "2024.02.01"})", 500) << ""
                                    << "" << true;
        QTest::newRow("status 403") << "yt-dlp" << server << json_reply(R"({"message": "rate"})", 403) << "" << ""
                                    << true;
        QTest::newRow("not json") << "yt-dlp" << server << json_reply("<html></html>") << ""
                                  << error + QStringLiteral("Invalid JSON in release answer: illegal value") << true;
        QTest::newRow("no answer") << "yt-dlp" << server << stalled_reply() << ""
                                   << error + QStringLiteral("Read timed out after 400 ms") << true;
        // The request goes to the closed port and never reaches the server, so asks_api is false
        // although the check did try.
        QTest::newRow("connection refused") << "yt-dlp" << int(Api::Refused) << release("2024.02.01") << ""
                                            << error + QStringLiteral("Connection refused") << false;
        QTest::newRow("yt-dlp exits 1") << "yt-dlp-exit1" << server << release("2024.02.01") << "" << "" << false;
        // The version step times out first, so the release API is never asked. The text lacks
        // "Read", which tells it apart from the release timeout above.
        QTest::newRow("yt-dlp hangs") << "yt-dlp-hangs" << server << release("2024.02.01") << ""
                                      << error + QStringLiteral("timed out after 400 ms") << false;
        QTest::newRow("yt-dlp missing") << "absent" << server << release("2024.02.01") << "" << not_found << false;
        QTest::newRow("empty path") << "empty path" << server << release("2024.02.01") << "" << not_found << false;
        // The folder exists, so testing for existence alone would not be enough to give "not
        // found" here.
        QTest::newRow("path is a folder") << "folder" << server << release("2024.02.01") << "" << not_found << false;
    }

    void startup_check()
    {
        QFETCH(QString, yt);
        QFETCH(int, api);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, notice);
        QFETCH(QString, console);
        QFETCH(bool, asks_api);
        use_api(Api(api), reply);

        UpdateCheck check;
        check.set_timeouts(quick_timeouts());
        QSignalSpy notices(&check, &UpdateCheck::update_notice);
        QSignalSpy finished(&check, &UpdateCheck::startup_check_finished);
        QSignalSpy statuses(&check, &UpdateCheck::status);
        check.check_for_updates(ytdlp(yt));
        // Nothing may finish inside the call itself. It also matters for the next line: wait()
        // only sees signals emitted after it starts, so an early finish would make it time out.
        QVERIFY(finished.isEmpty());
        QVERIFY(finished.wait(10000));

        QCOMPARE(finished.first().first().toString(), console);
        if (notice.isEmpty()) {
            QVERIFY(notices.isEmpty());
        } else {
            // Read right after the finish signal with no further wait, so the notice must already
            // have been emitted by then.
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().at(0).toString(), installed_version);
            QCOMPARE(notices.first().at(1).toString(), notice);
        }
        // The status signal belongs to the manual check; the start-up check must leave the visible
        // status alone.
        QVERIFY(statuses.isEmpty());
        QCOMPARE(server_.request_count(release_path_), asks_api ? 1 : 0);
        // Leaves the event loop 50 ms to deliver a second finish signal, which the next comparison
        // would catch.
        QTest::qWait(50);
        QCOMPARE(finished.size(), 1);
    }

    void startup_notice_comes_a_second_later()
    {
        use_api(Api::Server, release("2024.02.01"));
        UpdateCheck check;
        // No timeouts are set on this object, so these lines pin the defaults; the other checks
        // here replace them with short ones.
        QCOMPARE(check.timeouts().notice_delay_ms, 1000);
        QCOMPARE(check.timeouts().startup_version_ms, 15000);
        QCOMPARE(check.timeouts().startup_release_ms, 10000);
        QCOMPARE(check.timeouts().manual_version_ms, 30000);
        QCOMPARE(check.timeouts().manual_release_ms, 5000);

        QSignalSpy notices(&check, &UpdateCheck::update_notice);
        QSignalSpy finished(&check, &UpdateCheck::startup_check_finished);
        QElapsedTimer clock;
        clock.start();
        check.check_for_updates(tool(QStringLiteral("yt-dlp")));
        // Once the request has arrived the version step is over, so the empty notice list just
        // below shows that the notice is held back and not merely waiting for yt-dlp.
        QTRY_COMPARE_WITH_TIMEOUT(server_.request_count(release_path_), 1, 10000);
        QVERIFY(notices.isEmpty());
        QVERIFY(notices.wait(10000));
        // yt-dlp and the loopback answer take a few milliseconds; the rest is the delay.
        QVERIFY2(clock.elapsed() >= 990, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(finished.size(), 1);
        // An offered update is no error, so the diagnostic line is empty.
        QCOMPARE(finished.first().first().toString(), QString());
    }

    // ---- the manual check ----

    void manual_check_data()
    {
        add_columns();
        QTest::addColumn<QStringList>("statuses");   // after "⏳ Checking for updates..."
        QTest::addColumn<QString>("offered");        // the latest version offered, or empty
        QTest::addColumn<bool>("up_to_date");
        const int server = int(Api::Server);
        const QString update = QStringLiteral("Update Available: ");
        const QString latest = QStringLiteral("✅ You have the latest version (2024.01.01)");
        const QString server_failed = QStringLiteral("❌ Failed to connect to update server");
        const QString offline = QStringLiteral("❌ Internet connection failed");

        QTest::newRow("newer release") << "yt-dlp" << server << release("2024.02.01")
                                       << QStringList{update + QStringLiteral("2024.02.01")} << "2024.02.01" << false;
        QTest::newRow("older release") << "yt-dlp" << server << release("v2023.11.16")
                                       << QStringList{update + QStringLiteral("2023.11.16")} << "2023.11.16" << false;
        QTest::newRow("v tag of the same version") << "yt-dlp" << server << release("v2024.01.01")
                                                   << QStringList{latest} << "" << true;
        QTest::newRow("vv tag of the same version") << "yt-dlp" << server << release("vv2024.01.01")
                                                    << QStringList{latest} << "" << true;
        // With the latest version unknown the manual check ends quietly: neither an offer nor "up
        // to date", and no status after the first one.
        QTest::newRow("no tag_name") << "yt-dlp" << server << json_reply(R"({"name": "x"})") << QStringList{} << ""
                                     << false;
        QTest::newRow("status 500") << "yt-dlp" << server << json_reply(R"({"tag_name": "2024.02.01"})", 500)
                                    << QStringList{server_failed} << "" << false;
        QTest::newRow("status 404") << "yt-dlp" << server << json_reply("{}", 404) << QStringList{server_failed}
                                    << "" << false;
        // The error is the same one the start-up check logs with ": illegal value" at the end.
        // "Invalid JSON in release answer" is exactly 30 characters, so the cut falls just before
        // that part.
        QTest::newRow("not json") << "yt-dlp" << server << json_reply("<html></html>")
                                  << QStringList{QStringLiteral("❌ Error: Invalid JSON in release answer")} << ""
                                  << false;
        // The filler alone is as long as the limit, so the JSON around it pushes the body over.
        // The JSON is valid and names a newer release, so only the size can cause the error.
        ScriptedReply huge = json_reply("{\"tag_name\": \"2024.02.01\", \"notes\": \""
                                        + QByteArray(ReleaseChecker::max_body_bytes, 'x') + "\"}");
        // The 30-character cut falls inside the number, which is why the expected text stops after
        // three digits.
        QTest::newRow("oversized answer") << "yt-dlp" << server << huge
                                          << QStringList{QStringLiteral("❌ Error: Release answer larger than 104")}
                                          << "" << false;
        // A timeout and a refused connection share one status text, while the start-up check logs
        // them with different errors.
        QTest::newRow("no answer") << "yt-dlp" << server << stalled_reply() << QStringList{offline} << "" << false;
        QTest::newRow("connection refused") << "yt-dlp" << int(Api::Refused) << release("2024.02.01")
                                            << QStringList{offline} << "" << false;
        QTest::newRow("yt-dlp exits 1") << "yt-dlp-exit1" << server << release("2024.02.01")
                                        << QStringList{QStringLiteral("❌ Failed to read yt-dlp version")} << ""
                                        << false;
        QTest::newRow("yt-dlp hangs") << "yt-dlp-hangs" << server << release("2024.02.01")
                                      << QStringList{QStringLiteral("❌ Error: timed out after 400 ms")} << ""
                                      << false;
        QTest::newRow("empty path") << "empty path" << server << release("2024.02.01")
                                    << QStringList{QStringLiteral("❌ yt-dlp not installed")} << "" << false;
    }

    void manual_check()
    {
        QFETCH(QString, yt);
        QFETCH(int, api);
        QFETCH(ScriptedReply, reply);
        QFETCH(QStringList, statuses);
        QFETCH(QString, offered);
        QFETCH(bool, up_to_date);
        use_api(Api(api), reply);

        UpdateCheck check;
        check.set_timeouts(quick_timeouts());
        QSignalSpy status(&check, &UpdateCheck::status);
        QSignalSpy offers(&check, &UpdateCheck::offer_update);
        QSignalSpy latest(&check, &UpdateCheck::up_to_date);
        QSignalSpy finished(&check, &UpdateCheck::manual_check_finished);
        QSignalSpy notices(&check, &UpdateCheck::update_notice);
        check.manual_check_updates(ytdlp(yt));
        // Only the "checking" text is shown before the call returns.
        QCOMPARE(status.size(), 1);
        // The index is sound because exactly one status was just confirmed; everything else has to
        // wait for the event loop.
        QCOMPARE(status.first().first().toString(), QStringLiteral("⏳ Checking for updates..."));
        QVERIFY(finished.wait(10000));

        QStringList shown;
        for (const auto &arguments : std::as_const(status))
            shown.append(arguments.first().toString());
        // The whole sequence is compared, so an extra, missing or reordered status fails the row.
        QCOMPARE(shown, QStringList{QStringLiteral("⏳ Checking for updates...")} + statuses);
        if (offered.isEmpty()) {
            QVERIFY(offers.isEmpty());
        } else {
            QCOMPARE(offers.size(), 1);
            QCOMPARE(offers.first().at(0).toString(), installed_version);
            QCOMPARE(offers.first().at(1).toString(), offered);
        }
        QCOMPARE(latest.size(), up_to_date ? 1 : 0);
        if (up_to_date)
            QCOMPARE(latest.first().first().toString(), installed_version);
        // update_notice belongs to the start-up check. The manual check makes its offer through
        // offer_update, so a window connected to both doesn't ask twice.
        QVERIFY(notices.isEmpty());
    }

    void manual_check_of_a_missing_file_reports_the_error()
    {
        use_api(Api::Server, release("2024.02.01"));
        UpdateCheck check;
        check.set_timeouts(quick_timeouts());
        QSignalSpy status(&check, &UpdateCheck::status);
        QSignalSpy finished(&check, &UpdateCheck::manual_check_finished);
        check.manual_check_updates(tool(QStringLiteral("absent")));
        QVERIFY(finished.wait(10000));
        // One status for "checking" and one for the error. Unlike an empty path, a path to a
        // missing file isn't reported as "not installed" here.
        QCOMPARE(status.size(), 2);
        const QString text = status.last().first().toString();
        QVERIFY2(text.startsWith(QStringLiteral("❌ Error: ")), qPrintable(text));
        // The wording after the prefix isn't fixed, so only the prefix and the 30-character limit
        // are checked.
        QVERIFY(text.size() <= QStringLiteral("❌ Error: ").size() + 30);
        QCOMPARE(server_.request_count(release_path_), 0);
    }

    // The calls hand back at once while yt-dlp is still running; the results
    // come by signal, and overlapping checks each finish.
    void checks_never_block()
    {
        use_api(Api::Server, release("2024.02.01"));
        const QString gated = tool(QStringLiteral("yt-dlp-gated"));
        // A gate file left in place would let the script answer at once, and the checks might be
        // over before the test looks at them.
        QFile::remove(gated + QStringLiteral(".go"));

        UpdateCheck check;
        UpdateCheck::Timeouts timeouts = quick_timeouts();
        // The script is held back on purpose, so the usual 400 ms could run out on a slow machine
        // and turn the wait into a timeout error.
        timeouts.startup_version_ms = 20000;
        timeouts.manual_version_ms = 20000;
        check.set_timeouts(timeouts);
        QSignalSpy notices(&check, &UpdateCheck::update_notice);
        QSignalSpy offers(&check, &UpdateCheck::offer_update);
        QSignalSpy manual_finished(&check, &UpdateCheck::manual_check_finished);

        // One start-up and two manual checks overlap on the same object. None may cancel, replace
        // or absorb another, which the counts at the end confirm.
        check.check_for_updates(gated);
        check.manual_check_updates(gated);
        check.manual_check_updates(gated);
        // yt-dlp waits for the gate, so the checks are all still running here.
        QTest::qWait(100);
        QVERIFY(notices.isEmpty());
        QVERIFY(manual_finished.isEmpty());

        QFile gate(gated + QStringLiteral(".go"));
        // Opening for writing creates the empty file; its existence is all the scripts look for,
        // and all three are released together.
        QVERIFY(gate.open(QIODevice::WriteOnly));
        gate.close();
        QTRY_COMPARE_WITH_TIMEOUT(manual_finished.size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
        QCOMPARE(offers.size(), 2);
        // One request for each of the three checks: an answer is not shared between checks that
        // overlap.
        QCOMPARE(server_.request_count(release_path_), 3);
    }

    void release_request_is_a_plain_get()
    {
        use_api(Api::Server, release("2024.02.01"));
        ReleaseChecker checker;
        QSignalSpy finished(&checker, &ReleaseChecker::finished);
        checker.check(5000);
        // The checker counts as running as soon as check() returns, before the event loop has done
        // any work, and must have stopped by the time the result is handled.
        QVERIFY(checker.is_running());
        QVERIFY(finished.isEmpty());
        QVERIFY(finished.wait(10000));
        QVERIFY(!checker.is_running());
        const auto outcome = finished.first().first().value<ReleaseChecker::Outcome>();
        QCOMPARE(int(outcome.kind), int(Kind::Ok));
        QCOMPARE(outcome.latest, QStringLiteral("2024.02.01"));
        const auto requests = server_.requests();
        // use_api() emptied the request list, so this also shows that one check sends one request
        // and doesn't retry.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        QCOMPARE(requests.first().path, release_path_);
    }

    void release_redirect_is_followed()
    {
        use_api(Api::Server, release("2024.02.01"));
        // The target carries a different version from the one use_api() set up, so 2024.03.03 can
        // only come from following the redirect.
        server_.add_route(QStringLiteral("/moved"), release("v2024.03.03"));
        server_.add_redirect(release_path_, QStringLiteral("/moved"), 301);
        ReleaseChecker checker;
        QSignalSpy finished(&checker, &ReleaseChecker::finished);
        checker.check(5000);
        QVERIFY(finished.wait(10000));
        const auto outcome = finished.first().first().value<ReleaseChecker::Outcome>();
        QCOMPARE(int(outcome.kind), int(Kind::Ok));
        QCOMPARE(outcome.latest, QStringLiteral("2024.03.03"));
    }

    void release_body_cut_short_is_a_network_error()
    {
        ScriptedReply cut = release("2024.02.01");
        // The cut falls within the first few bytes of the JSON, so tag_name can't have arrived.
        cut.cut_after = 5;
        use_api(Api::Server, cut);
        ReleaseChecker checker;
        QSignalSpy finished(&checker, &ReleaseChecker::finished);
        checker.check(5000);
        QVERIFY(finished.wait(10000));
        const auto outcome = finished.first().first().value<ReleaseChecker::Outcome>();
        // A broken transfer has to be told apart from a complete but unreadable answer: the first
        // is NetworkError, the second OtherError, and the manual check words them differently.
        QCOMPARE(int(outcome.kind), int(Kind::NetworkError));
        QVERIFY(!outcome.error.isEmpty());
    }
};

// Runs without a GUI application, so no display is needed; the event loop it provides is what
// drives the processes, sockets and timers here.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
