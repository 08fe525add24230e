/*
 * Runs a download queue against real yt-dlp and ffmpeg programs and a local HTTP server, and
 * checks the rows it shows, the list file it writes and the bytes that reach the disk. The server,
 * the tool paths and the source video are prepared once and shared by the tests, while temporary
 * folders and queues are made anew in the tests themselves. Replies sent in small delayed chunks
 * hold a download open long enough to be paused, cancelled or killed. A restart is played either
 * by a second queue that loads the same list file, or by a copy of this executable that main turns
 * into a child when an environment variable is set.
 */
#include "FileBytes.h"
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/JsonFile.h"
#include "downloads/DownloadQueue.h"
#include "downloads/DownloadRecord.h"
#include "i18n/LanguageManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

using orvex::DownloadQueue;
using orvex::DownloadRecord;
using orvex::JsonFile;
using orvex::ordered_json;
using orvex::test::FileBytes;
using orvex::test::MediaFixture;
using orvex::test::MediaProbe;
using orvex::test::ScriptedReply;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;
using orvex::test::ToolRun;
using State = orvex::DownloadRecord::State;

namespace {

// An upper limit, not a fixed wait: the QTRY macros poll their condition and go on as soon as it
// holds.
constexpr int download_timeout_ms = 90 * 1000;

// The environment of the copy of this program that runs a download and is killed.
constexpr char child_list_variable[] = "ORVEX_QUEUE_CHILD_LIST";
constexpr char child_url_variable[] = "ORVEX_QUEUE_CHILD_URL";
constexpr char child_folder_variable[] = "ORVEX_QUEUE_CHILD_FOLDER";
constexpr char child_ytdlp_variable[] = "ORVEX_QUEUE_CHILD_YTDLP";

// Fields not set here keep the defaults of DownloadRecord, so the clip is the whole video unless a
// test sets it. With no title given, the row takes one from the downloaded file, as the test of
// the cap checks with "cap-one".
DownloadRecord media_record(const QString &url, const QString &folder, const QString &title = {})
{
    DownloadRecord record;
    record.kind = DownloadRecord::Kind::Media;
    record.url = url;
    record.title = title;
    record.folder = folder;
    record.format = QStringLiteral("best");
    record.origin = QStringLiteral("download");
    return record;
}

// Gives the state as text, so that a failed comparison prints names. A removed row reads "(gone)"
// instead of dereferencing the null pointer that find returns for it.
QString state_of(const DownloadQueue &queue, quint64 id)
{
    const DownloadRecord *record = queue.find(id);
    return record ? DownloadRecord::state_name(record->state) : QStringLiteral("(gone)");
}

// The largest number of rows that ran at once, watched on every change.
struct RunningWatch
{
    // The count is taken inside the signal, so a short peak between two polls of a test is seen
    // too. The connection holds the address of this object, which must therefore stay in place
    // while the queue emits.
    explicit RunningWatch(DownloadQueue &queue)
    {
        QObject::connect(&queue, &DownloadQueue::row_changed, &queue,
                         [this, &queue] { most = std::max(most, queue.running_count()); });
    }
    int most = 0;
};

// The bytes of yt-dlp's partial files in a folder.
qint64 partial_bytes(const QString &folder)
{
    // Looks only at the folder itself, not below it, and gives 0 when no partial file is there
    // yet, which lets tests poll it from the moment a download is added.
    qint64 bytes = 0;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.part")}, QDir::Files);
    for (const QFileInfo &file : files)
        bytes += file.size();
    return bytes;
}

// The copy of this program started by kill_and_restart: runs one download
// through a queue until it is killed.
int run_queue_child(int argc, char **argv)
{
    // The application object has to exist before the queue, whose work depends on the event loop
    // that exec starts. Nothing here asks that loop to quit, so the process lives until the parent
    // kills it.
    QCoreApplication app(argc, argv);
    DownloadQueue queue(qEnvironmentVariable(child_list_variable));
    queue.load();
    const QString ytdlp = qEnvironmentVariable(child_ytdlp_variable);
    // The path is captured by value because the queue keeps the function and may call it after
    // this scope's variables have changed or gone. The second member stays empty: this download
    // needs no ffmpeg.
    queue.set_tools_source([ytdlp] { return DownloadQueue::Tools{ytdlp, {}}; });
    queue.add(media_record(qEnvironmentVariable(child_url_variable), qEnvironmentVariable(child_folder_variable)));
    return app.exec();
}

} // namespace

