/*
 * Tests DownloadRunner by starting real child processes and checking the command line it builds,
 * the signals it emits and the files it leaves behind. One group of tests inspects the argument
 * list alone, a second runs the real yt-dlp and ffmpeg against a local HTTP server, and a third
 * replaces yt-dlp with small shell scripts that print chosen lines and exit with a chosen code. A
 * run test fills a Request, attaches a Recorder to the runner, calls start(), and waits in an
 * event loop for the outcome before it looks at the folder. The fixture, the server, the tool
 * paths and the stream ids are set up once and shared by the tests, while downloads go to a fresh
 * temporary folder in each run.
 */
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/ProcessRunner.h"
#include "download/DownloadRunner.h"
#include "download/ProgressParser.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "tools/YtdlpCommand.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <memory>

#include <csignal>
#include <sys/types.h>

using orvex::CommandArguments;
using orvex::DownloadRunner;
using orvex::TextFormat;
using orvex::YtdlpCommand;
using orvex::test::MediaFixture;
using orvex::test::MediaProbe;
using orvex::test::ScriptedReply;
using orvex::test::StandIn;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;
using orvex::test::ToolRun;
using Kind = orvex::DownloadRunner::Outcome::Kind;

namespace {

// Equals 120000 ms and is the default limit in Recorder::outcome(). Tests that need no real
// transfer pass shorter limits, so a hang there shows sooner.
constexpr int download_timeout_ms = 120 * 1000;

// Everything a runner reports.
struct Recorder
{
    // The spies record only what is emitted after they are connected, so a Recorder has to exist
    // before start() is called. Declaring it after the runner also means it is destroyed before
    // the runner.
    explicit Recorder(DownloadRunner &runner)
        : updates(&runner, &DownloadRunner::line_update),
          statuses(&runner, &DownloadRunner::status),
          outcomes(&runner, &DownloadRunner::finished)
    {
    }

    // Unpacks the recorded emissions in the order they arrived, one LineUpdate per signal. The
    // list is a snapshot, so a test that is still waiting has to call this again to see newer
    // updates.
    QList<DownloadRunner::LineUpdate> line_updates() const
    {
        QList<DownloadRunner::LineUpdate> list;
        for (const QList<QVariant> &arguments : updates)
            list.append(arguments.first().value<DownloadRunner::LineUpdate>());
        return list;
    }

    // Waits for the one outcome.
    DownloadRunner::Outcome outcome(int timeout_ms = download_timeout_ms)
    {
        // QSignalSpy::wait() waits for a new emission and ignores earlier ones. Without the
        // isEmpty() check, an outcome that had already arrived would cost the whole timeout and
        // then be reported as missing. A timeout becomes an ordinary Failure whose bracketed text
        // shows up in the test's message.
        if (outcomes.isEmpty() && !outcomes.wait(timeout_ms))
            return {Kind::Failure, QStringLiteral("(no outcome within the time)")};
        // Returns the first outcome and leaves the spy untouched, so a test can still compare
        // outcomes.size() with 1 to prove that nothing was reported twice.
        return outcomes.first().first().value<DownloadRunner::Outcome>();
    }

    // The spies are public because tests also check raw counts, for example that no update was
    // emitted at all.
    QSignalSpy updates;
    QSignalSpy statuses;
    QSignalSpy outcomes;
};

// Returns string literals, so the pointer stays valid and nobody has to free it.
const char *kind_name(Kind kind)
{
    switch (kind) {
    case Kind::Success:
        return "Success";
    case Kind::Failure:
        return "Failure";
    case Kind::Cancelled:
        return "Cancelled";
    }
    // Reached only by a value outside the three enumerators. With no default label, a compiler
    // that checks switches can point out an enumerator added later.
    return "?";
}

// Builds the text for QVERIFY2, such as "Failure: " followed by the runner's message, so a failed
// comparison also tells why the run ended.
QString describe(const DownloadRunner::Outcome &outcome)
{
    return QString::fromLatin1(kind_name(outcome.kind)) + QStringLiteral(": ") + outcome.message;
}

// Includes hidden and system entries, so a dot file or a dangling link left in the folder counts
// too. That makes "size is 1" a real check that no partial streams or helper files remain. The
// result is sorted by name.
QStringList entries_of(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Wraps a path in single quotes for use inside a generated script. A quote in the text closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. The path is first
// turned into the bytes the file system uses.
QByteArray shell_quoted(const QString &text)
{
    QByteArray bytes = QFile::encodeName(text);
    bytes.replace('\'', "'\\''");
    return '\'' + bytes + '\'';
}

// The fields of /proc/<pid>/stat after the command name: state, parent, group.
struct ProcStat
{
    // Stays false when the process is gone or its stat text can't be parsed, and the other fields
    // then keep their zero defaults. Callers have to test it before using them.
    bool exists = false;
    char state = 0;
    qint64 parent = 0;
    qint64 group = 0;
};

// A process can end between being listed and being read, so a file that won't open is a normal
// result here and gives exists == false.
ProcStat proc_stat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    ProcStat stat;
    if (!file.open(QIODevice::ReadOnly))
        return stat;
    const QByteArray text = file.readAll();
    // The command name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so only the last one marks its end. Splitting the whole line at spaces would shift the
    // fields for such a name.
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return stat;
    // Skips the parenthesis and the space after it. For "42 (sh) S 7 42 ..." the fields start at
    // S, which gives state S, parent 7 and group 42.
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    if (fields.size() < 3)
        return stat;
    stat.exists = true;
    stat.state = fields.at(0).isEmpty() ? 0 : fields.at(0).at(0);
    stat.parent = fields.at(1).toLongLong();
    stat.group = fields.at(2).toLongLong();
    return stat;
}

// Running: present and not a zombie waiting to be collected.
bool is_alive(qint64 pid)
{
    // A zombie still has its /proc entry until its parent collects it, although it no longer runs.
    // Counting it as alive would make a stopped tree look as if it had survived.
    const ProcStat stat = proc_stat(pid);
    return stat.exists && stat.state != 'Z';
}

// The process and everything below it (by parent, or in its process group).
QList<qint64> process_tree(qint64 root)
{
    // Grows the set until a whole pass adds nothing. Repeating is needed because /proc isn't
    // listed from parent to child: if a grandchild is seen before its parent has joined the set,
    // it is missed in that pass and found in the next.
    QList<qint64> tree{root};
    bool grew = true;
    while (grew) {
        grew = false;
        // Listed afresh in each pass, so a process started during the search can still be found.
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &entry : entries) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            // Skips names that aren't process ids, such as "self", and ids already in the set. The
            // second check keeps an entry from being added twice and lets the outer loop come to
            // an end.
            if (!numeric || tree.contains(pid))
                continue;
            const ProcStat stat = proc_stat(pid);
            // The parent link finds ordinary descendants. The group check also finds a process
            // whose parent has exited and which now has a different parent, as long as it stayed
            // in the group led by root.
            if (stat.exists && (tree.contains(stat.parent) || stat.group == root)) {
                tree.append(pid);
                grew = true;
            }
        }
    }
    return tree;
}

