/*
 * Runs yt-dlp, the program's own file download and the download queue against local HTTP servers,
 * and checks what the download options change on the wire and on disk. One server plays the origin
 * and the other the proxy; both serve the same fixture files and record their requests, which the
 * tests read back. A test puts its options in force before it builds a command or starts a
 * download, since the requests themselves carry no proxy, cookies or speed limit. The servers and
 * tools are set up once for the run, so init() clears the recorded requests and cleanup() takes
 * the options and the proxy out of force.
 */
#include "FileBytes.h"
#include "MediaFixture.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/JsonFile.h"
#include "download/DirectDownload.h"
#include "download/DownloadRunner.h"
#include "downloads/DownloadQueue.h"
#include "downloads/DownloadRecord.h"
#include "i18n/LanguageManager.h"
#include "net/NetworkProxy.h"
#include "options/DownloadOptions.h"
#include "tools/YtdlpCommand.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using orvex::CommandArguments;
using orvex::DirectDownload;
using orvex::DownloadOptions;
using orvex::DownloadQueue;
using orvex::DownloadRecord;
using orvex::DownloadRunner;
using orvex::JsonFile;
using orvex::NetworkProxy;
using orvex::ordered_json;
using orvex::YtdlpCommand;
using orvex::YtdlpDownloadRequest;
using orvex::test::FileBytes;
using orvex::test::MediaFixture;
using orvex::test::ScriptedReply;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;
using orvex::test::ToolRun;
using State = orvex::DownloadRecord::State;

namespace {

// An upper bound and not an expected time: the waits end as soon as their condition holds, so a
// generous value costs nothing when all goes well.
constexpr int download_timeout_ms = 90 * 1000;

// A page whose one <video> is the fixture's progressive file: yt-dlp takes
// the page's title for the video's.
const char titled_page[] = "<!DOCTYPE html><html><head><title>Orvex Tagged Clip</title></head><body>"
                           "<video controls><source src=\"progressive.mp4\" type=\"video/mp4\"></video>"
                           "</body></html>";

// Gives the state as text so that a failed comparison can be read. An id the queue no longer knows
// becomes "(gone)" instead of a null pointer being followed.
QString state_of(const DownloadQueue &queue, quint64 id)
{
    const DownloadRecord *record = queue.find(id);
    return record ? DownloadRecord::state_name(record->state) : QStringLiteral("(gone)");
}

// Leaves the name pattern out on purpose: the queue gives a new row the pattern in force when it
// is added, and two tests below depend on that.
DownloadRecord media_record(const QString &url, const QString &folder)
{
    DownloadRecord record;
    record.kind = DownloadRecord::Kind::Media;
    record.url = url;
    record.folder = folder;
    record.format = QStringLiteral("best");
    record.origin = QStringLiteral("download");
    return record;
}

// Adds up the unfinished files directly in the folder. It gives 0 while there are none, so it can
// be polled from the moment a download starts.
qint64 partial_bytes(const QString &folder)
{
    qint64 bytes = 0;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.part")}, QDir::Files);
    for (const QFileInfo &file : files)
        bytes += file.size();
    return bytes;
}

// The request targets a server received, for a failure message.
QString targets_of(const QList<TestHttpServer::Request> &requests)
{
    QStringList targets;
    for (const TestHttpServer::Request &request : requests)
        targets << QString::fromLatin1(request.method + ' ' + request.target);
    return targets.join(QStringLiteral(", "));
}

} // namespace

class TestDownloadOptionsNet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void proxy_carries_every_request_data();
    void proxy_carries_every_request();
    void cookies_file_reaches_the_server_and_stays_unchanged();
    void speed_limit_holds_the_transfer();
    void embedded_metadata_and_the_name_pattern();
    void paused_row_resumes_under_the_pattern_it_began_with();

private:
    DownloadRunner::Request runner_request(const QString &url, const QString &folder) const;

    // Points to the one shared fixture and does not own it.
    const MediaFixture *fixture_ = nullptr;
    std::unique_ptr<TestHttpServer> origin_;
    std::unique_ptr<TestHttpServer> proxy_;
    QString ytdlp_;
    QString ffmpeg_;
    // The bytes of the progressive file, against which finished downloads are compared whole.
    QByteArray source_;
};

