/*
 * Tests how yt-dlp's format table becomes labelled choices and how a fetch runs, answers, times
 * out and is dropped. Some tests run the real yt-dlp against a local HTTP server with prepared
 * media; others run a shell script that prints fixed output, which makes rare outcomes repeatable.
 * fetch() starts a request, waits for its signals and gathers them in an Answer, whose answered
 * flag has to be checked before the rest means anything. initTestCase() prepares the server and
 * the yt-dlp path that the later tests share, and init() puts the language back to English before
 * each run.
 */
#include "MediaFixture.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/ChildProcesses.h"
#include "download/FormatRecord.h"
#include "download/FormatTableParser.h"
#include "i18n/LanguageManager.h"
#include "search/SearchFormatChoices.h"
#include "search/SearchFormatFetch.h"
#include "tools/YtdlpCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using orvex::FormatRecord;
using orvex::SearchFormatChoice;
using orvex::SearchFormatChoices;
using orvex::SearchFormatFetch;
using orvex::test::MediaFixture;
using orvex::test::ScriptedReply;
using orvex::test::StandIn;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;

namespace {

// Everything one fetch reports.
struct Answer
{
    // True only when finished arrived in time and no second one followed within 50 ms. After a
    // time-out the other fields keep their defaults, so ok == false alone doesn't show that the
    // fetch reported a failure.
    bool answered = false;
    bool ok = false;
    QString message;
    SearchFormatChoices choices;
    bool retry = false;
    QStringList statuses;
    // Set when start() emitted status or finished before it returned. The tests that look at it
    // expect false, so a caller gets its signals from the event loop, even for a refused request.
    bool answered_during_start = false;
};

// Runs one fetch to its end and turns its signals into an Answer. The fetcher belongs to the
// caller and may still be busy with an earlier request, which
// a_new_fetch_abandons_the_running_one() relies on. Both spies are connected before start(),
// otherwise a signal sent during the call would be lost.
Answer fetch(SearchFormatFetch &fetcher, const QString &ytdlp, const QString &url, int timeout_ms = 60000)
{
    QSignalSpy statuses(&fetcher, &SearchFormatFetch::status);
    QSignalSpy finished(&fetcher, &SearchFormatFetch::finished);
    Answer answer;
    fetcher.start(ytdlp, url);
    // This has to be read before the wait below, because no event loop has run since start() and
    // whatever was caught so far came from inside the call.
    answer.answered_during_start = !finished.isEmpty() || !statuses.isEmpty();
    // wait() looks only for a new signal, so a finished that is already recorded must skip it or
    // the call would sit out the whole time-out.
    if (finished.isEmpty() && !finished.wait(timeout_ms))
        return answer;
    // The arguments of finished are, in order: success, message, choices and whether a retry is
    // allowed.
    const QList<QVariant> arguments = finished.first();
    answer.answered = true;
    answer.ok = arguments.at(0).toBool();
    answer.message = arguments.at(1).toString();
    answer.choices = arguments.at(2).value<SearchFormatChoices>();
    answer.retry = arguments.at(3).toBool();
    for (const QList<QVariant> &status : std::as_const(statuses))
        answer.statuses.append(status.first().toString());
    // Exactly one answer: nothing follows a little later.
    QTest::qWait(50);
    // A second finished during the short wait takes answered back to false, so the callers' first
    // check fails for a double answer too.
    if (finished.size() != 1)
        answer.answered = false;
    return answer;
}

QStringList texts(const QList<SearchFormatChoice> &choices)
{
    QStringList list;
    for (const SearchFormatChoice &choice : choices)
        list.append(choice.display_text);
    return list;
}

// Keeps the order of the list, so comparing the result also checks the order of the choices.
QStringList ids(const QList<SearchFormatChoice> &choices)
{
    QStringList list;
    for (const SearchFormatChoice &choice : choices)
        list.append(choice.format_id);
    return list;
}

// Builds a record without going through the table parser; type is given ready-made, not derived
// from the other fields. An absent abr (nullopt) and a bit rate of 0.0 are different inputs, and
// display_texts_data() has a row for each.
FormatRecord record(const QString &id, const QString &ext, const QString &type, const QString &resolution,
                    std::optional<double> abr = std::nullopt, const QString &size = QString())
{
    FormatRecord record;
    record.format_id = id;
    record.ext = ext;
    record.type = type;
    record.resolution = resolution;
    // format_note gets the same text as resolution, so a test built on this helper can't tell
    // which of the two a label was taken from.
    record.format_note = resolution;
    record.abr = abr;
    record.filesize_str = size;
    return record;
}

// A stand-in for yt-dlp that prints the given output and error text and exits
// with the given code; it leaves a mark when it runs.
class FakeYtdlp
{
public:
    // The output and the error text go into files that the script prints with cat, so quotes,
    // braces and line breaks in them need no shell escaping. The single quotes around the folder
    // keep blanks in its path together. All of stdout is written before stderr, and the exit code
    // comes last.
    FakeYtdlp(const QByteArray &output, const QByteArray &error_output, int exit_code)
    {
        const QDir dir(dir_.path());
        write(dir.filePath(QStringLiteral("out")), output);
        write(dir.filePath(QStringLiteral("err")), error_output);
        const QByteArray folder = QFile::encodeName(dir_.path());
        StandIn::write_script(dir_.path(), QStringLiteral("yt-dlp"),
                              "d='" + folder + "'\n"
                              "touch \"$d/ran\"\n"
                              "cat \"$d/out\"\n"
                              "cat \"$d/err\" >&2\n"
                              "exit " + QByteArray::number(exit_code) + "\n");
    }