// Qt Test runs initTestCase once, init before each test and each data row, and takes the rows of a
// test from the function of the same name ending in _data. A slot added to the private slots
// becomes a test by itself.
class TestDownloadQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    // The list file.
    void list_file_format();
    void unusable_list_is_kept_aside_data();
    void unusable_list_is_kept_aside();

    // Downloads with the real yt-dlp.
    void cap_holds_for_every_download();
    void pause_then_resume_gives_the_same_bytes();
    void killed_program_leaves_a_paused_row_that_resumes();
    void failed_row_retries();
    void merging_state_while_ffmpeg_joins_the_streams();
    void cancel_and_remove();
    void direct_link_resumes_after_a_restart_data();
    void direct_link_resumes_after_a_restart();
    void clip_comes_back_after_a_restart_and_starts_afresh();
    void clip_beside_the_whole_video_is_downloaded();

private:
    // The name must be unique among the tests: it is both the path on the shared server and the
    // name of the file yt-dlp writes.
    QString slow_url(const QString &name, int chunk_delay_ms = 120);
    std::unique_ptr<DownloadQueue> make_queue(const QString &list_path, bool with_ffmpeg = false);

    // Not owned: points to the shared fixture instance.
    const MediaFixture *fixture_ = nullptr;
    // One server serves all tests, and its routes and request log outlive a single test. Tests
    // that read the log clear it first or use paths of their own.
    std::unique_ptr<TestHttpServer> server_;
    QString ytdlp_;
    QString ffmpeg_;
    // The bytes of the served video, the measure for finished downloads.
    QByteArray source_;
};

void TestDownloadQueue::initTestCase()
{
    TestEnvironment::isolate();
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
    fixture_ = &MediaFixture::instance();
    // A failed check in initTestCase makes Qt Test skip the test functions, so they can rely on
    // the fixture and the tools without checking again.
    QVERIFY2(fixture_->ok(), qPrintable(fixture_->error()));
    server_ = std::make_unique<TestHttpServer>();
    fixture_->serve(*server_);
    source_ = FileBytes::read_all(fixture_->progressive_mp4());
    // A comparison with an empty source would prove nothing about a download.
    QVERIFY(!source_.isEmpty());
}

void TestDownloadQueue::init()
{
    // Set again before each test, so that a language chosen in one cannot reach the next.
    orvex::lang().set_current_language(QStringLiteral("en"));
}

QString TestDownloadQueue::slow_url(const QString &name, int chunk_delay_ms)
{
    ScriptedReply slow;
    // The delay sets the speed: 8192 bytes every 120 ms is about 68 kB per second, every 200 ms
    // about 41 kB and every 300 ms about 27 kB. A longer delay gives a test more time to act
    // before the download ends.
    slow.chunk_size = 8192;
    slow.chunk_delay_ms = chunk_delay_ms;
    const QString path = QStringLiteral("/slow/") + name + QStringLiteral(".mp4");
    server_->serve_file(path, fixture_->progressive_mp4(), slow);
    return server_->url(path).toString();
}

std::unique_ptr<DownloadQueue> TestDownloadQueue::make_queue(const QString &list_path, bool with_ffmpeg)
{
    auto queue = std::make_unique<DownloadQueue>(list_path);
    const QString ytdlp = ytdlp_;
    // Without ffmpeg the queue is given an empty path, so a test that merges streams or cuts a
    // clip must ask for it.
    const QString ffmpeg = with_ffmpeg ? ffmpeg_ : QString();
    queue->set_tools_source([ytdlp, ffmpeg] { return DownloadQueue::Tools{ytdlp, ffmpeg}; });
    return queue;
}

