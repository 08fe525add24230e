#include "MediaFixture.h"
#include "StandIn.h"
#include "StdoutCapture.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AddressRedaction.h"
#include "app/AppPaths.h"
#include "app/Console.h"
#include "app/ProcessRunner.h"
#include "app/Platform.h"
#include "download/FormatListing.h"
#include "download/QualityEntries.h"
#include "i18n/LanguageManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using orvex::test::MediaFixture;
using orvex::test::ScriptedReply;
using orvex::test::StandIn;
using orvex::test::StdoutCapture;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;

namespace {

QMap<QString, QString> string_map(std::initializer_list<std::pair<const char *, const char *>> items)
{
    QMap<QString, QString> map;
    for (const auto &[key, value] : items)
        map.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return map;
}

// A stand-in for yt-dlp that answers the listing run from files, after a
// pause, and logs when each run starts and ends (nanoseconds) with its
// process id and arguments.
class FakeYtdlp
{
public:
    struct Answer
    {
        Answer(QByteArray output_ = {}, QByteArray error_output_ = {}, int exit_code_ = 0, QByteArray sleep_ = "0")
            : output(std::move(output_)), error_output(std::move(error_output_)), exit_code(exit_code_),
              sleep(std::move(sleep_))
        {
        }
        QByteArray output;
        QByteArray error_output;
        int exit_code;
        QByteArray sleep; // seconds
    };

    explicit FakeYtdlp(const Answer &answer)
    {
        const QDir dir(dir_.path());
        write(dir.filePath(QStringLiteral("out")), answer.output);
        write(dir.filePath(QStringLiteral("err")), answer.error_output);
        write(dir.filePath(QStringLiteral("exit")), QByteArray::number(answer.exit_code));
        write(dir.filePath(QStringLiteral("sleep")), answer.sleep);
        const QByteArray folder = dir_.path().toUtf8();
        QVERIFY(!StandIn::write_script(dir_.path(), QStringLiteral("yt-dlp"),
                                       "d='" + folder + "'\n"
                                       "echo \"start $(date +%s%N) $$ $*\" >> \"$d/log\"\n"
                                       "sleep \"$(cat \"$d/sleep\")\"\n"
                                       "cat \"$d/out\"\n"
                                       "cat \"$d/err\" >&2\n"
                                       "echo \"end $(date +%s%N) $$\" >> \"$d/log\"\n"
                                       "exit \"$(cat \"$d/exit\")\"\n").isEmpty());
    }

    QString path() const { return QDir(dir_.path()).filePath(QStringLiteral("yt-dlp")); }

    // Lines of the log split into words: {"start", "<ns>", "<pid>", arguments...}.
    QList<QStringList> log() const
    {
        QFile file(QDir(dir_.path()).filePath(QStringLiteral("log")));
        QList<QStringList> lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                lines.append(QString::fromUtf8(line).split(u' '));
        }
        return lines;
    }

    QList<qint64> started_pids() const
    {
        QList<qint64> pids;
        for (const QStringList &line : log()) {
            if (line.value(0) == QLatin1String("start"))
                pids.append(line.value(2).toLongLong());
        }
        return pids;
    }

private:
    static void write(const QString &file_path, const QByteArray &bytes)
    {
        QFile file(file_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir dir_;
};

const QByteArray fake_table = "ID EXT RESOLUTION |  TBR PROTO | VCODEC       VBR ACODEC     ABR ASR MORE INFO\n"
                              "------------------------------------------------------------------\n"
                              "2  m4a audio only |  64k dash  | audio only       mp4a.40.2  64k 44k DASH audio\n"
                              "0  mp4 320x240    | 164k dash  | avc1.42c01e 164k video only         DASH video\n"
                              "18 mp4 640x360    | 12.00MiB 500k https | avc1 mp4a.40.2\n";
// The information record as yt-dlp prints it after the table: one line.
const QByteArray fake_information = "{\"title\": \"Fake page\\nline two\", \"duration\": 3, \"channel\": \"Loopback\", "
                                    "\"formats\": [{\"format_id\": \"0\", \"filesize\": 2048}, {\"format_id\": \"2\", "
                                    "\"filesize\": null}]}\n";

const FormatRecord *find(const ListingResult &result, const QString &id)
{
    for (const FormatRecord &record : result.formats) {
        if (record.format_id == id)
            return &record;
    }
    return nullptr;
}

struct Answer
{
    bool ok = false;
    QString message;
    ListingResult result;
};

} // namespace

class TestFormatListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    // With the installed yt-dlp and the loopback media.
    void lists_the_dash_manifest();
    void sizes_come_from_the_page_information();
    void missing_page_gives_a_mapped_message();
    void slow_table_run_times_out();
    void option_like_address_never_reaches_ytdlp_data();
    void option_like_address_never_reaches_ytdlp();
    void missing_program_fails_the_listing();
    void configuration_files_run_nothing();
    void console_keeps_no_password_data();
    void console_keeps_no_password();