    QString path() const { return QDir(dir_.path()).filePath(QStringLiteral("yt-dlp")); }
    // The script makes the mark as its first step, so this tells whether it was started at all,
    // whatever it printed or returned afterwards.
    bool ran() const { return QFile::exists(QDir(dir_.path()).filePath(QStringLiteral("ran"))); }

private:
    static void write(const QString &file_path, const QByteArray &bytes)
    {
        QFile file(file_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }

    // Holds the script, its two text files and the mark, and deletes them when the object goes.
    // The object must therefore outlive the fetch that runs path().
    QTemporaryDir dir_;
};

// The table yt-dlp prints for a page, in the real layout.
const QByteArray table_header = "ID  EXT   RESOLUTION FPS | FILESIZE   TBR PROTO | VCODEC       VBR ACODEC     ABR ASR MORE INFO\n"
                                "------------------------------------------------------------------------------------------\n";
// One row that yields exactly one choice: id 137, video only. Tests that add it to the header
// expect a count of 1 whenever the fetch succeeds.
const QByteArray video_row =
    "137 mp4   1920x1080   30 | 150.50MiB 2500k https | avc1.640028 2500k video only          DASH video, mp4_dash\n";
// The JSON line that follows the table. Its "formats" list is empty and yet a fetch with video_row
// succeeds with one choice, so the choices come from the table rows and not from this record.
const QByteArray record_line = "{\"id\": \"abc\", \"title\": \"A clip\", \"formats\": []}\n";

} // namespace

class TestSearchFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    // The choices.
    void display_texts_data();
    void display_texts();
    void records_sorted_into_lists();
    void found_text_in_english();

    // Runs of the real yt-dlp.
    void dash_manifest_gives_video_only_and_audio();
    void single_file_gives_a_combined_choice_data();
    void single_file_gives_a_combined_choice();
    void missing_page_reports_the_error_of_ytdlp();
    void slow_page_times_out_and_the_child_is_gone();
    void a_new_fetch_abandons_the_running_one();

    // What yt-dlp may print, through stand-ins.
    void answers_from_the_output_data();
    void answers_from_the_output();
    void nothing_runs_without_a_usable_request_data();
    void nothing_runs_without_a_usable_request();
    void program_that_cannot_start_allows_a_retry();

private:
    QString media_url(const QString &relative) const;

    // Points to the shared fixture instance and is not owned here, unlike server_.
    const MediaFixture *fixture_ = nullptr;
    std::unique_ptr<TestHttpServer> server_;
    QString ytdlp_;
};

// Qt Test runs no test function when a check in here fails, so the others can use server_ and
// fixture_ without testing for null. The fixture is checked before its files are handed to the
// server.
void TestSearchFormats::initTestCase()
{
    TestEnvironment::isolate();
    ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
    fixture_ = &MediaFixture::instance();
    QVERIFY2(fixture_->ok(), qPrintable(fixture_->error()));
    server_ = std::make_unique<TestHttpServer>();
    fixture_->serve(*server_);
}

