/*
 * Checks a generated set of media files both on disk and as a test server hands them out, with
 * ffprobe and yt-dlp as the readers. initTestCase gets the shared set, puts it on the server and
 * finds the tools, and the later tests rely on what it stored. Tests that need a damaged or
 * missing set work in temporary folders of their own and leave the shared one alone. Expected
 * streams are written as short texts such as "video:h264:320x240", so a probe result can be
 * compared as a plain list.
 */
#include "FileBytes.h"
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using orvex::test::MediaFixture;
using orvex::test::MediaProbe;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;
using orvex::test::ToolRun;
using orvex::test::FileBytes;

class TestMediaFixture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void files_exist_data();
    void files_exist();
    void second_generate_keeps_the_set();
    void incomplete_set_is_remade_data();
    void incomplete_set_is_remade();
    void missing_ffmpeg_is_reported();
    void ffprobe_reports_streams_data();
    void ffprobe_reports_streams();
    void feed_on_disk_and_served_data();
    void feed_on_disk_and_served();
    void ytdlp_lists_formats_data();
    void ytdlp_lists_formats();
    void ytdlp_reads_the_feed_as_a_playlist();
    void ytdlp_finds_the_video_of_the_page();
    void ytdlp_downloads_data();
    void ytdlp_downloads();

private:
    QStringList ytdlp_arguments(const QStringList &extra) const;

    // Points at the shared instance and is not owned. It is null until initTestCase has run.
    const MediaFixture *fixture_ = nullptr;
    std::unique_ptr<TestHttpServer> server_;
    QString ytdlp_;
};

// When a check fails here, QtTest runs none of the test functions, which is why they use fixture_
// and server_ without testing them for null.
void TestMediaFixture::initTestCase()
{
    TestEnvironment::isolate();
    fixture_ = &MediaFixture::instance();
    QVERIFY2(fixture_->ok(), qPrintable(fixture_->error()));
    // A folder named by the variable has to be the one really used. Making both paths absolute
    // lets a relative setting compare equal.
    if (!qEnvironmentVariableIsEmpty("ORVEX_TEST_MEDIA_DIR"))
        QCOMPARE(QFileInfo(fixture_->dir()).absoluteFilePath(),
                 QFileInfo(qEnvironmentVariable("ORVEX_TEST_MEDIA_DIR")).absoluteFilePath());
    server_ = std::make_unique<TestHttpServer>();
    fixture_->serve(*server_);
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    // The path of ffprobe is not kept, because MediaProbe::probe is given only the input to read.
    ORVEX_REQUIRE_TOOL("ffprobe");
}

// The empty string is the value of --proxy and has to stay right behind it, or yt-dlp would take
// the next argument as the proxy. The caller's arguments follow the common ones, so an address
// given last stays last.
QStringList TestMediaFixture::ytdlp_arguments(const QStringList &extra) const
{
    // --ignore-config is the spelling every yt-dlp knows (--no-config is its alias);
    // an empty --proxy means a direct connection whatever the environment says.
    return QStringList{QStringLiteral("--ignore-config"), QStringLiteral("--no-cache-dir"),
                       QStringLiteral("--socket-timeout"), QStringLiteral("20"), QStringLiteral("--proxy"),
                       QString()} +
           extra;
}