// Filters a list taken earlier instead of searching again. Once the root has died its children
// have a new parent, so a fresh search from the root could no longer find them through that link.
QList<qint64> alive_among(const QList<qint64> &pids)
{
    QList<qint64> alive;
    for (qint64 pid : pids) {
        if (is_alive(pid))
            alive.append(pid);
    }
    return alive;
}

} // namespace

// Qt Test calls initTestCase() once, then init() before every test function and every data row. A
// slot ending in _data fills the table for the slot of the same name without that ending.
class TestDownloadRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    // The command.
    void command_lists_data();
    void command_lists();
    void video_only_markers_data();
    void video_only_markers();
    void refused_requests_never_start_a_program_data();
    void refused_requests_never_start_a_program();
    void missing_program_data();
    void missing_program();

    // Runs of the real yt-dlp and ffmpeg.
    void video_only_and_audio_are_merged_into_one_mp4();
    void clip_of_a_merged_video();
    void audio_only_is_not_merged();
    void missing_address_is_a_failure();
    void broken_transfer_is_a_failure();
    void cancel_ends_the_whole_tree_data();
    void cancel_ends_the_whole_tree();

    // The output reader and the judgement of the end.
    void output_after_the_completion_line_is_drained_not_read();
    void end_is_judged_by_the_named_file_data();
    void end_is_judged_by_the_named_file();
    void cut_off_transfer_beside_a_fresh_file_is_a_failure();
    void title_words_change_neither_bar_nor_state();
    void configuration_files_run_nothing();

private:
    // The starting point for most requests: a complete, valid one for two separate DASH streams.
    // Tests change single fields of the copy they get.
    DownloadRunner::Request dash_request(const QString &folder) const;
    // One format that holds video and audio (nothing to merge) of the address.
    DownloadRunner::Request combined_request(const QString &folder, const QString &url, const QString &format) const;
    QString media_url(const QString &relative) const;

    // Points at the shared fixture instance. It is not owned here and is not deleted.
    const MediaFixture *fixture_ = nullptr;
    // Lives as long as the test object, so routes added by one test stay registered during the
    // next ones. That is why each test uses a path of its own, such as /broken, /cut or /slow.
    std::unique_ptr<TestHttpServer> server_;
    QString ytdlp_;
    QString ffmpeg_;
    // Both ids are read from yt-dlp's own table in initTestCase() and are not fixed in the code.
    QString video_id_;
    QString audio_id_;
    // Holds scripts outside the download folders, so they don't appear in a listing of what a run
    // produced.
    QTemporaryDir scripts_;
};

// A failed check in here keeps Qt Test from running the test functions, so they can rely on the
// tools, the fixture and both stream ids being present.
void TestDownloadRunner::initTestCase()
{
    TestEnvironment::isolate();
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
    ORVEX_REQUIRE_TOOL("ffprobe");
    QVERIFY(scripts_.isValid());

    fixture_ = &MediaFixture::instance();
    QVERIFY2(fixture_->ok(), qPrintable(fixture_->error()));
    // The order matters: media_url() dereferences server_, and the manifest has to be served
    // before yt-dlp is asked to list its formats.
    server_ = std::make_unique<TestHttpServer>();
    fixture_->serve(*server_);

    // The ids of the 320x240 video-only stream and of the audio stream, from yt-dlp's table.
    const MediaFixture::DashFormatIds ids =
        MediaFixture::dash_format_ids(ytdlp_, media_url(QStringLiteral("dash/manifest.mpd")));
    QVERIFY(ids.run.finished);
    video_id_ = ids.video;
    audio_id_ = ids.audio;
    // An empty id would otherwise surface much later, as a puzzling failure in a merge test.
    QVERIFY2(!video_id_.isEmpty() && !audio_id_.isEmpty(), "the DASH table lacks the expected streams");
}

void TestDownloadRunner::init()
{
    // Several tests compare against literal English text, such as "Speed: " or "Download failed:
    // ". Setting the language before each row keeps those comparisons independent of the machine's
    // locale and of earlier tests.
    orvex::lang().set_current_language(QStringLiteral("en"));
}

// Takes a path relative to the fixture and gives the full address on the local server. It can be
// called only after initTestCase() has created server_.
QString TestDownloadRunner::media_url(const QString &relative) const
{
    return server_->url(MediaFixture::url_path(relative)).toString();
}

DownloadRunner::Request TestDownloadRunner::dash_request(const QString &folder) const
{
    DownloadRunner::Request request;
    request.ytdlp_path = ytdlp_;
    request.url = media_url(QStringLiteral("dash/manifest.mpd"));
    request.download_type = QStringLiteral("video_and_audio");
    request.format_id = video_id_;
    request.audio_id = audio_id_;
    // This text is more than a label: the runner looks for a video-only marker in it to decide
    // whether the audio id is joined to the video id. Here it holds such markers, so the format
    // becomes video_id_ + "+" + audio_id_.
    request.selected_quality_text =
        QStringLiteral("[ID: %1] 🎥 Video only | 320x240 [DASH] | MP4").arg(video_id_);
    request.download_directory = folder;
    request.ffmpeg_path = ffmpeg_;
    return request;
}

// Starts from dash_request(), then removes what would lead to two streams: the audio id is cleared
// and the text carries no video-only marker. The format is therefore passed on alone. The ffmpeg
// path stays set.
DownloadRunner::Request TestDownloadRunner::combined_request(const QString &folder, const QString &url,
                                                             const QString &format) const
{
    DownloadRunner::Request request = dash_request(folder);
    request.url = url;
    request.format_id = format;
    request.audio_id.clear();
    request.selected_quality_text = QStringLiteral("[ID: %1] ✅ Video+Audio | 320x240 | MP4").arg(format);
    return request;
}

// ---------------------------------------------------------------------------
// The command