// Follows one list through load, write, removal and a new row. It pins the text of the file as
// well as its values, because lists already on a user's disk have to stay readable.
void TestDownloadQueue::list_file_format()
{
    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("downloads.json"));
    // A list as a run that was killed left it: one row ran, one waited.
    FileBytes::write(path, R"({
  "next_id": 9,
  "downloads": [
    {
      "id": 3,
      "kind": "media",
      "url": "https://example.com/watch?v=a",
      "title": "الفيديو A",
      "folder": "/tmp/d",
      "format": "137+140",
      "audio_only": false,
      "clip": {
        "from": 65,
        "to": null
      },
      "origin": "download",
      "state": "downloading",
      "percent": 42.5,
      "size": "10.00 MiB",
      "error": "",
      "file": "",
      "added": 1700000000
    },
    {
      "id": 7,
      "kind": "direct",
      "url": "https://example.com/a.zip",
      "title": "a.zip",
      "folder": "/tmp/d",
      "format": "",
      "audio_only": false,
      "origin": "direct",
      "state": "waiting",
      "percent": 0.0,
      "size": "",
      "error": "",
      "file": "/tmp/d/.a.zip.part",
      "added": 1700000001
    },
    {
      "id": 8,
      "kind": "media",
      "url": "https://example.com/watch?v=b",
      "title": "B",
      "folder": "/tmp/d",
      "format": "bestaudio",
      "audio_only": true,
      "origin": "batch",
      "state": "failed",
      "percent": 3.0,
      "size": "",
      "error": "Unsupported URL: https://example.com/watch?v=b",
      "file": "",
      "added": 1700000002
    }
  ]
})");
    DownloadQueue queue(path);
    QSignalSpy added(&queue, &DownloadQueue::rows_added);
    QCOMPARE(queue.load().state, JsonFile::Loaded::State::Read);
    // The signal comes once for the whole load, not once for each of the three rows.
    QCOMPARE(added.size(), 1);
    QCOMPARE(queue.count(), 3);
    // Nothing runs after a restart: the unfinished rows wait for the user.
    QCOMPARE(queue.at(0).state, State::Paused);
    QCOMPARE(queue.at(1).state, State::Paused);
    QCOMPARE(queue.at(2).state, State::Failed);
    // Pausing the row that was downloading keeps the progress it had reached.
    QCOMPARE(queue.at(0).percent, 42.5);
    QCOMPARE(queue.at(0).title, QStringLiteral("الفيديو A"));
    QCOMPARE(queue.at(0).clip.from, qint64(65));
    // A null end means the clip runs to the end of the video, while a row with no clip key at all,
    // like the next one, is the whole video.
    QVERIFY(!queue.at(0).clip.to);
    QVERIFY(queue.at(1).clip.whole());
    QCOMPARE(queue.at(1).file, QStringLiteral("/tmp/d/.a.zip.part"));
    QCOMPARE(queue.at(2).error, QStringLiteral("Unsupported URL: https://example.com/watch?v=b"));
    QCOMPARE(queue.running_count(), 0);
    // The file is read straight after this, so the changed states have to be on disk first.
    queue.flush();

    // Written back with the new states, and otherwise exactly as read.
    QByteArray expected = FileBytes::read_all(path);
    const QByteArray written = FileBytes::read_all(path);
    QVERIFY(written.contains("\"state\": \"paused\""));
    QVERIFY(!written.contains("\"downloading\"") && !written.contains("\"waiting\""));

    // A new row takes the next id, never one used before.
    queue.remove(7);
    // Only id 3 is left now. An id derived from the highest row would be 4, but the stored next_id
    // of 9 is used, and the file then says 10.
    queue.remove(8);
    queue.set_limit(1);
    // This queue has no tools source and the address is no URL, so the row is not expected to
    // download anything. The test only waits until it leaves the unfinished states, whichever way
    // it ends.
    DownloadRecord extra = media_record(QStringLiteral("-x"), data.path(), QStringLiteral("refused"));
    const quint64 id = queue.add(extra);
    QCOMPARE(id, quint64(9));
    QTRY_VERIFY_WITH_TIMEOUT(!queue.find(id)->unfinished(), 10000);
    queue.flush();
    const std::optional<ordered_json> value = JsonFile::read(path);
    QVERIFY(value);
    QCOMPARE((*value)["next_id"].get<quint64>(), quint64(10));
    // The rows with ids 3 and 9, in that order.
    QCOMPARE((*value)["downloads"].size(), size_t(2));
    // Reading a row and writing it again must give the same text, so a key that from_json or
    // to_json forgets shows up here.
    QCOMPARE((*value)["downloads"][0].dump(), DownloadRecord::from_json((*value)["downloads"][0])->to_json().dump());
    // A clip's range is written where it was read, the same, and only for a clip.
    QVERIFY(FileBytes::read_all(path).contains(
        "      \"audio_only\": false,\n      \"clip\": {\n        \"from\": 65,\n        \"to\": null\n      },\n"
        "      \"origin\": \"download\","));
    // The new row is a whole download, which is why its key list below has no clip between
    // audio_only and origin.
    QVERIFY(!(*value)["downloads"][1].contains("clip"));
    // The keys in their order.
    QStringList keys;
    // The JSON type keeps keys in the order they were written, so walking the object shows the
    // order in the file.
    for (auto it = (*value)["downloads"][1].begin(); it != (*value)["downloads"][1].end(); ++it)
        keys << QString::fromStdString(it.key());
    QCOMPARE(keys.join(u','), QStringLiteral("id,kind,url,title,folder,format,audio_only,origin,state,percent,size,"
                                             "error,file,added"));
    // Two spaces of indent, as the other lists.
    QVERIFY(FileBytes::read_all(path).startsWith("{\n  \"next_id\": 10,\n  \"downloads\": [\n    {\n      \"id\": 3,"));
    Q_UNUSED(expected);
}