void TestMediaFixture::files_exist_data()
{
    QTest::addColumn<QString>("relative");
    // DASH chunks are numbered from 00001 and HLS segments from 000, so the first of each is
    // listed here. Each name serves both as the row's title and as the path below the set's
    // folder.
    for (const char *name : {"progressive.mp4", "small.mp4", "clip1.mp4", "clip2.mp4", "thumbnail.jpg", "page.html",
                             "feed.rss", "dash/manifest.mpd", "dash/init-stream0.m4s", "dash/init-stream2.m4s",
                             "dash/chunk-stream0-00001.m4s", "dash/chunk-stream2-00001.m4s", "hls/master.m3u8",
                             "hls/high.m3u8", "hls/low.m3u8", "hls/high_000.ts", "hls/low_000.ts", "complete.stamp"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMediaFixture::files_exist()
{
    QFETCH(QString, relative);
    const QFileInfo info(fixture_->file(relative));
    QVERIFY2(info.isFile(), qPrintable(info.filePath()));
    // An empty file would still pass isFile, so the size is checked as well.
    QVERIFY(info.size() > 0);
}

void TestMediaFixture::second_generate_keeps_the_set()
{
    const QFileInfo before(fixture_->progressive_mp4());
    QString error;
    QVERIFY2(MediaFixture::generate(fixture_->dir(), &error), qPrintable(error));
    const QFileInfo after(fixture_->progressive_mp4());
    QCOMPARE(after.lastModified(), before.lastModified());
    QCOMPARE(after.size(), before.size());
}

void TestMediaFixture::incomplete_set_is_remade_data()
{
    QTest::addColumn<QByteArray>("stamp");   // empty: no stamp file
    // The half-written file alone is there, as if making the set had been broken off before the
    // stamp.
    QTest::newRow("no stamp") << QByteArray();
    // A stamp is present but its text is not the current one, so its mere existence must not be
    // enough to accept the set.
    QTest::newRow("stamp of another kit") << QByteArray("orvex test media 0\n");
}

void TestMediaFixture::incomplete_set_is_remade()
{
    QFETCH(QByteArray, stamp);
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    // The set gets a folder below the temporary one, so that anything generate leaves beside it
    // shows up in the listing at the end.
    const QString folder = parent.filePath(QStringLiteral("set"));
    QVERIFY(QDir().mkpath(folder));
    QFile junk(folder + QStringLiteral("/progressive.mp4"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("half a file");
    // Closed before generate runs, so that the 11 bytes are on disk and not still in the buffer.
    junk.close();
    if (!stamp.isEmpty()) {
        // The file object ends with this block, which closes it and writes the stamp out before
        // generate looks at it.
        QFile old_stamp(folder + QStringLiteral("/complete.stamp"));
        QVERIFY(old_stamp.open(QIODevice::WriteOnly));
        old_stamp.write(stamp);
    }

    QString error;
    QVERIFY2(MediaFixture::generate(folder, &error), qPrintable(error));
    // The junk file was 11 bytes long, so matching the size of the shared set's file shows that it
    // was replaced and not kept.
    QCOMPARE(QFileInfo(folder + QStringLiteral("/progressive.mp4")).size(),
             QFileInfo(fixture_->progressive_mp4()).size());
    // The stamp has to be the same, byte for byte, in both folders, so its text may not depend on
    // the folder or the time of making.
    QCOMPARE(FileBytes::read_all(folder + QStringLiteral("/complete.stamp")),
             FileBytes::read_all(fixture_->file(QStringLiteral("complete.stamp"))));
    // Nothing but the set is left next to it (no temporary folder, no lock).
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("set")});
}

void TestMediaFixture::missing_ffmpeg_is_reported()
{
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QByteArray path = qgetenv("PATH");
    // With PATH naming only an empty folder, a lookup by name finds no ffmpeg. The change affects
    // the whole process.
    qputenv("PATH", QFile::encodeName(parent.path()));   // an empty folder
    QString error;
    const bool made = MediaFixture::generate(parent.filePath(QStringLiteral("set")), &error);
    // Restored before the first check: a failing QVERIFY returns from the function at once and
    // would leave later tests without their tools.
    qputenv("PATH", path);
    QVERIFY(!made);
    QVERIFY2(error.contains(QStringLiteral("ffmpeg")), qPrintable(error));
    // A failed run may not leave a stamp, since a later run would take the set for complete.
    QVERIFY(!QFileInfo::exists(parent.filePath(QStringLiteral("set/complete.stamp"))));
}

void TestMediaFixture::ffprobe_reports_streams_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("served");
    // Compared in order: audio stands before video and 160x120 before 320x240, so a new row has to
    // keep to that.
    QTest::addColumn<QStringList>("streams");
    QTest::addColumn<double>("duration");   // 0: not checked

    const QString big = QStringLiteral("video:h264:320x240");
    const QString small = QStringLiteral("video:h264:160x120");
    const QString audio = QStringLiteral("audio:aac");
    // QtTest insists that a value has exactly the column's type, hence the conversion to double
    // here and 0.0 instead of 0 further down.
    QTest::newRow("progressive") << QStringLiteral("progressive.mp4") << false << QStringList{audio, big}
                                 << double(MediaFixture::duration_seconds);
    QTest::newRow("progressive served") << QStringLiteral("progressive.mp4") << true << QStringList{audio, big}
                                        << double(MediaFixture::duration_seconds);
    QTest::newRow("small") << QStringLiteral("small.mp4") << false << QStringList{audio, small}
                           << double(MediaFixture::duration_seconds);
    QTest::newRow("clip1") << QStringLiteral("clip1.mp4") << false << QStringList{audio, small}
                           << double(MediaFixture::clip_duration_seconds);
    QTest::newRow("clip2") << QStringLiteral("clip2.mp4") << false << QStringList{audio, small}
                           << double(MediaFixture::clip_duration_seconds);
    // One audio stream serves both picture sizes, so it is listed once. The length is left
    // unchecked.
    QTest::newRow("dash served") << QStringLiteral("dash/manifest.mpd") << true << QStringList{audio, small, big}
                                 << 0.0;
    // Each HLS variant carries its own audio, so the high and the low one together give two audio
    // entries.
    QTest::newRow("hls served") << QStringLiteral("hls/master.m3u8") << true
                                << QStringList{audio, audio, small, big} << 0.0;
    // ffprobe reports a still JPEG as a video stream with the codec mjpeg.
    QTest::newRow("thumbnail") << QStringLiteral("thumbnail.jpg") << false << QStringList{QStringLiteral("video:mjpeg:320x240")}
                               << 0.0;
}

void TestMediaFixture::ffprobe_reports_streams()
{
    QFETCH(QString, relative);
    QFETCH(bool, served);
    QFETCH(QStringList, streams);
    QFETCH(double, duration);
    // The same relative name leads either to the file on disk or, through url_path, to its address
    // on the server.
    const QString input = served ? server_->url(MediaFixture::url_path(relative)).toString() : fixture_->file(relative);
    const MediaProbe::Result found = MediaProbe::probe(input);
    QCOMPARE(found.summaries(), streams);
    // Sound and picture end on whole frames, so the measured length can differ a little from the
    // nominal one.
    if (duration > 0)
        QVERIFY2(qAbs(found.duration - duration) < 0.3, qPrintable(QString::number(found.duration)));
}

void TestMediaFixture::feed_on_disk_and_served_data()
{
    QTest::addColumn<bool>("served");
    QTest::newRow("on disk") << false;
    QTest::newRow("served") << true;
}

void TestMediaFixture::feed_on_disk_and_served()
{
    QFETCH(bool, served);
    QByteArray bytes;
    QString prefix;
    if (served) {
        // An empty name gives the address of the set's root. It is put straight in front of the
        // file name below, so it has to end in a slash.
        prefix = server_->url(MediaFixture::url_path({})).toString();
        bytes = fixture_->rss_feed(server_->url(MediaFixture::url_path({})));
    } else {
        // The feed on disk was written without a server address, so prefix stays empty and the
        // enclosure holds the bare file name, such as clip1.mp4.
        QFile file(fixture_->rss_file());
        QVERIFY(file.open(QIODevice::ReadOnly));
        bytes = file.readAll();
    }
    QVERIFY(bytes.startsWith("<?xml"));
    QVERIFY(bytes.contains("<rss version=\"2.0\">"));
    for (const QString &clip : fixture_->clips()) {
        // The length has to be the clip's real size in bytes, so it is read from the file and not
        // written down here.
        const QString enclosure = QStringLiteral("<enclosure url=\"%1%2\" length=\"%3\" type=\"video/mp4\"/>")
                                      .arg(prefix, QFileInfo(clip).fileName())
                                      .arg(QFileInfo(clip).size());
        QVERIFY2(bytes.contains(enclosure.toUtf8()), bytes.constData());
    }
}

void TestMediaFixture::ytdlp_lists_formats_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QStringList>("expected");

    // The DASH streams are separate, so yt-dlp's table marks them "video only" and "audio only".
    // The HLS row does not ask for those words, as its variants hold both.
    QTest::newRow("dash") << QStringLiteral("dash/manifest.mpd")
                          << QStringList{QStringLiteral("video only"), QStringLiteral("audio only"),
                                         QStringLiteral("320x240"), QStringLiteral("160x120")};
    QTest::newRow("hls") << QStringLiteral("hls/master.m3u8")
                         << QStringList{QStringLiteral("m3u8"), QStringLiteral("320x240"), QStringLiteral("160x120")};
    QTest::newRow("progressive") << QStringLiteral("progressive.mp4") << QStringList{QStringLiteral("mp4")};
}

void TestMediaFixture::ytdlp_lists_formats()
{
    QFETCH(QString, relative);
    QFETCH(QStringList, expected);
    const QString url = server_->url(MediaFixture::url_path(relative)).toString();
    // -F prints the table of formats and downloads nothing.
    const ToolRun::Result result =
        ToolRun::run(ytdlp_, ytdlp_arguments({QStringLiteral("-F"), QStringLiteral("--no-warnings"), url}));
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    for (const QString &text : expected)
        QVERIFY2(result.out.contains(text.toUtf8()), qPrintable(text + u'\n' + result.describe()));
    QVERIFY(server_->request_count(MediaFixture::url_path(relative)) > 0);
}

void TestMediaFixture::ytdlp_reads_the_feed_as_a_playlist()
{
    const QString url = server_->url(MediaFixture::url_path(QStringLiteral("feed.rss"))).toString();
    // --flat-playlist lists the entries without opening each one, and -J prints the whole playlist
    // as a single JSON document.
    const ToolRun::Result result =
        ToolRun::run(ytdlp_, ytdlp_arguments({QStringLiteral("--flat-playlist"), QStringLiteral("-J"), url}));
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    // Output that is no valid JSON gives an empty object, so the comparisons below fail instead of
    // the test crashing.
    const QJsonObject playlist = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(playlist.value(QStringLiteral("_type")).toString(), QStringLiteral("playlist"));
    QCOMPARE(playlist.value(QStringLiteral("title")).toString(), QStringLiteral("Orvex test feed"));
    const QJsonArray entries = playlist.value(QStringLiteral("entries")).toArray();
    const QStringList clips = fixture_->clips();
    // Has to come before the loop, which uses the same index for entries and clips. The titles
    // list has two texts, so a third clip in the set needs a third title.
    QCOMPARE(entries.size(), clips.size());
    const QStringList titles{QStringLiteral("Clip one"), QStringLiteral("Clip two")};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        QCOMPARE(entry.value(QStringLiteral("title")).toString(), titles.at(i));
        // The entries have to come in the order of clips() and carry the full address on the
        // server, not the bare name used in the file on disk.
        QCOMPARE(entry.value(QStringLiteral("url")).toString(),
                 server_->url(MediaFixture::url_path(QFileInfo(clips.at(i)).fileName())).toString());
    }
}