void TestDownloadRunner::command_lists_data()
{
    // The first four columns go into the request. The last two are expectations: the value after
    // -f, and whether the merge and ffmpeg options appear.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("ffmpeg");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("merge");

    const QString ffmpeg = QStringLiteral("/opt/ff/bin/ffmpeg");
    const QString video = QStringLiteral("video_and_audio");
    const QString audio_only = QStringLiteral("audio_only");
    QTest::newRow("video only + audio, with ffmpeg")
        << video << QStringLiteral("[ID: 137] 🎥 Video only | 1920x1080 [HTTPS] | MP4") << QStringLiteral("140") << ffmpeg
        << QStringLiteral("137+140") << true;
    // Without ffmpeg the two ids are still joined. Only the options that name the output container
    // and the ffmpeg folder are left out.
    QTest::newRow("video only + audio, without ffmpeg")
        << video << QStringLiteral("[ID: 137] 🎥 Video only | 1920x1080 [HTTPS] | MP4") << QStringLiteral("140")
        << QString() << QStringLiteral("137+140") << false;
    QTest::newRow("video only without audio") << video << QStringLiteral("[ID: 137] 🎥 Video only | 1920x1080 [DASH]")
                                              << QString() << ffmpeg << QStringLiteral("137") << true;
    // The text has no video-only marker, so audio id 140 is ignored. The expected 137 also shows
    // that the id comes from format_id and not from the "[ID: 18]" in the text.
    QTest::newRow("combined keeps its id alone") << video << QStringLiteral("[ID: 18] ✅ Video+Audio | 640x360 | MP4")
                                                 << QStringLiteral("140") << ffmpeg << QStringLiteral("137") << true;
    QTest::newRow("audio only, ffmpeg present") << audio_only << QString() << QStringLiteral("140") << ffmpeg
                                                << QStringLiteral("140") << false;
    // For audio only, neither the leftover video text nor the format_id may have an effect: the
    // result is 140 alone, without merge options even though ffmpeg is given.
    QTest::newRow("audio only, a video text left over")
        << audio_only << QStringLiteral("[ID: 137] 🎥 Video only | 1920x1080 [DASH]") << QStringLiteral("140") << ffmpeg
        << QStringLiteral("140") << false;
}

// Compares the whole argument list in order, so an option that is added, dropped or moved makes
// the test fail.
void TestDownloadRunner::command_lists()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QString, audio);
    QFETCH(QString, ffmpeg);
    QFETCH(QString, format);
    QFETCH(bool, merge);

    DownloadRunner::Request request;
    request.ytdlp_path = ytdlp_;
    // The spaces at both ends are deliberate. The expected list holds the address without them.
    request.url = QStringLiteral("  https://example.com/watch?v=abc  ");
    request.download_type = type;
    // The same in every row, the audio-only ones included, where it must not reach the command.
    request.format_id = QStringLiteral("137");
    request.audio_id = audio;
    request.selected_quality_text = text;
    request.download_directory = QStringLiteral("/data/out");
    request.ffmpeg_path = ffmpeg;

    const CommandArguments command = DownloadRunner::command(request);
    QVERIFY2(command.ok(), qPrintable(command.error));
    QStringList expected{QStringLiteral("--ignore-config"),
                         QStringLiteral("-f"),
                         format,
                         QStringLiteral("-o"),
                         QStringLiteral("/data/out/%(title)s.%(ext)s"),
                         QStringLiteral("--progress"),
                         QStringLiteral("--newline"),
                         QStringLiteral("--progress-template"),
                         YtdlpCommand::progress_template(),
                         QStringLiteral("--no-warnings"),
                         QStringLiteral("--retries"),
                         QStringLiteral("10"),
                         QStringLiteral("--continue"),
                         QStringLiteral("--no-overwrites"),
                         QStringLiteral("--user-agent"),
                         YtdlpCommand::browser_user_agent()};
    // The request names the program /opt/ff/bin/ffmpeg, while --ffmpeg-location is expected to get
    // the folder that holds it.
    if (merge) {
        expected << QStringLiteral("--merge-output-format") << QStringLiteral("mp4")
                 << QStringLiteral("--ffmpeg-location") << QStringLiteral("/opt/ff/bin");
    }
    // The double dash ends the options, so whatever follows is taken as an address even if it
    // begins with a dash.
    expected << QStringLiteral("--") << QStringLiteral("https://example.com/watch?v=abc");
    QCOMPARE(command.arguments, expected);
}

void TestDownloadRunner::video_only_markers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("video_only");
    // Each marker is placed in the middle of other text, so a match must not depend on its being
    // at the start or the end. The marker itself serves as the row name.
    for (const char *marker : {"فيديو فقط", "🎥", "[فيديو فقط]", "hls", "dash", "DASH", "HLS", "video only", "Video only"})
        QTest::newRow(marker) << QStringLiteral("[ID: 1] x ") + QString::fromUtf8(marker) + QStringLiteral(" y") << true;
    QTest::newRow("combined") << QStringLiteral("[ID: 18] ✅ Video+Audio | 640x360 | MP4") << false;
    QTest::newRow("audio") << QStringLiteral("[ID: 140] 🎵 Audio | 128.0kbps | M4A") << false;
    // Matching is case-sensitive. "Dash", "VIDEO ONLY" and "Hls" are not among the accepted
    // spellings, so this text counts as unmarked.
    QTest::newRow("other case") << QStringLiteral("Dash VIDEO ONLY Hls") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestDownloadRunner::video_only_markers()
{
    QFETCH(QString, text);
    QFETCH(bool, video_only);
    QCOMPARE(DownloadRunner::has_video_only_marker(text), video_only);
}

void TestDownloadRunner::refused_requests_never_start_a_program_data()
{
    // The key column holds the catalogue key that command() returns as its error. The finished
    // signal is expected to carry the translated text for that key.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("audio");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("clip_without_ffmpeg");

    const QString video = QStringLiteral("video_and_audio");
    const QString audio_only = QStringLiteral("audio_only");
    QTest::newRow("address that is an option") << QStringLiteral("--exec=touch /tmp/x") << video << QStringLiteral("18")
                                               << QString() << YtdlpCommand::invalid_address_key() << false;
    // Leading spaces must not hide the dash: the check has to look at the address as it is after
    // trimming.
    QTest::newRow("option after spaces") << QStringLiteral("   -o/tmp/x") << audio_only << QString()
                                         << QStringLiteral("140") << YtdlpCommand::invalid_address_key() << false;
    // An address of spaces only counts as empty and gets its own message, different from the one
    // for an invalid address.
    QTest::newRow("empty address") << QStringLiteral("  ") << video << QStringLiteral("18") << QString()
                                   << QStringLiteral("enter_url") << false;
    // A video format is set, but the audio-only type needs an audio id, so 18 must not be used in
    // its place. The next row is the mirror image.
    QTest::newRow("audio only without audio") << QStringLiteral("https://example.com/v") << audio_only
                                              << QStringLiteral("18") << QString()
                                              << QStringLiteral("please_select_audio_quality") << false;
    QTest::newRow("video without video") << QStringLiteral("https://example.com/v") << video << QString()
                                         << QStringLiteral("140") << QStringLiteral("please_select_video_quality")
                                         << false;
    // yt-dlp would download the whole video under the clip's name.
    QTest::newRow("clip without FFmpeg") << QStringLiteral("https://example.com/v") << video << QStringLiteral("18")
                                         << QString() << YtdlpCommand::clip_needs_ffmpeg_key() << true;
}

