/*
 * Checks the argument lists that YtdlpCommand and FfmpegCommand build, first as exact text and
 * then by starting the installed programs with them. Qt Test calls initTestCase once, which finds
 * the tools and fills a local HTTP server with media, and then runs the slots in the order of
 * their declaration. The exact tests compare whole lists, so a moved, added or dropped argument
 * fails a row. The tool tests send a list to yt-dlp, ffmpeg or ffplay, with addresses on the local
 * server or copies of fixture files, and look at exit codes, output text and written files.
 * Download options are held process-wide and read by the builders when they are called, so cleanup
 * resets them after each test run.
 */
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/Platform.h"
#include "options/CookieFileCopies.h"
#include "options/DownloadOptions.h"
#include "tools/FfmpegCommand.h"
#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using orvex::CommandArguments;
using orvex::ConversionKind;
using orvex::CookieFileCopies;
using orvex::DownloadOptions;
using orvex::FfmpegCommand;
using orvex::FfmpegConversionRequest;
using orvex::Os;
using orvex::YtdlpCommand;
using orvex::YtdlpDownloadRequest;
using orvex::test::MediaFixture;
using orvex::test::MediaProbe;
using orvex::test::ScriptedReply;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;
using orvex::test::ToolRun;

namespace {

// Gives bare file names, without the folder, sorted by name and with subfolders left out. The
// sorting matters to subtitle_download_writes_the_files, which compares by position and so expects
// ".ar.vtt" before ".en.vtt".
QStringList files_in(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// A page whose <video> has a poster and two subtitle tracks; yt-dlp's generic
// extractor reads all three.
const char subtitle_page[] =
    "<!DOCTYPE html><html><head><title>Orvex subtitle page</title></head><body>"
    "<video controls poster=\"thumbnail.jpg\"><source src=\"progressive.mp4\" type=\"video/mp4\">"
    "<track kind=\"subtitles\" src=\"en.vtt\" srclang=\"en\" label=\"English\">"
    "<track kind=\"subtitles\" src=\"ar.vtt\" srclang=\"ar\" label=\"Arabic\">"
    "</video></body></html>";

// The file name pattern the builders use when no other pattern is in force. It is the expected
// value for an empty folder and for options that set no pattern of their own.
const QString the_template = QStringLiteral("%(title)s.%(ext)s");

// Every argument list of the program that reaches the web, by name. A
// download gets the speed limit and the metadata, a run that writes files
// names them with the pattern in force.
struct WebRun
{
    // Serves as the test row's name and as the failure message. It points at a string literal, so
    // it stays valid after the vector returned by web_runs() is gone.
    const char *name;
    // True for audio runs too. It decides whether the speed limit, the embedding options and
    // FFmpeg's location have to be in the list, and false means that they have to be absent.
    bool downloads_media;
    // True where the list must hold "-o". The run to standard output counts as false: its builder
    // writes "--output -", which the search for "-o" doesn't match.
    bool writes_files;
    // Builds the list anew at each call, so it takes the options in force at that moment and not
    // those at the time web_runs() was called. A test can therefore change the options and call it
    // again.
    std::function<CommandArguments()> build;
};

// Gives the same runs in the same order at each call. download_options_reach_each_run_data stores
// an index into this vector and the test looks the run up in a second call, so the order must not
// depend on anything that changes. The lambdas capture by value because the local strings are gone
// once the function returns.
std::vector<WebRun> web_runs()
{
    const QString url = QStringLiteral("https://video.example/watch?v=abc123");
    const QString folder = QStringLiteral("/home/user/Videos");
    const QString ffmpeg = QStringLiteral("/opt/orvex/ffmpeg/bin/ffmpeg");
    return {
        {"format table", false, false, [=] { return YtdlpCommand::format_table(url); }},
        {"format listing", false, false, [=] { return YtdlpCommand::format_listing(url); }},
        {"search", false, false, [] { return YtdlpCommand::search(QStringLiteral("ytsearch5:cats")); }},
        {"search result information", false, false, [=] { return YtdlpCommand::search_result_information(url); }},
        {"download", true, true, [=] { return YtdlpCommand::download({url, QStringLiteral("137+140"), folder, false, ffmpeg}); }},
        {"audio download", true, true, [=] { return YtdlpCommand::download({url, QStringLiteral("140"), folder, true, ffmpeg}); }},
        {"stream address", false, false, [=] { return YtdlpCommand::stream_address(url, QString()); }},
        {"stream to standard output", false, false, [=] { return YtdlpCommand::stream_to_stdout(url, QString()); }},
        {"playlist listing", false, false, [=] { return YtdlpCommand::playlist_listing(url); }},
        {"scheduled title", false, false, [=] { return YtdlpCommand::scheduled_title(url); }},
        {"scheduled download", true, true,
         [=] { return YtdlpCommand::scheduled_download(url, QStringLiteral("best"), folder, ffmpeg); }},
        {"scheduled audio download", true, true,
         [=] { return YtdlpCommand::scheduled_download(url, QStringLiteral("bestaudio"), folder, ffmpeg); }},
        {"subtitle listing", false, false, [=] { return YtdlpCommand::subtitle_listing(url); }},
        {"subtitle download", false, true,
         [=] { return YtdlpCommand::subtitle_download(url, QStringLiteral("en"), folder, false); }},
        {"thumbnail preview", false, false, [=] { return YtdlpCommand::thumbnail_preview(url); }},
        {"thumbnail download", false, true,
         [=] { return YtdlpCommand::thumbnail_download(url, folder, QStringLiteral("max")); }},
    };
}

} // namespace

// Lets an Os value be stored in a test data column and fetched again in output_template. The macro
// has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(orvex::Os)

class TestCommandBuilders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. A failed check in here stops them from running, so they
    // can use the members without testing them for null.
    void initTestCase();

    // The contract: every list, exactly.
    void ytdlp_lists_data();
    // Qt Test pairs a slot with the one of the same name plus "_data" and calls it once per row.
    // Renaming one of the two alone leaves the test without rows, and its QFETCH calls then find
    // no data.
    void ytdlp_lists();
    void output_template_data();
    void output_template();
    void clip_name_suffix_data();
    void clip_name_suffix();
    void clip_without_ffmpeg_is_refused();
    void option_like_addresses_are_refused_data();
    void option_like_addresses_are_refused();
    void download_options_reach_each_run_data();
    void download_options_reach_each_run();
    void missing_cookies_file_refuses_every_web_run();
    void row_pattern_wins_over_the_one_in_force();
    void ffmpeg_lists_data();
    void ffmpeg_lists();
    void file_argument_data();
    void file_argument();

    // The lists work with the installed yt-dlp, ffmpeg and ffplay.
    void versions_run();
    void format_table_lists_the_dash_formats();
    void download_merges_video_and_audio_into_one_mp4();
    void address_after_double_dash_is_never_an_option_data();
    void address_after_double_dash_is_never_an_option();
    void listings_read_the_feed_data();
    void listings_read_the_feed();
    void information_runs_print_the_record_data();
    void information_runs_print_the_record();
    void stream_address_prints_the_media_address();
    void stream_feeds_ffplay_data();
    void stream_feeds_ffplay();
    void subtitle_listing_shows_the_marker_line();
    void subtitle_download_writes_the_files_data();
    void subtitle_download_writes_the_files();
    void thumbnail_download_writes_the_image_data();
    void thumbnail_download_writes_the_image();
    void ffplay_plays_a_file_whose_name_begins_with_a_dash();
    void duration_probe_reads_a_file_whose_name_begins_with_a_dash();
    void conversion_runs_data();
    void conversion_runs();

    // Qt Test calls this after each data row, also when a check has failed and left the test
    // function early.
    void cleanup();

private:
    QString media_url(const QString &relative) const;

    // Not owned: points at the object that MediaFixture::instance() returns. Null until
    // initTestCase has run.
    const MediaFixture *fixture_ = nullptr;
    // Shared by the tests that reach the local web, so its request log grows from one test to the
    // next. A test that counts requests has to clear the log first.
    std::unique_ptr<TestHttpServer> server_;
    // Paths of the installed programs, set in initTestCase. ffmpeg_ is used both as a program to
    // start and as the FFmpeg location handed to yt-dlp.
    QString ytdlp_;
    QString ffmpeg_;
    QString ffplay_;
};

void TestCommandBuilders::initTestCase()
{
    TestEnvironment::isolate();
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
    ORVEX_FIND_TOOL(ffplay_, "ffplay");
    // No path is kept for ffprobe, since no test here starts it by path.
    ORVEX_REQUIRE_TOOL("ffprobe");

    fixture_ = &MediaFixture::instance();
    QVERIFY2(fixture_->ok(), qPrintable(fixture_->error()));
    server_ = std::make_unique<TestHttpServer>();
    // The fixture's own routes come first, then the subtitle page and its tracks are added beside
    // them. The page names its video and poster by relative addresses, so it must be served from
    // the same path prefix as the fixture's progressive.mp4 and thumbnail.jpg.
    fixture_->serve(*server_);

    ScriptedReply page;
    page.body = subtitle_page;
    page.content_type = "text/html; charset=utf-8";
    server_->add_route(MediaFixture::url_path(QStringLiteral("subtitles.html")), page);
    ScriptedReply english;
    english.body = "WEBVTT\n\n00:00:00.000 --> 00:00:02.000\nHello\n";
    english.content_type = "text/vtt";
    server_->add_route(MediaFixture::url_path(QStringLiteral("en.vtt")), english);
    // Copying the English reply keeps its content type, and just the body is replaced. The text is
    // held as UTF-16 in the literal and turned into UTF-8, the encoding WebVTT files use.
    ScriptedReply arabic = english;
    arabic.body = QStringLiteral("WEBVTT\n\n00:00:00.000 --> 00:00:02.000\nمرحبا\n").toUtf8();
    server_->add_route(MediaFixture::url_path(QStringLiteral("ar.vtt")), arabic);
}

// Turns a name such as "page.html" into its full address on the local server. Needs server_, so it
// can't be called before initTestCase has created it.
QString TestCommandBuilders::media_url(const QString &relative) const
{
    return server_->url(MediaFixture::url_path(relative)).toString();
}