// Qt Test calls this before each test function and each data row. The expected texts are mostly
// English literals, and found_text_in_english() leaves the language on Arabic, so without this
// reset the tests after it would compare against the wrong language.
void TestSearchFormats::init()
{
    orvex::lang().set_current_language(QStringLiteral("en"));
}

QString TestSearchFormats::media_url(const QString &relative) const
{
    return server_->url(MediaFixture::url_path(relative)).toString();
}

// ---------------------------------------------------------------------------
// The choices

void TestSearchFormats::display_texts_data()
{
    QTest::addColumn<FormatRecord>("record");
    QTest::addColumn<QString>("text");     // empty: left out
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("resolution");

    // The audio rows carry "https" as their resolution, the kind of word a table row may have in
    // that place. The choice is expected to drop it and leave its own resolution empty.
    QTest::newRow("audio with a fractional bit rate")
        << record(u"140"_qs, u"m4a"_qs, u"audio_only"_qs, u"https"_qs, 129.5, u"3.26 MIB"_qs)
        << u"[ID: 140] 🎵 Audio only | 129.5kbps | M4A | 💾 3.26 MIB"_qs << u"audio"_qs << QString();
    // The bit rate is printed with one decimal even when it is whole: 44.0 gives "44.0kbps", not
    // "44kbps".
    QTest::newRow("audio with a whole bit rate")
        << record(u"251"_qs, u"webm"_qs, u"audio_only"_qs, u"https"_qs, 44.0)
        << u"[ID: 251] 🎵 Audio only | 44.0kbps | WEBM"_qs << u"audio"_qs << QString();
    QTest::newRow("audio without a bit rate")
        << record(u"139"_qs, u"m4a"_qs, u"audio_only"_qs, u"https"_qs)
        << u"[ID: 139] 🎵 Audio only | N/A | M4A"_qs << u"audio"_qs << QString();
    // Zero counts as unknown, the same as an absent bit rate, and prints "N/A". The size still
    // follows as its own part.
    QTest::newRow("audio with a zero bit rate")
        << record(u"139"_qs, u"m4a"_qs, u"audio_only"_qs, u"https"_qs, 0.0, u"1.0 MIB"_qs)
        << u"[ID: 139] 🎵 Audio only | N/A | M4A | 💾 1.0 MIB"_qs << u"audio"_qs << QString();
    // The extension is put in capitals, and the size part with its separator appears only when
    // filesize_str is filled; the next row has none and ends at "MP4".
    QTest::newRow("video only with a size")
        << record(u"137"_qs, u"mp4"_qs, u"video_only"_qs, u"1920x1080"_qs, std::nullopt, u"150.5 MIB"_qs)
        << u"[ID: 137] 🎥 Video only | 1920x1080 | MP4 | 💾 150.5 MIB"_qs << u"video_only"_qs << u"1920x1080"_qs;
    QTest::newRow("video only, a bit rate changes nothing")
        << record(u"0"_qs, u"mp4"_qs, u"video_only"_qs, u"320x240"_qs, 64.0)
        << u"[ID: 0] 🎥 Video only | 320x240 | MP4"_qs << u"video_only"_qs << u"320x240"_qs;
    QTest::newRow("combined") << record(u"18"_qs, u"mp4"_qs, u"both"_qs, u"640x360"_qs, std::nullopt, u"12.0 MIB"_qs)
                              << u"[ID: 18] ✅ Video+Audio | 640x360 | MP4 | 💾 12.0 MIB"_qs << u"combined"_qs
                              << u"640x360"_qs;
    // A type outside the known ones falls back to combined instead of being dropped, and a
    // resolution in Arabic passes through unchanged.
    QTest::newRow("unknown type is combined")
        << record(u"hls-1"_qs, u"ts"_qs, u"other"_qs, u"غير معروف"_qs)
        << u"[ID: hls-1] ✅ Video+Audio | غير معروف | TS"_qs << u"combined"_qs << u"غير معروف"_qs;
    // Images give no choice even with a resolution and a size, so a storyboard never becomes
    // selectable.
    QTest::newRow("image left out") << record(u"sb0"_qs, u"mhtml"_qs, u"image"_qs, u"48x27"_qs, std::nullopt, u"1.0 MIB"_qs)
                                    << QString() << QString() << QString();
}