void TestDownloadOptionsNet::initTestCase()
{
    TestEnvironment::isolate();
    // The test environment lets children reach 127.0.0.1 past any proxy;
    // here the proxy itself is on 127.0.0.1 and must see those requests.
    qunsetenv("no_proxy");
    // Programs look for either spelling, so both have to go; one left over would let yt-dlp pass
    // the proxy by.
    qunsetenv("NO_PROXY");
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
    ORVEX_REQUIRE_TOOL("ffprobe");
    fixture_ = &MediaFixture::instance();
    QVERIFY2(fixture_->ok(), qPrintable(fixture_->error()));
    // Both servers live until the end of the run, so routes added by one test stay in place for
    // the following ones; the tests use paths of their own for that reason.
    origin_ = std::make_unique<TestHttpServer>();
    fixture_->serve(*origin_);
    // The proxy answers from the same files, so a request that went through
    // it never reaches the origin.
    proxy_ = std::make_unique<TestHttpServer>();
    fixture_->serve(*proxy_);
    source_ = FileBytes::read_all(fixture_->progressive_mp4());
    // With an empty source, a download that produced an empty file would still compare equal.
    QVERIFY(!source_.isEmpty());
    ScriptedReply page;
    page.body = titled_page;
    page.content_type = "text/html; charset=utf-8";
    // The page lies under the fixture's own path, so its relative link "progressive.mp4" leads to
    // the file served there.
    origin_->add_route(MediaFixture::url_path(QStringLiteral("tagged.html")), page);
}

void TestDownloadOptionsNet::init()
{
    orvex::lang().set_current_language(QStringLiteral("en"));
    // The servers keep recording from test to test. Without this, requests from an earlier test
    // would count in checks such as "none to the origin".
    origin_->clear_requests();
    proxy_->clear_requests();
}

// Runs after failures too. Both settings hold for the whole process, so a proxy or cookies left
// over would change every later test.
void TestDownloadOptionsNet::cleanup()
{
    DownloadOptions::put_in_force(DownloadOptions::none());
    NetworkProxy::apply(QString());
}

// Holds nothing about cookies or a proxy. What the cookies test sees at the server can therefore
// only come from the options in force.
DownloadRunner::Request TestDownloadOptionsNet::runner_request(const QString &url, const QString &folder) const
{
    DownloadRunner::Request request;
    request.ytdlp_path = ytdlp_;
    request.url = url;
    request.download_type = QStringLiteral("video_and_audio");
    request.format_id = QStringLiteral("best");
    request.download_directory = folder;
    return request;
}

void TestDownloadOptionsNet::proxy_carries_every_request_data()
{
    QTest::addColumn<QString>("run");
    QTest::newRow("a download") << "download";
    QTest::newRow("a format listing") << "listing";
    QTest::newRow("the program's own file download") << "direct";
}