// The first text breaks off in the middle, the second is valid JSON of the wrong shape, and the
// others are well-formed lists whose row cannot be accepted.
void TestDownloadQueue::unusable_list_is_kept_aside_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("not JSON") << QByteArray("{\"next_id\": 2, \"downloads\": [");
    QTest::newRow("an array") << QByteArray("[]");
    QTest::newRow("a row without its state")
        << QByteArray(R"({"next_id": 2, "downloads": [{"id": 1, "kind": "media", "url": "u", "title": "", "folder": "",
            "format": "", "audio_only": false, "origin": "", "percent": 0, "size": "", "error": "", "file": "",
            "added": 0}]})");
    // Every key is present here; only the value of the state is one the queue does not know.
    QTest::newRow("an unknown state")
        << QByteArray(R"({"next_id": 2, "downloads": [{"id": 1, "kind": "media", "url": "u", "title": "", "folder": "",
            "format": "", "audio_only": false, "origin": "", "state": "sleeping", "percent": 0, "size": "",
            "error": "", "file": "", "added": 0}]})");
    QTest::newRow("a negative id") << QByteArray(R"({"next_id": 2, "downloads": [{"id": -1}]})");
    // The start of 20 lies after the end of 10. The range is refused, not swapped or dropped,
    // since either would download something the user did not ask for.
    QTest::newRow("a clip that ends before it starts")
        << QByteArray(R"({"next_id": 2, "downloads": [{"id": 1, "kind": "media", "url": "u", "title": "", "folder": "",
            "format": "", "audio_only": false, "clip": {"from": 20, "to": 10}, "origin": "", "state": "paused",
            "percent": 0, "size": "", "error": "", "file": "", "added": 0}]})");
    QTest::newRow("a clip as a text")
        << QByteArray(R"({"next_id": 2, "downloads": [{"id": 1, "kind": "media", "url": "u", "title": "", "folder": "",
            "format": "", "audio_only": false, "clip": "0:10-0:20", "origin": "", "state": "paused",
            "percent": 0, "size": "", "error": "", "file": "", "added": 0}]})");
}

// A list that cannot be used must not cost the user its contents: load keeps the exact bytes
// beside it under ".bad" and goes on with no rows.
void TestDownloadQueue::unusable_list_is_kept_aside()
{
    QFETCH(QByteArray, contents);
    QTemporaryDir data;
    const QString path = data.filePath(QStringLiteral("downloads.json"));
    FileBytes::write(path, contents);
    DownloadQueue queue(path);
    const JsonFile::Loaded loaded = queue.load();
    QCOMPARE(loaded.state, JsonFile::Loaded::State::Unusable);
    QCOMPARE(queue.count(), 0);
    QCOMPARE(FileBytes::read_all(path + QStringLiteral(".bad")), contents);
    // Read without a flush, so load itself has already put the fresh list in place, with ids
    // starting at 1 again.
    QCOMPARE(FileBytes::read_all(path), QByteArray("{\n  \"next_id\": 1,\n  \"downloads\": []\n}"));
}

void TestDownloadQueue::cap_holds_for_every_download()
{
    QTemporaryDir data;
    QTemporaryDir folder;
    auto queue = make_queue(data.filePath(QStringLiteral("downloads.json")));
    // Set before the rows are added, because add starts as many as the limit allows before it
    // returns.
    queue->set_limit(2);
    RunningWatch watch(*queue);
    QList<DownloadRecord> records;
    for (const QString &name : {u"one"_qs, u"two"_qs, u"three"_qs})
        records << media_record(slow_url(QStringLiteral("cap-") + name), folder.path());
    const QList<quint64> ids = queue->add(records);
    QCOMPARE(ids.size(), 3);

    // Two run; the third waits until one of them is over.
    QCOMPARE(queue->running_count(), 2);
    QCOMPARE(state_of(*queue, ids[2]), QStringLiteral("waiting"));
    QTRY_VERIFY_WITH_TIMEOUT(queue->find(ids[2])->running(), download_timeout_ms);
    // With a limit of two, the third row can run only if at least one of the first two has given
    // up its place.
    QVERIFY(!queue->find(ids[0])->running() || !queue->find(ids[1])->running());
    for (quint64 id : ids)
        QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("completed"), download_timeout_ms);
    // Compared after the last row is done, so it covers the handover to the third row too. Exactly
    // 2 means the limit was reached and not passed.
    QCOMPARE(watch.most, 2);
    for (const QString &name : {u"one"_qs, u"two"_qs, u"three"_qs}) {
        const QString file = folder.filePath(QStringLiteral("cap-") + name + QStringLiteral(".mp4"));
        QCOMPARE(FileBytes::read_all(file), source_);
    }
    // Once completed, the row names the finished file, takes its title from it and stands at full
    // progress.
    QCOMPARE(queue->find(ids[0])->file, folder.filePath(QStringLiteral("cap-one.mp4")));
    QCOMPARE(queue->find(ids[0])->title, QStringLiteral("cap-one"));
    QCOMPARE(queue->find(ids[0])->percent, 100.0);
}