    // With a stand-in yt-dlp whose timing and answers the test decides.
    void one_run_gives_table_and_information();
    void information_trouble_never_fails_the_listing_data();
    void information_trouble_never_fails_the_listing();
    void table_failures_data();
    void table_failures();
    void abandoned_listing_never_answers_data();
    void abandoned_listing_never_answers();

private:
    QString media_url(const QString &relative) const { return server_->url(MediaFixture::url_path(relative)).toString(); }
    Answer list(FormatListing &listing, const QString &ytdlp, const QString &url, int wait_ms = 90000);

    QString ytdlp_;
    std::unique_ptr<TestHttpServer> server_;
};

void TestFormatListing::initTestCase()
{
    TestEnvironment::isolate();
    AppPaths::set_script_dir(TestEnvironment::make_program_dir());
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    const MediaFixture &fixture = MediaFixture::instance();
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    server_ = std::make_unique<TestHttpServer>();
    fixture.serve(*server_);

    // A SMIL document offering the DASH manifest and the progressive file with
    // a size: yt-dlp's page information then knows the exact size of one format.
    ScriptedReply smil;
    smil.content_type = "application/smil+xml";
    smil.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<smil xmlns=\"http://www.w3.org/2005/SMIL21/Language\">\n"
                "<head><meta name=\"title\" content=\"Fixture show\"/></head>\n"
                "<body><switch>\n"
                "<video src=\"" + media_url(QStringLiteral("dash/manifest.mpd")).toUtf8() + "\"/>\n"
                "<video src=\"" + media_url(QStringLiteral("progressive.mp4")).toUtf8()
                + "\" size=\"123456\" width=\"320\" height=\"240\" system-bitrate=\"400000\"/>\n"
                "</switch></body></smil>\n";
    server_->add_route(QStringLiteral("/show.smil"), smil);

    ScriptedReply slow;
    slow.delay_ms = 20000;
    slow.body = "<html></html>";
    server_->add_route(QStringLiteral("/slow"), slow);
}

void TestFormatListing::init()
{
    lang().set_current_language(QStringLiteral("en"));
    server_->clear_requests();
}

Answer TestFormatListing::list(FormatListing &listing, const QString &ytdlp, const QString &url, int wait_ms)
{
    QSignalSpy spy(&listing, &FormatListing::finished);
    listing.try_fetch_formats(ytdlp, url);
    Answer answer;
    [&] {
        QVERIFY(listing.is_running());
        QCOMPARE(spy.count(), 0); // never answered inside the call
        QVERIFY(spy.wait(wait_ms));
        QCOMPARE(spy.count(), 1);
        QVERIFY(!listing.is_running());
    }();
    if (spy.count() == 1) {
        answer.ok = spy.at(0).at(0).toBool();
        answer.message = spy.at(0).at(1).toString();
        answer.result = spy.at(0).at(2).value<ListingResult>();
    }
    return answer;
}