void TestDownloadOptionsNet::proxy_carries_every_request()
{
    QFETCH(QString, run);
    QTemporaryDir folder;
    DownloadOptions options = DownloadOptions::none();
    options.proxy = QStringLiteral("http://127.0.0.1:%1").arg(proxy_->port());
    DownloadOptions::put_in_force(options);
    // Two separate steps: the options in force reach yt-dlp's command line, while this one sets
    // the proxy for Qt's own network requests, which the "direct" run uses.
    QVERIFY(NetworkProxy::apply(options.proxy));

    // Kept in a variable because the expected form of the proxied requests is built from it below;
    // the "direct" run replaces it.
    QString origin_host = QStringLiteral("127.0.0.1:%1").arg(origin_->port());
    if (run == u"direct") {
        // Qt never sends a loopback address through a proxy; 0.0.0.0 reaches
        // this machine too (the origin, were the proxy left out) and is not
        // one of those.
        origin_host = QStringLiteral("0.0.0.0:%1").arg(origin_->port());
        DirectDownload download;
        // The spy is connected before start(), so a download that ends early cannot be missed. The
        // first argument of the signal is success; the second is the file's path, or on failure
        // the text shown in the message.
        QSignalSpy finished(&download, &DirectDownload::finished);
        download.start(QUrl(QStringLiteral("http://") + origin_host + MediaFixture::url_path(u"progressive.mp4"_qs)),
                       folder.path());
        QVERIFY(finished.wait(download_timeout_ms));
        QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(finished.at(0).at(1).toString()));
        QCOMPARE(FileBytes::read_all(finished.at(0).at(1).toString()), source_);
    } else {
        CommandArguments command;
        if (run == u"download") {
            YtdlpDownloadRequest request;
            request.url = origin_->url(MediaFixture::url_path(u"progressive.mp4"_qs)).toString();
            request.format = QStringLiteral("best");
            request.output_folder = folder.path();
            command = YtdlpCommand::download(request);
        } else {
            command = YtdlpCommand::format_listing(
                origin_->url(MediaFixture::url_path(u"dash/manifest.mpd"_qs)).toString());
        }
        QVERIFY(command.ok());
        // --ignore-config comes first so that a yt-dlp configuration on the machine cannot add
        // options of its own, and the proxy follows directly. The check pins this order for the
        // download and the listing alike.
        QCOMPARE(command.arguments.mid(0, 3),
                 QStringList({u"--ignore-config"_qs, u"--proxy"_qs, options.proxy}));
        const ToolRun::Result result = ToolRun::run(ytdlp_, command.arguments);
        QVERIFY2(result.exit_code == 0, qPrintable(result.describe()));
        // A download is judged by its bytes. A listing leaves no file, so its printed table is
        // searched for signs of the manifest's formats.
        if (run == u"download")
            QCOMPARE(FileBytes::read_all(folder.filePath(u"progressive.mp4"_qs)), source_);
        else
            QVERIFY2(result.out.contains("dash") || result.out.contains("video only"), result.out.constData());
    }

    // Every request went to the proxy, in the form a proxy receives, and none to the origin.
    const QList<TestHttpServer::Request> through = proxy_->requests();
    // Without a single request the loop below would pass with nothing checked.
    QVERIFY(!through.isEmpty());
    const QByteArray absolute = QByteArray("http://").append(origin_host.toLatin1()).append('/');
    for (const TestHttpServer::Request &request : through)
        QVERIFY2(request.target.startsWith(absolute), qPrintable(targets_of(through)));
    QVERIFY2(origin_->requests().isEmpty(), qPrintable(targets_of(origin_->requests())));
}