void TestMediaFixture::ytdlp_finds_the_video_of_the_page()
{
    const QString url = server_->url(MediaFixture::url_path(QStringLiteral("page.html"))).toString();
    const ToolRun::Result result = ToolRun::run(ytdlp_, ytdlp_arguments({QStringLiteral("-J"), url}));
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    const QJsonObject video = QJsonDocument::fromJson(result.out).object();
    // Empty when the output could not be parsed. Checked here so that the failure shows what
    // yt-dlp printed.
    QVERIFY2(!video.isEmpty(), qPrintable(result.describe()));
    const QString progressive = server_->url(MediaFixture::url_path(QStringLiteral("progressive.mp4"))).toString();
    // The page was asked for, but the address reported has to be that of the video it contains.
    QCOMPARE(video.value(QStringLiteral("url")).toString(), progressive);
    QCOMPARE(video.value(QStringLiteral("ext")).toString(), QStringLiteral("mp4"));
}

void TestMediaFixture::ytdlp_downloads_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("streams");
    QTest::addColumn<QString>("segment");   // a path the download must have fetched

    const QString audio = QStringLiteral("audio:aac");
    // bv*+ba takes the best video and the best audio and joins them, hence 320x240 and one audio
    // stream. The chunk named is the third.
    QTest::newRow("dash best video + audio")
        << QStringLiteral("dash/manifest.mpd") << QStringLiteral("bv*+ba")
        << QStringList{audio, QStringLiteral("video:h264:320x240")} << QStringLiteral("dash/chunk-stream0-00003.m4s");
    // "worst" has to choose the low variant, 160x120. Its segments count from 000, so low_002 is
    // the third one.
    QTest::newRow("hls worst") << QStringLiteral("hls/master.m3u8") << QStringLiteral("worst")
                               << QStringList{audio, QStringLiteral("video:h264:160x120")}
                               << QStringLiteral("hls/low_002.ts");
    QTest::newRow("page") << QStringLiteral("page.html") << QStringLiteral("best")
                          << QStringList{audio, QStringLiteral("video:h264:320x240")}
                          << QStringLiteral("progressive.mp4");
}

void TestMediaFixture::ytdlp_downloads()
{
    QFETCH(QString, relative);
    QFETCH(QString, format);
    QFETCH(QStringList, streams);
    QFETCH(QString, segment);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString url = server_->url(MediaFixture::url_path(relative)).toString();
    // --no-part writes straight to the final name. yt-dlp fills in %(ext)s itself, so the name of
    // the result is not known beforehand and is read from the folder below.
    const ToolRun::Result result =
        ToolRun::run(ytdlp_, ytdlp_arguments({QStringLiteral("--no-warnings"), QStringLiteral("--no-part"),
                                              QStringLiteral("-f"), format, QStringLiteral("-o"),
                                              out.filePath(QStringLiteral("out.%(ext)s")), url}));
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    const QStringList files = QDir(out.path()).entryList(QDir::Files);
    // Exactly one file: the separate DASH tracks have to be joined and their own files removed.
    // This also makes files.first() valid.
    QCOMPARE(files.size(), 1);
    QCOMPARE(MediaProbe::stream_summaries(out.filePath(files.first())), streams);
    QVERIFY(server_->request_count(MediaFixture::url_path(segment)) > 0);
}

QTEST_GUILESS_MAIN(TestMediaFixture)
#include "tst_media_fixture.moc"