void TestFormatListing::lists_the_dash_manifest()
{
    FormatListing listing;
    const QString url = media_url(QStringLiteral("dash/manifest.mpd"));
    const Answer answer = list(listing, ytdlp_, url);
    QVERIFY2(answer.ok, qPrintable(answer.message));
    QVERIFY(answer.message.isEmpty());
    const ListingResult &result = answer.result;

    QCOMPARE(result.formats.size(), 3);
    QCOMPARE(result.video_count(), 2);
    QCOMPARE(result.audio_count(), 1);
    QCOMPARE(result.image_count(), 0);
    QCOMPARE(find(result, QStringLiteral("2"))->type, QStringLiteral("audio_only"));
    QCOMPARE(find(result, QStringLiteral("0"))->type, QStringLiteral("video_only"));
    QCOMPARE(find(result, QStringLiteral("0"))->resolution, QStringLiteral("320x240"));
    QCOMPARE(find(result, QStringLiteral("1"))->protocol, QStringLiteral("dash"));

    // The page information arrived: its fields over the defaults, and a size
    // text for every format (DASH gives no exact sizes).
    QCOMPARE(result.info.value(QStringLiteral("title")).toString(), QStringLiteral("manifest"));
    QCOMPARE(result.info.value(QStringLiteral("webpage_url")).toString(), url);
    QCOMPARE(result.info.value(QStringLiteral("channel")).toString(), QStringLiteral("Unknown"));
    QVERIFY(!result.info.contains(QStringLiteral("formats")));
    const QMap<QString, QString> sizes = string_map({{"0", "Unknown"}, {"1", "Unknown"}, {"2", "Unknown"}});
    QCOMPARE(result.format_sizes, sizes);
    QCOMPARE(result.info.value(QStringLiteral("format_sizes")).toMap().size(), 3);
    for (const FormatRecord &record : result.formats)
        QCOMPARE(record.filesize_text, QStringLiteral("Unknown"));

    // One run read the manifest once.
    QCOMPARE(server_->request_count(MediaFixture::url_path(QStringLiteral("dash/manifest.mpd"))), 1);

    const QualityEntries::Lists lists = QualityEntries::build(result);
    QCOMPARE(lists.video.size(), 2);
    QCOMPARE(lists.audio, QStringList{QStringLiteral("[ID: 2] 🎵 Audio | 44.0kbps | M4A")});
    QVERIFY(QualityEntries::is_video_only(lists.video.first()));
}

void TestFormatListing::sizes_come_from_the_page_information()
{
    FormatListing listing;
    const Answer answer = list(listing, ytdlp_, server_->url(QStringLiteral("/show.smil")).toString());
    QVERIFY2(answer.ok, qPrintable(answer.message));
    const ListingResult &result = answer.result;
    QCOMPARE(result.info.value(QStringLiteral("title")).toString(), QStringLiteral("Fixture show"));

    // The table shows this size in KiB, which the table reader does not take;
    // the exact size comes from the page information.
    const FormatRecord *progressive = find(result, QStringLiteral("http-400"));
    QVERIFY(progressive);
    QVERIFY(!progressive->filesize_bytes);
    QCOMPARE(progressive->type, QStringLiteral("both"));
    QCOMPARE(progressive->filesize_text, QStringLiteral("120.6 KB"));
    QCOMPARE(result.format_sizes.value(QStringLiteral("dash-0")), QStringLiteral("Unknown"));

    QVERIFY(find(result, QStringLiteral("dash-0")));
    QCOMPARE(find(result, QStringLiteral("dash-0"))->type, QStringLiteral("video_only"));
    QCOMPARE(find(result, QStringLiteral("dash-2"))->type, QStringLiteral("audio_only"));

    const QualityEntries::Lists lists = QualityEntries::build(result);
    QCOMPARE(lists.video.first(), QStringLiteral("[ID: http-400] ✅ Video+Audio | 320x240 | MP4 | Size: 120.6 KB"));
    QVERIFY(lists.video.contains(QStringLiteral("[ID: dash-0] 🎥 Video only | 320x240 [DASH] | MP4")));
    QCOMPARE(lists.audio.size(), 1);
}

void TestFormatListing::missing_page_gives_a_mapped_message()
{
    FormatListing listing;
    const Answer answer = list(listing, ytdlp_, media_url(QStringLiteral("no/such/page.mpd")));
    QVERIFY(!answer.ok);
    QCOMPARE(answer.message, QStringLiteral("Video unavailable or removed."));
    QVERIFY(answer.result.formats.isEmpty());
    QVERIFY(server_->request_count(MediaFixture::url_path(QStringLiteral("no/such/page.mpd"))) >= 1);
}