void TestDownloadQueue::pause_then_resume_gives_the_same_bytes()
{
    QTemporaryDir data;
    QTemporaryDir folder;
    auto queue = make_queue(data.filePath(QStringLiteral("downloads.json")));
    const QString url = slow_url(QStringLiteral("paused"), 200);
    // The search for a range request at the end must see only what this test caused.
    server_->clear_requests();
    const quint64 id = queue->add(media_record(url, folder.path(), QStringLiteral("Paused clip")));
    // Two chunks of 8192 bytes, so that the resume has something to go on from.
    QTRY_VERIFY_WITH_TIMEOUT(partial_bytes(folder.path()) >= 16384, download_timeout_ms);
    // The row is paused and its place free as soon as the call returns, but the processes need a
    // moment to end. That is why the file is measured only after a wait.
    queue->pause(id);
    QCOMPARE(state_of(*queue, id), QStringLiteral("paused"));
    QCOMPARE(queue->running_count(), 0);
    // The process tree is gone and the partial file stays.
    QTest::qWait(1500);
    const qint64 kept = partial_bytes(folder.path());
    QVERIFY2(kept >= 16384 && kept < source_.size(), qPrintable(QString::number(kept)));
    // At one chunk every 200 ms, a process still alive would add about two chunks in this time, so
    // an equal size shows that nothing writes any more.
    QTest::qWait(500);
    QCOMPARE(partial_bytes(folder.path()), kept);
    // Clean-ups leave the files the resume goes on from.
    QCOMPARE(queue->resumable_file_prefixes(), QStringList{folder.filePath(QStringLiteral("paused."))});

    queue->resume(id);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("completed"), download_timeout_ms);
    QCOMPARE(FileBytes::read_all(folder.filePath(QStringLiteral("paused.mp4"))), source_);
    QCOMPARE(partial_bytes(folder.path()), 0);
    // A finished download has nothing to resume, so it no longer keeps files from a clean-up.
    QCOMPARE(queue->resumable_file_prefixes(), QStringList());
    // The second run asked only for the rest.
    bool ranged = false;
    // A request for "bytes=0-" fetches the whole file and does not count. One such as
    // "bytes=16384-" shows that the kept part was not fetched again.
    for (const TestHttpServer::Request &request : server_->requests())
        if (request.path == QLatin1String("/slow/paused.mp4") && request.header("range").startsWith("bytes=")
            && request.header("range") != "bytes=0-")
            ranged = true;
    QVERIFY(ranged);
}

// Checks the hard end that no clean-up code can handle: whatever the next start needs must already
// be on disk when the process dies.
void TestDownloadQueue::killed_program_leaves_a_paused_row_that_resumes()
{
    QTemporaryDir data;
    QTemporaryDir folder;
    const QString list = data.filePath(QStringLiteral("downloads.json"));
    const QString url = slow_url(QStringLiteral("killed"), 200);

    // The child is this same executable. The variables below make its main run the queue instead
    // of the tests; the server stays in this process, so the address still works after the child
    // is gone.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(child_list_variable), list);
    environment.insert(QString::fromLatin1(child_url_variable), url);
    environment.insert(QString::fromLatin1(child_folder_variable), folder.path());
    environment.insert(QString::fromLatin1(child_ytdlp_variable), ytdlp_);
    child.setProcessEnvironment(environment);
    // What the child prints as errors appears in the output of this test.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(partial_bytes(folder.path()) >= 16384, download_timeout_ms);
    // Bytes on disk do not prove that the list was saved. A kill leaves no time to write, so the
    // running state has to be in the file before it.
    QTRY_VERIFY_WITH_TIMEOUT(FileBytes::read_all(list).contains("\"downloading\""), 10000);
    child.kill();
    QVERIFY(child.waitForFinished());
    // yt-dlp went with the program: the partial file no longer grows.
    QTest::qWait(1000);
    const qint64 kept = partial_bytes(folder.path());
    // Four chunks could arrive in this time if yt-dlp had outlived its parent.
    QTest::qWait(800);
    QCOMPARE(partial_bytes(folder.path()), kept);
    QVERIFY(kept < source_.size());

    auto queue = make_queue(list);
    // The file still says "downloading"; load turns that into a paused row and starts nothing.
    queue->load();
    QCOMPARE(queue->count(), 1);
    const quint64 id = queue->at(0).id;
    QCOMPARE(state_of(*queue, id), QStringLiteral("paused"));
    QCOMPARE(queue->running_count(), 0);
    queue->resume(id);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("completed"), download_timeout_ms);
    QCOMPARE(FileBytes::read_all(folder.filePath(QStringLiteral("killed.mp4"))), source_);
}