void TestDownloadRunner::refused_requests_never_start_a_program()
{
    QFETCH(QString, url);
    QFETCH(QString, type);
    QFETCH(QString, format);
    QFETCH(QString, audio);
    QFETCH(QString, key);
    QFETCH(bool, clip_without_ffmpeg);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString marker = out.filePath(QStringLiteral("started"));
    // Stands in for yt-dlp and shows whether anything was started at all.
    const QString program =
        StandIn::write_script(out.path(), QStringLiteral("yt-dlp"), "touch " + shell_quoted(marker) + "\n");
    QVERIFY(!program.isEmpty());

    DownloadRunner runner;
    Recorder recorder(runner);
    DownloadRunner::Request request;
    request.ytdlp_path = program;
    request.url = url;
    request.download_type = type;
    request.format_id = format;
    request.audio_id = audio;
    request.download_directory = out.path();
    request.ffmpeg_path = ffmpeg_;
    // Setting just the start of the clip is enough to make it a clip request. The ffmpeg path has
    // to be emptied as well, because otherwise the request would be valid.
    if (clip_without_ffmpeg) {
        request.clip.from = 1;
        request.ffmpeg_path.clear();
    }

    QCOMPARE(DownloadRunner::command(request).error, key);
    runner.start(request);
    QVERIFY(recorder.outcomes.isEmpty());   // reported after start() returned
    const DownloadRunner::Outcome outcome = recorder.outcome(5000);
    QCOMPARE(outcome.kind, Kind::Failure);
    QCOMPARE(outcome.message, orvex::tr(key));
    QVERIFY(outcome.message != key);   // the catalogue has the text
    QVERIFY(!runner.is_running());
    QVERIFY(!QFile::exists(marker));
    // A refusal is reported through the outcome alone, without any progress update.
    QCOMPARE(recorder.updates.size(), 0);
}

// Two ways a start can fail, each with its own message: no file at the path, and a file that
// exists but may not be executed.
void TestDownloadRunner::missing_program_data()
{
    QTest::addColumn<bool>("file_exists");
    QTest::addColumn<QString>("expected_start");
    QTest::newRow("no such file") << false << QStringLiteral("Please ensure yt-dlp is available in the correct path.");
    QTest::newRow("not executable") << true << QStringLiteral("Download failed: ");
}

void TestDownloadRunner::missing_program()
{
    QFETCH(bool, file_exists);
    QFETCH(QString, expected_start);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString program = out.filePath(QStringLiteral("yt-dlp"));
    if (file_exists) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a program\n");
        file.close();
        // Grants reading and writing but no execute permission, so the file is there and the
        // system still refuses to start it.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    DownloadRunner::Request request = dash_request(out.path());
    request.ytdlp_path = program;

    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    const DownloadRunner::Outcome outcome = recorder.outcome(10000);
    QCOMPARE(outcome.kind, Kind::Failure);
    QVERIFY2(outcome.message.startsWith(expected_start), qPrintable(describe(outcome)));
    QVERIFY(!runner.is_running());
    // A failed start must not produce a second outcome, for instance one for the start error and
    // another for the end of the process.
    QCOMPARE(recorder.outcomes.size(), 1);
}

// ---------------------------------------------------------------------------
// Runs

void TestDownloadRunner::video_only_and_audio_are_merged_into_one_mp4()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const DownloadRunner::Request request = dash_request(out.path());
    // Confirms that two separate streams are really requested. If one combined format were chosen,
    // the test could pass without any merge.
    QVERIFY(DownloadRunner::command(request).arguments.contains(video_id_ + u'+' + audio_id_));

    DownloadRunner runner;
    {
        // Lives only inside this block, so its spies are gone before the second run and that run
        // is recorded by another Recorder.
        Recorder recorder(runner);
        runner.start(request);
        QVERIFY(runner.is_running());
        QVERIFY(runner.process_id() > 0);
        const DownloadRunner::Outcome outcome = recorder.outcome();
        QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));
        QCOMPARE(outcome.message, orvex::tr("download_completed"));
        QVERIFY(!runner.is_running());
        QCOMPARE(recorder.statuses.size(), 0);   // ffmpeg was given

        // One file: the merged MP4, with the video and the audio stream.
        const QStringList files = entries_of(out.path());
        // A single entry also means that the two separate streams were removed after the merge.
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().endsWith(QStringLiteral(".mp4")), qPrintable(files.first()));
        const MediaProbe::Result probe = MediaProbe::probe(out.filePath(files.first()));
        QVERIFY(probe.run.finished);
        const QStringList streams = probe.sizes();
        QCOMPARE(streams, (QStringList{QStringLiteral("audio"), QStringLiteral("video:320x240")}));

        // The progress reached every part of the tab.
        bool bar = false, speed = false, size = false, eta = false, status = false;
        for (const DownloadRunner::LineUpdate &update : recorder.line_updates()) {
            if (update.bar) {
                QVERIFY(*update.bar >= 0 && *update.bar <= 100);
                QVERIFY2(update.progress_label.endsWith(u'%'), qPrintable(update.progress_label));
                bar = true;
            }
            speed = speed || update.speed_label.startsWith(QStringLiteral("Speed: "));
            size = size || update.size_label.startsWith(QStringLiteral("File Size: "));
            eta = eta || update.eta_label.startsWith(QStringLiteral("Remaining: "));
            status = status || update.status.startsWith(QStringLiteral("⏳ Downloading... | Speed:: "));
            QVERIFY(!update.status.isEmpty());
        }
        QVERIFY(bar && speed && size && eta && status);
    }

    // The same download again: the file is there already.
    Recorder again(runner);
    // Reuses the runner and the folder, which also shows that a runner can be started again after
    // it has finished.
    runner.start(request);
    const DownloadRunner::Outcome outcome = again.outcome();
    QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));
    bool existing = false;
    for (const DownloadRunner::LineUpdate &update : again.line_updates())
        existing = existing || (update.progress_label == QStringLiteral("100% (Existing)") && update.bar == 100.0);
    QVERIFY(existing);
    QCOMPARE(entries_of(out.path()).size(), 1);
}