// ---------------------------------------------------------------------------
// The lists

void TestCommandBuilders::ytdlp_lists_data()
{
    // Skipping inside the data function skips the whole test, so no row is built on Windows.
    if constexpr (orvex::IS_WINDOWS)
        QSKIP("the expected lists are written with '/' separators");

    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("expected");

    // Every run begins by ignoring yt-dlp's configuration files, whose options would change what runs.
    const QStringList ignore_config{QStringLiteral("--ignore-config")};
    // Takes a builder that can refuse its input: the error text gets its own column, so a refusal
    // shows up as an error code and not as a puzzling list difference. The "--ignore-config"
    // prefix is added here, which means the expected lists below start with the second argument.
    const auto row = [&ignore_config](const char *name, const CommandArguments &built, const QStringList &expected) {
        QTest::newRow(name) << built.arguments << built.error << ignore_config + expected;
    };
    // For builders that return a plain list and have no way to refuse. The error column is filled
    // with an empty string so that both kinds of row fit the same test function.
    const auto list = [&ignore_config](const char *name, const QStringList &built, const QStringList &expected) {
        QTest::newRow(name) << built << QString() << ignore_config + expected;
    };

    const QString url = QStringLiteral("https://video.example/watch?v=abc123");
    const QString folder = QStringLiteral("/home/user/Videos");
    const QString ffmpeg = QStringLiteral("/opt/orvex/ffmpeg/bin/ffmpeg");
    // The folder and the default pattern joined with one slash. It is written out in full here,
    // not built with output_template, so a mistake in that function can't hide itself.
    const QString output = QStringLiteral("/home/user/Videos/%(title)s.%(ext)s");
    // The adjacent literals form one argument. The fixed words "of", "at" and "ETA" are what
    // download_merges_video_and_audio_into_one_mp4 later looks for in real output.
    const QString progress = QStringLiteral("[download] %(progress._percent_str)s of %(progress._total_bytes_str)s "
                                            "at %(progress._speed_str)s ETA %(progress._eta_str)s");
    const QString agent = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                                         "(KHTML, like Gecko) Chrome/146.0.0.0 Safari/537.36");
    // Added for a video download when FFmpeg is known. yt-dlp gets the folder and not the program:
    // ".../ffmpeg/bin/ffmpeg" becomes ".../ffmpeg/bin".
    const QStringList merge{QStringLiteral("--merge-output-format"), QStringLiteral("mp4"),
                            QStringLiteral("--ffmpeg-location"), QStringLiteral("/opt/orvex/ffmpeg/bin")};
    // Closes each list that takes an address. Whatever follows "--" is read as an address, so
    // options have to be placed before this pair.
    const QStringList address{QStringLiteral("--"), url};

    list("version", YtdlpCommand::version(), {QStringLiteral("--version")});
    row("format table", YtdlpCommand::format_table(url),
        QStringList{QStringLiteral("--ignore-errors"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet"),
                    QStringLiteral("-F")} + address);
    row("format listing", YtdlpCommand::format_listing(url),
        QStringList{QStringLiteral("--ignore-errors"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet"),
                    QStringLiteral("-F"), QStringLiteral("--dump-single-json")} + address);
    row("search", YtdlpCommand::search(QStringLiteral("ytsearch10:cats and dogs")),
        {QStringLiteral("--flat-playlist"), QStringLiteral("--dump-single-json"), QStringLiteral("--no-warnings"),
         QStringLiteral("--quiet"), QStringLiteral("--"), QStringLiteral("ytsearch10:cats and dogs")});
    // The dash belongs to the search words and not to the start of the argument, which begins with
    // "scsearch5:". Such a search must therefore be built and not refused.
    row("search words that begin with a dash", YtdlpCommand::search(QStringLiteral("scsearch5:-remix")),
        {QStringLiteral("--flat-playlist"), QStringLiteral("--dump-single-json"), QStringLiteral("--no-warnings"),
         QStringLiteral("--quiet"), QStringLiteral("--"), QStringLiteral("scsearch5:-remix")});
    row("search result information", YtdlpCommand::search_result_information(url),
        QStringList{QStringLiteral("--ignore-errors"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet"),
                    QStringLiteral("--dump-json")} + address);

    // The positions matter: element 1 is the output path, which the clip rows replace, and mid(2)
    // below drops "-o" together with its path. Inserting something in front of them would shift
    // both.
    const QStringList download_tail{QStringLiteral("-o"),
                                    output,
                                    QStringLiteral("--progress"),
                                    QStringLiteral("--newline"),
                                    QStringLiteral("--progress-template"),
                                    progress,
                                    QStringLiteral("--no-warnings"),
                                    QStringLiteral("--retries"),
                                    QStringLiteral("10"),
                                    QStringLiteral("--continue"),
                                    QStringLiteral("--no-overwrites"),
                                    QStringLiteral("--user-agent"),
                                    agent};
    row("download, video only + audio with ffmpeg",
        YtdlpCommand::download({url, QStringLiteral("137+140"), folder, false, ffmpeg, {}}),
        QStringList{QStringLiteral("-f"), QStringLiteral("137+140")} + download_tail + merge + address);
    // An empty FFmpeg path leaves out the merge options altogether. The download itself is still
    // built, since format 18 stands alone and is not a pair like 137+140.
    row("download, combined format without ffmpeg",
        YtdlpCommand::download({url, QStringLiteral("18"), folder, false, QString(), {}}),
        QStringList{QStringLiteral("-f"), QStringLiteral("18")} + download_tail + address);
    // FFmpeg is known here, yet neither the merge format nor the FFmpeg location is expected:
    // without a clip or embedding, an audio download gives FFmpeg nothing to do.
    row("download, audio only with ffmpeg", YtdlpCommand::download({url, QStringLiteral("140"), folder, true, ffmpeg, {}}),
        QStringList{QStringLiteral("-f"), QStringLiteral("140")} + download_tail + address);
    // A clip: cut by FFmpeg at exact times, named after its range, begun afresh every time.
    YtdlpDownloadRequest clip{url, QStringLiteral("137+140"), folder, false, ffmpeg, {}};
    // Times are whole seconds. 65 is 1 minute 5 seconds and 130 is 2 minutes 10 seconds, so the
    // file name shows 0.01.05-0.02.10 while the section option keeps the plain numbers, "*65-130".
    clip.clip.from = 65;
    clip.clip.to = 130;
    QStringList clip_tail = download_tail;
    clip_tail[1] = QStringLiteral("/home/user/Videos/%(title)s [0.01.05-0.02.10].%(ext)s");
    // Looks the option up by its text, so it still finds the right element if the tail above
    // grows. The option has to be in the list, because indexOf gives -1 otherwise and that is no
    // valid index.
    clip_tail[clip_tail.indexOf(QStringLiteral("--continue"))] = QStringLiteral("--no-continue");
    const QStringList sections{QStringLiteral("--download-sections"), QStringLiteral("*65-130"),
                               QStringLiteral("--force-keyframes-at-cuts")};
    row("download, clip of a video", YtdlpCommand::download(clip),
        QStringList{QStringLiteral("-f"), QStringLiteral("137+140")} + clip_tail + merge + sections + address);
    YtdlpDownloadRequest audio_clip{url, QStringLiteral("140"), folder, true, ffmpeg, {}};
    // 3725 seconds are 3600 + 120 + 5, hence 1.02.05 in the name. With no end set, the name says
    // "end" and the section gets 3600000 seconds, which is 1000 hours, as its upper bound.
    audio_clip.clip.from = 3725;
    // Starting from the clip's tail and not from download_tail keeps "--no-continue", so just the
    // name has to be changed.
    QStringList audio_clip_tail = clip_tail;
    audio_clip_tail[1] = QStringLiteral("/home/user/Videos/%(title)s [1.02.05-end].%(ext)s");
    // No merge for audio, but FFmpeg still cuts it.
    row("download, audio clip to the end", YtdlpCommand::download(audio_clip),
        QStringList{QStringLiteral("-f"), QStringLiteral("140")} + audio_clip_tail
            + QStringList{QStringLiteral("--download-sections"), QStringLiteral("*3725-3600000"),
                          QStringLiteral("--force-keyframes-at-cuts"), QStringLiteral("--ffmpeg-location"),
                          QStringLiteral("/opt/orvex/ffmpeg/bin")}
            + address);
    // The folder's own percent sign is doubled, because yt-dlp would otherwise read "%(id)s" in it
    // as a field and fill in the video's id. The fields of the name pattern stay single. The
    // trailing slash of the folder isn't repeated.
    row("download into a folder with a percent sign",
        YtdlpCommand::download({url, QStringLiteral("18"), QStringLiteral("/data/100%(id)s/"), false, QString(), {}}),
        QStringList{QStringLiteral("-f"), QStringLiteral("18"), QStringLiteral("-o"),
                    QStringLiteral("/data/100%%(id)s/%(title)s.%(ext)s")} + download_tail.mid(2) + address);

    row("stream address", YtdlpCommand::stream_address(url, QStringLiteral("137+140")),
        QStringList{QStringLiteral("-g"), QStringLiteral("-f"), QStringLiteral("137+140")} + address);
    // An empty format falls back to "best". The same holds for the run to standard output further
    // down.
    row("stream address without a format", YtdlpCommand::stream_address(url, QString()),
        QStringList{QStringLiteral("-g"), QStringLiteral("-f"), QStringLiteral("best")} + address);
    // "-" as the output name makes yt-dlp write the media to standard output, where
    // stream_feeds_ffplay connects the player.
    row("stream to standard output", YtdlpCommand::stream_to_stdout(url, QStringLiteral("bestaudio")),
        QStringList{QStringLiteral("--ignore-errors"), QStringLiteral("--quiet"), QStringLiteral("--no-warnings"),
                    QStringLiteral("-f"), QStringLiteral("bestaudio"), QStringLiteral("--output"),
                    QStringLiteral("-")} + address);
    row("stream to standard output without a format", YtdlpCommand::stream_to_stdout(url, QString()),
        QStringList{QStringLiteral("--ignore-errors"), QStringLiteral("--quiet"), QStringLiteral("--no-warnings"),
                    QStringLiteral("-f"), QStringLiteral("best"), QStringLiteral("--output"), QStringLiteral("-")} +
            address);

    row("playlist listing", YtdlpCommand::playlist_listing(url),
        QStringList{QStringLiteral("--flat-playlist"), QStringLiteral("--dump-single-json"),
                    QStringLiteral("--no-warnings"), QStringLiteral("--ignore-errors")} + address);

    row("scheduled title", YtdlpCommand::scheduled_title(url),
        QStringList{QStringLiteral("--dump-json"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet")} +
            address);
    // Shorter than download_tail: 3 retries in place of 10, and no options for continuing,
    // overwriting or the user agent. The first six elements are the same in both.
    const QStringList scheduled_tail{QStringLiteral("-o"),
                                     output,
                                     QStringLiteral("--progress"),
                                     QStringLiteral("--newline"),
                                     QStringLiteral("--progress-template"),
                                     progress,
                                     QStringLiteral("--no-warnings"),
                                     QStringLiteral("--retries"),
                                     QStringLiteral("3")};
    row("scheduled download, best with ffmpeg",
        YtdlpCommand::scheduled_download(url, QStringLiteral("best"), folder, ffmpeg),
        QStringList{QStringLiteral("-f"), QStringLiteral("best")} + scheduled_tail + merge + address);
    // A scheduled download has no audio flag, so the format text itself decides: "bestaudio"
    // leaves out the merge options although FFmpeg is given, while "best" above gets them.
    row("scheduled download, bestaudio with ffmpeg",
        YtdlpCommand::scheduled_download(url, QStringLiteral("bestaudio"), folder, ffmpeg),
        QStringList{QStringLiteral("-f"), QStringLiteral("bestaudio")} + scheduled_tail + address);
    row("scheduled download, bestvideo without ffmpeg",
        YtdlpCommand::scheduled_download(url, QStringLiteral("bestvideo"), folder, QString()),
        QStringList{QStringLiteral("-f"), QStringLiteral("bestvideo")} + scheduled_tail + address);

    row("subtitle listing", YtdlpCommand::subtitle_listing(url),
        QStringList{QStringLiteral("--list-subs"), QStringLiteral("--skip-download"), QStringLiteral("--no-warnings")} +
            address);
    // The language is joined to its option as "--sub-langs=en", one single argument, in the rows
    // below. A value that starts with a dash would then still be read as the option's value.
    const QStringList subtitles{QStringLiteral("--skip-download"), QStringLiteral("--write-subs")};
    // An order of preference: yt-dlp takes vtt if the site has it, then srt, then ass.
    const QStringList subtitle_format{QStringLiteral("--sub-format"), QStringLiteral("vtt/srt/ass"),
                                      QStringLiteral("--no-warnings")};
    // Without a folder no "-o" is passed at all, so yt-dlp names the file in its own way in its
    // working folder. The row after this one has a folder and gets the full output path.
    row("subtitle download, one language, no folder",
        YtdlpCommand::subtitle_download(url, QStringLiteral("en"), QString(), false),
        subtitles + QStringList{QStringLiteral("--sub-langs=en")} + subtitle_format + address);
    row("subtitle download, all, embedded, into a folder",
        YtdlpCommand::subtitle_download(url, QStringLiteral("all"), folder, true),
        subtitles + QStringList{QStringLiteral("--sub-langs=all")} + subtitle_format +
            QStringList{QStringLiteral("--embed-subs"), QStringLiteral("-o"), output} + address);

    row("thumbnail preview", YtdlpCommand::thumbnail_preview(url),
        QStringList{QStringLiteral("--dump-json"), QStringLiteral("--no-warnings"), QStringLiteral("--quiet")} +
            address);
    // Common to the thumbnail rows. "max" adds a conversion to png and "jpg" one to jpg, while
    // "normal" adds none and keeps the image as the site sends it.
    const QStringList thumbnail{QStringLiteral("--skip-download"), QStringLiteral("--write-thumbnail"),
                                QStringLiteral("--no-warnings")};
    row("thumbnail max", YtdlpCommand::thumbnail_download(url, folder, QStringLiteral("max")),
        thumbnail + QStringList{QStringLiteral("--convert-thumbnails"), QStringLiteral("png"), QStringLiteral("-o"),
                                output} + address);
    row("thumbnail jpg", YtdlpCommand::thumbnail_download(url, folder, QStringLiteral("jpg")),
        thumbnail + QStringList{QStringLiteral("--convert-thumbnails"), QStringLiteral("jpg"), QStringLiteral("-o"),
                                output} + address);
    row("thumbnail normal", YtdlpCommand::thumbnail_download(url, folder, QStringLiteral("normal")),
        thumbnail + QStringList{QStringLiteral("-o"), output} + address);
    row("thumbnail max without a folder", YtdlpCommand::thumbnail_download(url, QString(), QStringLiteral("max")),
        thumbnail + QStringList{QStringLiteral("--convert-thumbnails"), QStringLiteral("png")} + address);
}

// The error is compared first, so a refused build reports its error code before the lists are
// looked at.
void TestCommandBuilders::ytdlp_lists()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QStringList, expected);
    QCOMPARE(error, QString());
    QCOMPARE(arguments, expected);
}

// The operating system is passed in as a value, so the Windows rows run on Linux and macOS as
// well.
void TestCommandBuilders::output_template_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<Os>("os");
    QTest::addColumn<QString>("expected");

    QTest::newRow("linux") << QStringLiteral("/home/u/Videos") << Os::Linux
                           << QStringLiteral("/home/u/Videos/%(title)s.%(ext)s");
    QTest::newRow("linux, trailing slash") << QStringLiteral("/home/u/Videos/") << Os::Linux
                                           << QStringLiteral("/home/u/Videos/%(title)s.%(ext)s");
    QTest::newRow("mac") << QStringLiteral("/Users/u/Movies") << Os::Mac
                         << QStringLiteral("/Users/u/Movies/%(title)s.%(ext)s");
    QTest::newRow("windows") << QStringLiteral("C:\\Users\\u\\Videos") << Os::Windows
                             << QStringLiteral("C:\\Users\\u\\Videos\\%(title)s.%(ext)s");
    QTest::newRow("windows, trailing backslash") << QStringLiteral("D:\\") << Os::Windows
                                                 << QStringLiteral("D:\\%(title)s.%(ext)s");
    // On Windows both kinds of slash count as a separator at the end of a folder, so nothing is
    // added after "C:/Users/u/". A folder without one gets a backslash.
    QTest::newRow("windows, trailing slash") << QStringLiteral("C:/Users/u/") << Os::Windows
                                             << QStringLiteral("C:/Users/u/%(title)s.%(ext)s");
    // On Linux a backslash is an ordinary character in a name. "/srv/a\" therefore does not end in
    // a separator and still needs the slash.
    QTest::newRow("linux keeps a backslash as part of the name")
        << QStringLiteral("/srv/a\\") << Os::Linux << QStringLiteral("/srv/a\\/%(title)s.%(ext)s");
    // Each percent sign of the folder is doubled, whether or not a field follows: "100% %(id)s"
    // becomes "100%% %%(id)s". yt-dlp turns "%%" back into one sign when it writes the file.
    QTest::newRow("percent signs are doubled") << QStringLiteral("/m/100% %(id)s") << Os::Linux
                                               << QStringLiteral("/m/100%% %%(id)s/%(title)s.%(ext)s");
    // An empty folder gives the bare pattern with no slash in front, since "/%(title)s.%(ext)s"
    // would point at the root folder.
    QTest::newRow("no folder") << QString() << Os::Linux << the_template;
}

void TestCommandBuilders::output_template()
{
    QFETCH(QString, folder);
    QFETCH(Os, os);
    QFETCH(QString, expected);
    QCOMPARE(YtdlpCommand::output_template(folder, os), expected);
}

void TestCommandBuilders::clip_name_suffix_data()
{
    QTest::addColumn<QString>("name_template");
    QTest::addColumn<QString>("expected");

    // clip_name_suffix passes the same text as a literal of its own, so the two have to be changed
    // together.
    const QString suffix = QStringLiteral(" [0.01.05-0.02.10]");
    QTest::newRow("the usual name") << QStringLiteral("/v/%(title)s.%(ext)s")
                                    << QStringLiteral("/v/%(title)s [0.01.05-0.02.10].%(ext)s");
    QTest::newRow("a name of several fields") << QStringLiteral("/v/%(uploader)s - %(title)s.%(ext)s")
                                              << QStringLiteral("/v/%(uploader)s - %(title)s [0.01.05-0.02.10].%(ext)s");
    // The extension field can also be part of a folder name. Taking the first one would put the
    // suffix into the folder, "/v/%(ext)s/", and not into the file name.
    QTest::newRow("the extension field twice: the last one")
        << QStringLiteral("/v/%(ext)s/%(title)s.%(ext)s") << QStringLiteral("/v/%(ext)s/%(title)s [0.01.05-0.02.10].%(ext)s");
    // The dot in "/v.1" is not an extension. The suffix is placed by looking for the extension
    // field, not for a dot.
    QTest::newRow("a folder with dots") << QStringLiteral("/v.1/%(title)s.%(ext)s")
                                        << QStringLiteral("/v.1/%(title)s [0.01.05-0.02.10].%(ext)s");
    // A pattern without the extension field still has to get the suffix, or the clip would take
    // the name of the whole video.
    QTest::newRow("no extension field: at the end") << QStringLiteral("/v/%(title)s")
                                                    << QStringLiteral("/v/%(title)s") + suffix;
}

void TestCommandBuilders::clip_name_suffix()
{
    QFETCH(QString, name_template);
    QFETCH(QString, expected);
    QCOMPARE(YtdlpCommand::with_name_suffix(name_template, QStringLiteral(" [0.01.05-0.02.10]")), expected);
}

// Builds one request three times and changes it step by step: the whole video, then a clip, then
// an audio clip. Only the range makes FFmpeg necessary, so the first build succeeds and the other
// two fail with the same error key.
void TestCommandBuilders::clip_without_ffmpeg_is_refused()
{
    YtdlpDownloadRequest request{QStringLiteral("https://video.example/v"), QStringLiteral("18"),
                                 QStringLiteral("/downloads"), false, QString(), {}};
    // The whole video downloads without FFmpeg (unmerged); a clip would be the whole video too.
    QVERIFY(YtdlpCommand::download(request).ok());
    // Setting the end alone is enough to make the request a clip, here the first ten seconds.
    request.clip.to = 10;
    const CommandArguments refused = YtdlpCommand::download(request);
    QCOMPARE(refused.error, YtdlpCommand::clip_needs_ffmpeg_key());
    // A refusal carries no arguments, so a caller that forgot to look at the error would have no
    // list to start a program with.
    QVERIFY(refused.arguments.isEmpty());
    // Audio needs no merge, but cutting it is FFmpeg's work all the same, so the flag must not get
    // round the refusal.
    request.audio_only = true;
    QCOMPARE(YtdlpCommand::download(request).error, YtdlpCommand::clip_needs_ffmpeg_key());
}

void TestCommandBuilders::option_like_addresses_are_refused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("refused");

    QTest::newRow("short option") << QStringLiteral("-F") << true;
    QTest::newRow("long option with a value") << QStringLiteral("--exec=touch /tmp/x") << true;
    QTest::newRow("a lone dash") << QStringLiteral("-") << true;
    QTest::newRow("double dash") << QStringLiteral("--") << true;
    // Blanks in front are skipped before the dash is looked for, so this text is refused although
    // its first character is a space.
    QTest::newRow("leading blanks") << QStringLiteral("  \t-o") << true;
    QTest::newRow("address") << QStringLiteral("https://video.example/watch?v=-F") << false;
    // A blank in front is no reason to refuse by itself. The address is then passed on with its
    // blank, as the comparison with the last argument shows.
    QTest::newRow("address with a blank in front") << QStringLiteral(" https://video.example/x") << false;
    QTest::newRow("search words beginning with a dash") << QStringLiteral("ytsearch5:-F") << false;
    QTest::newRow("dash inside") << QStringLiteral("a-b") << false;
}

