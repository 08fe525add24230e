/*
 * Drives SearchDownload from start() to its outcome, partly with the real yt-dlp and ffmpeg
 * against a local HTTP server, partly with small shell scripts that print yt-dlp's line shapes.
 * Each test fills a Request, attaches a Recorder before start() so that no signal is missed, then
 * waits for the outcome and compares status text, files and processes. The tools, the server and
 * the stream ids are set up once and shared, while each test downloads into a temporary folder of
 * its own. Process checks read /proc, so they depend on Linux.
 */
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/ChildProcesses.h"
#include "download/DownloadRunner.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "search/SearchDownload.h"
#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <csignal>
#include <sys/types.h>

using orvex::SearchDownload;
using orvex::TextFormat;
using orvex::test::MediaFixture;
using orvex::test::MediaProbe;
using orvex::test::ScriptedReply;
using orvex::test::StandIn;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;
using Kind = orvex::SearchDownload::Outcome::Kind;

namespace {

constexpr int download_timeout_ms = 120 * 1000;

// Everything a download reports.
struct Recorder
{
    // A QSignalSpy records only what is emitted after it was built, so the Recorder has to exist
    // before start() is called.
    explicit Recorder(SearchDownload &download)
        : progress(&download, &SearchDownload::progress),
          statuses(&download, &SearchDownload::status),
          outcomes(&download, &SearchDownload::finished)
    {
    }

    // Returns the first outcome, waiting in an event loop if none has come. After a timeout it
    // makes up a Failure with its own text, so the caller's comparison fails with a readable
    // message instead of reading an empty list.
    SearchDownload::Outcome outcome(int timeout_ms = download_timeout_ms)
    {
        // The list is checked first because wait() looks for a new signal: an outcome that had
        // already arrived would otherwise cost the full timeout and then be reported as missing.
        if (outcomes.isEmpty() && !outcomes.wait(timeout_ms))
            return {Kind::Failure, QStringLiteral("(no outcome within the time)")};
        return outcomes.first().first().value<SearchDownload::Outcome>();
    }

    // Turns the recorded signals into pairs of percentage and label, in the order they were
    // emitted.
    QList<std::pair<double, QString>> progress_list() const
    {
        QList<std::pair<double, QString>> list;
        for (const QList<QVariant> &arguments : progress)
            list.append({arguments.at(0).toDouble(), arguments.at(1).toString()});
        return list;
    }

    QStringList status_list() const
    {
        QStringList list;
        for (const QList<QVariant> &arguments : statuses)
            list.append(arguments.first().toString());
        return list;
    }

    QSignalSpy progress;
    QSignalSpy statuses;
    QSignalSpy outcomes;
};

QString describe(const SearchDownload::Outcome &outcome)
{
    const char *kind = outcome.kind == Kind::Success ? "Success" : outcome.kind == Kind::Failure ? "Failure" : "Cancelled";
    return QString::fromLatin1(kind) + QStringLiteral(": ") + outcome.status;
}

// Hidden and system entries are included, so a leftover partial or temporary file also counts when
// a test expects exactly one file.
QStringList entries_of(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Makes a path one literal word for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: a'b becomes 'a'\''b'.
QByteArray shell_quoted(const QString &text)
{
    QByteArray bytes = QFile::encodeName(text);
    bytes.replace('\'', "'\\''");
    return '\'' + bytes + '\'';
}

// The state and the parent in /proc/<pid>/stat; state 0 when the process is gone.
std::pair<char, qint64> proc_state(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {0, 0};
    const QByteArray text = file.readAll();
    // The line reads "pid (name) state parent ...", and the name may itself contain spaces and
    // brackets. Searching for the last bracket handles "42 (a) b) S 7", which gives state S and
    // parent 7.
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return {0, 0};
    // Skips the bracket and the blank behind it, so field 0 is the state and field 1 the parent.
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    if (fields.size() < 2 || fields.at(0).isEmpty())
        return {0, 0};
    return {fields.at(0).at(0), fields.at(1).toLongLong()};
}

// Running: present and not a zombie waiting to be collected.
bool is_alive(qint64 pid)
{
    // A zombie has ended and only waits for its parent to collect it, so it counts as gone.
    // Otherwise a killed process could look alive for a while.
    const char state = proc_state(pid).first;
    return state != 0 && state != 'Z';
}

// The process and everything below it that is running.
QList<qint64> living_tree(qint64 root)
{
    // Collects descendants by going over /proc until a pass adds nothing. One pass is not enough:
    // if 910 is a child of 950 and 950 a child of 900, the pass meets 910 before 950 is known, and
    // only the next one adds it.
    QList<qint64> tree{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            // /proc also holds folders that are not processes; a name that is not a number is
            // skipped.
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (numeric && !tree.contains(pid) && tree.contains(proc_state(pid).second)) {
                tree.append(pid);
                grew = true;
            }
        }
    }
    // Ended processes are removed only after the search. The result is a snapshot: what starts
    // later is not in it.
    tree.removeIf([](qint64 pid) { return !is_alive(pid); });
    return tree;
}

// The status line of one progress line, in English.
QString status_line(const QString &speed, const QString &size, const QString &eta)
{
    // The first word comes from the current catalogue and the labels are fixed English, so this
    // matches only while English is active, as init() arranges.
    return orvex::lang().get("downloading_status") + u" | Speed: "_qs + TextFormat::isolate(speed) + u" | File Size: "_qs +
           TextFormat::isolate(size) + u" | Remaining: "_qs + TextFormat::isolate(eta);
}

} // namespace