void TestDownloadOptionsNet::cookies_file_reaches_the_server_and_stays_unchanged()
{
    QTemporaryDir folder;
    QTemporaryDir user;
    const QString cookies = user.filePath(QStringLiteral("cookies.txt"));
    // One line in the Netscape format, its fields separated by tabs: domain, subdomain flag, path,
    // secure flag, expiry, name, value. The secure flag must be FALSE, as the server speaks plain
    // HTTP and the cookie would otherwise be held back.
    const QByteArray text = "# Netscape HTTP Cookie File\n"
                            "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tsession\tabc123\n";
    FileBytes::write(cookies, text);
    const QFileInfo before(cookies);
    // Read before the downloads start, because a rewrite with the same content would leave the
    // bytes equal and show only in the time.
    const QDateTime modified = before.lastModified();

    DownloadOptions options = DownloadOptions::none();
    options.cookies = DownloadOptions::Cookies::File;
    options.cookies_file = cookies;
    DownloadOptions::put_in_force(options);

    // Two downloads at once, each with a copy of its own.
    ScriptedReply slow;
    // 32768 bytes every 20 ms is at most about 1.6 MB a second, slow enough for the two transfers
    // to overlap instead of running one after the other.
    slow.chunk_size = 32768;
    slow.chunk_delay_ms = 20;
    // Two addresses for one file give two output names in the same folder and let the requests be
    // counted separately.
    origin_->serve_file(u"/cookie/first.mp4"_qs, fixture_->progressive_mp4(), slow);
    origin_->serve_file(u"/cookie/second.mp4"_qs, fixture_->progressive_mp4(), slow);
    DownloadRunner first;
    DownloadRunner second;
    QSignalSpy first_done(&first, &DownloadRunner::finished);
    QSignalSpy second_done(&second, &DownloadRunner::finished);
    first.start(runner_request(origin_->url(u"/cookie/first.mp4"_qs).toString(), folder.path()));
    second.start(runner_request(origin_->url(u"/cookie/second.mp4"_qs).toString(), folder.path()));
    // Both signals arrive through the event loop, which this wait keeps running; start() itself
    // does not wait for the download.
    QTRY_VERIFY_WITH_TIMEOUT(first_done.size() == 1 && second_done.size() == 1, download_timeout_ms);
    for (const QSignalSpy *done : {&first_done, &second_done}) {
        const auto outcome = done->at(0).at(0).value<DownloadRunner::Outcome>();
        QVERIFY2(outcome.kind == DownloadRunner::Outcome::Kind::Success, qPrintable(outcome.message));
    }
    QCOMPARE(FileBytes::read_all(folder.filePath(u"first.mp4"_qs)), source_);
    QCOMPARE(FileBytes::read_all(folder.filePath(u"second.mp4"_qs)), source_);

    // Every request of both carried the cookie.
    int seen = 0;
    // Covers every request to the origin, not just the last: yt-dlp may look at an address before
    // it fetches it, and that request needs the cookie too.
    for (const TestHttpServer::Request &request : origin_->requests()) {
        QVERIFY2(request.header("cookie").contains("session=abc123"),
                 qPrintable(QString::fromLatin1(request.target + " without the cookie")));
        ++seen;
    }
    QVERIFY(origin_->request_count(u"/cookie/first.mp4"_qs) > 0);
    QVERIFY(origin_->request_count(u"/cookie/second.mp4"_qs) > 0);
    QVERIFY(seen >= 2);
    // yt-dlp rewrote its copies at the end, never the user's file.
    QCOMPARE(FileBytes::read_all(cookies), text);
    QCOMPARE(QFileInfo(cookies).lastModified(), modified);
}

void TestDownloadOptionsNet::speed_limit_holds_the_transfer()
{
    // 600 KiB at 200 KiB/s: three seconds, where loopback alone takes a few milliseconds.
    constexpr qint64 limit = 200 * 1024;
    // Filled from a generator with a fixed seed, so each run sends the same bytes and a failure
    // can be repeated.
    QByteArray body(600 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : body)
        byte = char(generator.bounded(256));
    // The download is the last GET: yt-dlp looks at the address once before it.
    auto last_get = std::make_shared<std::atomic<qint64>>(0);
    // The server keeps this handler after the test has returned, so the body is captured by value
    // and the time lives in a shared pointer. It is atomic because it is written while serving and
    // read by the test.
    origin_->add_handler(u"/limit/big.mp4"_qs, [body, last_get](const TestHttpServer::Request &request) {
        if (request.method == "GET")
            last_get->store(QDateTime::currentMSecsSinceEpoch());
        ScriptedReply reply;
        reply.body = body;
        reply.content_type = "video/mp4";
        // Without ranges the file comes as one whole reply, so the time of the last GET is the
        // start of the entire transfer.
        reply.accept_ranges = false;
        return reply;
    });

    QTemporaryDir folder;
    DownloadOptions options = DownloadOptions::none();
    options.speed_limit = QStringLiteral("200K");
    DownloadOptions::put_in_force(options);
    YtdlpDownloadRequest request;
    request.url = origin_->url(u"/limit/big.mp4"_qs).toString();
    request.format = QStringLiteral("best");
    request.output_folder = folder.path();
    const CommandArguments command = YtdlpCommand::download(request);
    QVERIFY(command.ok());
    const ToolRun::Result result = ToolRun::run(ytdlp_, command.arguments);
    QVERIFY2(result.exit_code == 0, qPrintable(result.describe()));
    QCOMPARE(FileBytes::read_all(folder.filePath(u"big.mp4"_qs)), body);
    // The last byte's write (the server sends no date of its own for the
    // file), not yt-dlp's exit, which a busy machine delays.
    const qint64 ended = QFileInfo(folder.filePath(u"big.mp4"_qs)).lastModified().toMSecsSinceEpoch();

    // Measured from the request to the last write. 600 KiB at 200 KiB/s is expected to take 3.0 s,
    // and 2.25 to 3.75 s is accepted: an ignored limit falls far below, a limit read too small
    // goes above.
    const double seconds = double(ended - last_get->load()) / 1000.0;
    const double expected = double(body.size()) / double(limit);
    QVERIFY2(seconds > expected * 0.75 && seconds < expected * 1.25,
             qPrintable(QStringLiteral("%1 s for %2 s at the limit").arg(seconds).arg(expected)));
}