// Checks the rule at three levels: the plain test for a leading dash, the check that turns it into
// an error code, and the builders that take an address. A builder that forgot to call the check
// would pass the first two and fail in the loop.
void TestCommandBuilders::option_like_addresses_are_refused()
{
    QFETCH(QString, address);
    QFETCH(bool, refused);

    QCOMPARE(YtdlpCommand::is_option_like(address), refused);
    QCOMPARE(YtdlpCommand::check_address(address), refused ? QStringLiteral("invalid_url_option") : QString());

    const QString folder = QStringLiteral("/downloads");
    const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
    // A builder that takes an address has to be entered here by hand, and in web_runs() as well,
    // or neither test covers it. The lambdas with [&] use folder and ffmpeg, which live as long as
    // this list.
    const std::vector<std::pair<const char *, std::function<CommandArguments(const QString &)>>> builders{
        {"format_table", [](const QString &u) { return YtdlpCommand::format_table(u); }},
        {"format_listing", [](const QString &u) { return YtdlpCommand::format_listing(u); }},
        {"search", [](const QString &u) { return YtdlpCommand::search(u); }},
        {"search_result_information", [](const QString &u) { return YtdlpCommand::search_result_information(u); }},
        {"download", [&](const QString &u) { return YtdlpCommand::download({u, QStringLiteral("18"), folder, false, ffmpeg, {}}); }},
        {"stream_address", [](const QString &u) { return YtdlpCommand::stream_address(u, QString()); }},
        {"stream_to_stdout", [](const QString &u) { return YtdlpCommand::stream_to_stdout(u, QString()); }},
        {"playlist_listing", [](const QString &u) { return YtdlpCommand::playlist_listing(u); }},
        {"scheduled_title", [](const QString &u) { return YtdlpCommand::scheduled_title(u); }},
        {"scheduled_download",
         [&](const QString &u) { return YtdlpCommand::scheduled_download(u, QStringLiteral("best"), folder, ffmpeg); }},
        {"subtitle_listing", [](const QString &u) { return YtdlpCommand::subtitle_listing(u); }},
        {"subtitle_download",
         [&](const QString &u) { return YtdlpCommand::subtitle_download(u, QStringLiteral("all"), folder, true); }},
        {"thumbnail_preview", [](const QString &u) { return YtdlpCommand::thumbnail_preview(u); }},
        {"thumbnail_download",
         [&](const QString &u) { return YtdlpCommand::thumbnail_download(u, folder, QStringLiteral("max")); }},
    };
    // The builder's name goes into the failure message, since one data row covers the whole list
    // and would not tell which builder failed.
    for (const auto &[name, build] : builders) {
        const CommandArguments built = build(address);
        if (refused) {
            QVERIFY2(!built.ok(), name);
            QCOMPARE(built.error, QStringLiteral("invalid_url_option"));
            QVERIFY2(built.arguments.isEmpty(), name);
        } else {
            QVERIFY2(built.ok(), name);
            // The address is passed unchanged, last, behind "--"; nothing else is "--".
            QCOMPARE(built.arguments.last(), address);
            // indexOf finds the first "--". If that is the second to last element, none stands
            // earlier in the list.
            QCOMPARE(built.arguments.indexOf(QStringLiteral("--")), built.arguments.size() - 2);
        }
    }
}

