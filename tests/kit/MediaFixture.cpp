#include "MediaFixture.h"

#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

namespace orvex::test {

namespace {

// Change when the set changes, so sets made by an older kit are remade.
const QByteArray stamp_text = "orvex test media 1\n";
constexpr int ffmpeg_timeout_ms = 120 * 1000;
constexpr int lock_wait_ms = 10 * 60 * 1000;

QString stamp_path(const QString &folder)
{
    return folder + QStringLiteral("/complete.stamp");
}

bool is_complete(const QString &folder)
{
    QFile stamp(stamp_path(folder));
    return stamp.open(QIODevice::ReadOnly) && stamp.readAll() == stamp_text;
}

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool write_file(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

bool run_ffmpeg(const QString &ffmpeg, const QString &work_dir, const QStringList &arguments, QString *error)
{
    ToolRun::Options options;
    options.working_dir = work_dir;
    options.merged_channels = true;
    options.timeout_ms = ffmpeg_timeout_ms;
    const QStringList quiet{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                            QStringLiteral("error"), QStringLiteral("-y")};
    const ToolRun::Result result = ToolRun::run(ffmpeg, quiet + arguments, options);
    if (!result.started)
        return fail(error, QStringLiteral("cannot start %1: %2").arg(ffmpeg, QString::fromUtf8(result.err)));
    if (!result.finished)
        return fail(error, QStringLiteral("ffmpeg timed out: %1").arg(arguments.join(u' ')));
    if (result.exit_code != 0) {
        return fail(error, QStringLiteral("ffmpeg failed (%1): %2\n%3")
                               .arg(result.exit_code)
                               .arg(arguments.join(u' '), QString::fromLocal8Bit(result.out)));
    }
    return true;
}

// Arguments of an encode of a test picture and a tone into an MP4 file.
QStringList encode_arguments(const QString &picture, int width, int height, int seconds, int tone_hz,
                             const QString &output)
{
    const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("%1=size=%2:rate=25:duration=%3").arg(picture, size).arg(seconds),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(tone_hz).arg(seconds),
            QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
            // Keyframes every second, so DASH and HLS cut one-second segments.
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-profile:v"), QStringLiteral("baseline"), QStringLiteral("-level"), QStringLiteral("3.0"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-g"), QStringLiteral("25"),
            QStringLiteral("-keyint_min"), QStringLiteral("25"), QStringLiteral("-sc_threshold"), QStringLiteral("0"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
            QStringLiteral("-shortest"), output};
}

QStringList hls_arguments(const QString &input, const QString &name)
{
    return {QStringLiteral("-i"), input, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"),
            QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("hls"), QStringLiteral("-hls_time"),
            QStringLiteral("1"), QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"),
            QStringLiteral("-hls_segment_filename"), QStringLiteral("hls/%1_%03d.ts").arg(name),
            QStringLiteral("hls/%1.m3u8").arg(name)};
}

const QByteArray hls_master_text =
    "#EXTM3U\n"
    "#EXT-X-VERSION:3\n"
    "#EXT-X-INDEPENDENT-SEGMENTS\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=300000,AVERAGE-BANDWIDTH=250000,RESOLUTION=320x240,FRAME-RATE=25.000,"
    "CODECS=\"avc1.42c01e,mp4a.40.2\"\n"
    "high.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=150000,AVERAGE-BANDWIDTH=120000,RESOLUTION=160x120,FRAME-RATE=25.000,"
    "CODECS=\"avc1.42c01e,mp4a.40.2\"\n"
    "low.m3u8\n";

const QByteArray html_page_text =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>Orvex test page</title>\n"
    "<meta property=\"og:title\" content=\"Orvex test clip\">\n"
    "</head>\n"
    "<body>\n"
    "<h1>Orvex test clip</h1>\n"
    "<video controls width=\"320\" height=\"240\" poster=\"thumbnail.jpg\">\n"
    "  <source src=\"progressive.mp4\" type=\"video/mp4\">\n"
    "</video>\n"
    "</body>\n"
    "</html>\n";

struct FeedItem {
    const char *title;
    const char *file;
    const char *date;
};
constexpr FeedItem feed_items[] = {{"Clip one", "clip1.mp4", "Mon, 01 Jan 2024 10:00:00 GMT"},
                                   {"Clip two", "clip2.mp4", "Tue, 02 Jan 2024 10:00:00 GMT"}};

// The RSS feed of the clips in folder, with links relative to base (empty: relative links).
QByteArray feed_text(const QString &folder, const QString &base)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("rss"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("channel"));
    xml.writeTextElement(QStringLiteral("title"), QStringLiteral("Orvex test feed"));
    xml.writeTextElement(QStringLiteral("link"), base + QStringLiteral("page.html"));
    xml.writeTextElement(QStringLiteral("description"), QStringLiteral("Two short test clips"));
    int number = 0;
    for (const FeedItem &item : feed_items) {
        ++number;
        const QString file = QString::fromLatin1(item.file);
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeTextElement(QStringLiteral("title"), QString::fromLatin1(item.title));
        xml.writeTextElement(QStringLiteral("description"), QStringLiteral("Test clip number %1").arg(number));
        xml.writeTextElement(QStringLiteral("pubDate"), QString::fromLatin1(item.date));
        xml.writeEmptyElement(QStringLiteral("enclosure"));
        xml.writeAttribute(QStringLiteral("url"), base + file);
        xml.writeAttribute(QStringLiteral("length"), QString::number(QFileInfo(folder + u'/' + file).size()));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("video/mp4"));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// Makes every file of the set in the empty folder work; the stamp comes last.
bool make_set(const QString &work, QString *error)
{
    const QString ffmpeg = ToolRun::find(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return fail(error, QStringLiteral("ffmpeg is not on the PATH"));
    if (!QDir(work).mkpath(QStringLiteral("dash")) || !QDir(work).mkpath(QStringLiteral("hls")))
        return fail(error, QStringLiteral("cannot make the folders in %1").arg(work));

    const QList<QStringList> steps = {
        encode_arguments(QStringLiteral("testsrc"), MediaFixture::width, MediaFixture::height,
                         MediaFixture::duration_seconds, 440, QStringLiteral("progressive.mp4")),
        encode_arguments(QStringLiteral("testsrc"), MediaFixture::small_width, MediaFixture::small_height,
                         MediaFixture::duration_seconds, 440, QStringLiteral("small.mp4")),
        encode_arguments(QStringLiteral("testsrc2"), MediaFixture::small_width, MediaFixture::small_height,
                         MediaFixture::clip_duration_seconds, 660, QStringLiteral("clip1.mp4")),
        encode_arguments(QStringLiteral("smptebars"), MediaFixture::small_width, MediaFixture::small_height,
                         MediaFixture::clip_duration_seconds, 880, QStringLiteral("clip2.mp4")),
        {QStringLiteral("-ss"), QStringLiteral("1"), QStringLiteral("-i"), QStringLiteral("progressive.mp4"),
         QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-q:v"), QStringLiteral("4"),
         QStringLiteral("thumbnail.jpg")},
        {QStringLiteral("-i"), QStringLiteral("progressive.mp4"), QStringLiteral("-i"), QStringLiteral("small.mp4"),
         QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:v"),
         QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"), QStringLiteral("copy"),
         QStringLiteral("-f"), QStringLiteral("dash"), QStringLiteral("-seg_duration"), QStringLiteral("1"),
         QStringLiteral("-use_template"), QStringLiteral("1"), QStringLiteral("-use_timeline"), QStringLiteral("0"),
         QStringLiteral("-adaptation_sets"), QStringLiteral("id=0,streams=v id=1,streams=a"),
         QStringLiteral("dash/manifest.mpd")},
        hls_arguments(QStringLiteral("progressive.mp4"), QStringLiteral("high")),
        hls_arguments(QStringLiteral("small.mp4"), QStringLiteral("low")),
    };
    for (const QStringList &arguments : steps) {
        if (!run_ffmpeg(ffmpeg, work, arguments, error))
            return false;
    }

    return write_file(work + QStringLiteral("/hls/master.m3u8"), hls_master_text, error) &&
           write_file(work + QStringLiteral("/page.html"), html_page_text, error) &&
           write_file(work + QStringLiteral("/feed.rss"), feed_text(work, QString()), error) &&
           write_file(stamp_path(work), stamp_text, error);
}

} // namespace

MediaFixture::MediaFixture(const QString &dir) : dir_(dir)
{
    QString error;
    if (!generate(dir_, &error))
        error_ = error.isEmpty() ? QStringLiteral("the media fixture could not be made") : error;
}

const MediaFixture &MediaFixture::instance()
{
    static const MediaFixture fixture(qEnvironmentVariableIsEmpty("ORVEX_TEST_MEDIA_DIR")
                                          ? default_dir()
                                          : qEnvironmentVariable("ORVEX_TEST_MEDIA_DIR"));
    return fixture;
}

QString MediaFixture::default_dir()
{
    return TestEnvironment::system_temp_path() + QStringLiteral("/orvex-test-media");
}

QString MediaFixture::url_path(const QString &relative)
{
    return QStringLiteral("/media/") + relative;
}

bool MediaFixture::generate(const QString &folder, QString *error)
{
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    if (is_complete(target))
        return true;
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent))
        return fail(error, QStringLiteral("cannot make %1").arg(parent));