// The fixture, server and tool paths are filled in initTestCase() and only used afterwards. The
// tests differ in the Request they build and in the program that plays yt-dlp.
class TestSearchDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    // Runs of the real yt-dlp and ffmpeg.
    void video_only_and_audio_are_merged_into_one_mp4();
    void audio_only_gets_no_merge_options();
    void cancel_ends_a_stalled_transfer_at_once_data();
    void cancel_ends_a_stalled_transfer_at_once();

    // Stand-ins that print yt-dlp's line shapes.
    void progress_comes_from_progress_lines_only();
    void end_is_judged_by_the_own_file_data();
    void end_is_judged_by_the_own_file();
    void cancel_after_the_file_was_finished_data();
    void cancel_after_the_file_was_finished();
    void refused_requests_data();
    void refused_requests();

private:
    SearchDownload::Request request(const QString &folder, const QString &url, const QString &format) const;
    QString media_url(const QString &relative) const;

    // Points at the shared fixture instance; this class does not own it.
    const MediaFixture *fixture_ = nullptr;
    std::unique_ptr<TestHttpServer> server_;
    QString ytdlp_;
    QString ffmpeg_;
    QString video_id_;
    QString audio_id_;
    // Holds the wrapper scripts, apart from the download folders so that they do not count as
    // downloaded files. QTemporaryDir removes it at the end.
    QTemporaryDir scripts_;
};

void TestSearchDownload::initTestCase()
{
    TestEnvironment::isolate();
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
    ORVEX_REQUIRE_TOOL("ffprobe");
    QVERIFY(scripts_.isValid());

    fixture_ = &MediaFixture::instance();
    QVERIFY2(fixture_->ok(), qPrintable(fixture_->error()));
    server_ = std::make_unique<TestHttpServer>();
    // The files must be served before the next step, because yt-dlp fetches the manifest from this
    // server to list its formats.
    fixture_->serve(*server_);

    const MediaFixture::DashFormatIds ids = MediaFixture::dash_format_ids(ytdlp_, media_url(u"dash/manifest.mpd"_qs));
    // Checked before the ids, so that a run that did not finish is reported as such and not as a
    // table without streams.
    QVERIFY(ids.run.finished);
    video_id_ = ids.video;
    audio_id_ = ids.audio;
    QVERIFY2(!video_id_.isEmpty() && !audio_id_.isEmpty(), "the DASH table lacks the expected streams");
}

void TestSearchDownload::init()
{
    orvex::lang().set_current_language(QStringLiteral("en"));
}

QString TestSearchDownload::media_url(const QString &relative) const
{
    return server_->url(MediaFixture::url_path(relative)).toString();
}

SearchDownload::Request TestSearchDownload::request(const QString &folder, const QString &url,
                                                    const QString &format) const
{
    SearchDownload::Request request;
    request.ytdlp_path = ytdlp_;
    request.url = url;
    request.format = format;
    request.download_directory = folder;
    request.ffmpeg_path = ffmpeg_;
    return request;
}

// ---------------------------------------------------------------------------
// Runs