// The options in force outlive the test that set them. Without this reset, the proxy or a missing
// cookies file of one test would change or refuse the lists of those that run after it.
void TestCommandBuilders::cleanup()
{
    DownloadOptions::put_in_force(DownloadOptions::none());
}

// The column holds an index and not the run itself, because WebRun is not known to Qt's type
// system and can't be stored as test data.
void TestCommandBuilders::download_options_reach_each_run_data()
{
    QTest::addColumn<int>("run");
    const std::vector<WebRun> runs = web_runs();
    for (std::size_t i = 0; i < runs.size(); ++i)
        QTest::newRow(runs[i].name) << int(i);
}

// Puts three sets of options in force, one after another, and builds the same run under them. The
// first sets everything and checks order and number of the options, the second uses a browser's
// cookies and checks that nothing else remains, and the last shows that the version check takes no
// options at all.
void TestCommandBuilders::download_options_reach_each_run()
{
    if constexpr (orvex::IS_WINDOWS)
        QSKIP("the expected lists are written with '/' separators");
    QFETCH(int, run);
    const WebRun web_run = web_runs().at(std::size_t(run));

    QTemporaryDir user;
    const QString cookies = user.filePath(QStringLiteral("cookies.txt"));
    const QByteArray cookie_lines = "# Netscape HTTP Cookie File\n.video.example\tTRUE\t/\tTRUE\t0\tSID\tsecret\n";
    QFile file(cookies);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(cookie_lines);
    // Closing writes the buffered lines to disk. The builder reads this file to make its copy, so
    // building earlier could copy an empty file.
    file.close();

    DownloadOptions options;
    options.proxy = QStringLiteral("socks5://me:pw@127.0.0.1:1080");
    options.speed_limit = QStringLiteral("200K");
    options.cookies = DownloadOptions::Cookies::File;
    options.cookies_file = cookies;
    options.embed_metadata = true;
    options.file_name_template = QStringLiteral("%(uploader)s - %(title)s.%(ext)s");
    // The builders have no parameter for these options. They read whatever is in force when
    // build() is called, so this line has to come first.
    DownloadOptions::put_in_force(options);

    const CommandArguments built = web_run.build();
    QCOMPARE(built.error, QString());
    const QStringList &arguments = built.arguments;
    // The proxy and a private copy of the cookies right after --ignore-config, before the options of the run.
    QVERIFY(arguments.size() > 6);
    QCOMPARE(arguments.mid(0, 4),
             QStringList({QStringLiteral("--ignore-config"), QStringLiteral("--proxy"), options.proxy,
                          QStringLiteral("--cookies")}));
    // Element 4 is the value after "--cookies": the path of the copy, which must differ from the
    // path in the options.
    const QString copy = arguments.at(4);
    QVERIFY(copy != cookies);
    QCOMPARE(QFileInfo(copy).absolutePath(), CookieFileCopies::folder());
    QFile copied(copy);
    QVERIFY(copied.open(QIODevice::ReadOnly));
    QCOMPARE(copied.readAll(), cookie_lines);
    // Each run has its own copy.
    QVERIFY(web_run.build().arguments.at(4) != copy);
    // The address is last, after "--", and no option of the settings stands after "--".
    QCOMPARE(arguments.at(arguments.size() - 2), QStringLiteral("--"));
    // A count of one shows that the options aren't added twice, once for the web and once for the
    // run itself.
    QCOMPARE(arguments.count(QStringLiteral("--proxy")), 1);
    QCOMPARE(arguments.count(QStringLiteral("--cookies")), 1);

    // Compared element by element, so the value "200K" is looked for just like the options around
    // it.
    const QStringList media{QStringLiteral("--limit-rate"), QStringLiteral("200K"), QStringLiteral("--embed-metadata"),
                            QStringLiteral("--embed-chapters")};
    for (const QString &option : media) {
        // Comparing with the flag tests both directions at once: a media download must have the
        // option, and a listing, a subtitle or a thumbnail run must not.
        QVERIFY2(arguments.contains(option) == web_run.downloads_media, qPrintable(option));
    }
    if (web_run.downloads_media) {
        const qsizetype limit = arguments.indexOf(QStringLiteral("--limit-rate"));
        QCOMPARE(arguments.at(limit + 1), QStringLiteral("200K"));
        // Embedding is FFmpeg's work: yt-dlp is told where it is, also when nothing is merged.
        const qsizetype location = arguments.indexOf(QStringLiteral("--ffmpeg-location"));
        // indexOf gives -1 for an option that isn't there. This check comes first because location
        // + 1 would then be 0, and the next line would compare against "--ignore-config".
        QVERIFY(location > 0);
        QCOMPARE(arguments.at(location + 1), QStringLiteral("/opt/orvex/ffmpeg/bin"));
        // A video download wants FFmpeg's location for merging and for embedding. It must appear
        // once and not once for each reason.
        QCOMPARE(arguments.count(QStringLiteral("--ffmpeg-location")), 1);
    }
    const qsizetype output = arguments.indexOf(QStringLiteral("-o"));
    // Checks both directions as well: a run that writes files has "-o", and the others don't.
    QCOMPARE(output >= 0, web_run.writes_files);
    if (web_run.writes_files)
        QCOMPARE(arguments.at(output + 1), QStringLiteral("/home/user/Videos/%(uploader)s - %(title)s.%(ext)s"));

    // A browser's cookies instead of a file; no proxy, no limit, no embedding: nothing of them.
    DownloadOptions browser = DownloadOptions::none();
    // Starts from none(), so the values of the first set don't carry over.
    browser.cookies = DownloadOptions::Cookies::Browser;
    browser.cookies_browser = QStringLiteral("firefox");
    DownloadOptions::put_in_force(browser);
    const QStringList plain = web_run.build().arguments;
    // With no proxy the cookies option moves up to the second place. The browser's name is passed
    // as it is, since there is no file to copy.
    QCOMPARE(plain.mid(0, 3), QStringList({QStringLiteral("--ignore-config"), QStringLiteral("--cookies-from-browser"),
                                           QStringLiteral("firefox")}));
    // contains() compares whole elements, so "--cookies" is not found inside
    // "--cookies-from-browser".
    for (const QString &option : media + QStringList{QStringLiteral("--proxy"), QStringLiteral("--cookies")})
        QVERIFY2(!plain.contains(option), qPrintable(option));
    // With no pattern in the options, the default one is back in the output path.
    if (web_run.writes_files)
        QCOMPARE(plain.at(plain.indexOf(QStringLiteral("-o")) + 1), QStringLiteral("/home/user/Videos/") + the_template);

    // The version check reaches no web: none of the options, whatever is in force.
    DownloadOptions::put_in_force(options);
    // The full set is in force again at this point, and the list is still just these two
    // arguments.
    QCOMPARE(YtdlpCommand::version(), QStringList({QStringLiteral("--ignore-config"), QStringLiteral("--version")}));
}