void TestDownloadOptionsNet::embedded_metadata_and_the_name_pattern()
{
    QTemporaryDir folder;
    DownloadOptions options;   // the defaults: metadata embedded
    options.file_name_template = QStringLiteral("Clip of %(title)s.%(ext)s");
    DownloadOptions::put_in_force(options);

    DownloadQueue queue(QString{});
    const QString ytdlp = ytdlp_;
    const QString ffmpeg = ffmpeg_;
    // The lambda holds copies of the paths, so the queue can ask for its tools at any time without
    // reaching into this object.
    queue.set_tools_source([ytdlp, ffmpeg] { return DownloadQueue::Tools{ytdlp, ffmpeg}; });
    QStringList states;
    // A row also changes with each step of progress. Only a state different from the last one is
    // noted, which leaves the plain sequence of states for the comparison below.
    connect(&queue, &DownloadQueue::row_changed, this, [&](int row) {
        const QString name = DownloadRecord::state_name(queue.at(row).state);
        if (states.isEmpty() || states.last() != name)
            states << name;
    });
    const quint64 id = queue.add(
        media_record(origin_->url(MediaFixture::url_path(u"tagged.html"_qs)).toString(), folder.path()));
    QTRY_VERIFY_WITH_TIMEOUT(!queue.find(id)->unfinished(), download_timeout_ms);
    QCOMPARE(state_of(queue, id), QStringLiteral("completed"));
    // After the last byte, the row shows FFmpeg at work, not a full bar.
    QCOMPARE(states, QStringList({u"fetching"_qs, u"downloading"_qs, u"merging"_qs, u"completed"_qs}));

    // Named by the pattern around the title yt-dlp gave the video (the page's
    // title, numbered by some versions of yt-dlp).
    const QString file = queue.find(id)->file;
    const QString name = QFileInfo(file).fileName();
    QVERIFY2(name.startsWith(u"Clip of Orvex Tagged Clip"_qs) && name.endsWith(u".mp4"_qs), qPrintable(name));
    // Cuts out what stands between "Clip of " (8 characters) and ".mp4" (4). "Clip of Orvex Tagged
    // Clip.mp4" has 29, so 17 are taken from position 8: "Orvex Tagged Clip".
    const QString title = name.mid(8, name.size() - 8 - 4);
    QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    QCOMPARE(queue.find(id)->name_template, options.file_name_template);
    // The finished file must be alone in the folder, with no partial or temporary file left from
    // embedding.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{name});
    // ffprobe reads the tags back from the file itself, independently of what the queue reports.
    const ToolRun::Result probe =
        ToolRun::run(ToolRun::find(u"ffprobe"_qs), {u"-v"_qs, u"error"_qs, u"-show_entries"_qs, u"format_tags"_qs,
                                                     u"-of"_qs, u"json"_qs, file});
    QVERIFY2(probe.exit_code == 0, qPrintable(probe.describe()));
    const QJsonObject tags = QJsonDocument::fromJson(probe.out).object()[u"format"_qs].toObject()[u"tags"_qs].toObject();
    // Compared with the title cut from the file name and not with the fixed text, so a number
    // yt-dlp added to the title is allowed as long as name and tag agree.
    QCOMPARE(tags[u"title"_qs].toString(), title);
}