void TestSearchDownload::video_only_and_audio_are_merged_into_one_mp4()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    SearchDownload download;
    Recorder recorder(download);
    // The plus sign asks yt-dlp for two separate streams, which ffmpeg then joins into one file.
    download.start(request(out.path(), media_url(u"dash/manifest.mpd"_qs), video_id_ + u'+' + audio_id_));
    // Both the running state and the process id must be there as soon as start() returns, before
    // the event loop has run.
    QVERIFY(download.is_running());
    const qint64 child = download.process_id();
    QVERIFY(child > 0);
    // Listed for the search download once it runs (the window's close ends it).
    QTRY_VERIFY_WITH_TIMEOUT(orvex::ChildProcesses::instance().process_ids(u"search_download"_qs).contains(child), 10000);

    const SearchDownload::Outcome outcome = recorder.outcome();
    QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));
    QCOMPARE(outcome.status, u"✅ Download completed successfully"_qs);
    QVERIFY(!download.is_running());
    QCOMPARE(download.process_id(), 0);

    const QStringList files = entries_of(out.path());
    // Exactly one entry means that the separate streams and partial files were removed after the
    // merge.
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith(u".mp4"_qs), qPrintable(files.first()));
    const MediaProbe::Result probe = MediaProbe::probe(out.filePath(files.first()));
    QVERIFY(probe.run.finished);
    // The probe must find a sound and a picture stream in the same file. The .mp4 ending alone
    // would not prove that they were joined.
    QCOMPARE(probe.sizes(), (QStringList{u"audio"_qs, u"video:320x240"_qs}));

    // Progress: percentages with one decimal, each stream ending with "100%".
    static const QRegularExpression label(QStringLiteral("^(\\d{1,3}\\.\\d|100)%$"));
    const QList<std::pair<double, QString>> progress = recorder.progress_list();
    // Two streams with at least two lines each, so progress was reported along the way and not
    // only at the end.
    QVERIFY(progress.size() >= 4);
    int whole_hundreds = 0;
    for (const auto &[percent, text] : progress) {
        QVERIFY2(label.match(text).hasMatch(), qPrintable(text));
        QVERIFY(percent >= 0 && percent <= 100);
        // Counts the label, not the number: a line still under way can read "100.0%", also with
        // the value 100, and must not be taken for the end of a stream.
        if (text == u"100%"_qs) {
            QCOMPARE(percent, 100.0);
            ++whole_hundreds;
        } else {
            // The label must be the number itself with one decimal, so the bar and its text cannot
            // drift apart.
            QCOMPARE(text, QString::number(percent, 'f', 1) + u'%');
        }
    }
    QCOMPARE(whole_hundreds, 2);   // one per stream
    const QStringList statuses = recorder.status_list();
    QVERIFY(!statuses.isEmpty());
    for (const QString &status : statuses)
        QVERIFY2(status.startsWith(orvex::lang().get("downloading_status") + u" | Speed: "_qs), qPrintable(status));
}

// The arguments reach yt-dlp through a wrapper that notes them.
void TestSearchDownload::audio_only_gets_no_merge_options()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString arguments_file = QDir(scripts_.path()).filePath(u"audio-arguments"_qs);
    // Writes each argument on a line of its own, then exec puts the real yt-dlp in the shell's
    // place under the same process id. The download therefore runs as usual while its arguments
    // are kept for the checks below.
    const QString wrapper = StandIn::write_script(
        scripts_.path(), u"noting-yt-dlp"_qs,
        "printf '%s\\n' \"$@\" > " + shell_quoted(arguments_file) + "\nexec " + shell_quoted(ytdlp_) + " \"$@\"\n");
    QVERIFY(!wrapper.isEmpty());

    SearchDownload::Request audio = request(out.path(), media_url(u"dash/manifest.mpd"_qs), audio_id_);
    audio.ytdlp_path = wrapper;
    // The request still carries an ffmpeg path, so the check for a missing --ffmpeg-location below
    // shows that this flag holds the option back.
    audio.audio_only = true;
    SearchDownload download;
    Recorder recorder(download);
    download.start(audio);
    const SearchDownload::Outcome outcome = recorder.outcome();
    QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));

    QFile file(arguments_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // This option has to come first, so that a configuration on the test machine cannot change the
    // run.
    QCOMPARE(arguments.first(), u"--ignore-config"_qs);
    // If "-f" were missing, indexOf() would give -1 and the first argument would be compared,
    // which still fails as it should.
    QCOMPARE(arguments.at(arguments.indexOf(u"-f"_qs) + 1), audio_id_);
    QVERIFY(!arguments.contains(u"--merge-output-format"_qs));
    QVERIFY(!arguments.contains(u"--ffmpeg-location"_qs));
    // The "--" directly ahead of the address ends option parsing, so yt-dlp cannot read the
    // address as an option.
    QCOMPARE(arguments.mid(arguments.size() - 2), (QStringList{u"--"_qs, audio.url}));
    const QStringList files = entries_of(out.path());
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith(u".m4a"_qs), qPrintable(files.first()));
}