// A cookies file that can't be found refuses the run before a program starts, for listings just as
// for downloads. Going on without the cookies would fetch the page as a different visitor and hide
// the wrong setting.
void TestCommandBuilders::missing_cookies_file_refuses_every_web_run()
{
    QTemporaryDir user;
    DownloadOptions options = DownloadOptions::none();
    options.cookies = DownloadOptions::Cookies::File;
    // The folder exists but the file was never created, so the path is a missing file for certain.
    options.cookies_file = user.filePath(QStringLiteral("gone.txt"));
    DownloadOptions::put_in_force(options);
    for (const WebRun &run : web_runs()) {
        const CommandArguments built = run.build();
        QVERIFY2(built.error == QStringLiteral("options_cookies_file_missing"), run.name);
        QVERIFY2(built.arguments.isEmpty(), run.name);
    }
    // An address that looks like an option is still refused for what it is.
    QCOMPARE(YtdlpCommand::format_table(QStringLiteral("--exec=x")).error, QStringLiteral("invalid_url_option"));
    // The version check uses no cookies, so it still works when the configured file is missing.
    QCOMPARE(YtdlpCommand::version(), QStringList({QStringLiteral("--ignore-config"), QStringLiteral("--version")}));
}

// A request can carry its own name pattern, which goes before the one in the options. The same
// request is built without and then with its own pattern, and the last check shows that the
// options themselves were not changed by it.
void TestCommandBuilders::row_pattern_wins_over_the_one_in_force()
{
    if constexpr (orvex::IS_WINDOWS)
        QSKIP("the expected lists are written with '/' separators");
    DownloadOptions options = DownloadOptions::none();
    options.file_name_template = QStringLiteral("%(id)s.%(ext)s");
    DownloadOptions::put_in_force(options);
    YtdlpDownloadRequest request;
    request.url = QStringLiteral("https://video.example/v");
    request.format = QStringLiteral("18");
    request.output_folder = QStringLiteral("/data/100%");
    // Takes the argument after "-o". A list without "-o" gives index -1 + 1 = 0 and so
    // "--ignore-config", which fails the comparison with a readable value.
    const auto output_of = [](const CommandArguments &built) {
        return built.arguments.at(built.arguments.indexOf(QStringLiteral("-o")) + 1);
    };
    // The percent sign of the folder is doubled here too, while the pattern from the options keeps
    // its fields.
    QCOMPARE(output_of(YtdlpCommand::download(request)), QStringLiteral("/data/100%%/%(id)s.%(ext)s"));
    request.name_template = QStringLiteral("Old %(title)s.%(ext)s");
    QCOMPARE(output_of(YtdlpCommand::download(request)), QStringLiteral("/data/100%%/Old %(title)s.%(ext)s"));
    QCOMPARE(YtdlpCommand::output_template(QStringLiteral("/d"), Os::Linux), QStringLiteral("/d/%(id)s.%(ext)s"));
}

void TestCommandBuilders::ffmpeg_lists_data()
{
    if constexpr (orvex::IS_WINDOWS)
        QSKIP("the expected lists are written with POSIX paths");

    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("expected_error");

    // A refused row passes an empty expected list and an error code. Rows that must succeed leave
    // out the last argument and so expect an empty error.
    const auto row = [](const char *name, const CommandArguments &built, const QStringList &expected,
                        const QString &expected_error = QString()) {
        QTest::newRow(name) << built.arguments << built.error << expected << expected_error;
    };
    const auto list = [](const char *name, const QStringList &built, const QStringList &expected) {
        QTest::newRow(name) << built << QString() << expected << QString();
    };

    const QString input = QStringLiteral("/home/u/in.mp4");
    // "-n" tells ffmpeg never to overwrite an existing output file. Without it ffmpeg would ask on
    // standard input, which nobody answers in a run from a program.
    const QStringList start{QStringLiteral("-i"), input, QStringLiteral("-n")};
    // Keeps the status lines and the closing summary switched on. conversion_runs checks that
    // ffmpeg really prints both, since the progress display is read from them.
    const QStringList end{QStringLiteral("-stats"), QStringLiteral("-loglevel"), QStringLiteral("info")};
    // Belongs to video conversions. It is expected even when no video codec is chosen, and never
    // in the audio rows.
    const QStringList quality{QStringLiteral("-preset"), QStringLiteral("medium"), QStringLiteral("-crf"),
                              QStringLiteral("23")};

    list("version", FfmpegCommand::version(), {QStringLiteral("-version")});
    list("duration probe", FfmpegCommand::duration_probe(input), {QStringLiteral("-i"), input});
    // ffmpeg would take "-in.mp4" after "-i" as it stands, but the builder sends file names
    // through one rule, so the relative name gets "./" here as well.
    list("duration probe of a name beginning with a dash", FfmpegCommand::duration_probe(QStringLiteral("-in.mp4")),
         {QStringLiteral("-i"), QStringLiteral("./-in.mp4")});

    // The kind is left at its default, and the expected list shows that this means audio: it has
    // no preset and no quality value.
    FfmpegConversionRequest audio;
    audio.input = input;
    audio.output = QStringLiteral("/home/u/out/in_converted.mp3");
    audio.audio_codec = QStringLiteral("aac");
    audio.audio_bitrate = QStringLiteral("128k");
    row("audio, the converter's defaults", FfmpegCommand::conversion(audio),
        start + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                            QStringLiteral("128k"), audio.output} + end);
    // "keep" means that the option is left out. It doesn't become "-c:a copy", so ffmpeg picks the
    // encoder that fits the output file's type.
    FfmpegConversionRequest audio_keep = audio;
    audio_keep.audio_codec = QStringLiteral("keep");
    audio_keep.audio_bitrate = QStringLiteral("keep");
    row("audio, keep everything", FfmpegCommand::conversion(audio_keep), start + QStringList{audio.output} + end);
    // The kind decides and not the fields that happen to be filled: a codec and a size left over
    // from a video choice don't reach an audio list.
    FfmpegConversionRequest audio_video_fields = audio;
    audio_video_fields.video_codec = QStringLiteral("libx265");
    audio_video_fields.resolution = QStringLiteral("1280x720");
    row("audio ignores the video choices", FfmpegCommand::conversion(audio_video_fields),
        start + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                            QStringLiteral("128k"), audio.output} + end);

    FfmpegConversionRequest video;
    video.kind = ConversionKind::Video;
    video.input = input;
    video.output = QStringLiteral("/home/u/out/in_converted.mkv");
    // With no codec and no size set, neither "-c:v", "-c:a" nor "-vf" appears, and the preset and
    // quality values remain.
    row("video, the converter's defaults", FfmpegCommand::conversion(video), start + quality + QStringList{video.output} + end);
    FfmpegConversionRequest video_all = video;
    video_all.video_codec = QStringLiteral("libx264");
    video_all.audio_codec = QStringLiteral("libopus");
    // Set on purpose although the expected list has no "-b:a": the builder leaves the bitrate out
    // for video.
    video_all.audio_bitrate = QStringLiteral("320k");
    video_all.resolution = QStringLiteral("1280x720");
    row("video, codecs and a size", FfmpegCommand::conversion(video_all),
        start + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-c:a"),
                            QStringLiteral("libopus"), QStringLiteral("-vf"), QStringLiteral("scale=1280x720")} +
            quality + QStringList{video.output} + end);
    // "custom" switches from the resolution text to the two separate fields. They are joined with
    // a colon, "scale=1280:720", where a listed size keeps its "x".
    FfmpegConversionRequest custom = video;
    custom.resolution = QStringLiteral("custom");
    custom.custom_width = QStringLiteral("1280");
    custom.custom_height = QStringLiteral("720");
    row("video, custom size", FfmpegCommand::conversion(custom),
        start + QStringList{QStringLiteral("-vf"), QStringLiteral("scale=1280:720")} + quality +
            QStringList{video.output} + end);
    // Blanks around a number are cut off. "-2" is accepted because ffmpeg's scale filter then
    // works the side out from the aspect ratio and rounds it to an even number: 320x240 scaled to
    // a width of 640 gets a height of 480.
    custom.custom_width = QStringLiteral(" 640 ");
    custom.custom_height = QStringLiteral("-2");
    row("video, custom size with blanks and a kept aspect", FfmpegCommand::conversion(custom),
        start + QStringList{QStringLiteral("-vf"), QStringLiteral("scale=640:-2")} + quality +
            QStringList{video.output} + end);
    // Inside a filter graph a comma starts another filter and a semicolon another chain, so text
    // after the number would change what ffmpeg does. Empty text, words and fractions such as
    // "12.5" are refused with the same error.
    const std::pair<const char *, const char *> bad_sizes[]{
        {"1280,format=gray", "720"}, {"1280", "720[x];movie=/etc/passwd"}, {"", "720"}, {"wide", "720"}, {"12.5", "7"}};
    for (const auto &[width, height] : bad_sizes) {
        FfmpegConversionRequest bad = custom;
        bad.custom_width = QString::fromUtf8(width);
        bad.custom_height = QString::fromUtf8(height);
        QTest::addRow("video, custom size refused: %s x %s", width, height)
            << FfmpegCommand::conversion(bad).arguments << FfmpegCommand::conversion(bad).error << QStringList()
            << QStringLiteral("invalid_custom_size");
    }
    // A listed size goes into the filter graph as it is: only "<width>x<height>" gets there.
    for (const char *size : {"1280x720,format=gray", "1280x720[v];movie=/etc/passwd", "hd720", "1280X720", "-1280x720"}) {
        // "hd720" is a size name that ffmpeg itself knows, but it is refused, and so are a capital
        // X and a minus sign. The "-2" that a custom size allows has no place in a listed one.
        FfmpegConversionRequest bad = video;
        bad.resolution = QString::fromUtf8(size);
        QTest::addRow("video, listed size refused: %s", size)
            << FfmpegCommand::conversion(bad).arguments << FfmpegCommand::conversion(bad).error << QStringList()
            << QStringLiteral("invalid_custom_size");
    }
    // Just the start of the path matters. "-out/-in_converted.mkv" gets one "./" in front, and the
    // dash after the slash needs none, since the argument no longer begins with a dash.
    FfmpegConversionRequest dashes = video;
    dashes.input = QStringLiteral("-in.mp4");
    dashes.output = QStringLiteral("-out/-in_converted.mkv");
    row("video, relative names beginning with a dash", FfmpegCommand::conversion(dashes),
        QStringList{QStringLiteral("-i"), QStringLiteral("./-in.mp4"), QStringLiteral("-n")} + quality +
            QStringList{QStringLiteral("./-out/-in_converted.mkv")} + end);

    // The window title shows the file name alone, while the full path goes last. The space in the
    // name needs no quotes, because each element reaches the program as one argument.
    list("ffplay, a local file", FfmpegCommand::play_file(QStringLiteral("/home/u/Music/song one.mp3"), 80),
         {QStringLiteral("-loglevel"), QStringLiteral("quiet"), QStringLiteral("-stats"), QStringLiteral("-window_title"),
          QStringLiteral("Playing: song one.mp3"), QStringLiteral("-autoexit"), QStringLiteral("-volume"),
          QStringLiteral("80"), QStringLiteral("/home/u/Music/song one.mp3")});
    // 130 is cut to 100, the top of ffplay's volume range. The title shows the name as it was
    // given, and "./" is added just to the argument that names the file.
    list("ffplay, a relative name beginning with a dash, volume clamped",
         FfmpegCommand::play_file(QStringLiteral("-song.mp3"), 130),
         {QStringLiteral("-loglevel"), QStringLiteral("quiet"), QStringLiteral("-stats"), QStringLiteral("-window_title"),
          QStringLiteral("Playing: -song.mp3"), QStringLiteral("-autoexit"), QStringLiteral("-volume"),
          QStringLiteral("100"), QStringLiteral("./-song.mp3")});
    // "-i -" makes ffplay read standard input, which yt-dlp fills in stream_feeds_ffplay.
    // "-infbuf" lifts the limit on the input buffer. The two stream players differ in nothing but
    // the window title.
    list("ffplay, search result stream", FfmpegCommand::search_stream_player(),
         {QStringLiteral("-loglevel"), QStringLiteral("quiet"), QStringLiteral("-window_title"),
          QStringLiteral("Playing video"), QStringLiteral("-autoexit"), QStringLiteral("-infbuf"), QStringLiteral("-i"),
          QStringLiteral("-"), QStringLiteral("-stats")});
    list("ffplay, direct stream", FfmpegCommand::direct_stream_player(),
         {QStringLiteral("-loglevel"), QStringLiteral("quiet"), QStringLiteral("-window_title"),
          QStringLiteral("Direct Stream"), QStringLiteral("-autoexit"), QStringLiteral("-infbuf"), QStringLiteral("-i"),
          QStringLiteral("-"), QStringLiteral("-stats")});
}