void TestDownloadOptionsNet::paused_row_resumes_under_the_pattern_it_began_with()
{
    QTemporaryDir data;
    QTemporaryDir folder;
    // The list lies in a folder of its own, so that the download folder can be checked for holding
    // exactly the media file.
    const QString list = data.filePath(QStringLiteral("downloads.json"));
    ScriptedReply slow;
    // 8192 bytes every 200 ms is about 40 KB a second, which leaves time to pause in the middle of
    // the transfer.
    slow.chunk_size = 8192;
    slow.chunk_delay_ms = 200;
    origin_->serve_file(u"/pattern/resumed.mp4"_qs, fixture_->progressive_mp4(), slow);

    DownloadOptions first = DownloadOptions::none();
    first.file_name_template = QStringLiteral("First %(title)s.%(ext)s");
    DownloadOptions::put_in_force(first);
    quint64 id = 0;
    {
        // The braces end this queue's life before the second one is made, so the row can only
        // carry over through the list file, as between two runs of the program.
        DownloadQueue queue(list);
        const QString ytdlp = ytdlp_;
        queue.set_tools_source([ytdlp] { return DownloadQueue::Tools{ytdlp, {}}; });
        id = queue.add(media_record(origin_->url(u"/pattern/resumed.mp4"_qs).toString(), folder.path()));
        // Two chunks on disk make sure there is something to resume from; a pause before the first
        // byte would prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(partial_bytes(folder.path()) >= 16384, download_timeout_ms);
        queue.pause(id);
        QCOMPARE(state_of(queue, id), QStringLiteral("paused"));
        // The prefix ends at the dot because one row can leave files with several endings, such as
        // the finished name and its .part. It holds the first pattern already filled in.
        QCOMPARE(queue.resumable_file_prefixes(), QStringList{folder.filePath(u"First resumed."_qs)});
        // Writes the list now, since it is read straight from disk after the block.
        queue.flush();
    }
    // The list file keeps the pattern of the row.
    const std::optional<ordered_json> written = JsonFile::read(list);
    QVERIFY(written);
    const ordered_json row = written->value("downloads", ordered_json::array()).at(0);
    // The pattern itself is stored, not the finished name, so it can be handed to yt-dlp again
    // when the row resumes.
    QCOMPARE(QString::fromStdString(row.value("name_template", std::string())), first.file_name_template);

    // The user chose another pattern meanwhile; the next start of the program resumes the row.
    DownloadOptions second = DownloadOptions::none();
    second.file_name_template = QStringLiteral("Second %(title)s.%(ext)s");
    DownloadOptions::put_in_force(second);
    DownloadQueue queue(list);
    QCOMPARE(queue.load().state, JsonFile::Loaded::State::Read);
    const QString ytdlp = ytdlp_;
    // The tools are not taken from the list, so a new queue has to be given them before it can
    // start anything.
    queue.set_tools_source([ytdlp] { return DownloadQueue::Tools{ytdlp, {}}; });
    // Drops the requests of the first part, so the range found below must come from the resumed
    // download.
    origin_->clear_requests();
    // The id from the first queue still names the row after loading.
    queue.resume(id);
    QTRY_VERIFY_WITH_TIMEOUT(!queue.find(id)->unfinished(), download_timeout_ms);
    QCOMPARE(state_of(queue, id), QStringLiteral("completed"));
    // Under the second pattern yt-dlp would look for another name, miss the partial file and start
    // over; the first name shows that the stored pattern won.
    QCOMPARE(queue.find(id)->file, folder.filePath(u"First resumed.mp4"_qs));
    QCOMPARE(FileBytes::read_all(queue.find(id)->file), source_);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{u"First resumed.mp4"_qs});
    // It went on from the partial file, asking only for the rest.
    bool ranged = false;
    // "bytes=0-" asks for the whole file from its beginning and does not count; something like
    // "bytes=16384-" does. One such request is enough.
    for (const TestHttpServer::Request &request : origin_->requests())
        ranged = ranged || (request.header("range").startsWith("bytes=") && request.header("range") != "bytes=0-");
    QVERIFY(ranged);

    // A new row takes the pattern in force now.
    const quint64 fresh = queue.add(media_record(origin_->url(MediaFixture::url_path(u"small.mp4"_qs)).toString(),
                                                 folder.path()));
    QTRY_VERIFY_WITH_TIMEOUT(!queue.find(fresh)->unfinished(), download_timeout_ms);
    QCOMPARE(queue.find(fresh)->file, folder.filePath(u"Second small.mp4"_qs));
}

// Makes a QCoreApplication only: the timers, processes and network here need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestDownloadOptionsNet)
#include "tst_download_options_net.moc"