void TestSearchDownload::cancel_ends_a_stalled_transfer_at_once_data()
{
    QTest::addColumn<bool>("ignores_terminate");
    QTest::newRow("yt-dlp itself") << false;
    // yt-dlp under a shell that ignores the request to terminate: only the
    // kill after the grace period ends it.
    QTest::newRow("under a stubborn shell") << true;
}

void TestSearchDownload::cancel_ends_a_stalled_transfer_at_once()
{
    QFETCH(bool, ignores_terminate);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // The first 16 KiB arrive at once, then nothing for a minute.
    ScriptedReply stalled;
    stalled.chunk_size = 16 * 1024;
    stalled.chunk_delay_ms = 60000;
    server_->serve_file(u"/stalled/clip.mp4"_qs, fixture_->progressive_mp4(), stalled);

    SearchDownload::Request slow = request(out.path(), server_->url(u"/stalled/clip.mp4"_qs).toString(), u"mp4"_qs);
    if (ignores_terminate) {
        // A signal ignored with trap '' TERM stays ignored in the programs the shell starts. The
        // echo after yt-dlp gives the shell something left to do, so it stays as the parent and
        // there are two processes to end.
        slow.ytdlp_path = StandIn::write_script(scripts_.path(), u"stubborn-yt-dlp"_qs,
                                                "trap '' TERM\n" + shell_quoted(ytdlp_) +
                                                    " \"$@\"\necho wrapper ended\n");
        QVERIFY(!slow.ytdlp_path.isEmpty());
    }

    SearchDownload download;
    Recorder recorder(download);
    download.start(slow);
    const qint64 child = download.process_id();
    QVERIFY(child > 0);
    // Under way: a percentage below 100 came, and the transfer now waits.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.progress.isEmpty(), 60000);
    QVERIFY(recorder.progress_list().constLast().first < 100.0);
    // No outcome may have come yet; otherwise the cancel below would meet a download that had
    // already ended.
    QVERIFY(recorder.outcomes.isEmpty());
    QTest::qWait(300);
    // Taken before the cancel on purpose. Once the shell is gone, its child gets another parent
    // and could no longer be found from this process id.
    const QList<qint64> tree = living_tree(child);
    if (ignores_terminate)
        QVERIFY2(tree.size() >= 2, "yt-dlp was not found below the shell");
    // A failed check returns from the test at once. This guard then ends whatever still runs, so
    // that a stalled yt-dlp does not outlive the test.
    const auto reap = qScopeGuard([&tree] {
        for (qint64 pid : tree) {
            if (is_alive(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    });
    // Noted here to show further down that not one more progress signal follows the cancel.
    const qsizetype progress_at_cancel = recorder.progress.size();

    QElapsedTimer clock;
    clock.start();
    download.cancel();
    const auto tree_gone = [&tree] { return std::none_of(tree.cbegin(), tree.cend(), is_alive); };
    // The macro keeps the event loop running while it polls, which lets the download's own timers
    // and process signals do their work. The 1.5 seconds cover the grace period and the kill for
    // the stubborn shell.
    QTRY_VERIFY_WITH_TIMEOUT(tree_gone(), 1500);
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    const SearchDownload::Outcome outcome = recorder.outcome(5000);
    QVERIFY2(outcome.kind == Kind::Cancelled, qPrintable(describe(outcome)));
    QCOMPARE(outcome.status, u"🛑 Download cancelled"_qs);
    QVERIFY(!download.is_running());
    // Leaves time for a second outcome to turn up; there must be exactly one, even though the
    // cancel and the process end both come into play.
    QTest::qWait(100);
    QCOMPARE(recorder.outcomes.size(), 1);
    QCOMPARE(recorder.progress.size(), progress_at_cancel);
    // The process must also leave the shared list, or the program would go on treating it as a
    // running child.
    QTRY_VERIFY_WITH_TIMEOUT(orvex::ChildProcesses::instance().process_ids(u"search_download"_qs).isEmpty(), 2000);
    // Partial files may stay behind after a cancel, but none of them may pass for a finished
    // download.
    for (const QString &file : entries_of(out.path()))
        QVERIFY2(!orvex::DownloadRunner::is_finished_file(out.filePath(file)), qPrintable(file));
}

// ---------------------------------------------------------------------------
// Stand-ins

void TestSearchDownload::progress_comes_from_progress_lines_only()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    // Prints six lines, of which three are progress. The others are bait: percentages and the word
    // "Downloaded" in an info line, a file name shaped like a progress line, and an error that
    // ends in "100%". The last line ends in a carriage return and a newline, which must not spoil
    // the match.
    const QString program = StandIn::write_script(
        out.path(), u"yt-dlp"_qs,
        "echo '[info] Clip 99.9% Downloaded: Downloading 1 format(s): mp4'\n"
        "echo '[download] Destination: '" + shell_quoted(out.filePath(u"Clip 99.9% of 3.00MiB at 1.00MiB/s.mp4"_qs)) + "\n"
        "echo '[download]  45.3% of  150.50MiB at    2.50MiB/s ETA 00:42'\n"
        "echo '[download]   0.0% of ~   3.23KiB at  Unknown B/s ETA Unknown (frag 0/4)'\n"
        "echo '[download] Got error: Downloaded 1000 bytes, already downloaded 100%'\n"
        "printf '[download] 100%% of  150.50MiB in 00:00:42 at 3.58MiB/s\\r\\n'\n"
        "exit 0\n");
    QVERIFY(!program.isEmpty());
    SearchDownload::Request fake = request(out.path(), u"https://example.com/watch?v=abc"_qs, u"mp4"_qs);
    fake.ytdlp_path = program;

    SearchDownload download;
    Recorder recorder(download);
    download.start(fake);
    const SearchDownload::Outcome outcome = recorder.outcome(30000);
    QVERIFY2(outcome.kind == Kind::Success, qPrintable(describe(outcome)));

    // One pair for each real progress line, in order. The drop from 45.3 to 0.0 is reported as it
    // comes, not held back.
    const QList<std::pair<double, QString>> expected{{45.3, u"45.3%"_qs}, {0.0, u"0.0%"_qs}, {100.0, u"100%"_qs}};
    QCOMPARE(recorder.progress_list(), expected);
    // Units are set apart by a blank, so "2.50MiB/s" becomes "2.50 MiB/s". The line with the
    // estimated size and unknown speed gives "--" three times, and the closing line has no time
    // left to show.
    QCOMPARE(recorder.status_list(),
             (QStringList{status_line(u"2.50 MiB/s"_qs, u"150.50 MiB"_qs, u"00:42"_qs),
                          status_line(u"--"_qs, u"--"_qs, u"--"_qs),
                          status_line(u"3.58 MiB/s"_qs, u"150.50 MiB"_qs, u"--"_qs)}));
}

// yt-dlp's exit code decides; a failing exit still counts when the file this
// run named in its own output is there, finished. Nothing else in the folder,
// and no word in the output, makes a success.
void TestSearchDownload::end_is_judged_by_the_own_file_data()
{
    QTest::addColumn<QByteArray>("output");   // "OUT" stands for the folder
    QTest::addColumn<QStringList>("files");   // made in the folder before the run ends
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<bool>("success");

    // The two formats differ in the plus sign: with it, the run is finished only when the merged
    // file is there.
    const QString single = u"18"_qs;
    const QString merged = u"137+140"_qs;
    // Exit code 0 is enough on its own: no output and no file are needed.
    QTest::newRow("exit 0") << QByteArray() << QStringList() << single << 0 << true;
    // The run named clip.mp4 and the file is there without a .part ending, so the failed last step
    // does not undo the download.
    QTest::newRow("own file finished, last step failed")
        << QByteArray("[download] Destination: OUT/clip.mp4\n[download] 100% of 2.00MiB in 00:00:01\n"
                      "ERROR: Postprocessing: fixup failed\n")
        << QStringList{u"clip.mp4"_qs} << single << 1 << true;
    // The named clip.mp4 exists only as a partial file. The complete other.mp4 was not named by
    // this run, so it must not count.
    QTest::newRow("a different new file appeared")
        << QByteArray("[download] Destination: OUT/clip.mp4\n[download]  99.9% of 2.00MiB at 1.00MiB/s ETA 00:00\n"
                      "ERROR: cut off\n")
        << QStringList{u"clip.mp4.part"_qs, u"other.mp4"_qs} << single << 1 << false;
    QTest::newRow("words of success in a failing run")
        << QByteArray("[info] 100% Downloaded already downloaded\n"
                      "[download] Got error: Downloaded 1000 bytes, expected 2000 bytes\nERROR: giving up\n")
        << QStringList{u"unrelated.mp4"_qs} << single << 2 << false;
    // A stream left behind beside clip.mp4 does no harm, since the file named in the merge line
    // decides.
    QTest::newRow("merged file there")
        << QByteArray("[download] Destination: OUT/clip.f137.mp4\n[download] Destination: OUT/clip.f140.m4a\n"
                      "[Merger] Merging formats into \"OUT/clip.mp4\"\nERROR: cannot delete the streams\n")
        << QStringList{u"clip.mp4"_qs, u"clip.f137.mp4"_qs} << merged << 1 << true;
    // Both streams are complete and both were named, yet the merged clip.mp4 is missing, so the
    // run has failed.
    QTest::newRow("merge failed: the streams alone are no download")
        << QByteArray("[download] Destination: OUT/clip.f137.mp4\n[download] Destination: OUT/clip.f140.m4a\n"
                      "[Merger] Merging formats into \"OUT/clip.mp4\"\nERROR: Conversion failed!\n")
        << QStringList{u"clip.f137.mp4"_qs, u"clip.f140.m4a"_qs} << merged << 1 << false;
    // Here no Destination line names the file; its path has to be taken from the "already been
    // downloaded" line.
    QTest::newRow("merged file there already")
        << QByteArray("[download] OUT/clip.mp4 has already been downloaded\n") << QStringList{u"clip.mp4"_qs}
        << merged << 1 << true;
}

void TestSearchDownload::end_is_judged_by_the_own_file()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, files);
    QFETCH(QString, format);
    QFETCH(int, exit_code);
    QFETCH(bool, success);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    // The script gets its own folder, so the download folder holds only the files that the row
    // lists.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    output.replace("OUT", QFile::encodeName(out.path()));
    // The quoted 'EOF' keeps the shell from expanding anything in the text. The output has to be
    // empty or end in a newline, so that the closing EOF stands on its own line.
    QByteArray script = "cat <<'EOF'\n" + output + "EOF\n";
    // The files are written after the output and before the exit, so they exist by the time the
    // end of the run is judged.
    for (const QString &file : files)
        script += "printf data > " + shell_quoted(out.filePath(file)) + "\n";
    script += "exit " + QByteArray::number(exit_code) + "\n";
    SearchDownload::Request fake = request(out.path(), u"https://example.com/watch?v=abc"_qs, format);
    fake.ytdlp_path = StandIn::write_script(bin.path(), u"yt-dlp"_qs, script);
    QVERIFY(!fake.ytdlp_path.isEmpty());

    SearchDownload download;
    Recorder recorder(download);
    download.start(fake);
    const SearchDownload::Outcome outcome = recorder.outcome(30000);
    // A failure carries the exit code in its text: code 2 must give "(code: 2)".
    QCOMPARE(outcome.kind, success ? Kind::Success : Kind::Failure);
    QCOMPARE(outcome.status, success ? u"✅ Download completed successfully"_qs
                                     : QStringLiteral("❌ Download failed (code: %1)").arg(exit_code));
}