void TestFormatListing::slow_table_run_times_out()
{
    FormatListing listing;
    listing.set_timeout(1500);
    QElapsedTimer clock;
    clock.start();
    const Answer answer = list(listing, ytdlp_, server_->url(QStringLiteral("/slow")).toString(), 15000);
    QVERIFY(!answer.ok);
    QCOMPARE(answer.message, QStringLiteral("yt-dlp timeout. The URL may be unavailable or slow."));
    QVERIFY(clock.elapsed() < 10000);
}

void TestFormatListing::option_like_address_never_reaches_ytdlp_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("an option") << QStringLiteral("-F");
    QTest::newRow("an option with a value") << QStringLiteral("--exec=touch /tmp/x");
    QTest::newRow("blanks before the dash") << QStringLiteral("  -o/tmp/x http://127.0.0.1/");
}

void TestFormatListing::option_like_address_never_reaches_ytdlp()
{
    QFETCH(QString, url);
    FakeYtdlp fake({fake_table + fake_information});
    for (const char *language : {"en", "ar"}) {
        lang().set_current_language(QLatin1String(language));
        FormatListing listing;
        const Answer answer = list(listing, fake.path(), url, 5000);
        QVERIFY(!answer.ok);
        QCOMPARE(answer.message, orvex::tr("invalid_url_option"));
    }
    QVERIFY(fake.log().isEmpty());

    // The installed yt-dlp is not started either: the server hears nothing.
    FormatListing listing;
    const Answer answer = list(listing, ytdlp_, url + server_->url(QStringLiteral("/show.smil")).toString(), 5000);
    QVERIFY(!answer.ok);
    QVERIFY(server_->requests().isEmpty());
}

void TestFormatListing::missing_program_fails_the_listing()
{
    FormatListing listing;
    const QString missing = QDir(TestEnvironment::make_program_dir()).filePath(QStringLiteral("yt-dlp"));
    const Answer answer = list(listing, missing, media_url(QStringLiteral("dash/manifest.mpd")), 10000);
    QVERIFY(!answer.ok);
    QVERIFY(!answer.message.isEmpty());
    QVERIFY(server_->requests().isEmpty());
}

// A "yt-dlp.conf" in the program folder (the first download folder, where a
// direct download can put one) or where yt-dlp runs: its --exec would run a
// command as soon as the page is read, and Get Formats reads it.
void TestFormatListing::configuration_files_run_nothing()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString marker = scratch.filePath(QStringLiteral("marker"));
    const QByteArray conf = "--exec \"pre_process:touch " + QFile::encodeName(marker) + "\"\n";
    const QStringList places{QDir(AppPaths::get_script_dir()).filePath(QStringLiteral("yt-dlp.conf")),
                             QDir(ProcessRunner::default_working_directory()).filePath(QStringLiteral("yt-dlp.conf"))};
    const auto remove = qScopeGuard([&places] {
        for (const QString &place : places)
            QFile::remove(place);
    });
    for (const QString &place : places) {
        QFile file(place);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(conf);
    }
    const QString url = media_url(QStringLiteral("progressive.mp4"));

    // yt-dlp obeys such a file in the folder it runs in, if nothing stops it.
    test::ToolRun::Options options;
    options.working_dir = AppPaths::get_script_dir();
    QVERIFY(test::ToolRun::run(ytdlp_, {QStringLiteral("-F"), url}, options).finished);
    QVERIFY2(QFile::exists(marker), "the stand-in configuration did not take effect");
    QVERIFY(QFile::remove(marker));

    FormatListing listing;
    const Answer answer = list(listing, ytdlp_, url);
    QVERIFY2(answer.ok, qPrintable(answer.message));
    QVERIFY(!QFile::exists(marker));
}

void TestFormatListing::console_keeps_no_password_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown_address");
    QTest::addColumn<QString>("shown_text");

    QTest::newRow("no credentials") << QStringLiteral("https://host.example/v?id=1") << QStringLiteral("ERROR: 404")
                                    << QStringLiteral("https://host.example/v?id=1") << QStringLiteral("ERROR: 404");
    QTest::newRow("user only") << QStringLiteral("https://ann@host.example/v") << QStringLiteral("ann@host.example")
                               << QStringLiteral("https://ann@host.example/v") << QStringLiteral("ann@host.example");
    QTest::newRow("user and password")
        << QStringLiteral("https://ann:s3cret@host.example/v")
        << QStringLiteral("[generic] Extracting URL: https://ann:s3cret@host.example/v")
        << QStringLiteral("https://ann@host.example/v") << QStringLiteral("[generic] Extracting URL: https://ann@host.example/v");
    QTest::newRow("encoded password, printed decoded")
        << QStringLiteral("http://ann:p%40ss%20w@127.0.0.1:8/x") << QStringLiteral("ann:p@ss w@127.0.0.1 failed")
        << QStringLiteral("http://ann@127.0.0.1:8/x") << QStringLiteral("ann@127.0.0.1 failed");
    QTest::newRow("not an address") << QStringLiteral("-x") << QStringLiteral("-x") << QStringLiteral("-x")
                                    << QStringLiteral("-x");
}