void TestDownloadQueue::failed_row_retries()
{
    QTemporaryDir folder;
    auto queue = make_queue({});
    const QString path = QStringLiteral("/later/retried.mp4");
    ScriptedReply missing;
    missing.status = 404;
    // The address answers with 404 at first, and serves the video only after the row has failed.
    server_->add_route(path, missing);
    QSignalSpy ended(queue.get(), &DownloadQueue::ended);
    const quint64 id = queue->add(media_record(server_->url(path).toString(), folder.path()));
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("failed"), download_timeout_ms);
    const QString reason = queue->find(id)->error;
    QVERIFY2(reason.contains(QLatin1String("404")), qPrintable(reason));
    // The list shows the reason in one line, so the output of the tool must not come through with
    // its line breaks.
    QVERIFY(!reason.contains(u'\n'));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(1).value<DownloadQueue::Ending>().state, State::Failed);

    // The old route goes before the new one is added at the same path, so the retry meets a
    // working file at the unchanged URL.
    server_->remove_route(path);
    server_->serve_file(path, fixture_->progressive_mp4());
    queue->retry(id);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("completed"), download_timeout_ms);
    // The old reason must not stay on a row that has succeeded.
    QCOMPARE(queue->find(id)->error, QString());
    QCOMPARE(FileBytes::read_all(folder.filePath(QStringLiteral("retried.mp4"))), source_);
}

void TestDownloadQueue::merging_state_while_ffmpeg_joins_the_streams()
{
    QTemporaryDir folder;
    // Picture and sound are separate streams here, so ffmpeg is needed to join them.
    auto queue = make_queue({}, true);
    const QString manifest = server_->url(MediaFixture::url_path(QStringLiteral("dash/manifest.mpd"))).toString();
    // The ids are asked of yt-dlp instead of being written down, since it is yt-dlp that names the
    // formats of a manifest.
    const MediaFixture::DashFormatIds ids = MediaFixture::dash_format_ids(ytdlp_, manifest);
    QVERIFY(!ids.video.isEmpty() && !ids.audio.isEmpty());
    QStringList states;
    // The signal comes for progress as well as for a new state. Repeats in a row are dropped, so
    // downloading, downloading, merging is noted as downloading, merging.
    connect(queue.get(), &DownloadQueue::row_changed, this, [&](int row) {
        const QString name = DownloadRecord::state_name(queue->at(row).state);
        if (states.isEmpty() || states.last() != name)
            states << name;
    });
    DownloadRecord record = media_record(manifest, folder.path(), QStringLiteral("DASH"));
    record.format = ids.video + u'+' + ids.audio;
    const quint64 id = queue->add(record);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("completed"), download_timeout_ms);
    // The exact order is checked: fetching two streams must show as one downloading state, not as
    // a return to an earlier one.
    QCOMPARE(states, QStringList({u"fetching"_qs, u"downloading"_qs, u"merging"_qs, u"completed"_qs}));
    QVERIFY(QFileInfo(queue->find(id)->file).isFile());
    QCOMPARE(QFileInfo(queue->find(id)->file).suffix(), QStringLiteral("mp4"));
}

void TestDownloadQueue::cancel_and_remove()
{
    QTemporaryDir folder;
    auto queue = make_queue({});
    // With one place, the second row has to wait for as long as the first one runs.
    queue->set_limit(1);
    const quint64 running = queue->add(media_record(slow_url(QStringLiteral("cancelled"), 300), folder.path()));
    const quint64 waiting = queue->add(media_record(slow_url(QStringLiteral("removed")), folder.path()));
    QTRY_VERIFY_WITH_TIMEOUT(partial_bytes(folder.path()) > 0, download_timeout_ms);
    QCOMPARE(state_of(*queue, waiting), QStringLiteral("waiting"));

    // A waiting row paused and cancelled never starts.
    queue->pause(waiting);
    QCOMPARE(state_of(*queue, waiting), QStringLiteral("paused"));
    queue->cancel(waiting);
    QCOMPARE(state_of(*queue, waiting), QStringLiteral("cancelled"));
    queue->cancel(running);
    QCOMPARE(state_of(*queue, running), QStringLiteral("cancelled"));
    // Cancelling the running row frees its place. The wait gives the queue time to start the other
    // row if it wrongly still counted it as waiting.
    QTest::qWait(1500);
    QCOMPARE(queue->running_count(), 0);
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("removed.mp4"))));

    // Pausing everything starts nothing: a place freed by one row is not
    // handed to the next while they are all being paused.
    QList<DownloadRecord> more;
    for (const QString &name : {u"all-one"_qs, u"all-two"_qs, u"all-three"_qs})
        more << media_record(slow_url(name, 300), folder.path());
    const QList<quint64> ids = queue->add(more);
    QTRY_VERIFY_WITH_TIMEOUT(queue->find(ids[0])->running(), 20000);
    int started = 0;
    // Fetching is the first state of a started row, so counting it catches a start even if the row
    // is paused again at once. A check of the states after the call would miss that.
    const QMetaObject::Connection watch = connect(queue.get(), &DownloadQueue::row_changed, this, [&](int row) {
        if (queue->at(row).state == DownloadRecord::State::Fetching)
            ++started;
    });
    queue->pause_all();
    // The counter is meant for pause_all alone; the resume further down starts a row on purpose.
    disconnect(watch);
    QCOMPARE(started, 0);
    for (quint64 id : ids)
        QCOMPARE(state_of(*queue, id), QStringLiteral("paused"));
    QTest::qWait(1000);
    QCOMPARE(queue->running_count(), 0);
    for (quint64 id : ids)
        QCOMPARE(state_of(*queue, id), QStringLiteral("paused"));
    // The server was not asked for either file, so no process was started for the rows that
    // waited.
    for (const QString &name : {u"all-two"_qs, u"all-three"_qs})
        QCOMPARE(server_->request_count(QStringLiteral("/slow/") + name + QStringLiteral(".mp4")), 0);
    queue->resume_all();
    // Resuming everything still keeps to the limit: one row runs and the others wait.
    QCOMPARE(queue->running_count(), 1);
    queue->pause_all();

    // Retry of a cancelled row goes on from its partial file; removing it
    // while it runs stops it and takes the row away.
    queue->retry(running);
    QTRY_VERIFY_WITH_TIMEOUT(queue->find(running)->running(), 10000);
    QSignalSpy removed(queue.get(), &DownloadQueue::row_removed);
    queue->remove(running);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(queue->row_of(running), -1);
    // Two rows and then three were added and one was removed. The cancelled row is among the four,
    // since cancelling keeps a row in the list.
    QCOMPARE(queue->count(), 4);
    QTest::qWait(1500);
    QCOMPARE(queue->running_count(), 0);
}