// A cancel that comes after the download's own file was finished (yt-dlp
// still busy with its last steps) leaves a completed download.
void TestSearchDownload::cancel_after_the_file_was_finished_data()
{
    QTest::addColumn<QString>("written");   // the file the stand-in writes before it waits
    QTest::addColumn<bool>("success");
    QTest::newRow("own file finished") << u"clip.mp4"_qs << true;
    QTest::newRow("own file still partial") << u"clip.mp4.part"_qs << false;
}

void TestSearchDownload::cancel_after_the_file_was_finished()
{
    QFETCH(QString, written);
    QFETCH(bool, success);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    // The script creates this file after writing the download's file, so once it exists the script
    // has passed both its message and the write.
    const QString ready = bin.filePath(u"ready"_qs);
    SearchDownload::Request fake = request(out.path(), u"https://example.com/watch?v=abc"_qs, u"18"_qs);
    // Both rows announce clip.mp4, but only the first really writes it; the second leaves
    // clip.mp4.part. The exec turns the shell into sleep under the same process id, so there is a
    // single process to end.
    fake.ytdlp_path = StandIn::write_script(
        bin.path(), u"yt-dlp"_qs,
        "echo '[download] Destination: '" + shell_quoted(out.filePath(u"clip.mp4"_qs)) + "\nprintf data > " +
            shell_quoted(out.filePath(written)) + "\ntouch " + shell_quoted(ready) + "\nexec sleep 60\n");
    QVERIFY(!fake.ytdlp_path.isEmpty());

    SearchDownload download;
    Recorder recorder(download);
    download.start(fake);
    const qint64 child = download.process_id();
    QVERIFY(child > 0);
    // Ends the sleeping process if a check returns early. The id is captured by value, as the
    // download may have reset its own by then.
    const auto reap = qScopeGuard([child] {
        if (is_alive(child))
            ::kill(pid_t(child), SIGKILL);
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 10000);
    QTest::qWait(200);   // the Destination line has been read
    download.cancel();
    const SearchDownload::Outcome outcome = recorder.outcome(5000);
    QCOMPARE(outcome.kind, success ? Kind::Success : Kind::Cancelled);
    QCOMPARE(outcome.status, success ? u"✅ Download completed successfully"_qs : u"🛑 Download cancelled"_qs);
    // The outcome must come only after the process has ended, so no waiting is allowed here.
    QVERIFY(!is_alive(child));
}

void TestSearchDownload::refused_requests_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("program_exists");
    QTest::addColumn<QString>("status_start");

    // A refused address is told as such; a program that cannot start is a download error.
    const QString refused = orvex::tr(orvex::YtdlpCommand::invalid_address_key());
    // An address that starts with a dash would be read as an option, so it must be refused before
    // a process is started.
    QTest::newRow("address that is an option") << u"--exec=touch /tmp/x"_qs << true << refused;
    // Blanks in front must not hide the dash from that check.
    QTest::newRow("option after blanks") << u"  -o/tmp/x"_qs << true << refused;
    // Only the start of this text is fixed. What follows the colon is the reason why the program
    // could not start.
    QTest::newRow("program missing") << u"https://example.com/watch?v=abc"_qs << false
                                     << orvex::lang().get("download_error") + u": "_qs;
}