void TestSearchFormats::display_texts()
{
    QFETCH(FormatRecord, record);
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(QString, resolution);

    const std::optional<SearchFormatChoice> choice = SearchFormatChoices::choice(record);
    // An empty expected text stands for "no choice". The list builder is checked as well, since it
    // has to skip what choice() refuses.
    if (text.isEmpty()) {
        QVERIFY(!choice);
        QVERIFY(SearchFormatChoices::from_records({record}).empty());
        return;
    }
    QVERIFY(choice);
    QCOMPARE(choice->display_text, text);
    QCOMPARE(choice->format_id, record.format_id);
    QCOMPARE(choice->type, type);
    QCOMPARE(choice->resolution, resolution);
}

void TestSearchFormats::records_sorted_into_lists()
{
    // Rows as the table parser reads them, in table order, mixed.
    const QList<FormatRecord> records = orvex::FormatTableParser::parse_formats_output(QString::fromUtf8(
        table_header +
        "sb0 mhtml 48x27        0 |                  mhtml | images                                  storyboard\n"
        "140 m4a   audio only   2 |   3.26MiB  129k https | audio only         mp4a.40.2  129k 44k medium, m4a_dash\n" +
        video_row +
        "18  mp4   640x360     30 |  12.00MiB  500k https | avc1.42001E         mp4a.40.2       44k 360p\n"
        "136 mp4   1280x720    30 |  80.00MiB 1500k https | avc1.4d401f 1500k video only          720p, mp4_dash\n"
        "22  mp4   1280x720    30 |  40.00MiB 1200k https | avc1.64001F         mp4a.40.2       44k 720p\n"
        "251 webm  audio only   2 |   4.00MiB  160k https | audio only         opus       160k 48k medium, webm_dash\n"));
    // The parser keeps the storyboard row, so seven records come out. It is from_records() that
    // drops it, which leaves two choices in each of the three lists.
    QCOMPARE(records.size(), 7);

    const SearchFormatChoices choices = SearchFormatChoices::from_records(records);
    // Each list keeps table order and isn't sorted by id or quality: 137 stands before 136 because
    // its row comes first.
    QCOMPARE(ids(choices.combined), (QStringList{u"18"_qs, u"22"_qs}));
    QCOMPARE(ids(choices.video_only), (QStringList{u"137"_qs, u"136"_qs}));
    QCOMPARE(ids(choices.audio), (QStringList{u"140"_qs, u"251"_qs}));
    // video_choices() puts all combined formats ahead of the video-only ones, although 137 stands
    // above 18 in the table.
    QCOMPARE(ids(choices.video_choices()), (QStringList{u"18"_qs, u"22"_qs, u"137"_qs, u"136"_qs}));
    // The table's "150.50MiB" comes out as "150.5 MIB": the parser has already rewritten the size
    // when the label is built.
    QCOMPARE(choices.video_only.first().display_text, u"[ID: 137] 🎥 Video only | 1920x1080 | MP4 | 💾 150.5 MIB"_qs);
    QCOMPARE(choices.audio.first().display_text, u"[ID: 140] 🎵 Audio only | 44.0kbps | M4A | 💾 3.26 MIB"_qs);
    QVERIFY(!choices.empty());
}

void TestSearchFormats::found_text_in_english()
{
    // The same entry is repeated on purpose: found_text() counts list lengths, so duplicates
    // count, and 2, 1 and 3 differ so that swapped lists would show.
    SearchFormatChoices choices;
    const SearchFormatChoice one{u"x"_qs, u"1"_qs, u"combined"_qs, u"1x1"_qs};
    choices.combined = {one, one};
    choices.video_only = {one};
    choices.audio = {one, one, one};
    const QString english = choices.found_text();
    QCOMPARE(english, u"✅ Found: 2 video+audio, 1 video only, 3 audio"_qs);
    QCOMPARE(SearchFormatChoices().found_text(), u"✅ Found: 0 video+audio, 0 video only, 0 audio"_qs);

    // The words follow the language; the counts stay where they are.
    orvex::lang().set_current_language(QStringLiteral("ar"));
    const QString arabic = choices.found_text();
    // Without this check a catalogue that returned English for Arabic would still pass, because
    // the comparison below is built from the same tr() calls.
    QVERIFY(arabic != english);
    QCOMPARE(arabic, orvex::tr("found_formats") + u": 2 "_qs + orvex::tr("video_audio_format") + u", 1 "_qs +
                         orvex::tr("video_only_format") + u", 3 "_qs + orvex::tr("audio_only_format"));
}