void TestCommandBuilders::ffmpeg_lists()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QFETCH(QStringList, expected);
    QFETCH(QString, expected_error);
    QCOMPARE(error, expected_error);
    QCOMPARE(arguments, expected);
}

// The rule for file names given to the FFmpeg programs: a relative name gets "./" in front,
// whatever it begins with, and an absolute or empty one stays as it is.
void TestCommandBuilders::file_argument_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // Must stay empty. "./" would name the current folder and hide that no file was given.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("relative") << QStringLiteral("clip.mp4") << QStringLiteral("./clip.mp4");
    QTest::newRow("begins with a dash") << QStringLiteral("-clip.mp4") << QStringLiteral("./-clip.mp4");
    // A bare "-" means standard input or output to ffmpeg. "./-" is a file with that name.
    QTest::newRow("a lone dash (standard input to ffmpeg)") << QStringLiteral("-") << QStringLiteral("./-");
    // ffmpeg reads text before a colon as a protocol. With "./" in front it is a file name again.
    QTest::newRow("looks like a protocol") << QStringLiteral("http:clip.mp4") << QStringLiteral("./http:clip.mp4");
    // Qt treats paths that begin with a colon as resources built into the program, and counts them
    // as absolute. The row makes sure that such a name is still handled as a relative file.
    QTest::newRow("resource-like name") << QStringLiteral(":clip.mp4") << QStringLiteral("./:clip.mp4");
    // An absolute path begins with a slash or a drive letter, so the dash in its last part can't
    // be read as an option.
    if constexpr (!orvex::IS_WINDOWS)
        QTest::newRow("absolute") << QStringLiteral("/home/u/-clip.mp4") << QStringLiteral("/home/u/-clip.mp4");
    else
        QTest::newRow("absolute") << QStringLiteral("C:\\Users\\u\\-clip.mp4")
                                  << QStringLiteral("C:\\Users\\u\\-clip.mp4");
}

void TestCommandBuilders::file_argument()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FfmpegCommand::file_argument(path), expected);
}

// ---------------------------------------------------------------------------
// Runs of the installed programs

void TestCommandBuilders::versions_run()
{
    const ToolRun::Result ytdlp = ToolRun::run(ytdlp_, YtdlpCommand::version());
    QVERIFY2(ytdlp.finished && ytdlp.exit_code == 0, qPrintable(ytdlp.describe()));
    // yt-dlp's version is a date such as 2024.01.31. The pattern has no end mark, so a longer
    // version with something after the date matches too.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2}"))
                .match(QString::fromUtf8(ytdlp.out).trimmed())
                .hasMatch());

    const ToolRun::Result ffmpeg = ToolRun::run(ffmpeg_, FfmpegCommand::version());
    QVERIFY2(ffmpeg.finished && ffmpeg.exit_code == 0, qPrintable(ffmpeg.describe()));
    QVERIFY(QRegularExpression(QStringLiteral("ffmpeg version (\\S+)")).match(QString::fromUtf8(ffmpeg.out)).hasMatch());
}

void TestCommandBuilders::format_table_lists_the_dash_formats()
{
    // The -F table is read from the local DASH manifest, which offers two video streams and one
    // audio stream.
    const CommandArguments table = YtdlpCommand::format_table(media_url(QStringLiteral("dash/manifest.mpd")));
    QVERIFY(table.ok());
    const ToolRun::Result result = ToolRun::run(ytdlp_, table.arguments);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    const QString out = QString::fromUtf8(result.out);
    // The header line the table parser looks for, and one row per stream.
    QVERIFY2(QRegularExpression(QStringLiteral("^ID\\s+EXT\\s"), QRegularExpression::MultilineOption).match(out).hasMatch(),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("320x240")) && out.contains(QStringLiteral("160x120")), qPrintable(out));
    const QStringList lines = out.split(u'\n');
    // Counts whole lines that hold the words: one for 320x240, one for 160x120, and a single line
    // for the audio.
    QCOMPARE(lines.filter(QStringLiteral("video only")).size(), 2);
    QCOMPARE(lines.filter(QStringLiteral("audio only")).size(), 1);
}

void TestCommandBuilders::download_merges_video_and_audio_into_one_mp4()
{
    // The ids are those that yt-dlp itself gives to the streams, so the test doesn't depend on how
    // it numbers them.
    const MediaFixture::DashFormatIds ids =
        MediaFixture::dash_format_ids(ytdlp_, media_url(QStringLiteral("dash/manifest.mpd")));
    const QString &video = ids.video;
    const QString &audio = ids.audio;
    // An empty id would leave a format such as "+audio", and yt-dlp's failure would then say
    // little about the cause.
    QVERIFY(!video.isEmpty() && !audio.isEmpty());
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // A folder name that is also a template field must stay as written.
    const QString folder = out.filePath(QStringLiteral("50%(id)s"));
    // If the percent sign were not doubled, yt-dlp would replace "%(id)s" with the video's id and
    // write into another folder next to this one. The folder listing further down would then show
    // two entries.
    QVERIFY(QDir().mkpath(folder));

    const CommandArguments download = YtdlpCommand::download(
        {media_url(QStringLiteral("dash/manifest.mpd")), video + u'+' + audio, folder, false, ffmpeg_, {}});
    QVERIFY(download.ok());
    const ToolRun::Result result = ToolRun::run(ytdlp_, download.arguments);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));

    const QStringList files = files_in(folder);
    // One file means that the separate video and audio parts are gone after the merge.
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith(QStringLiteral(".mp4")), qPrintable(files.first()));
    QCOMPARE(MediaProbe::stream_summaries(QDir(folder).filePath(files.first())),
             (QStringList{QStringLiteral("audio:aac"), QStringLiteral("video:h264:320x240")}));
    // Looks at the parent folder, files included, to make sure that nothing was written beside the
    // intended folder.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("50%(id)s")});

    // Progress comes as lines in the given template.
    static const QRegularExpression progress_line(
        QStringLiteral("^\\[download\\]\\s+\\d+\\.\\d+% of\\s+\\S+ at\\s+\\S+ ETA \\S+$"),
        QRegularExpression::MultilineOption);
    // Real output is matched against the shape of the template: a percentage, a size, a speed and
    // a remaining time on one line that starts with "[download]".
    QVERIFY2(progress_line.match(QString::fromUtf8(result.out)).hasMatch(), qPrintable(result.describe()));
}