void TestSearchDownload::refused_requests()
{
    QFETCH(QString, url);
    QFETCH(bool, program_exists);
    QFETCH(QString, status_start);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString marker = out.filePath(u"started"_qs);
    SearchDownload::Request fake = request(out.path(), url, u"18"_qs);
    fake.ytdlp_path = program_exists
                          ? StandIn::write_script(out.path(), u"yt-dlp"_qs, "touch " + shell_quoted(marker) + "\n")
                                     : out.filePath(u"no-such-yt-dlp"_qs);

    SearchDownload download;
    Recorder recorder(download);
    download.start(fake);
    // The failure is delivered later through the event loop, even when it is known at once, so a
    // caller never gets finished() while still inside start().
    QVERIFY(recorder.outcomes.isEmpty());   // reported after start() returned
    const SearchDownload::Outcome outcome = recorder.outcome(5000);
    QCOMPARE(outcome.kind, Kind::Failure);
    QVERIFY2(outcome.status.startsWith(status_start), qPrintable(outcome.status));
    // The colon and blank at the end mark the row with the missing program. It needs a reason
    // behind them, of at most 50 characters; a refused address must match its text exactly.
    if (status_start.endsWith(u": "_qs)) {
        QVERIFY(outcome.status.size() > status_start.size());
        QVERIFY(outcome.status.size() <= status_start.size() + 50);
    } else {
        QCOMPARE(outcome.status, status_start);
    }
    QVERIFY(!download.is_running());
    QVERIFY(!QFile::exists(marker));
    // Gives a second report time to arrive: a failed start must give one outcome, not two.
    QTest::qWait(50);
    QCOMPARE(recorder.outcomes.size(), 1);
}

// Runs with a QCoreApplication and its event loop, enough for processes, timers and signals
// without a display.
QTEST_GUILESS_MAIN(TestSearchDownload)
#include "tst_search_download.moc"