// ---------------------------------------------------------------------------
// Runs of the real yt-dlp

void TestSearchFormats::dash_manifest_gives_video_only_and_audio()
{
    const QString url = media_url(u"dash/manifest.mpd"_qs);
    // The ids are asked of yt-dlp in a separate run instead of being written down here, so the
    // test doesn't depend on how yt-dlp names DASH formats.
    const MediaFixture::DashFormatIds dash = MediaFixture::dash_format_ids(ytdlp_, url);
    QVERIFY2(!dash.video.isEmpty() && !dash.audio.isEmpty(), qPrintable(dash.run.describe()));

    SearchFormatFetch fetcher;
    const Answer answer = fetch(fetcher, ytdlp_, url);
    QVERIFY(answer.answered);
    QVERIFY(!answer.answered_during_start);
    QVERIFY2(answer.ok, qPrintable(answer.message));
    // One status text and no more is expected per fetch, sent after start() has returned.
    QCOMPARE(answer.statuses, QStringList{u"⏳ Fetching video info..."_qs});
    QCOMPARE(answer.message, u"✅ Found: 0 video+audio, 2 video only, 1 audio"_qs);
    QCOMPARE(answer.message, answer.choices.found_text());
    QVERIFY(answer.choices.combined.isEmpty());
    QCOMPARE(answer.choices.video_only.size(), 2);
    // The manifest has two video formats and dash.video is one of them, so this asks for
    // membership and not for an equal list.
    QVERIFY(ids(answer.choices.video_only).contains(dash.video));
    QCOMPARE(ids(answer.choices.audio), QStringList{dash.audio});
    QVERIFY(texts(answer.choices.video_only)
                .contains(QStringLiteral("[ID: %1] 🎥 Video only | 320x240 | MP4").arg(dash.video)));
    // The audio row's last "k" token is the sample rate (44k).
    QCOMPARE(answer.choices.audio.first().display_text, QStringLiteral("[ID: %1] 🎵 Audio only | 44.0kbps | M4A").arg(dash.audio));
    QVERIFY(!fetcher.is_running());
}

void TestSearchFormats::single_file_gives_a_combined_choice_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("progressive mp4") << u"progressive.mp4"_qs;
    QTest::newRow("page with a video") << u"page.html"_qs;
}

void TestSearchFormats::single_file_gives_a_combined_choice()
{
    QFETCH(QString, relative);
    SearchFormatFetch fetcher;
    const Answer answer = fetch(fetcher, ytdlp_, media_url(relative));
    QVERIFY(answer.answered);
    QVERIFY2(answer.ok, qPrintable(answer.message));
    QCOMPARE(answer.choices.combined.size(), 1);
    QVERIFY(answer.choices.video_only.isEmpty());
    QVERIFY(answer.choices.audio.isEmpty());
    const SearchFormatChoice &choice = answer.choices.combined.first();
    // The id is yt-dlp's own choice, so the label is checked against the format_id of the same
    // choice. The resolution between the start and the end is left open.
    QVERIFY2(choice.display_text.startsWith(QStringLiteral("[ID: %1] ✅ Video+Audio | ").arg(choice.format_id)),
             qPrintable(choice.display_text));
    QVERIFY2(choice.display_text.endsWith(u" | MP4"_qs), qPrintable(choice.display_text));
    QCOMPARE(answer.message, u"✅ Found: 1 video+audio, 0 video only, 0 audio"_qs);
}