void TestCommandBuilders::address_after_double_dash_is_never_an_option_data()
{
    QTest::addColumn<bool>("keep_double_dash");
    QTest::newRow("as built") << true;
    // The control: without "--" the same list runs the hostile text as an
    // option, which shows that the check below would see it.
    QTest::newRow("control without --") << false;
}

void TestCommandBuilders::address_after_double_dash_is_never_an_option()
{
    QFETCH(bool, keep_double_dash);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // "touch" creates this file, so its existence tells whether the appended text was carried out
    // as a command.
    const QString marker = out.filePath(QStringLiteral("marker"));

    CommandArguments download =
        YtdlpCommand::download({media_url(QStringLiteral("page.html")), QStringLiteral("best"), out.path(), false, ffmpeg_, {}});
    QVERIFY(download.ok());
    QStringList arguments = download.arguments;
    // Fixes where "--" stands before anything is appended, since the removal below counts from the
    // end.
    QCOMPARE(arguments.at(arguments.size() - 2), QStringLiteral("--"));
    // A second address that would run a command if it were read as an option.
    arguments << QStringLiteral("--exec=touch ") + marker;
    // After the append the list ends with "--", the page's address and the extra text, so "--" is
    // now third from the end.
    if (!keep_double_dash)
        arguments.removeAt(arguments.size() - 3);

    const ToolRun::Result result = ToolRun::run(ytdlp_, arguments);
    // The exit code is not checked for both rows, because the run with "--" is meant to end with
    // an error for its second address.
    QVERIFY2(result.finished, qPrintable(result.describe()));
    // The page's own video is downloaded in both rows, so a missing marker can't come from a run
    // that did nothing. The filter leaves the marker itself out of the count.
    QCOMPARE(files_in(out.path()).filter(QStringLiteral(".mp4")).size(), 1);
    if (keep_double_dash) {
        // With "--" in place yt-dlp takes the text for a second address, complains about it and
        // ends with an error code, and the command isn't run.
        QVERIFY2(!QFile::exists(marker), qPrintable(result.describe()));
        QVERIFY2(result.err.contains("is not a valid URL"), qPrintable(result.describe()));
        QVERIFY(result.exit_code != 0);
    } else {
        QVERIFY2(QFile::exists(marker), qPrintable(result.describe()));
    }
}

void TestCommandBuilders::listings_read_the_feed_data()
{
    QTest::addColumn<QString>("use");
    QTest::newRow("playlist listing") << QStringLiteral("playlist");
    QTest::newRow("search with an address") << QStringLiteral("search");
}

// A playlist listing and a search build the same kind of flat JSON list, so both are pointed at
// one RSS feed and checked against the same values.
void TestCommandBuilders::listings_read_the_feed()
{
    QFETCH(QString, use);
    const QString feed = media_url(QStringLiteral("feed.rss"));
    // Other tests use the same server and may have fetched a clip already. Clearing the log makes
    // the later count belong to this run alone.
    server_->clear_requests();
    // The search builder passes its text on unchanged, so it accepts a plain address as well as
    // search words.
    const CommandArguments listing =
        use == QStringLiteral("playlist") ? YtdlpCommand::playlist_listing(feed) : YtdlpCommand::search(feed);
    QVERIFY(listing.ok());
    const ToolRun::Result result = ToolRun::run(ytdlp_, listing.arguments);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    const QJsonObject playlist = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(playlist.value(QStringLiteral("title")).toString(), QStringLiteral("Orvex test feed"));
    const QJsonArray entries = playlist.value(QStringLiteral("entries")).toArray();
    // Compares with the fixture's own list of clips, so adding a clip there needs no change here.
    QCOMPARE(entries.size(), fixture_->clips().size());
    // Flat: the entries come as the feed gives them, no clip was fetched.
    QCOMPARE(server_->request_count(MediaFixture::url_path(QStringLiteral("clip1.mp4"))), 0);
    QCOMPARE(entries.first().toObject().value(QStringLiteral("url")).toString(), media_url(QStringLiteral("clip1.mp4")));
}

void TestCommandBuilders::information_runs_print_the_record_data()
{
    QTest::addColumn<QString>("use");
    QTest::newRow("search result information") << QStringLiteral("search");
    QTest::newRow("scheduled title") << QStringLiteral("scheduled");
    QTest::newRow("thumbnail preview") << QStringLiteral("thumbnail");
}

// Three builders print a full record with "--dump-json", and their callers parse it as one
// document. The same checks run for each, so an option that let extra text into standard output
// would be noticed.
void TestCommandBuilders::information_runs_print_the_record()
{
    QFETCH(QString, use);
    const QString page = media_url(QStringLiteral("subtitles.html"));
    CommandArguments information;
    if (use == QStringLiteral("search"))
        information = YtdlpCommand::search_result_information(page);
    else if (use == QStringLiteral("scheduled"))
        information = YtdlpCommand::scheduled_title(page);
    else
        information = YtdlpCommand::thumbnail_preview(page);
    QVERIFY(information.ok());

    const ToolRun::Result result = ToolRun::run(ytdlp_, information.arguments);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    // One JSON document, nothing else on standard output.
    QJsonParseError error;
    // The parser reports an error for text after the first document. A warning line or a second
    // record in the output therefore fails the next check.
    const QJsonObject record = QJsonDocument::fromJson(result.out, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(result.describe()));
    // The generic extractor may number the page's video ("... (1)").
    QVERIFY2(record.value(QStringLiteral("title")).toString().startsWith(QStringLiteral("Orvex subtitle page")),
             qPrintable(result.describe()));
    // The page names its poster as plain "thumbnail.jpg", and yt-dlp gives back the full address
    // on the server.
    QCOMPARE(record.value(QStringLiteral("thumbnail")).toString(), media_url(QStringLiteral("thumbnail.jpg")));
    QVERIFY(!record.value(QStringLiteral("formats")).toArray().isEmpty());
}

// The empty format becomes "best", and the page offers a single video, so one address is printed.
// trimmed() takes off the line end.
void TestCommandBuilders::stream_address_prints_the_media_address()
{
    const CommandArguments address = YtdlpCommand::stream_address(media_url(QStringLiteral("page.html")), QString());
    QVERIFY(address.ok());
    const ToolRun::Result result = ToolRun::run(ytdlp_, address.arguments);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    QCOMPARE(QString::fromUtf8(result.out).trimmed(), media_url(QStringLiteral("progressive.mp4")));
}

void TestCommandBuilders::stream_feeds_ffplay_data()
{
    QTest::addColumn<QStringList>("player");
    QTest::newRow("search result stream") << FfmpegCommand::search_stream_player();
    QTest::newRow("direct stream") << FfmpegCommand::direct_stream_player();
}

// Joins two processes directly, the way a shell pipe does: yt-dlp's standard output feeds ffplay's
// standard input. The test then waits for the player to end by itself, which needs "-autoexit" in
// the player's list.
void TestCommandBuilders::stream_feeds_ffplay()
{
    QFETCH(QStringList, player);
    const CommandArguments feed = YtdlpCommand::stream_to_stdout(media_url(QStringLiteral("page.html")), QString());
    QVERIFY(feed.ok());

    QProcess ytdlp;
    QProcess ffplay;
    ytdlp.setStandardInputFile(QProcess::nullDevice());
    // This output is never read here, so it is thrown away. Standard input is empty for the same
    // reason: nothing will ever be typed.
    ytdlp.setStandardErrorFile(QProcess::nullDevice());
    // Has to come before both starts, since QProcess sets up its channels when a process starts.
    ytdlp.setStandardOutputProcess(&ffplay);
    ffplay.setProcessEnvironment(ToolRun::headless_player_environment());
    ffplay.start(ffplay_, player);
    ytdlp.start(ytdlp_, feed.arguments);
    QVERIFY(ffplay.waitForStarted() && ytdlp.waitForStarted());

    // The player is waited for first, as it ends after the feeder has closed the pipe and the last
    // of the data has been played.
    const ToolRun::Result played = ToolRun::wait_for(ffplay);
    QVERIFY2(played.finished && played.exit_code == 0, qPrintable(played.describe()));
    // The feeder's output went to the player; only its end is looked at.
    QVERIFY(ytdlp.waitForFinished(ToolRun::default_timeout_ms));
    QCOMPARE(ytdlp.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ytdlp.exitCode(), 0);
    // -stats status lines: the player decoded both streams ("A-V" drift) and reached the end.
    QVERIFY2(played.err.contains("A-V:"), qPrintable(played.describe()));
}

void TestCommandBuilders::subtitle_listing_shows_the_marker_line()
{
    const CommandArguments listing = YtdlpCommand::subtitle_listing(media_url(QStringLiteral("subtitles.html")));
    QVERIFY(listing.ok());
    const ToolRun::Result result = ToolRun::run(ytdlp_, listing.arguments);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    // The languages are read from the lines after this one.
    const QStringList lines = QString::fromUtf8(result.out).split(u'\n');
    // Stays -1 if the line is never found. The loop stops at the first match, so a later line with
    // the same words doesn't move the start of the table.
    qsizetype marker = -1;
    for (qsizetype i = 0; i < lines.size() && marker < 0; ++i) {
        if (lines.at(i).contains(QStringLiteral("Available subtitles for")))
            marker = i;
    }
    QVERIFY2(marker >= 0, qPrintable(result.describe()));
    QStringList languages;
    // Takes the first word of each line after the marker. Lines that start with "[" are yt-dlp's
    // messages, and the limit of five characters drops the header word "Language". It would also
    // drop a longer code such as "zh-Hans", which is fine for the two tracks of this page.
    for (const QString &line : lines.mid(marker + 1)) {
        const QString word = line.section(u' ', 0, 0, QString::SectionSkipEmpty);
        if (!word.isEmpty() && !line.startsWith(u'[') && word.size() <= 5)
            languages.append(word);
    }
    // The order is that of the tracks in the page, English first, and not the alphabet.
    QCOMPARE(languages, (QStringList{QStringLiteral("en"), QStringLiteral("ar")}));
}