// What the console says about an address never carries its password: the
// listing's own lines, and yt-dlp's error text that it passes on.
void TestFormatListing::console_keeps_no_password()
{
    QFETCH(QString, address);
    QFETCH(QString, text);
    QFETCH(QString, shown_address);
    QFETCH(QString, shown_text);
    QCOMPARE(AddressRedaction::address(address), shown_address);
    QCOMPARE(AddressRedaction::scrub(text, address), shown_text);
    if (qstrcmp(QTest::currentDataTag(), "user and password") != 0)
        return;

    QUrl url = server_->url(MediaFixture::url_path(QStringLiteral("no-such-clip.mp4")));
    url.setUserName(QStringLiteral("ann"));
    url.setPassword(QStringLiteral("s3cret"));
    FormatListing listing;
    StdoutCapture capture;
    const Answer answer = list(listing, ytdlp_, url.toString());
    const QString console = capture.text();
    QVERIFY(!answer.ok);
    QVERIFY2(console.contains(QStringLiteral("ann@127.0.0.1")), qPrintable(console));
    QVERIFY2(!console.contains(QStringLiteral("s3cret")), qPrintable(console));
}

void TestFormatListing::one_run_gives_table_and_information()
{
    if constexpr (!orvex::IS_LINUX)
        QSKIP("the stand-in yt-dlp is a POSIX shell script using GNU date");
    FakeYtdlp fake({fake_table + fake_information});
    FormatListing listing;
    const Answer answer = list(listing, fake.path(), QStringLiteral("https://example.org/watch?v=1"), 20000);
    QVERIFY2(answer.ok, qPrintable(answer.message));

    // One yt-dlp run asked for both.
    const QList<QStringList> log = fake.log();
    QCOMPARE(fake.started_pids().size(), 1);
    QVERIFY(log.first().contains(QStringLiteral("-F")));
    QVERIFY(log.first().contains(QStringLiteral("--dump-single-json")));

    // The table and the record ended up in the one result.
    const ListingResult &result = answer.result;
    QCOMPARE(result.formats.size(), 3);
    QCOMPARE(result.info.value(QStringLiteral("title")).toString(), QStringLiteral("Fake page\nline two"));
    QCOMPARE(result.info.value(QStringLiteral("channel")).toString(), QStringLiteral("Loopback"));
    QCOMPARE(find(result, QStringLiteral("0"))->filesize_text, QStringLiteral("2.0 KB"));
    QCOMPARE(find(result, QStringLiteral("2"))->filesize_text, QStringLiteral("Unknown"));
    // Not covered by the information: the table's own size stays, shown readable.
    QCOMPARE(find(result, QStringLiteral("18"))->filesize_text, QString());
    QCOMPARE(QualityEntries::display_text(*find(result, QStringLiteral("18")), result.format_sizes),
             QStringLiteral("[ID: 18] ✅ Video+Audio | 640x360 | MP4 | Size: 12.0 MB"));
}

void TestFormatListing::information_trouble_never_fails_the_listing_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::newRow("no record after the table") << fake_table;
    QTest::newRow("record cut off") << fake_table + "{\"title\": \"Fake";
    QTest::newRow("record that is no object") << fake_table + "{}}\n";
    QTest::newRow("blank lines after the table") << fake_table + "\n\n";
}