void TestDownloadRunner::clip_of_a_merged_video()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    DownloadRunner::Request request = dash_request(out.path());
    // From second 1 to second 3, which gives the expected length of 2 seconds and the file name
    // ending "[0.00.01-0.00.03]".
    request.clip.from = 1;
    request.clip.to = 3;
    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    const DownloadRunner::Outcome outcome = recorder.outcome();
    QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));

    // Two seconds of both streams, in a file named after the range.
    const QStringList files = entries_of(out.path());
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith(QStringLiteral(" [0.00.01-0.00.03].mp4")), qPrintable(files.first()));
    const QString file = out.filePath(files.first());
    // The runner has to report the final path including the range in its name, not that of an
    // intermediate stream.
    QCOMPARE(runner.finished_file(), file);
    const MediaProbe::Result probe = MediaProbe::probe(file);
    // Accepts 1.5 to 2.5 seconds, because a cut falls on whole frames and audio packets and not
    // exactly on the requested times.
    QVERIFY2(std::abs(probe.duration - 2.0) <= 0.5, qPrintable(QString::number(probe.duration)));
    QCOMPARE(probe.sizes(), (QStringList{QStringLiteral("audio"), QStringLiteral("video:320x240")}));
    // The cut shows how far it is before yt-dlp's own line ends the download.
    bool under_way = false;
    // Both ends are excluded: a run that jumps straight from 0 to 100 shows no progress while
    // cutting and fails the check.
    for (const DownloadRunner::LineUpdate &update : recorder.line_updates())
        under_way = under_way || (update.bar && *update.bar > 0.0 && *update.bar < 100.0);
    QVERIFY(under_way);
}

void TestDownloadRunner::audio_only_is_not_merged()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    DownloadRunner::Request request = dash_request(out.path());
    // Only the type changes. The video id, the video-only text and the ffmpeg path stay in the
    // request, so the test shows that they are ignored for audio.
    request.download_type = QStringLiteral("audio_only");
    const QStringList arguments = DownloadRunner::command(request).arguments;
    QVERIFY(!arguments.contains(QStringLiteral("--merge-output-format")));
    QVERIFY(!arguments.contains(QStringLiteral("--ffmpeg-location")));
    // If -f were missing, indexOf() would give -1 and the expression would read element 0, which
    // is not the audio id, so the comparison still fails cleanly.
    QCOMPARE(arguments.at(arguments.indexOf(QStringLiteral("-f")) + 1), audio_id_);

    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    const DownloadRunner::Outcome outcome = recorder.outcome();
    QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));
    QCOMPARE(recorder.statuses.size(), 0);
    const QStringList files = entries_of(out.path());
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith(QStringLiteral(".m4a")), qPrintable(files.first()));
}

void TestDownloadRunner::missing_address_is_a_failure()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    DownloadRunner::Request request = dash_request(out.path());
    request.url = media_url(QStringLiteral("no-such-clip.mp4"));
    // As a yt-dlp format, "mp4" selects by file extension, which suits a plain media address that
    // has no format table.
    request.format_id = QStringLiteral("mp4");
    request.selected_quality_text = QStringLiteral("[ID: mp4] ✅ Video+Audio | 320x240 | MP4");

    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    const DownloadRunner::Outcome outcome = recorder.outcome();
    QCOMPARE(outcome.kind, Kind::Failure);
    // Compares with the literal text where other tests use the key, so a change to the English
    // catalogue entry is noticed here.
    QCOMPARE(outcome.message, QStringLiteral("Download failed. Please check the link or call"));
    // Nothing was received, so not even an unfinished file may remain.
    QVERIFY(entries_of(out.path()).isEmpty());
}

// A body that always breaks off: yt-dlp gives up with its unfinished ".part"
// file in the folder, which is no finished download.
void TestDownloadRunner::broken_transfer_is_a_failure()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QFile source(fixture_->progressive_mp4());
    QVERIFY(source.open(QIODevice::ReadOnly));
    ScriptedReply broken;
    broken.body = source.readAll();
    broken.content_type = "video/mp4";
    // The server closes after a third of the body while the full length is still the expected one:
    // of 300,000 bytes, 100,000 would arrive.
    broken.cut_after = broken.body.size() / 3;
    // Without range support a retry cannot fetch just the missing rest, so repeated attempts don't
    // add up to a whole file.
    broken.accept_ranges = false;
    server_->add_route(QStringLiteral("/broken/clip.mp4"), broken);

    DownloadRunner::Request request = combined_request(out.path(), server_->url(QStringLiteral("/broken/clip.mp4")).toString(), QStringLiteral("mp4"));

    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    const DownloadRunner::Outcome outcome = recorder.outcome();
    QCOMPARE(outcome.kind, Kind::Failure);
    QCOMPARE(outcome.message, orvex::tr("download_failed_check_url"));
    // The unfinished file is there and new, and still did not count.
    const QStringList files = entries_of(out.path());
    QVERIFY2(!files.filter(QStringLiteral(".part")).isEmpty(), qPrintable(files.join(u',')));
}

void TestDownloadRunner::cancel_ends_the_whole_tree_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("yt-dlp itself") << false;
    // yt-dlp as a grandchild, with a sibling that ignores SIGTERM: the stop
    // must reach below the direct child and end with a kill.
    QTest::newRow("yt-dlp under a shell") << true;
}

// The order is essential: wait for a progress value, record the process tree, cancel, then check
// both the outcome and the recorded processes. The tree has to be taken while everything runs,
// because the parent links change once processes end.
void TestDownloadRunner::cancel_ends_the_whole_tree()
{
    QFETCH(bool, wrapped);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    ScriptedReply slow;
    // At 1024 bytes per 100 ms the transfer runs at about 10 KiB/s. A file of 300,000 bytes would
    // need roughly 29 seconds, which leaves ample time to cancel in the middle.
    slow.chunk_size = 1024;
    slow.chunk_delay_ms = 100;
    server_->serve_file(QStringLiteral("/slow/clip.mp4"), fixture_->progressive_mp4(), slow);

    DownloadRunner::Request request = combined_request(out.path(), server_->url(QStringLiteral("/slow/clip.mp4")).toString(), QStringLiteral("mp4"));
    // An ignored signal stays ignored across exec, so the sleep inherits the immunity to SIGTERM.
    // Its output is redirected so that it doesn't hold the runner's pipe open. The echo after
    // yt-dlp keeps the shell from replacing itself with its last command, so yt-dlp stays a
    // grandchild of the runner.
    if (wrapped) {
        // Beside it a helper that ignores the request to terminate and writes
        // nothing: only the kill after the grace period ends it.
        request.ytdlp_path = StandIn::write_script(scripts_.path(), QStringLiteral("wrapped-yt-dlp"),
                                                   "( trap '' TERM; exec sleep 300 ) >/dev/null 2>&1 &\n" +
                                                       shell_quoted(ytdlp_) + " \"$@\"\necho wrapper ended\n");
        QVERIFY(!request.ytdlp_path.isEmpty());
    }

    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    // Wait until the transfer is under way.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.updates.isEmpty() && recorder.line_updates().constLast().bar.has_value(), 60000);
    // Read before the cancel, while the id still belongs to a running child.
    const qint64 child = runner.process_id();
    QVERIFY(child > 0);
    const QList<qint64> tree = process_tree(child);
    if (wrapped)
        QVERIFY2(tree.size() >= 3, "the shell's yt-dlp and helper were not found below it");
    // Makes sure the download has not already ended by itself, because cancelling a finished run
    // would prove nothing.
    QVERIFY(recorder.outcomes.isEmpty());
    // Whatever the outcome, nothing of the tree outlives the test.
    const auto reap = qScopeGuard([&tree] {
        // Runs on every way out, including the early return of a failed check. It kills only those
        // recorded processes that are still alive, so after a successful cancel it does nothing.
        for (qint64 pid : alive_among(tree))
            ::kill(pid_t(pid), SIGKILL);
    });

    runner.cancel();
    // Counted right after cancel() returns, so a progress line still handled later would raise the
    // number and fail the comparison below.
    const qsizetype updates_at_cancel = recorder.updates.size();
    const DownloadRunner::Outcome outcome = recorder.outcome(10000);
    QVERIFY2(outcome.kind == Kind::Cancelled, qPrintable(describe(outcome)));
    QCOMPARE(outcome.message, orvex::tr("download_cancelled_msg"));
    QVERIFY(!runner.is_running());
    // Polls for up to 5 seconds instead of checking once, since processes below the direct child
    // may take a moment to disappear after the outcome.
    QTRY_VERIFY_WITH_TIMEOUT(alive_among(tree).isEmpty(), 5000);
    // Nothing more: no failure report, no progress after the cancel.
    QCOMPARE(recorder.outcomes.size(), 1);
    QCOMPARE(recorder.updates.size(), updates_at_cancel);
    // Only the final name is checked. An unfinished file with another name may stay behind.
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("clip.mp4"))));
}