void TestCommandBuilders::subtitle_download_writes_the_files_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("embed");
    // Given in alphabetical order, because the names from files_in are compared with them one by
    // one.
    QTest::addColumn<QStringList>("suffixes");
    // Embedding needs a video file, and these runs skip the download. The second row therefore
    // expects the two subtitle files and nothing else.
    QTest::newRow("one language") << QStringLiteral("en") << false << QStringList{QStringLiteral(".en.vtt")};
    QTest::newRow("all, embedding asked for")
        << QStringLiteral("all") << true << QStringList{QStringLiteral(".ar.vtt"), QStringLiteral(".en.vtt")};
}

void TestCommandBuilders::subtitle_download_writes_the_files()
{
    QFETCH(QString, language);
    QFETCH(bool, embed);
    QFETCH(QStringList, suffixes);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const CommandArguments download =
        YtdlpCommand::subtitle_download(media_url(QStringLiteral("subtitles.html")), language, out.path(), embed);
    QVERIFY(download.ok());
    const ToolRun::Result result = ToolRun::run(ytdlp_, download.arguments);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    const QStringList files = files_in(out.path());
    // Comes before the loop because suffixes.at(i) needs both lists to have the same length.
    QCOMPARE(files.size(), suffixes.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        QVERIFY2(files.at(i).startsWith(QStringLiteral("Orvex subtitle page")), qPrintable(files.at(i)));
        QVERIFY2(files.at(i).endsWith(suffixes.at(i)), qPrintable(files.at(i)));
    }
}

void TestCommandBuilders::thumbnail_download_writes_the_image_data()
{
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("max converts to PNG") << QStringLiteral("max") << QStringLiteral(".png");
    QTest::newRow("jpg") << QStringLiteral("jpg") << QStringLiteral(".jpg");
    // The page's poster is itself a .jpg file, so leaving it unconverted gives the same ending as
    // the row above.
    QTest::newRow("normal keeps the site's image") << QStringLiteral("normal") << QStringLiteral(".jpg");
}

void TestCommandBuilders::thumbnail_download_writes_the_image()
{
    QFETCH(QString, quality);
    QFETCH(QString, suffix);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const CommandArguments download =
        YtdlpCommand::thumbnail_download(media_url(QStringLiteral("subtitles.html")), out.path(), quality);
    QVERIFY(download.ok());
    const ToolRun::Result result = ToolRun::run(ytdlp_, download.arguments);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    const QStringList files = files_in(out.path());
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().startsWith(QStringLiteral("Orvex subtitle page")) && files.first().endsWith(suffix),
             qPrintable(files.first()));
    // Loads the written file to see that it is a real image with the fixture's full size. A file
    // that can't be read gives an empty image of size 0x0 and fails, which a check of the ending
    // alone would miss.
    QCOMPARE(QImage(out.filePath(files.first())).size(), QSize(MediaFixture::width, MediaFixture::height));
}

void TestCommandBuilders::ffplay_plays_a_file_whose_name_begins_with_a_dash()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QFile::copy(fixture_->clips().first(), work.filePath(QStringLiteral("-clip.mp4"))));
    ToolRun::Options options;
    // The file name is relative, so ffplay has to run in the folder that holds the copy. An
    // absolute path would begin with a slash and not put the leading dash to the test.
    options.working_dir = work.path();
    options.environment = ToolRun::headless_player_environment();
    const ToolRun::Result result =
        ToolRun::run(ffplay_, FfmpegCommand::play_file(QStringLiteral("-clip.mp4"), 80), options);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    // ffplay prints this in its status line while playing. It shows that the file was opened and
    // played, not just that the program ended without an error.
    QVERIFY2(result.err.contains("A-V:"), qPrintable(result.describe()));
}

void TestCommandBuilders::duration_probe_reads_a_file_whose_name_begins_with_a_dash()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QFile::copy(fixture_->progressive_mp4(), work.filePath(QStringLiteral("-in.mp4"))));
    ToolRun::Options options;
    options.working_dir = work.path();
    const ToolRun::Result result =
        ToolRun::run(ffmpeg_, FfmpegCommand::duration_probe(QStringLiteral("-in.mp4")), options);
    // Only the end of the run is checked here, not its exit code.
    QVERIFY(result.finished);
    // No output file is named, so ffmpeg ends with an error code; the probe only reads standard error.
    QVERIFY2(QRegularExpression(QStringLiteral("Duration: 00:00:0[23]\\.\\d+"))
                 .match(QString::fromUtf8(result.err))
                 .hasMatch(),
             qPrintable(result.describe()));
}

// Each row names the streams expected in the output, so the test looks at what ffmpeg wrote and
// not at the list it was given. The kind is stored as an int, because ConversionKind has no
// metatype declaration here, and is turned back in the test.
void TestCommandBuilders::conversion_runs_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("audio_codec");
    QTest::addColumn<QString>("audio_bitrate");
    QTest::addColumn<QString>("video_codec");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QStringList>("streams");

    const int audio = int(ConversionKind::Audio);
    const int video = int(ConversionKind::Video);
    // The size 160x120 comes from the fixture's small_width and small_height, which the test puts
    // into the custom fields. With the codecs kept, ffmpeg uses its defaults for mp4, and these
    // give AAC and H.264.
    QTest::newRow("video, custom size, name beginning with a dash")
        << video << QStringLiteral("-in_converted.mp4") << QStringLiteral("keep") << QStringLiteral("keep")
        << QStringLiteral("keep") << QStringLiteral("custom")
        << QStringList{QStringLiteral("audio:aac"), QStringLiteral("video:h264:160x120")};
    // Changes the shape of the picture from 320x240 to 854x480. The scale filter follows the two
    // numbers and doesn't keep the aspect ratio by itself.
    QTest::newRow("video, preset size and codecs into mkv")
        << video << QStringLiteral("in_converted.mkv") << QStringLiteral("libopus") << QStringLiteral("keep")
        << QStringLiteral("libx264") << QStringLiteral("854x480")
        << QStringList{QStringLiteral("audio:opus"), QStringLiteral("video:h264:854x480")};
    QTest::newRow("audio, MP3") << audio << QStringLiteral("in_converted.mp3") << QStringLiteral("libmp3lame")
                                << QStringLiteral("128k") << QStringLiteral("keep") << QStringLiteral("keep")
                                << QStringList{QStringLiteral("audio:mp3")};
    // The audio list has no option that drops the video, so ffmpeg carries the picture into a file
    // type that can hold it. The MP3 row above ends up with sound alone.
    QTest::newRow("audio, AAC into m4a keeps the picture")
        << audio << QStringLiteral("in_converted.m4a") << QStringLiteral("aac") << QStringLiteral("192k")
        << QStringLiteral("keep") << QStringLiteral("keep")
        << QStringList{QStringLiteral("audio:aac"), QStringLiteral("video:h264:320x240")};
}

void TestCommandBuilders::conversion_runs()
{
    QFETCH(int, kind);
    QFETCH(QString, output);
    QFETCH(QString, audio_codec);
    QFETCH(QString, audio_bitrate);
    QFETCH(QString, video_codec);
    QFETCH(QString, resolution);
    QFETCH(QStringList, streams);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The input starts with a dash in every row, so each conversion also depends on the "./" that
    // the builder puts in front.
    QVERIFY(QFile::copy(fixture_->progressive_mp4(), work.filePath(QStringLiteral("-in.mp4"))));
    FfmpegConversionRequest request;
    request.kind = ConversionKind(kind);
    request.input = QStringLiteral("-in.mp4");
    request.output = output;
    request.audio_codec = audio_codec;
    request.audio_bitrate = audio_bitrate;
    request.video_codec = video_codec;
    request.resolution = resolution;
    // Filled for each row, but they matter just where the resolution is "custom".
    request.custom_width = QString::number(MediaFixture::small_width);
    request.custom_height = QString::number(MediaFixture::small_height);
    const CommandArguments conversion = FfmpegCommand::conversion(request);
    QVERIFY(conversion.ok());

    ToolRun::Options options;
    options.working_dir = work.path();
    // ffmpeg writes its messages to standard error. With the channels merged they arrive in
    // result.out, which is where the checks below look.
    options.merged_channels = true;
    const ToolRun::Result result = ToolRun::run(ffmpeg_, conversion.arguments, options);
    QVERIFY(result.started);
    QVERIFY2(result.finished && result.exit_code == 0, qPrintable(result.describe()));
    // Probes the output by its full path, so a name with a leading dash causes no trouble here.
    QCOMPARE(MediaProbe::stream_summaries(work.filePath(output)), streams);
    // What the progress reader relies on: "time=" lines ended by a carriage
    // return, and the closing size summary with "video:" and "audio:".
    QVERIFY2(QRegularExpression(QStringLiteral("time=\\d{2}:\\d{2}:\\d{2}\\.\\d+[^\\n]*\\r"))
                 .match(QString::fromUtf8(result.out))
                 .hasMatch(),
             qPrintable(result.describe()));
    // Comes from the summary at the end of the run, which needs the log level "info" in the list.
    QVERIFY2(QRegularExpression(QStringLiteral("video:\\S+ audio:"))
                 .match(QString::fromUtf8(result.out))
                 .hasMatch(),
             qPrintable(result.describe()));
}

// Runs the tests with a QCoreApplication and no window system, which is enough because QImage can
// load files without one. The class is declared in a .cpp file, so its generated moc code has to
// be included after it.
QTEST_GUILESS_MAIN(TestCommandBuilders)
#include "tst_command_builders.moc"