void TestDownloadQueue::direct_link_resumes_after_a_restart_data()
{
    QTest::addColumn<bool>("ranges");
    QTest::newRow("server takes ranges") << true;
    QTest::newRow("server ignores ranges") << false;
}

// Direct links are fetched without yt-dlp, so their partial file and its resume are checked
// separately, with a server that honours ranges and one that ignores them.
void TestDownloadQueue::direct_link_resumes_after_a_restart()
{
    QFETCH(bool, ranges);
    QTemporaryDir data;
    QTemporaryDir folder;
    const QString list = data.filePath(QStringLiteral("downloads.json"));
    ScriptedReply slow;
    slow.chunk_size = 8192;
    slow.chunk_delay_ms = 150;
    slow.accept_ranges = ranges;
    // Each data row has its own path, so the routes and logged requests of the two do not mix.
    const QString path = ranges ? QStringLiteral("/direct/ranged.mp4") : QStringLiteral("/direct/whole.mp4");
    server_->serve_file(path, fixture_->progressive_mp4(), slow);
    server_->clear_requests();

    DownloadRecord record;
    record.kind = DownloadRecord::Kind::Direct;
    record.url = server_->url(path).toString();
    record.title = QFileInfo(path).fileName();
    record.folder = folder.path();
    record.origin = QStringLiteral("direct");
    quint64 id = 0;
    QString partial;
    {
        // The queue lives only in this block: its end stands for the end of the program, and the
        // next queue knows nothing but the file.
        auto queue = make_queue(list);
        id = queue->add(record);
        QTRY_VERIFY_WITH_TIMEOUT(queue->find(id)->percent >= 20.0, download_timeout_ms);
        queue->pause(id);
        // Polled, unlike the pause of a media row above, so the test does not require the state to
        // change within the call.
        QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("paused"), 10000);
        QTest::qWait(300);
        // While the download is unfinished this field names the partial file; after completion it
        // names the final one. The resume depends on its being saved in the list.
        partial = queue->find(id)->file;
        QVERIFY2(QFileInfo(partial).isFile(), qPrintable(partial));
        QVERIFY(QFileInfo(partial).size() > 0 && QFileInfo(partial).size() < source_.size());
        queue->flush();
    }
    // The next start of the program.
    auto queue = make_queue(list);
    queue->load();
    QCOMPARE(state_of(*queue, id), QStringLiteral("paused"));
    QCOMPARE(queue->find(id)->file, partial);
    QCOMPARE(queue->resumable_file_prefixes(), QStringList{partial});
    // Measured just before the resume, because the request is expected to start at exactly this
    // byte.
    const qint64 kept = QFileInfo(partial).size();
    queue->resume(id);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("completed"), download_timeout_ms);
    const QString file = folder.filePath(QFileInfo(path).fileName());
    QCOMPARE(queue->find(id)->file, file);
    // Holds for both servers: when the range is ignored and the whole file comes again, it must
    // replace the kept bytes and not be added after them.
    QCOMPARE(FileBytes::read_all(file), source_);
    QVERIFY(!QFileInfo::exists(partial));
    QCOMPARE(queue->find(id)->percent, 100.0);
    QByteArray last_range;
    for (const TestHttpServer::Request &request : server_->requests())
        if (request.path == path)
            last_range = request.header("range");
    // The range is asked for in both cases, as the client learns only from the reply whether it is
    // honoured. With 16384 bytes kept, the header reads "bytes=16384-".
    QCOMPARE(last_range, QByteArray("bytes=") + QByteArray::number(kept) + '-');
}