// ---------------------------------------------------------------------------
// The output reader

// After the completion line the rest of the output is still read (the child
// would otherwise block on a full pipe and never end) but changes nothing.
void TestDownloadRunner::output_after_the_completion_line_is_drained_not_read()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // Stands in for yt-dlp: lines the real one does not print on demand, then far more
    // output than a pipe holds.
    const QString program = StandIn::write_script(
        out.path(), QStringLiteral("yt-dlp"),
        "echo '[download]  50.0% of 2.00MiB at 1.00MiB/s ETA 00:01'\n"
        "printf '[download] 100%% of 2.00MiB in 00:02\\r'\n"
        "yes '[download]  10.0% of 9.00GiB at 9.00KiB/s ETA 99:00' | head -n 50000\n"
        "exit 0\n");
    // The first line ends in a newline and the completion line in a carriage return, so the reader
    // has to accept both as line ends. The 50000 lines that follow hold 52 bytes each, about 2.6
    // MB, while a Linux pipe holds 64 KiB by default.
    QVERIFY(!program.isEmpty());
    DownloadRunner::Request request = dash_request(out.path());
    request.ytdlp_path = program;
    // With no ffmpeg path the runner is expected to announce this through its status signal.
    request.ffmpeg_path.clear();

    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    // Checked without waiting, so this status has to be emitted before start() returns, unlike the
    // outcome.
    QCOMPARE(recorder.statuses.size(), 1);
    QCOMPARE(recorder.statuses.first().first().toString(),
             QStringLiteral("⏳ Status: Starting download... (without FFmpeg)"));
    const DownloadRunner::Outcome outcome = recorder.outcome(30000);
    QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));

    const QList<DownloadRunner::LineUpdate> updates = recorder.line_updates();
    // One update for the 50% line and one for the completion line. The 50000 lines that claim 10%
    // must add none, or the bar would fall back after the end.
    QCOMPARE(updates.size(), 2);
    QCOMPARE(updates.at(0).bar, std::optional<double>(50.0));
    QCOMPARE(updates.at(0).progress_label, QStringLiteral("50.0%"));
    // The printed "1.00MiB/s" is shown with a space between number and unit. The value goes
    // through the same isolate() call as in the label, so the comparison includes whatever that
    // adds around it.
    QCOMPARE(updates.at(0).speed_label, u"Speed: "_qs + TextFormat::isolate(u"1.00 MiB/s"_qs));
    QCOMPARE(updates.at(0).size_label, u"File Size: "_qs + TextFormat::isolate(u"2.00 MiB"_qs));
    QCOMPARE(updates.at(0).eta_label, u"Remaining: "_qs + TextFormat::isolate(u"00:01"_qs));
    QCOMPARE(updates.at(0).status, orvex::ProgressParser::status_text(u"1.00 MiB/s"_qs, u"2.00 MiB"_qs, u"00:01"_qs));
    QCOMPARE(updates.at(1).bar, std::optional<double>(100.0));
    QCOMPARE(updates.at(1).progress_label, QStringLiteral("100%"));
    QCOMPARE(updates.at(1).status, QStringLiteral("✅ Download Complete"));
    QCOMPARE(updates.at(1).size_label, u"File Size: "_qs + TextFormat::isolate(u"2.00 MiB"_qs));
    // The completion line gives a total time, "in 00:02", and no speed, so the speed label stays
    // empty.
    QVERIFY(updates.at(1).speed_label.isEmpty());
}