void TestSearchFormats::missing_page_reports_the_error_of_ytdlp()
{
    SearchFormatFetch fetcher;
    const Answer answer = fetch(fetcher, ytdlp_, media_url(u"no-such-clip.mp4"_qs));
    QVERIFY(answer.answered);
    QVERIFY(!answer.ok);
    // Retry stays false once yt-dlp could be started, even if it then fails. The one case here
    // that expects true is the program that can't start.
    QVERIFY(!answer.retry);
    const QString prefix = u"❌ Error fetching info: "_qs;
    QVERIFY2(answer.message.startsWith(prefix), qPrintable(answer.message));
    // What follows the prefix is yt-dlp's own error text, so it must begin with its "ERROR: " and
    // carry the server's 404.
    const QString error = answer.message.mid(prefix.size());
    QVERIFY2(error.startsWith(u"ERROR: "_qs) && error.contains(u"404"_qs), qPrintable(error));
    QVERIFY(error.size() <= 100);   // yt-dlp's message is longer; only its start is kept
    QVERIFY(answer.choices.empty());
}

void TestSearchFormats::slow_page_times_out_and_the_child_is_gone()
{
    ScriptedReply slow;
    // Far longer than the 1500 ms limit set below, so the page can't answer first, and an end
    // within 5 s can only come from the time-out.
    slow.delay_ms = 20000;
    slow.body = "<html></html>";
    slow.content_type = "text/html";
    server_->add_route(u"/slow/page.html"_qs, slow);

    SearchFormatFetch fetcher;
    fetcher.set_timeout(1500);
    // fetch() isn't used here because the child's process id has to be read while the run is still
    // going on.
    QSignalSpy statuses(&fetcher, &SearchFormatFetch::status);
    QSignalSpy finished(&fetcher, &SearchFormatFetch::finished);
    fetcher.start(ytdlp_, server_->url(u"/slow/page.html"_qs).toString());
    QVERIFY(statuses.wait(5000));
    QList<qint64> pids;
    // The assignment sits inside the condition on purpose: the macro evaluates it again on each
    // try, so pids ends up with the first list that isn't empty.
    QTRY_VERIFY_WITH_TIMEOUT(!(pids = orvex::ChildProcesses::instance().process_ids(u"search"_qs)).isEmpty(), 5000);
    QCOMPARE(pids.size(), 1);

    QElapsedTimer clock;
    clock.start();
    // The wait is longer than the 5 s allowed below, so a late end is reported with the message
    // about the time-out and not as a missing signal.
    QVERIFY(finished.wait(15000));
    QVERIFY2(clock.elapsed() < 5000, "the time-out did not end the run");
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(finished.first().at(1).toString(), u"❌ Fetch timeout"_qs);
    QCOMPARE(finished.first().at(3).toBool(), false);
    // The process may need a moment to go after finished is sent, so its end is polled for up to 3
    // s.
    QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pids.first()), 3000);
    QVERIFY(orvex::ChildProcesses::instance().process_ids(u"search"_qs).isEmpty());
}

// A card pressed while another card's fetch runs: the first is dropped with
// its child, only the second answers.
void TestSearchFormats::a_new_fetch_abandons_the_running_one()
{
    ScriptedReply slow;
    slow.delay_ms = 20000;
    slow.body = "<html></html>";
    slow.content_type = "text/html";
    server_->add_route(u"/slow/other.html"_qs, slow);

    SearchFormatFetch fetcher;
    QSignalSpy statuses(&fetcher, &SearchFormatFetch::status);
    fetcher.start(ytdlp_, server_->url(u"/slow/other.html"_qs).toString());
    QVERIFY(statuses.wait(5000));
    QList<qint64> first;
    // The child must exist before the next start(), otherwise there would be nothing to abandon
    // and the check on its process id would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!(first = orvex::ChildProcesses::instance().process_ids(u"search"_qs)).isEmpty(), 5000);

    // Nothing cancels the first fetch; start() on the same fetcher has to drop it. If the first
    // one still answered soon after, fetch() would count two finished signals and answered would
    // be false.
    const Answer answer = fetch(fetcher, ytdlp_, media_url(u"progressive.mp4"_qs));
    QVERIFY(answer.answered);
    QVERIFY2(answer.ok, qPrintable(answer.message));
    QCOMPARE(answer.choices.combined.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(first.first()), 3000);

    // And a cancel answers nothing at all.
    QSignalSpy finished(&fetcher, &SearchFormatFetch::finished);
    fetcher.start(ytdlp_, server_->url(u"/slow/other.html"_qs).toString());
    QVERIFY(fetcher.is_running());
    // is_running() is already true right after start(), perhaps before a child exists. Waiting for
    // the child makes sure that cancel() has a real process to end.
    QTRY_VERIFY_WITH_TIMEOUT(!orvex::ChildProcesses::instance().process_ids(u"search"_qs).isEmpty(), 5000);
    const QList<qint64> second = orvex::ChildProcesses::instance().process_ids(u"search"_qs);
    fetcher.cancel();
    QVERIFY(!fetcher.is_running());
    QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(second.first()), 3000);
    // Time for a queued or late finished to be delivered; without it the count of 0 could be read
    // too early.
    QTest::qWait(200);
    QCOMPARE(finished.size(), 0);
}