    // One process makes the set; the others wait for the lock or the stamp.
    QLockFile lock(target + QStringLiteral(".lock"));
    lock.setStaleLockTime(lock_wait_ms);
    QElapsedTimer waited;
    waited.start();
    while (!lock.tryLock(100)) {
        if (is_complete(target))
            return true;
        if (waited.elapsed() > lock_wait_ms)
            return fail(error, QStringLiteral("cannot lock %1.lock").arg(target));
    }
    if (is_complete(target))   // made by another process while we waited
        return true;

    QTemporaryDir work(target + QStringLiteral(".tmp-XXXXXX"));
    if (!work.isValid())
        return fail(error, QStringLiteral("cannot make a folder next to %1: %2").arg(target, work.errorString()));
    if (!make_set(work.path(), error))
        return false;
    if (QFileInfo::exists(target) && !QDir(target).removeRecursively())
        return fail(error, QStringLiteral("cannot remove the incomplete set in %1").arg(target));
    if (!QDir().rename(work.path(), target))
        return fail(error, QStringLiteral("cannot rename %1 to %2").arg(work.path(), target));
    work.setAutoRemove(false);
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                      QFileDevice::ExeOther);
    return true;
}

bool MediaFixture::ok() const
{
    return error_.isEmpty();
}

QString MediaFixture::error() const
{
    return error_;
}