// yt-dlp's exit code decides; a failing exit still counts when the file this
// run named in its own output is there, finished. Stand-ins print real
// yt-dlp line shapes, leave files, and exit as told.
void TestDownloadRunner::end_is_judged_by_the_named_file_data()
{
    QTest::addColumn<QByteArray>("output");     // printed as is; "OUT" stands for the folder
    QTest::addColumn<QStringList>("files");     // made in the folder before the run ends
    QTest::addColumn<QString>("format");        // the -f value the run was asked for
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<bool>("success");

    // The two shapes of a run: a single format, where the named destination is the result, and a
    // joined one, where only the merged file is.
    const QString single = QStringLiteral("mp4");
    const QString merged = QStringLiteral("1+2");
    // An exit code of 0 is enough for success, even if no file was named and none exists.
    QTest::newRow("exit 0 without a word") << QByteArray() << QStringList() << single << 0 << true;
    QTest::newRow("failing exit, nothing named") << QByteArray("ERROR: no data\n") << QStringList() << single << 1
                                                 << false;
    // The destination exists under its final name, so the download counts although the exit code
    // is 1: a later step failed, not the transfer.
    QTest::newRow("named file finished, last step failed")
        << QByteArray("[download] Destination: OUT/clip.mp4\nERROR: Postprocessing: fixup failed\n")
        << QStringList{QStringLiteral("clip.mp4")} << single << 1 << true;
    QTest::newRow("named file only partly there")
        << QByteArray("[download] Destination: OUT/clip.mp4\n"
                      "[download] Got error: Downloaded 149839 bytes, expected 299679 bytes\n")
        << QStringList{QStringLiteral("clip.mp4.part")} << single << 1 << false;
    // A complete other.mp4 appears during the run, but the output never named it. Judging by "some
    // new file in the folder" would wrongly report success here.
    QTest::newRow("an unrelated fresh file proves nothing")
        << QByteArray("[download] Destination: OUT/clip.mp4\nERROR: cut off\n")
        << QStringList{QStringLiteral("clip.mp4.part"), QStringLiteral("other.mp4")} << single << 1 << false;
    // The words for an existing file are part of the title, both in an info line and inside the
    // path, and only a .part file is there. Matching those words anywhere in a line would turn
    // this failure into a success.
    QTest::newRow("a title that says it was downloaded")
        << QByteArray("[info] has already been downloaded 100% Downloaded: Downloading 1 format(s)\n"
                      "[download] Destination: OUT/has already been downloaded 100%.mp4\nERROR: cut off\n")
        << QStringList{QStringLiteral("has already been downloaded 100%.mp4.part")} << single << 1 << false;
    QTest::newRow("existing file, failing exit")
        << QByteArray("[download] OUT/clip.mp4 has already been downloaded\n")
        << QStringList{QStringLiteral("clip.mp4")} << single << 1 << true;
    // The Merger line names clip.mp4 and that file exists, so a stream left beside it does not
    // turn the result into a failure.
    QTest::newRow("merged file there")
        << QByteArray("[download] Destination: OUT/clip.f1.mp4\n[download] Destination: OUT/clip.f2.m4a\n"
                      "[Merger] Merging formats into \"OUT/clip.mp4\"\nERROR: cannot delete the streams\n")
        << QStringList{QStringLiteral("clip.mp4"), QStringLiteral("clip.f1.mp4")} << merged << 1 << true;
    QTest::newRow("merge failed: the streams alone are no download")
        << QByteArray("[download] Destination: OUT/clip.f1.mp4\n[download] Destination: OUT/clip.f2.m4a\n"
                      "[Merger] Merging formats into \"OUT/clip.mp4\"\nERROR: Conversion failed!\n")
        << QStringList{QStringLiteral("clip.f1.mp4"), QStringLiteral("clip.f2.m4a")} << merged << 1 << false;
    QTest::newRow("second stream broke before the merge")
        << QByteArray("[download] Destination: OUT/clip.f1.mp4\n[download] Destination: OUT/clip.f2.m4a\nERROR: cut\n")
        << QStringList{QStringLiteral("clip.f1.mp4"), QStringLiteral("clip.f2.m4a.part")} << merged << 1 << false;
    // An "already been downloaded" line does not settle a joined run by itself: it names the
    // stream clip.f1.mp4 here. In the next row the same wording names clip.mp4, the merged file,
    // and that one counts.
    QTest::newRow("first stream there already, second broke")
        << QByteArray("[download] OUT/clip.f1.mp4 has already been downloaded\n"
                      "[download] Destination: OUT/clip.f2.m4a\nERROR: cut\n")
        << QStringList{QStringLiteral("clip.f1.mp4")} << merged << 1 << false;
    QTest::newRow("merged file there already, failing exit")
        << QByteArray("[download] OUT/clip.mp4 has already been downloaded\n")
        << QStringList{QStringLiteral("clip.mp4")} << merged << 1 << true;
    // The trailing slash tells the test to create a folder at this path. It exists under the right
    // name but must not pass as a downloaded file.
    QTest::newRow("a folder at the named path is no file")
        << QByteArray("[download] Destination: OUT/clip.mp4\nERROR: x\n")
        << QStringList{QStringLiteral("clip.mp4/")} << single << 1 << false;
}

// Turns each row into a shell script that prints the output, creates the files and exits with the
// given code. The files are made while the script runs, so they are as new as those of a real
// download.
void TestDownloadRunner::end_is_judged_by_the_named_file()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, files);
    QFETCH(QString, format);
    QFETCH(int, exit_code);
    QFETCH(bool, success);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    // The script gets a folder of its own, so it isn't among the files of the download folder.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QByteArray folder = QFile::encodeName(out.path());
    output.replace("OUT", folder);
    // Quoting the EOF word keeps the shell from expanding anything in the output, such as dollar
    // signs or backquotes. The closing EOF needs a line of its own, so each non-empty output in
    // the table has to end with a newline.
    QByteArray script = "cat <<'EOF'\n" + output + "EOF\n";
    for (const QString &file : files) {
        if (file.endsWith(u'/'))
            script += "mkdir -p " + shell_quoted(out.filePath(file)) + "\n";
        else
            script += "printf data > " + shell_quoted(out.filePath(file)) + "\n";
    }
    script += "exit " + QByteArray::number(exit_code) + "\n";
    DownloadRunner::Request request = dash_request(out.path());
    request.ytdlp_path = StandIn::write_script(bin.path(), QStringLiteral("yt-dlp"), script);
    QVERIFY(!request.ytdlp_path.isEmpty());
    // For "1+2" the ids become 1 and 2, and the video-only text from dash_request() makes the
    // runner join them again. A single format needs the audio id cleared and an unmarked text.
    if (format.contains(u'+')) {
        const QStringList ids = format.split(u'+');
        request.format_id = ids.at(0);
        request.audio_id = ids.at(1);
    } else {
        request.format_id = format;
        request.audio_id.clear();
        request.selected_quality_text = QStringLiteral("[ID: mp4] ✅ Video+Audio | 320x240 | MP4");
    }
    // Guards the setup: if the request led to another format than the row names, the verdict below
    // would test the wrong case.
    QCOMPARE(DownloadRunner::format_specifier(request), format);

    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    const DownloadRunner::Outcome outcome = recorder.outcome(30000);
    QCOMPARE(outcome.kind, success ? Kind::Success : Kind::Failure);
    QCOMPARE(outcome.message, success ? orvex::tr("download_completed") : orvex::tr("download_failed_check_url"));
    // Words inside titles and errors never moved the bar or set the state.
    for (const DownloadRunner::LineUpdate &update : recorder.line_updates()) {
        // A bar value is allowed only where the output really has an existing-file line. The
        // newline in the search text matters: in the title row the same words are followed by "
        // 100%", so they do not match and no bar may appear.
        QVERIFY2(!update.bar || output.contains("already been downloaded\n"), qPrintable(update.progress_label));
        QVERIFY(update.status != orvex::tr("download_complete"));
    }
}