// ---------------------------------------------------------------------------
// Stand-ins

void TestSearchFormats::answers_from_the_output_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error_output");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");   // "json_error: *" compares only the start
    QTest::addColumn<int>("choices");

    // 17 characters of prefix, 150 times x and a line break. The answer may keep 100 characters,
    // so the long-error row expects the prefix followed by 83 x.
    const QByteArray long_error = "ERROR: [generic] " + QByteArray(150, 'x') + "\n";
    QTest::newRow("formats and record") << table_header + video_row + record_line << QByteArray() << 0 << true
                                        << u"✅ Found: 0 video+audio, 1 video only, 0 audio"_qs << 1;
    // A page with only storyboards: the fetch works, the card has nothing to offer.
    QTest::newRow("images only")
        << table_header +
               "sb1 mhtml 45x80        1 |                  mhtml | images                                  storyboard\n"
               "sb0 mhtml 90x160       1 |                  mhtml | images                                  storyboard\n" +
               record_line
        << QByteArray() << 0 << true << u"✅ Found: 0 video+audio, 0 video only, 0 audio"_qs << 0;
    // Differs from "images only" above: there the table has rows that offer nothing and the fetch
    // succeeds with 0 choices, while here no row exists and it fails, though the record is fine.
    QTest::newRow("table without rows") << table_header + record_line << QByteArray() << 0 << false
                                        << u"❌ No available formats found"_qs << 0;
    // Qt Test calls this _data function before init() runs for its rows, so tr() uses the language
    // left by the tests ahead of it, which is English.
    QTest::newRow("no record") << table_header + video_row << QByteArray() << 0 << false << orvex::tr("no_valid_json_data")
                               << 0;
    // "null" is valid JSON but not a usable record, so it gets the message for a missing record
    // and not the one for a parse error.
    QTest::newRow("record is null") << table_header + video_row + "null\n" << QByteArray() << 0 << false
                                    << orvex::tr("no_valid_json_data") << 0;
    QTest::newRow("record cut short") << table_header + video_row + "{\"id\": \"abc\", \"title\": \n" << QByteArray() << 0
                                      << false << orvex::tr("json_error") + u": *"_qs << 0;
    // yt-dlp with --ignore-errors: something failed, but the table and the
    // record came; the formats are usable.
    QTest::newRow("failing exit after table and record")
        << table_header + video_row + record_line << QByteArray("ERROR: fragment 3 not found\n") << 1 << true
        << u"✅ Found: 0 video+audio, 1 video only, 0 audio"_qs << 1;
    // With a failing exit both parts are needed. The table alone isn't enough here, nor is the
    // record alone in the next row, and the message is then yt-dlp's error text without its line
    // break.
    QTest::newRow("failing exit, table without record")
        << table_header + video_row << QByteArray("ERROR: Unable to download JSON metadata\n") << 1 << false
        << u"❌ Error fetching info: ERROR: Unable to download JSON metadata"_qs << 0;
    QTest::newRow("failing exit, record without formats")
        << table_header + record_line << QByteArray("ERROR: no formats\n") << 1 << false
        << u"❌ Error fetching info: ERROR: no formats"_qs << 0;
    QTest::newRow("failing exit, long error") << QByteArray("null\n") << long_error << 1 << false
                                              << u"❌ Error fetching info: "_qs + QString::fromLatin1(long_error.left(100))
                                              << 0;
    // The error text is trimmed before it is tested, so blanks count as no text and "Unknown
    // error" takes their place.
    QTest::newRow("failing exit, blank error") << QByteArray() << QByteArray("  \n") << 2 << false
                                               << u"❌ Error fetching info: Unknown error"_qs << 0;
}