QString MediaFixture::dir() const
{
    return dir_;
}

QString MediaFixture::file(const QString &relative) const
{
    return dir_ + u'/' + relative;
}

QString MediaFixture::progressive_mp4() const
{
    return file(QStringLiteral("progressive.mp4"));
}

QString MediaFixture::small_mp4() const
{
    return file(QStringLiteral("small.mp4"));
}

QString MediaFixture::dash_manifest() const
{
    return file(QStringLiteral("dash/manifest.mpd"));
}

QString MediaFixture::hls_master() const
{
    return file(QStringLiteral("hls/master.m3u8"));
}

QString MediaFixture::html_page() const
{
    return file(QStringLiteral("page.html"));
}

QString MediaFixture::rss_file() const
{
    return file(QStringLiteral("feed.rss"));
}

QStringList MediaFixture::clips() const
{
    QStringList result;
    for (const FeedItem &item : feed_items)
        result.append(file(QString::fromLatin1(item.file)));
    return result;
}

QString MediaFixture::thumbnail_jpg() const
{
    return file(QStringLiteral("thumbnail.jpg"));
}

QByteArray MediaFixture::rss_feed(const QUrl &base) const
{
    QString prefix = base.toString(QUrl::FullyEncoded);
    if (!prefix.endsWith(u'/'))
        prefix.append(u'/');
    return feed_text(dir_, prefix);
}

MediaFixture::DashFormatIds MediaFixture::dash_format_ids(const QString &ytdlp, const QString &manifest_url)
{
    DashFormatIds ids;
    ids.run = ToolRun::run(ytdlp, YtdlpCommand::format_table(manifest_url).arguments);
    const QString big = QStringLiteral("%1x%2").arg(width).arg(height);
    for (const QString &line : QString::fromUtf8(ids.run.out).split(u'\n')) {
        const QString id = line.section(u' ', 0, 0, QString::SectionSkipEmpty);
        if (line.contains(big) && line.contains(QStringLiteral("video only")))
            ids.video = id;
        else if (line.contains(QStringLiteral("audio only")))
            ids.audio = id;
    }
    return ids;
}

void MediaFixture::serve(TestHttpServer &server) const
{
    server.serve_directory(url_path({}), dir_);
    ScriptedReply feed;
    feed.body = rss_feed(server.url(url_path({})));
    feed.content_type = TestHttpServer::content_type_for(QStringLiteral("feed.rss"));
    server.add_route(url_path(QStringLiteral("feed.rss")), feed);
}

} // namespace orvex::test