void TestFormatListing::information_trouble_never_fails_the_listing()
{
    if constexpr (!orvex::IS_LINUX)
        QSKIP("the stand-in yt-dlp is a POSIX shell script using GNU date");
    QFETCH(QByteArray, output);
    FakeYtdlp fake({output, "ERROR: boom\n", 0});
    FormatListing listing;
    const Answer answer = list(listing, fake.path(), QStringLiteral("https://example.org/watch?v=1"), 20000);
    QVERIFY2(answer.ok, qPrintable(answer.message));
    const ListingResult &result = answer.result;
    QCOMPARE(result.formats.size(), 3);
    QCOMPARE(result.info.value(QStringLiteral("title")).toString(), QStringLiteral("Unknown"));
    QCOMPARE(result.info.value(QStringLiteral("duration")).toInt(), 0);
    QVERIFY(result.format_sizes.isEmpty());
    QCOMPARE(find(result, QStringLiteral("0"))->filesize_text, QString());
}

void TestFormatListing::table_failures_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error_output");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("message");
    QTest::newRow("error on standard error")
        << QByteArray("ignored") << QByteArray("ERROR: [youtube] abc: Private video\n") << 1
        << QStringLiteral("Video is private and cannot be accessed.");
    QTest::newRow("error on standard output only")
        << QByteArray("ERROR: Unsupported URL: https://example.org/\n") << QByteArray() << 2
        << QStringLiteral("URL not supported or invalid.");
    QTest::newRow("no text at all") << QByteArray() << QByteArray() << 1
                                    << QStringLiteral("URL error: Unknown error");
    QTest::newRow("success without a table") << QByteArray("nothing to list\n") << QByteArray() << 0
                                             << QStringLiteral("❌ No available formats found");
    QTest::newRow("success with a record but no table")
        << QByteArray("{\"title\": \"10 x 20\"}\n") << QByteArray() << 0 << QStringLiteral("❌ No available formats found");
}

void TestFormatListing::table_failures()
{
    if constexpr (!orvex::IS_LINUX)
        QSKIP("the stand-in yt-dlp is a POSIX shell script using GNU date");
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error_output);
    QFETCH(int, exit_code);
    QFETCH(QString, message);
    FakeYtdlp fake({output, error_output, exit_code, "0"});
    FormatListing listing;
    QElapsedTimer clock;
    clock.start();
    const Answer answer = list(listing, fake.path(), QStringLiteral("https://example.org/watch?v=1"), 20000);
    QVERIFY(!answer.ok);
    QCOMPARE(answer.message, message);
    QVERIFY(answer.result.formats.isEmpty());
    QVERIFY(clock.elapsed() < 20000);
    for (const qint64 pid : fake.started_pids())
        QTRY_VERIFY(!StandIn::process_alive(pid));
}

void TestFormatListing::abandoned_listing_never_answers_data()
{
    QTest::addColumn<bool>("cancel_first");
    QTest::newRow("cancelled, then a new listing") << true;
    QTest::newRow("a new listing replaces it") << false;
}

void TestFormatListing::abandoned_listing_never_answers()
{
    if constexpr (!orvex::IS_LINUX)
        QSKIP("the stand-in yt-dlp is a POSIX shell script using GNU date");
    QFETCH(bool, cancel_first);
    // The first listing would answer after one second, the second after two:
    // an answer of the first would come before the second's.
    FakeYtdlp first({fake_table + "{\"title\": \"first\"}\n", {}, 0, "1"});
    FakeYtdlp second({fake_table + "{\"title\": \"second\"}\n", {}, 0, "2"});
    FormatListing listing;
    QSignalSpy spy(&listing, &FormatListing::finished);
    listing.try_fetch_formats(first.path(), QStringLiteral("https://example.org/1"));
    QTRY_COMPARE(first.started_pids().size(), 1);
    if (cancel_first) {
        listing.cancel();
        QVERIFY(!listing.is_running());
    }
    listing.try_fetch_formats(second.path(), QStringLiteral("https://example.org/2"));
    QVERIFY(listing.is_running());
    QVERIFY(spy.wait(20000));
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy.at(0).at(0).toBool());
    QCOMPARE(spy.at(0).at(2).value<ListingResult>().info.value(QStringLiteral("title")).toString(),
             QStringLiteral("second"));
    for (const qint64 pid : first.started_pids())
        QVERIFY(!StandIn::process_alive(pid));
}

QTEST_GUILESS_MAIN(TestFormatListing)
#include "tst_format_listing.moc"