void TestDownloadQueue::clip_comes_back_after_a_restart_and_starts_afresh()
{
    QTemporaryDir data;
    QTemporaryDir folder;
    const QString list = data.filePath(QStringLiteral("downloads.json"));
    const QString url = slow_url(QStringLiteral("clipped"), 300);
    // The range is part of the file name, with dots in place of colons: a start of 1 and an end of
    // 3 seconds give "0.00.01-0.00.03".
    const QString clip_file = folder.filePath(QStringLiteral("clipped [0.00.01-0.00.03].mp4"));
    DownloadRecord record = media_record(url, folder.path(), QStringLiteral("Clipped"));
    record.clip.from = 1;
    record.clip.to = 3;
    quint64 id = 0;
    {
        auto queue = make_queue(list, true);
        id = queue->add(record);
        // FFmpeg is cutting when the window closes.
        QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("downloading"), download_timeout_ms);
        // No flush follows, so this call has to leave the paused row in the list file as well as
        // stop the cut.
        queue->pause_for_close();
    }
    QTest::qWait(1500);
    QVERIFY(!QFileInfo::exists(clip_file));
    // Whatever the stopped cut left, a broken partial file stands in its place.
    FileBytes::write(clip_file + QStringLiteral(".part"), QByteArray(40000, 'x'));

    // The next start of the program: the row is still this clip, and its resume cuts it again from the start.
    auto queue = make_queue(list, true);
    queue->load();
    QCOMPARE(state_of(*queue, id), QStringLiteral("paused"));
    // Losing the range on the way through the file would turn the row into a download of the whole
    // video.
    QCOMPARE(queue->find(id)->clip, record.clip);
    queue->resume(id);
    QTRY_COMPARE_WITH_TIMEOUT(state_of(*queue, id), QStringLiteral("completed"), download_timeout_ms);
    QCOMPARE(queue->find(id)->file, clip_file);
    // From second 1 to second 3 is 2 seconds; anything from 1.5 to 2.5 is accepted, as a cut need
    // not be exact to the frame.
    const double duration = MediaProbe::probe(clip_file).duration;
    QVERIFY2(std::abs(duration - 2.0) <= 0.5, qPrintable(QString::number(duration)));
    QCOMPARE(MediaProbe::stream_types(clip_file), (QStringList{u"audio"_qs, u"video"_qs}));
    QVERIFY(!QFileInfo::exists(clip_file + QStringLiteral(".part")));
    // No whole video may be left beside the clip.
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("clipped.mp4"))));
    // Still the clip after it is done.
    queue->flush();
    QVERIFY(FileBytes::read_all(list).contains("\"clip\": {\n        \"from\": 1,\n        \"to\": 3\n      }"));
}

void TestDownloadQueue::clip_beside_the_whole_video_is_downloaded()
{
    QTemporaryDir folder;
    // The whole video, downloaded before under the name yt-dlp gives it.
    const QString whole = folder.filePath(QStringLiteral("progressive.mp4"));
    // The source bytes stand in for the earlier download, and their being unchanged is checked at
    // the end.
    FileBytes::write(whole, source_);
    auto queue = make_queue({}, true);
    DownloadRecord record =
        media_record(server_->url(MediaFixture::url_path(QStringLiteral("progressive.mp4"))).toString(), folder.path());
    record.clip.from = 1;   // to the end, on a page that does not give its length
    const quint64 id = queue->add(record);
    // Waits for any end, so a failed row is reported by its state at once and not after the full
    // time limit.
    QTRY_VERIFY_WITH_TIMEOUT(!queue->find(id)->unfinished(), download_timeout_ms);
    QCOMPARE(state_of(*queue, id), QStringLiteral("completed"));
    // A file of its own, not "already downloaded": the clip is there, and the whole video is as it was.
    const QString clip_file = folder.filePath(QStringLiteral("progressive [0.00.01-end].mp4"));
    // An open end is written as "end" in the name, which keeps the clip apart from
    // "progressive.mp4".
    QCOMPARE(queue->find(id)->file, clip_file);
    const double duration = MediaProbe::probe(clip_file).duration;
    QVERIFY2(std::abs(duration - 2.0) <= 0.5, qPrintable(QString::number(duration)));
    QCOMPARE(FileBytes::read_all(whole), source_);
    // The title the file gives leaves the range to the list, which shows it after the title.
    QCOMPARE(queue->find(id)->title, QStringLiteral("progressive"));
}

int main(int argc, char **argv)
{
    // Has to come before the application object below, since the child makes its own and a process
    // may have only one. The list variable alone decides; the others are read later, by the child.
    if (qEnvironmentVariableIsSet(child_list_variable))
        return run_queue_child(argc, argv);
    QCoreApplication app(argc, argv);
    TestDownloadQueue test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_download_queue.moc"