// yt-dlp at a server that breaks every transfer off half-way: it gives up with
// "Got error: Downloaded N bytes, expected M bytes" and a ".part" file. A
// finished file of another download beside it, written just now, changes nothing.
void TestDownloadRunner::cut_off_transfer_beside_a_fresh_file_is_a_failure()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QFile source(fixture_->progressive_mp4());
    QVERIFY(source.open(QIODevice::ReadOnly));
    ScriptedReply broken;
    broken.body = source.readAll();
    broken.content_type = "video/mp4";
    broken.cut_after = broken.body.size() / 2;
    broken.accept_ranges = false;   // every try, a resumed one too, ends at the same byte
    server_->add_route(QStringLiteral("/cut/half.mp4"), broken);

    DownloadRunner::Request request = combined_request(out.path(), server_->url(QStringLiteral("/cut/half.mp4")).toString(), QStringLiteral("mp4"));

    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    // Another program (or another download) finishes a file in the folder meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.updates.isEmpty() || !recorder.outcomes.isEmpty(), 60000);
    // Written only after the run has shown an update or ended, so the file is newer than the start
    // of the download. A check based on file times would take it for the result.
    QFile other(out.filePath(QStringLiteral("finished elsewhere.mp4")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("a whole file");
    other.close();

    const DownloadRunner::Outcome outcome = recorder.outcome();
    QVERIFY2(outcome.kind == Kind::Failure, qPrintable(describe(outcome)));
    QCOMPARE(outcome.message, orvex::tr("download_failed_check_url"));
    QVERIFY(server_->request_count(QStringLiteral("/cut/half.mp4")) >= 2);   // yt-dlp tried again before giving up
    // No finished download: only the other file and yt-dlp's unfinished one.
    QStringList files = entries_of(out.path());
    // Taken out of the list because it is a finished file by design. Whatever else remains must
    // come from the broken transfer and must not count as finished.
    files.removeAll(QStringLiteral("finished elsewhere.mp4"));
    for (const QString &file : std::as_const(files))
        QVERIFY2(!DownloadRunner::is_finished_file(out.filePath(file)), qPrintable(file));
    for (const DownloadRunner::LineUpdate &update : recorder.line_updates()) {
        QVERIFY(update.status != orvex::tr("download_complete"));
        // The bar may move while half of the body arrives, but it must not reach 100.
        QVERIFY(!update.bar || *update.bar < 100.0);
    }
}

// A page whose title holds yt-dlp's own words: the real download moves the bar
// only through its progress lines and never reads as an existing file.
void TestDownloadRunner::title_words_change_neither_bar_nor_state()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    ScriptedReply page;
    // The title imitates an existing-file message and a progress line at the same time, and 99.5
    // is a value chosen to be recognised if it ever reached the bar. The page's video element
    // points at a real file on the server, so the download itself succeeds.
    page.body = "<html><head><title>Clip has already been downloaded 99.5% of 3.00MiB at 1.00MiB/s ETA 00:01 "
                "100%</title></head><body><video src=\"/media/progressive.mp4\"></video></body></html>";
    page.content_type = "text/html; charset=utf-8";
    server_->add_route(QStringLiteral("/titled/page.html"), page);

    DownloadRunner::Request request = combined_request(out.path(), server_->url(QStringLiteral("/titled/page.html")).toString(), QStringLiteral("best"));

    DownloadRunner runner;
    Recorder recorder(runner);
    runner.start(request);
    const DownloadRunner::Outcome outcome = recorder.outcome();
    QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));
    const QStringList files = entries_of(out.path());
    QCOMPARE(files.size(), 1);
    // The title ends up in the file name, which confirms that the misleading words were really
    // part of this run and had not been dropped beforehand.
    QVERIFY2(files.first().contains(QStringLiteral("has already been downloaded 99.5%")), qPrintable(files.first()));

    // Every bar value came from a progress line, in order; none said "existing"
    // or took the size, speed or time from the title.
    double last = 0;
    for (const DownloadRunner::LineUpdate &update : recorder.line_updates()) {
        QVERIFY(update.progress_label != QStringLiteral("100% (Existing)"));
        QVERIFY(update.speed_label != QStringLiteral("Speed: 1.00 MiB/s"));
        QVERIFY(update.size_label != QStringLiteral("File Size: 3.00 MiB"));
        QVERIFY(update.eta_label != QStringLiteral("Remaining: 00:01"));
        if (update.bar) {
            // Only one combined format is transferred, so the bar is expected never to go back.
            // Starting from 0, each value has to be at least as large as the one before it.
            QVERIFY2(*update.bar >= last, qPrintable(update.progress_label));
            QVERIFY(*update.bar != 99.5);
            last = *update.bar;
        }
    }
    // Also fails if no bar value arrived at all, since last would then still be 0.
    QCOMPARE(last, 100.0);
}

// A "yt-dlp.conf" that lands in the download folder (a direct download can
// put one there), or in the folder yt-dlp runs in, is never read: its --exec
// would run a command after the download.
void TestDownloadRunner::configuration_files_run_nothing()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString marker = out.filePath(QStringLiteral("marker"));
    // Gives two visible effects: --exec creates the marker file, and --quiet would suppress the
    // output that progress is read from. The second part of the test looks for both.
    const QByteArray conf = "--exec \"touch " + QFile::encodeName(marker) + "\"\n--quiet\n";
    const QString working_conf = QDir(orvex::ProcessRunner::default_working_directory()).filePath(QStringLiteral("yt-dlp.conf"));
    // The working directory is shared with other runs, so the file has to be removed even when a
    // check fails and returns early. The copy in the download folder disappears with the temporary
    // folder.
    const auto remove_working_conf = qScopeGuard([&working_conf] { QFile::remove(working_conf); });
    for (const QString &path : {out.filePath(QStringLiteral("yt-dlp.conf")), working_conf}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(conf);
    }
    // The configuration is real: without --ignore-config yt-dlp obeys it.
    {
        ToolRun::Options options;
        // Uses the runner's own default directory, so yt-dlp finds the configuration in the place
        // where the runner would start it.
        options.working_dir = orvex::ProcessRunner::default_working_directory();
        const ToolRun::Result result =
            ToolRun::run(ytdlp_, {QStringLiteral("-o"), out.filePath(QStringLiteral("probe.%(ext)s")),
                                  media_url(QStringLiteral("progressive.mp4"))}, options);
        QVERIFY(result.finished);
        QVERIFY2(QFile::exists(marker), "the stand-in configuration did not take effect");
        // Must be gone before the second part, where its absence is the evidence. The probe's
        // download is removed too.
        QVERIFY(QFile::remove(marker));
        QFile::remove(out.filePath(QStringLiteral("probe.mp4")));
    }

    {
        DownloadRunner::Request request = combined_request(out.path(), media_url(QStringLiteral("progressive.mp4")), QStringLiteral("best"));
        DownloadRunner runner;
        Recorder recorder(runner);
        runner.start(request);
        const DownloadRunner::Outcome outcome = recorder.outcome();
        QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));
        // The output was not silenced by the configuration's --quiet either.
        QVERIFY(!recorder.line_updates().isEmpty());
        // With the same two files still in place, the runner's command has to leave no marker. The
        // control run above shows that this is not just because the configuration has no effect.
        QVERIFY(!QFile::exists(marker));
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("progressive.mp4"))));
    }
}

// Runs the tests with a QCoreApplication, which supplies the event loop for signals and processes
// without needing a display. The moc include after it is required because the Q_OBJECT class is
// declared in a source file.
QTEST_GUILESS_MAIN(TestDownloadRunner)
#include "tst_download_runner.moc"