void TestSearchFormats::answers_from_the_output()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error_output);
    QFETCH(int, exit_code);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(int, choices);

    FakeYtdlp fake(output, error_output, exit_code);
    SearchFormatFetch fetcher;
    const Answer answer = fetch(fetcher, fake.path(), u"https://example.com/watch?v=abc"_qs, 15000);
    QVERIFY(answer.answered);
    // Shows that the answer came from running the script and not from a refusal beforehand.
    QVERIFY(fake.ran());
    QCOMPARE(answer.statuses, QStringList{u"⏳ Fetching video info..."_qs});
    QCOMPARE(answer.ok, ok);
    QVERIFY(!answer.retry);
    // A trailing star means that the rest of the message is the JSON parser's wording, which isn't
    // pinned down. It only has to be present and at most 30 characters long.
    if (message.endsWith(u'*')) {
        const QString prefix = message.chopped(1);
        QVERIFY2(answer.message.startsWith(prefix), qPrintable(answer.message));
        const QString error = answer.message.mid(prefix.size());
        QVERIFY2(!error.isEmpty() && error.size() <= 30, qPrintable(error));
    } else {
        QCOMPARE(answer.message, message);
    }
    // video_choices() joins the combined and the video-only list, so with audio this sum covers
    // all three lists.
    QCOMPARE(answer.choices.video_choices().size() + answer.choices.audio.size(), choices);
}

void TestSearchFormats::nothing_runs_without_a_usable_request_data()
{
    QTest::addColumn<bool>("with_program");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("no yt-dlp") << false << u"https://example.com/watch?v=abc"_qs
                               << u"yt-dlp not installed. Please update first."_qs;
    // yt-dlp reads an argument with a leading dash as an option and not as a page, so such an
    // address has to be refused before a process starts.
    QTest::newRow("address that is an option") << true << u"--exec=touch /tmp/x"_qs
                                               << orvex::tr(orvex::YtdlpCommand::invalid_address_key());
    // Leading blanks don't hide the dash: the address is refused just the same.
    QTest::newRow("option after blanks") << true << u"  -o/tmp/x"_qs
                                         << orvex::tr(orvex::YtdlpCommand::invalid_address_key());
}

void TestSearchFormats::nothing_runs_without_a_usable_request()
{
    QFETCH(bool, with_program);
    QFETCH(QString, url);
    QFETCH(QString, message);

    // The script would print a complete, usable answer. If it were run by mistake the fetch would
    // succeed and leave the mark, so the checks below can't pass by accident.
    FakeYtdlp fake(table_header + video_row + record_line, QByteArray(), 0);
    SearchFormatFetch fetcher;
    const Answer answer = fetch(fetcher, with_program ? fake.path() : QString(), url, 5000);
    QVERIFY(answer.answered);
    // A refusal also arrives through the event loop, so a caller can treat it like any other
    // answer.
    QVERIFY(!answer.answered_during_start);
    QVERIFY(!answer.ok);
    QVERIFY(!answer.retry);
    QCOMPARE(answer.message, message);
    QVERIFY(message != orvex::YtdlpCommand::invalid_address_key());   // the catalogue has the text
    QVERIFY(answer.statuses.isEmpty());
    QVERIFY(!fake.ran());
    QVERIFY(!fetcher.is_running());
}

void TestSearchFormats::program_that_cannot_start_allows_a_retry()
{
    // A new, empty folder guarantees that the program path inside it doesn't exist. The path isn't
    // empty, so this takes another way than the "not installed" answer for an empty path.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SearchFormatFetch fetcher;
    const Answer answer = fetch(fetcher, dir.filePath(u"no-such-yt-dlp"_qs), u"https://example.com/watch?v=abc"_qs, 5000);
    QVERIFY(answer.answered);
    QVERIFY(!answer.ok);
    QVERIFY(answer.retry);
    const QString prefix = u"❌ Error extracting formats: "_qs;
    QVERIFY2(answer.message.startsWith(prefix), qPrintable(answer.message));
    // Some reason has to follow the prefix, cut to at most 50 characters; yt-dlp's own error text
    // may have 100.
    QVERIFY(answer.message.size() > prefix.size() && answer.message.size() <= prefix.size() + 50);
}

// Runs the tests with a QCoreApplication, so no display is needed, while the event loop that the
// signals and waits depend on is there. The moc file is included below because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestSearchFormats)
#include "tst_search_formats.moc"
