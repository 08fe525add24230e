/*
 * Checks the chain that turns yt-dlp output into what the user reads: table text is parsed into
 * FormatRecord values, page JSON into fields and a map of sizes by format id, and both feed the
 * display texts, sorted lists and information text. Most checks are table driven: a _data slot
 * lists named rows, and the slot of the same name fetches one row, calls a static function and
 * compares. Expected texts are literal, so the language is set back to English before each run.
 * Two captured tables go through the same parser as the handwritten rows, and one of them
 * continues into the quality lists.
 */
#include "TestEnvironment.h"

#include "download/DurationFormat.h"
#include "download/FormatRecord.h"
#include "download/FormatTableParser.h"
#include "download/PageInformation.h"
#include "download/QualityEntries.h"
#include "download/VideoInfoText.h"
#include "i18n/LanguageManager.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace orvex;

// QTest moves column values through the metatype system, so the record type has to be registered
// before it can be a data column. The macro specialises a Qt template and therefore stands outside
// any namespace, after the type's full definition.
Q_DECLARE_METATYPE(orvex::FormatRecord)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Decodes as UTF-8 rather than Latin-1, so ids and texts outside ASCII would survive as well.
QStringList strings(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

// Insert replaces an existing key, so a key given twice would silently keep its last value; the
// expected maps below list each key once.
QMap<QString, QString> string_map(std::initializer_list<std::pair<const char *, const char *>> items)
{
    QMap<QString, QString> map;
    for (const auto &[key, value] : items)
        map.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return map;
}

// Expected in Arabic even though init() selects English: the parser's placeholder for a row
// without a resolution does not follow the language, unlike the "Unknown" of durations and counts.
const QString unknown_resolution = QStringLiteral("غير معروف");
// A double, so that fractional sizes can be written as products: 150.5 * MiB is 157810688 bytes,
// the same number the page JSON below uses for 150.5 MB.
constexpr double MiB = 1024.0 * 1024.0;

// "yt-dlp -F" of the loopback DASH fixture, as yt-dlp 2023.03.04 prints it.
const char dash_table[] =
    "ID EXT RESOLUTION |  TBR PROTO | VCODEC       VBR ACODEC     ABR ASR MORE INFO\n"
    "-----------------------------------------------------------------------------------------\n"
    "2  m4a audio only |  64k dash  | audio only       mp4a.40.2  64k 44k DASH audio, m4a_dash\n"
    "1  mp4 160x120    | 114k dash  | avc1.42c01e 114k video only         DASH video, mp4_dash\n"
    "0  mp4 320x240    | 164k dash  | avc1.42c01e 164k video only         DASH video, mp4_dash\n";

// The same yt-dlp on a SMIL document that offers the DASH manifest and a
// progressive file with a known size (its size column is in KiB).
const char smil_table[] =
    "ID       EXT RESOLUTION |   FILESIZE  TBR PROTO | VCODEC       VBR ACODEC     ABR ASR MORE INFO\n"
    "----------------------------------------------------------------------------------------------------------\n"
    "dash-2   m4a audio only |             64k dash  | audio only       mp4a.40.2  64k 44k DASH audio, m4a_dash\n"
    "dash-1   mp4 160x120    |            114k dash  | avc1.42c01e 114k video only         DASH video, mp4_dash\n"
    "http-400 mp4 320x240    |  120.56KiB 400k http  | unknown     400k unknown     0k\n"
    "dash-0   mp4 320x240    |            164k dash  | avc1.42c01e 164k video only         DASH video, mp4_dash\n";

// Builds the record the parser is expected to return. The resolution is a QString because the
// Arabic placeholder cannot pass through fromLatin1, which the other fields use. filesize_text
// stays empty, since the parser leaves that field to a later step.
FormatRecord record(const char *id, const char *ext, const QString &resolution, const char *type,
                    const char *protocol, const char *vcodec, const char *acodec,
                    std::optional<double> bytes = std::nullopt, const char *size_str = "",
                    std::optional<double> abr = std::nullopt)
{
    FormatRecord r;
    r.format_id = QString::fromLatin1(id);
    r.ext = QString::fromLatin1(ext);
    r.resolution = resolution;
    // The note is expected to repeat the resolution, so a row's trailing remarks such as "1080p,
    // mp4_dash" do not end up in it.
    r.format_note = resolution;
    r.type = QString::fromLatin1(type);
    r.protocol = QString::fromLatin1(protocol);
    r.vcodec = QString::fromLatin1(vcodec);
    r.acodec = QString::fromLatin1(acodec);
    r.filesize_bytes = bytes;
    r.filesize_str = QString::fromLatin1(size_str);
    r.abr = abr;
    return r;
}

// A record as the quality boxes see it.
FormatRecord entry(const char *id, const char *type, const char *size_text = "", const char *resolution = "640x360",
                   std::optional<double> abr = std::nullopt)
{
    // Extension, protocol and codecs are the same for each type, even for audio and images. The
    // display tests thus show that the label follows the type field: an "audio_only" entry carries
    // h264 here and still has to read as Audio.
    FormatRecord r = record(id, "mp4", QString::fromLatin1(resolution), type, "https", "h264", "aac");
    // Stands for the size taken from the page information, which is kept apart from the table's
    // own filesize_bytes and filesize_str.
    r.filesize_text = QString::fromLatin1(size_text);
    r.abr = abr;
    return r;
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Each private slot is a test. QTest calls the matching _data slot first, then init() and the test
// once per row. A _data slot therefore runs before init() and may still see the language of the
// preceding test, which is why its expected texts are literals and not looked up through lang().
class TestFormatParsing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots, so the isolation is in place before a test touches the
    // language manager.
    void initTestCase() { test::TestEnvironment::isolate(); }
    // Two tests below switch to Arabic and do not switch back. Without this reset the English
    // texts expected afterwards would fail, depending on the order of the slots.
    void init() { lang().set_current_language(QStringLiteral("en")); }

    // ---- the -F table ----

    void parses_rows_data()
    {
        // The values streamed after newRow must come in the order of these columns and have
        // exactly these types, and QFETCH finds them by the same names.
        QTest::addColumn<QString>("line");
        QTest::addColumn<FormatRecord>("expected");

        // The size text is rebuilt from the parsed number and the upper-cased unit, so "150.50MiB"
        // becomes "150.5 MIB". The protocol column says https, yet "mp4_dash" in the remarks makes
        // this a dash row. 2500k is a video rate and must not land in abr.
        QTest::newRow("video-only DASH row")
            << text("137 mp4 1920x1080 30 | 150.50MiB 2500k https | avc1.640028 2500k video only 1080p, mp4_dash")
            << record("137", "mp4", QStringLiteral("1920x1080"), "video_only", "dash", "h264", "none", 150.5 * MiB,
                      "150.5 MIB");
        // The resolution rule picks "https", the bit rate is the sample-rate column.
        QTest::newRow("audio-only DASH row")
            << text("140 m4a audio only 2 | 3.26MiB 129k https | audio only mp4a.40.2 129k 44k medium, m4a_dash")
            << record("140", "m4a", QStringLiteral("https"), "audio_only", "dash", "none", "none", 3.26 * MiB,
                      "3.26 MIB", 44.0);
        // No token names a web protocol, yet https is expected: it is the value for rows that show
        // neither dash nor hls. The sizeless rows further down rely on the same default.
        QTest::newRow("storyboard")
            << text("sb0 mhtml 48x27 0 | mhtml | images storyboard")
            << record("sb0", "mhtml", QStringLiteral("48x27"), "image", "https", "none", "none");
        // 96k and 44k are audio figures, but abr stays empty because the row as a whole is not
        // audio-only. A whole number gets one decimal, hence "12.0 MIB".
        QTest::newRow("combined row")
            << text("18  mp4 640x360 25 | 12MiB 500k https | avc1.42001E mp4a.40.2 96k 44k 360p")
            << record("18", "mp4", QStringLiteral("640x360"), "both", "https", "h264", "aac", 12 * MiB, "12.0 MIB");
        // The tilde of an approximate size is a token of its own and must not hide the number
        // after it. The row lacks the words "video only" and is still expected to be video-only,
        // on the strength of its hls protocol.
        QTest::newRow("hls row") << text("hls-1080 mp4 1920x1080 | ~ 1.50GiB 4000k m3u8_native hls")
                                 << record("hls-1080", "mp4", QStringLiteral("1920x1080"), "video_only", "hls", "h264",
                                           "none", 1.5 * 1024 * MiB, "1.5 GIB");
        // Covers a unit in lower case, which is read as MiB and written back in capitals. The
        // codec field is a general label here: a vp9 row is expected to say h264.
        QTest::newRow("webm is video only") << text("248 webm 1920x1080 | 200.1mib https vp9")
                                            << record("248", "webm", QStringLiteral("1920x1080"), "video_only",
                                                      "https", "h264", "none", 200.1 * MiB, "200.1 MIB");
        // The words "audio only" are missing, so the type has to come from the extension. The row
        // then counts as audio, and its 160k is taken as the bit rate.
        QTest::newRow("opus by extension, no resolution")
            << text("251 opus | 160k")
            << record("251", "opus", unknown_resolution, "audio_only", "https", "none", "aac", std::nullopt, "",
                      160.0);
        // Number and unit may be separate tokens. KB counts 1024 bytes, so 10 KB is 10240.
        QTest::newRow("KB and B units") << text("1 mp4 10 KB") << record("1", "mp4", unknown_resolution, "both",
                                                                         "https", "h264", "aac", 10 * 1024.0,
                                                                         "10.0 KB");
        QTest::newRow("bytes") << text("2 mp4 512B") << record("2", "mp4", unknown_resolution, "both", "https",
                                                               "h264", "aac", 512.0, "512.0 B");
        // MB and MiB share the factor 1024 * 1024: 1.25 MB is 1310720 bytes. Just the unit text
        // differs between the two.
        QTest::newRow("MB") << text("3 mp4 1.25 MB") << record("3", "mp4", unknown_resolution, "both", "https",
                                                               "h264", "aac", 1.25 * MiB, "1.25 MB");
        // KiB is not among the units the parser reads, so both size fields stay empty. The
        // http-400 row of the captured SMIL table depends on the same rule.
        QTest::newRow("KiB is no size") << text("4 mp4 320x240 | 120.56KiB 400k http")
                                        << record("4", "mp4", QStringLiteral("320x240"), "both", "https", "h264",
                                                  "aac");
        // Each token is tried against all three rules before the next one.
        QTest::newRow("resolution: first qualifying token")
            << text("5 mp4 30fps 720p 1280x720")
            << record("5", "mp4", QStringLiteral("30fps"), "both", "https", "h264", "aac");
        // 48k replaces 128k because the later token wins. The word "audio" alone does not make the
        // row audio-only, so the type stays "both" although a bit rate is read. A lone "x" is
        // enough to pass as a resolution.
        QTest::newRow("audio word: last token with a k wins")
            << text("6 mp4 audio 128k 48k x")
            << record("6", "mp4", QStringLiteral("x"), "both", "https", "h264", "aac", std::nullopt, "", 48.0);
        QTest::newRow("k tokens of a video row give no bit rate")
            << text("7 mp4 1280x720 2500k") << record("7", "mp4", QStringLiteral("1280x720"), "both", "https", "h264",
                                                      "aac");
        // Three tokens end in k without being a number: "mp4a.40.2k", a bare "k" and "link". The
        // last one follows 96k, so a failed conversion must leave the value found earlier
        // untouched.
        QTest::newRow("tokens with k that are no number")
            << text("8 m4a audio only mp4a.40.2k k 96k link") << record("8", "m4a", unknown_resolution,
                                                                          "audio_only", "https", "none", "aac",
                                                                          std::nullopt, "", 96.0);
    }

    // The header line put in front lets rows such as "sb0" or "hls-1080" be found; without it the
    // parser would wait for a line that starts with a number. Fields are compared one by one so
    // that a failure names the field.
    void parses_rows()
    {
        QFETCH(QString, line);
        QFETCH(FormatRecord, expected);
        const QList<FormatRecord> records =
            FormatTableParser::parse_formats_output(QStringLiteral("ID EXT RESOLUTION\n") + line);
        // QCOMPARE leaves the slot on a mismatch, so first() is not reached with an empty list.
        QCOMPARE(records.size(), 1);
        const FormatRecord &got = records.first();
        QCOMPARE(got.format_id, expected.format_id);
        QCOMPARE(got.ext, expected.ext);
        QCOMPARE(got.resolution, expected.resolution);
        QCOMPARE(got.format_note, expected.format_note);
        QCOMPARE(got.type, expected.type);
        QCOMPARE(got.protocol, expected.protocol);
        QCOMPARE(got.vcodec, expected.vcodec);
        QCOMPARE(got.acodec, expected.acodec);
        QCOMPARE(got.filesize_bytes.has_value(), expected.filesize_bytes.has_value());
        // The line above has established that both optionals agree on having a value, so testing
        // one is enough before reading both. The compare of doubles tolerates rounding, which
        // products like 3.26 * MiB need.
        if (expected.filesize_bytes)
            QCOMPARE(*got.filesize_bytes, *expected.filesize_bytes);
        QCOMPARE(got.filesize_str, expected.filesize_str);
        QCOMPARE(got.abr, expected.abr);
        // Filling this field is the caller's task, as lists_of_the_captured_dash_listing() does
        // from the map of sizes.
        QVERIFY(got.filesize_text.isEmpty());
    }

    void parses_the_captured_dash_table()
    {
        const QList<FormatRecord> records = FormatTableParser::parse_formats_output(QString::fromUtf8(dash_table));
        // Records come in table order. Row 2 ends its k tokens with 64k and 44k, so the later one,
        // 44, becomes abr. With no qualifying token its resolution is the placeholder, while the
        // handwritten row 140 picks up "https" from its protocol column.
        const QList<FormatRecord> expected{
            record("2", "m4a", unknown_resolution, "audio_only", "dash", "none", "none", std::nullopt, "", 44.0),
            record("1", "mp4", QStringLiteral("160x120"), "video_only", "dash", "h264", "none"),
            record("0", "mp4", QStringLiteral("320x240"), "video_only", "dash", "h264", "none"),
        };
        QCOMPARE(records, expected);
    }

    void parses_the_captured_smil_table()
    {
        const QList<FormatRecord> records = FormatTableParser::parse_formats_output(QString::fromUtf8(smil_table));
        // Guards the at(2) below, which must not be called with an index beyond the list.
        QCOMPARE(records.size(), 4);
        QCOMPARE(records.at(2), record("http-400", "mp4", QStringLiteral("320x240"), "both", "https", "h264", "aac"));
        // The remaining rows are checked by id alone. These ids start with letters, so finding
        // them depends on the header being recognised despite the wide gaps between its words.
        QStringList ids;
        for (const FormatRecord &r : records)
            ids << r.format_id;
        QCOMPARE(ids, (strings({"dash-2", "dash-1", "http-400", "dash-0"})));
    }

    void finds_the_first_row_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("ids");
        // A row needs at least two tokens, which drops "lonely", the dashes and the blank line.
        // Blanks around a row do not count.
        QTest::newRow("header, separator, blank lines, one-token lines")
            << text("[info] Available formats for abc:\nID EXT RESOLUTION\n------\n\n22 mp4 1280x720\nlonely\n"
                    "  18 mp4 640x360  \n")
            << strings({"22", "18"});
        // Once a header exists, what precedes it is ignored, even a line that would pass as a row
        // by its leading number.
        QTest::newRow("rows before the header are not rows")
            << text("5 mp4 first\nID  EXT\n6 mp4 second\n") << strings({"6"});
        QTest::newRow("header words need their case") << text("id ext\n7 mp4 a\n") << strings({"7"});
        // Without a header the start is the first line whose first token is a number. From there
        // on the number is no longer required, so the last line yields the id "not".
        QTest::newRow("no header: from the first row that starts with a number")
            << text("WARNING: something\nformat list\n 18 mp4 640x360\nnot a row but kept\n")
            << strings({"18", "not"});
        QTest::newRow("carriage returns") << text("ID EXT\r\n1 mp4 a\r\n2 webm b\r\n") << strings({"1", "2"});
        // This row and the next two must give an empty list rather than an error: no starting
        // point at all, a header with nothing after it, and no text.
        QTest::newRow("neither header nor number row") << text("ERROR: nothing here\nat all") << QStringList();
        QTest::newRow("header is the last line") << text("ID EXT RESOLUTION") << QStringList();
        QTest::newRow("empty") << QString() << QStringList();
    }

    void finds_the_first_row()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, ids);
        QStringList got;
        for (const FormatRecord &r : FormatTableParser::parse_formats_output(output))
            got << r.format_id;
        QCOMPARE(got, ids);
    }

    void error_messages_data()
    {
        QTest::addColumn<QString>("error_text");
        QTest::addColumn<QString>("message");
        // Several causes share a message, so the texts are held once; the rows differ in which
        // wording has to lead there.
        const QString removed = QStringLiteral("Video unavailable or removed.");
        const QString login = QStringLiteral("Login required to view this video.");
        QTest::newRow("404") << text("ERROR: [generic] None: Unable to download webpage: HTTP Error 404: Not Found")
                             << removed;
        QTest::newRow("unavailable") << text("ERROR: [youtube] abc: Video unavailable") << removed;
        // This text fits two rules, so it fixes their order: the 404 test comes before the one for
        // private videos.
        QTest::newRow("404 before private") << text("Private video HTTP Error 404") << removed;
        // Contains both "Private video" and "Sign in", so the private rule has to be tried before
        // the login rule.
        QTest::newRow("private") << text("ERROR: Private video. Sign in if you've been granted access")
                                 << QStringLiteral("Video is private and cannot be accessed.");
        QTest::newRow("sign in") << text("ERROR: Sign in to confirm your age") << login;
        // The wording is matched without regard to case.
        QTest::newRow("login in capitals") << text("ERROR: LOGIN REQUIRED") << login;
        QTest::newRow("unsupported") << text("ERROR: Unsupported URL: https://example.org/")
                                     << QStringLiteral("URL not supported or invalid.");
        QTest::newRow("region") << text("ERROR: This video is not available in your country")
                                << QStringLiteral("This video is not available in your region.");
        // 7 characters of prefix and 150 z make 157, so the cut at 100 keeps the prefix and 93 z.
        const QString long_text = QStringLiteral("ERROR: ") + QString(150, u'z');
        QTest::newRow("other: first 100 characters")
            << long_text << QStringLiteral("URL error: ") + long_text.left(100);
        QTest::newRow("empty") << QString() << QStringLiteral("URL error: Unknown error");
        // Blank text counts as empty; otherwise the message would end after its colon.
        QTest::newRow("blank") << QStringLiteral(" \n") << QStringLiteral("URL error: Unknown error");
    }

    void error_messages()
    {
        QFETCH(QString, error_text);
        QFETCH(QString, message);
        QCOMPARE(FormatTableParser::error_message(error_text), message);
    }

    // ---- durations ----

    void durations_data()
    {
        QTest::addColumn<QVariant>("seconds");
        QTest::addColumn<QString>("expected");
        const QString unknown = QStringLiteral("Unknown");
        QTest::newRow("nothing") << QVariant() << unknown;
        // Qt turns a JSON null into a QVariant holding nullptr, which is different from an invalid
        // QVariant. Both have to read as unknown, while a real 0 is a duration.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << unknown;
        QTest::newRow("zero") << QVariant(0) << QStringLiteral("00:00");
        // Seconds are truncated, not rounded; rounding 59.9 would give 01:00.
        QTest::newRow("fraction cut off") << QVariant(59.9) << QStringLiteral("00:59");
        QTest::newRow("minute") << QVariant(65) << QStringLiteral("01:05");
        // The hours part appears from 3600 seconds on. 3725 splits into 1 * 3600 + 2 * 60 + 5,
        // hence 01:02:05.
        QTest::newRow("just below an hour") << QVariant(3599LL) << QStringLiteral("59:59");
        QTest::newRow("an hour") << QVariant(3600) << QStringLiteral("01:00:00");
        QTest::newRow("hours") << QVariant(3725.0) << QStringLiteral("01:02:05");
        // Hours are not folded into days; the field simply grows beyond two digits.
        QTest::newRow("many hours") << QVariant(360000) << QStringLiteral("100:00:00");
        QTest::newRow("whole number text") << QVariant(QStringLiteral("3725")) << QStringLiteral("01:02:05");
        QTest::newRow("text with blanks") << QVariant(QStringLiteral(" 61 ")) << QStringLiteral("01:01");
        // Text has to be a whole number, so "12.5" is refused, although a numeric value with a
        // fraction is accepted and cut.
        QTest::newRow("text with a fraction") << QVariant(QStringLiteral("12.5")) << unknown;
        QTest::newRow("word") << QVariant(QStringLiteral("abc")) << unknown;
        QTest::newRow("empty text") << QVariant(QString()) << unknown;
        // NaN and infinity must be caught before any conversion to an integer, because C++ leaves
        // the result of such a conversion undefined.
        QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << unknown;
        QTest::newRow("infinite") << QVariant(std::numeric_limits<double>::infinity()) << unknown;
        QTest::newRow("a list") << QVariant(QVariantList{1}) << unknown;
    }

    void durations()
    {
        QFETCH(QVariant, seconds);
        QFETCH(QString, expected);
        QCOMPARE(DurationFormat::format_duration_hms(seconds), expected);
    }

    // The word is looked up when the function is called, so a switch of language takes effect at
    // once. The next init() restores English.
    void unknown_duration_follows_the_language()
    {
        lang().set_current_language(QStringLiteral("ar"));
        QCOMPARE(DurationFormat::format_duration_hms(QVariant(QStringLiteral("abc"))), QStringLiteral("غير معروف"));
    }

    // ---- page information ----

    void page_information()
    {
        // Each format entry covers one case: a null size beside an approximate one, a plain size,
        // zero, a numeric id with a fractional number type, no size, and no id.
        const QByteArray json = "{\"id\": \"manifest\", \"title\": \"manifest\", \"upload_date\": \"20261215\",\n"
            "            \"view_count\": 42, \"webpage_url\": \"http://127.0.0.1/dash/manifest.mpd\",\n"
            "            \"formats\": [\n"
            "              {\"format_id\": \"2\", \"filesize\": null, \"filesize_approx\": 50000},\n"
            "              {\"format_id\": \"1\", \"filesize\": 1536},\n"
            "              {\"format_id\": \"0\", \"filesize\": 0},\n"
            "              {\"format_id\": 7, \"filesize\": 157810688.0},\n"
            "              {\"format_id\": \"8\"},\n"
            "              {\"filesize\": 99}\n"
            "            ]}";
        const PageInformation::Reading reading = PageInformation::read(json);
        QVERIFY(reading.ok);
        // filesize_approx is not used as a substitute, so id 2 stays Unknown. 1536 / 1024 gives
        // 1.5 KB, and 157810688 / 1048576 gives 150.5 MB under the text key "7". The entry without
        // an id is dropped; comparing the whole map would reveal an extra key.
        const QMap<QString, QString> sizes = string_map({{"2", "Unknown"}, {"1", "1.5 KB"}, {"0", "Unknown"},
                                           {"7", "150.5 MB"}, {"8", "Unknown"}});
        QCOMPARE(reading.format_sizes, sizes);
        // The list has already been reduced to format_sizes, so it must not travel on into the
        // merged information.
        QVERIFY(!reading.fields.contains(QStringLiteral("formats")));

        // Defaults go in first and the page's fields are laid over them, so a reader of the map
        // finds each expected key even if the page left it out.
        QVariantMap info = PageInformation::default_info();
        PageInformation::merge_into(info, reading.fields);
        QCOMPARE(info.value(QStringLiteral("title")).toString(), QStringLiteral("manifest"));
        QCOMPARE(info.value(QStringLiteral("view_count")).toLongLong(), 42);
        QCOMPARE(info.value(QStringLiteral("webpage_url")).toString(), QStringLiteral("http://127.0.0.1/dash/manifest.mpd"));
        // Defaults the page did not replace.
        QCOMPARE(info.value(QStringLiteral("channel")).toString(), QStringLiteral("Unknown"));
        QCOMPARE(info.value(QStringLiteral("like_count")).toInt(), 0);
        QCOMPARE(info.value(QStringLiteral("description")).toString(), QString());
    }

    void unreadable_page_information_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("nothing") << QByteArray();
        // The first two inputs and the last are not complete JSON. "[1, 2]" is valid JSON, but its
        // top level is not an object and so cannot be page information.
        QTest::newRow("cut short") << QByteArray("{\"title\": \"a\", \"formats\": [");
        QTest::newRow("a list") << QByteArray("[1, 2]");
        QTest::newRow("an error text") << QByteArray("ERROR: Unsupported URL");
    }

    void unreadable_page_information()
    {
        QFETCH(QByteArray, json);
        const PageInformation::Reading reading = PageInformation::read(json);
        QVERIFY(!reading.ok);
        // A failed reading has to bring a reason along, and no sizes that a caller might take for
        // real ones.
        QVERIFY(!reading.error.isEmpty());
        QVERIFY(reading.format_sizes.isEmpty());
    }

    // ---- quality entries ----

    void display_texts_data()
    {
        QTest::addColumn<FormatRecord>("format");
        QTest::addColumn<QString>("expected");
        const QMap<QString, QString> none;

        QTest::newRow("image") << entry("sb0", "image", "", "48x27")
                               << text("[ID: sb0] 🖼️ Image | 48x27 | MP4");
        // The resolution "https" that such rows carry is left out of an audio text. The bit rate
        // has at least one decimal, and further digits are kept, as 64.25 below shows.
        QTest::newRow("audio with bit rate and size")
            << entry("140", "audio_only", "3.3 MB", "https", 129.0)
            << text("[ID: 140] 🎵 Audio | 129.0kbps | MP4 | Size: 3.3 MB");
        QTest::newRow("audio with a fractional bit rate")
            << entry("9", "audio_only", "", "x", 64.25) << text("[ID: 9] 🎵 Audio | 64.25kbps | MP4");
        QTest::newRow("audio without bit rate") << entry("139", "audio_only") << text("[ID: 139] 🎵 Audio | N/A | MP4");
        // A bit rate of 0 is treated like a missing one; testing merely whether the optional holds
        // a value would print 0.0kbps.
        QTest::newRow("audio with bit rate 0") << entry("138", "audio_only", "", "x", 0.0)
                                               << text("[ID: 138] 🎵 Audio | N/A | MP4");
        // The protocol in brackets belongs to video-only entries, and is_video_only() later looks
        // for markers such as [DASH] in the finished text.
        FormatRecord video_only = entry("137", "video_only", "150.5 MB", "1920x1080");
        video_only.protocol = QStringLiteral("dash");
        video_only.ext = QStringLiteral("webm");
        QTest::newRow("video only") << video_only
                                    << text("[ID: 137] 🎥 Video only | 1920x1080 [DASH] | WEBM | Size: 150.5 MB");
        // "Unknown" is the word PageInformation stores for a missing size. It must suppress the
        // size part, not be printed as a size.
        QTest::newRow("combined, size unknown") << entry("18", "both", "Unknown")
                                                << text("[ID: 18] ✅ Video+Audio | 640x360 | MP4");
        // filesize_text is empty here, so the size falls back to the table's byte count. It is
        // formatted anew as "150.5 MB"; the table's own "150.5 MIB" is not shown.
        FormatRecord table_size = entry("22", "both");
        table_size.filesize_bytes = 150.5 * MiB;
        table_size.filesize_str = QStringLiteral("150.5 MIB");
        QTest::newRow("table bytes shown as a readable size")
            << table_size << text("[ID: 22] ✅ Video+Audio | 640x360 | MP4 | Size: 150.5 MB");
        FormatRecord both_sizes = table_size;
        both_sizes.filesize_text = QStringLiteral("149.9 MB");
        QTest::newRow("metadata size wins over the table's")
            << both_sizes << text("[ID: 22] ✅ Video+Audio | 640x360 | MP4 | Size: 149.9 MB");

        // Table sizes beyond what a byte count holds are unknown, never negative.
        const auto with_bytes = [](double bytes) {
            // The entry has no filesize_text, so the byte count alone decides whether a size
            // appears.
            FormatRecord r = entry("22", "both");
            r.filesize_bytes = bytes;
            return r;
        };
        const QString no_size = text("[ID: 22] ✅ Video+Audio | 640x360 | MP4");
        // About 1.07e20 bytes, beyond the 9.2e18 of a signed 64-bit integer. value(0) returns a
        // default record if nothing was parsed, so such a failure shows up as a wrong text and not
        // as a bad index.
        QTest::newRow("table row of 99999999999 GiB")
            << FormatTableParser::parse_formats_output(text("22 mp4 640x360 | 99999999999GiB https")).value(0)
            << no_size;
        // The exact border: 2^63 is the first value that no longer fits. The largest 64-bit
        // integer itself rounds up to 2^63 as a double, so a range check has to exclude equality.
        QTest::newRow("2^63 bytes") << with_bytes(9223372036854775808.0) << no_size;
        QTest::newRow("1e300 bytes") << with_bytes(1e300) << no_size;
        QTest::newRow("infinite") << with_bytes(std::numeric_limits<double>::infinity()) << no_size;
        // NaN compares false with any number, so it passes a check that merely rejects values that
        // are too small or too large.
        QTest::newRow("not a number") << with_bytes(std::numeric_limits<double>::quiet_NaN()) << no_size;
        QTest::newRow("negative") << with_bytes(-1.0) << no_size;
        // 2^62 / 2^30 is 2^32, or 4294967296. GB is the largest unit, so the number grows instead
        // of the unit.
        QTest::newRow("2^62 bytes still shown")
            << with_bytes(4611686018427387904.0) << text("[ID: 22] ✅ Video+Audio | 640x360 | MP4 | Size: 4294967296.0 GB");
    }

    // The empty map makes the record the sole source of the size; the map is covered by
    // size_from_the_format_sizes_map().
    void display_texts()
    {
        QFETCH(FormatRecord, format);
        QFETCH(QString, expected);
        QCOMPARE(QualityEntries::display_text(format, {}), expected);
    }

    // The entries carry no size themselves, so it is looked up by id. An "Unknown" value (19) and
    // an id missing from the map (20) both lead to a text without a size part.
    void size_from_the_format_sizes_map()
    {
        const QMap<QString, QString> sizes = string_map({{"18", "2.0 MB"}, {"19", "Unknown"}});
        QCOMPARE(QualityEntries::display_text(entry("18", "both"), sizes),
                 text("[ID: 18] ✅ Video+Audio | 640x360 | MP4 | Size: 2.0 MB"));
        QCOMPARE(QualityEntries::display_text(entry("19", "both"), sizes),
                 text("[ID: 19] ✅ Video+Audio | 640x360 | MP4"));
        QCOMPARE(QualityEntries::display_text(entry("20", "both"), sizes),
                 text("[ID: 20] ✅ Video+Audio | 640x360 | MP4"));
    }

    // The function reads back the number that display_text() wrote, which gives entries a common
    // scale for comparison. Units have to be converted: 2 MB is 2097152, while 1.0 GB is
    // 1073741824.
    void size_numbers_data()
    {
        QTest::addColumn<QString>("display_text");
        QTest::addColumn<double>("bytes");
        QTest::newRow("KB") << text("[ID: 1] 🎵 Audio | N/A | M4A | Size: 1.5 KB") << 1536.0;
        QTest::newRow("MB") << text("x | Size: 2 MB") << 2 * MiB;
        QTest::newRow("GB") << text("x | Size: 1.0 GB") << 1024 * MiB;
        QTest::newRow("other unit: bare number") << text("x | Size: 512 B") << 512.0;
        // Display texts write MB, never MiB, for table sizes as well. A unit that is not
        // recognised leaves the number unscaled, hence 3.0.
        QTest::newRow("MiB is another unit") << text("x | Size: 3 MiB") << 3.0;
        // The caption is translated, so texts made under either language have to be understood.
        QTest::newRow("Arabic caption") << text("x | الحجم: 2 MB") << 2 * MiB;
        QTest::newRow("no size") << text("[ID: 18] ✅ Video+Audio | 640x360 | MP4") << 0.0;
        // A number that cannot be read counts as 0, the same as no size at all.
        QTest::newRow("not a number") << text("x | Size: 1.2.3 MB") << 0.0;
    }

    void size_numbers()
    {
        QFETCH(QString, display_text);
        QFETCH(double, bytes);
        QCOMPARE(QualityEntries::size_number(display_text), bytes);
    }

    void video_only_markers_data()
    {
        QTest::addColumn<QString>("display_text");
        QTest::addColumn<bool>("video_only");
        QTest::newRow("video-only entry") << text("[ID: 137] 🎥 Video only | 1920x1080 [HTTPS] | MP4") << true;
        QTest::newRow("dash protocol") << text("[ID: 1] x [DASH]") << true;
        // The whole text is searched, including the id, so "hls" inside "hls-720" is enough even
        // though the label says Video+Audio.
        QTest::newRow("hls in lower case") << text("[ID: hls-720] ✅ Video+Audio") << true;
        QTest::newRow("Arabic marker") << text("[ID: 1] فيديو فقط") << true;
        QTest::newRow("english words") << text("video only") << true;
        QTest::newRow("combined") << text("[ID: 18] ✅ Video+Audio | 640x360 | MP4 | Size: 2.0 MB") << false;
        QTest::newRow("audio") << text("[ID: 140] 🎵 Audio | 129.0kbps | M4A") << false;
        QTest::newRow("image") << text("[ID: sb0] 🖼️ Image | 48x27 | MHTML") << false;
        // Markers are matched in certain spellings, not regardless of case: "[DASH]" and "hls"
        // count, "Dash" does not.
        QTest::newRow("Dash in another case") << text("Dash") << false;
    }

    void video_only_markers()
    {
        QFETCH(QString, display_text);
        QFETCH(bool, video_only);
        QCOMPARE(QualityEntries::is_video_only(display_text), video_only);
    }

    void sorted_lists()
    {
        ListingResult result;
        // The input order is chosen so that each sorting rule has to act. 137 stands before 248,
        // and 150.5 is the larger bare number, so 1.2 GB comes first just when units are
        // converted. sb0 stands before 136, and neither has a size, so the type has to decide.
        result.formats = {
            entry("140", "audio_only", "3.3 MB", "https", 129.0),
            entry("251", "audio_only", "5.0 MB", "https", 160.0),
            entry("137", "video_only", "150.5 MB", "1920x1080"),
            entry("18", "both", "10.0 MB"),
            entry("22", "both"),
            entry("43", "both"),
            entry("sb0", "image", "", "48x27"),
            entry("248", "video_only", "1.2 GB", "1920x1080"),
            entry("136", "video_only", "", "1280x720"),
            entry("139", "audio_only", "", "https", 48.0),
            entry("250", "audio_only", "", "https", 70.0),
        };
        const QualityEntries::Lists lists = QualityEntries::build(result);

        QStringList video_ids;
        for (const QString &t : lists.video)
            video_ids << lists.video_ids.value(t);
        // Combined first (by size, equal ones in table order), then by size, then
        // video-only before images.
        QCOMPARE(video_ids, (strings({"18", "22", "43", "248", "137", "136", "sb0"})));
        // The map is keyed by display text. The id inside each text keeps the keys distinct; two
        // equal texts would merge and lower this count.
        QCOMPARE(lists.video_ids.size(), 7);

        QStringList audio_order;
        // "[ID: " is 5 characters long, so the id starts at index 5 and ends before the bracket:
        // in "[ID: 251]" the bracket is at 8, which gives a length of 3. Entries 139 and 250 have
        // no size and keep their table order, although 250 has the higher bit rate.
        for (const QString &t : lists.audio)
            audio_order << t.mid(5, t.indexOf(u']') - 5);
        QCOMPARE(audio_order, (strings({"251", "140", "139", "250"})));

        // audio_entries pairs each text with its id in table order, while lists.audio holds the
        // same texts sorted by size.
        QStringList table_order;
        for (const auto &[t, id] : lists.audio_entries) {
            QVERIFY(lists.audio.contains(t));
            table_order << id;
        }
        QCOMPARE(table_order, (strings({"140", "251", "139", "250"})));
    }

    void lists_of_the_captured_dash_listing()
    {
        ListingResult result;
        result.formats = FormatTableParser::parse_formats_output(QString::fromUtf8(dash_table));
        result.format_sizes = string_map({{"0", "Unknown"}, {"1", "Unknown"}, {"2", "Unknown"}});
        // The parser leaves filesize_text empty, so the sizes have to be copied in by id before
        // the lists are built. Here they are all "Unknown", so no text shows a size.
        for (FormatRecord &r : result.formats)
            r.filesize_text = result.format_sizes.value(r.format_id);
        const QualityEntries::Lists lists = QualityEntries::build(result);
        // The extra parentheses keep the comma inside the braces from being read as a separator of
        // macro arguments. With equal sizes, format 1 stays ahead of 0 as in the table.
        QCOMPARE(lists.video, (QStringList{text("[ID: 1] 🎥 Video only | 160x120 [DASH] | MP4"),
                                           text("[ID: 0] 🎥 Video only | 320x240 [DASH] | MP4")}));
        QCOMPARE(lists.audio, QStringList{text("[ID: 2] 🎵 Audio | 44.0kbps | M4A")});
        // Ties the two halves together: a text produced by build() has to carry a marker that
        // is_video_only() recognises.
        QVERIFY(QualityEntries::is_video_only(lists.video.first()));
    }

    // ---- information text ----

    void information_text_of_a_failed_extraction()
    {
        // The defaults alone must give a complete text. The dots follow the title whether or not
        // it was cut, and the default duration is a real 0, so it reads 00:00 and not Unknown.
        const QString expected = text("📹  Title: Unknown...\n"
                                      "⏱️  Duration: 00:00\n"
                                      "👀  Views: 0 views\n"
                                      "👍  Likes: 0 likes\n"
                                      "👤  Uploader: Unknown\n"
                                      "📅  Upload Date: Unknown\n"
                                      "📝  Description: ");
        QCOMPARE(VideoInfoText::build(PageInformation::default_info()), expected);
    }

    void information_text_of_a_page()
    {
        QVariantMap info = PageInformation::default_info();
        // The emoji is character number 150 but takes two UTF-16 units. Cutting at 150 units would
        // leave half a surrogate pair; counting characters keeps the emoji and drops "tail".
        const QString title = QString(149, u'T') + text("😀") + QStringLiteral("tail");
        info.insert(QStringLiteral("title"), title);
        info.insert(QStringLiteral("duration"), 3725.4);
        // 1234567 / 1000000 is shown as 1.2M and 45678 / 1000 as 45.7K, each rounded to one
        // decimal.
        info.insert(QStringLiteral("view_count"), 1234567LL);
        info.insert(QStringLiteral("like_count"), 45678);
        // With both names present, the channel is the one shown as uploader.
        info.insert(QStringLiteral("channel"), QStringLiteral("Loopback Channel"));
        info.insert(QStringLiteral("uploader"), QStringLiteral("someone else"));
        info.insert(QStringLiteral("upload_date"), QStringLiteral("20240131"));
        info.insert(QStringLiteral("description"), QString(100, u'd'));
        const QString expected = text("📹  Title: ") + QString(149, u'T') + text("😀...\n")
                               + text("⏱️  Duration: 01:02:05\n"
                                      "👀  Views: 1.2M views\n"
                                      "👍  Likes: 45.7K likes\n"
                                      "👤  Uploader: Loopback Channel\n"
                                      "📅  Upload Date: 2024-01-31\n"
                                      "📝  Description: ")
                               + QString(80, u'd') + QStringLiteral("...");
        QCOMPARE(VideoInfoText::build(info), expected);
    }

    // A page may state a key and give null, which overrides the default in the map. Each line
    // therefore needs its own fallback: a null duration reads Unknown, unlike the default 0, and a
    // null description stays empty.
    void information_text_with_nulls()
    {
        QVariantMap info = PageInformation::default_info();
        for (const char *key : {"title", "duration", "view_count", "channel", "upload_date", "description"})
            info.insert(QLatin1String(key), QVariant::fromValue(nullptr));
        // Lines are addressed by position. Index 3, the likes, is left out because like_count
        // keeps its default here.
        const QStringList lines = VideoInfoText::build(info).split(u'\n');
        QCOMPARE(lines.at(0), text("📹  Title: Unknown..."));
        QCOMPARE(lines.at(1), text("⏱️  Duration: Unknown"));
        QCOMPARE(lines.at(2), text("👀  Views: Unknown"));
        QCOMPARE(lines.at(4), text("👤  Uploader: Unknown"));
        QCOMPARE(lines.at(5), text("📅  Upload Date: Unknown"));
        QCOMPARE(lines.at(6), text("📝  Description: "));
    }

    void count_texts_data()
    {
        QTest::addColumn<QVariant>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << QVariant(0) << QStringLiteral("0 views");
        QTest::newRow("below a thousand") << QVariant(999) << QStringLiteral("999 views");
        QTest::newRow("a thousand") << QVariant(1000) << QStringLiteral("1.0K views");
        // The unit is chosen before rounding: 999999 is below a million, so it is divided by 1000,
        // and 999.999 rounds to 1000.0.
        QTest::newRow("just below a million") << QVariant(999999) << QStringLiteral("1000.0K views");
        QTest::newRow("a million") << QVariant(1000000LL) << QStringLiteral("1.0M views");
        QTest::newRow("billions") << QVariant(2500000000LL) << QStringLiteral("2500.0M views");
        QTest::newRow("fraction") << QVariant(12.5) << QStringLiteral("12.5 views");
        // Thousands are shortened for positive counts; a negative one falls below the first
        // threshold and is printed in full with a comma.
        QTest::newRow("negative, grouped") << QVariant(-12345) << QStringLiteral("-12,345 views");
        // Text is not converted, even if it holds a number, which differs from the handling of
        // durations.
        QTest::newRow("number as text") << QVariant(QStringLiteral("123")) << QStringLiteral("Unknown");
        QTest::newRow("null") << QVariant::fromValue(nullptr) << QStringLiteral("Unknown");
        QTest::newRow("nothing") << QVariant() << QStringLiteral("Unknown");
    }

    void count_texts()
    {
        QFETCH(QVariant, count);
        QFETCH(QString, expected);
        QCOMPARE(VideoInfoText::count_text(count, QStringLiteral("views")), expected);
    }

    void date_texts_data()
    {
        QTest::addColumn<QVariant>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << QVariant(QStringLiteral("20240131")) << QStringLiteral("2024-01-31");
        // Text that is not in the eight-digit form passes through unchanged.
        QTest::newRow("already written") << QVariant(QStringLiteral("2024-01-31")) << QStringLiteral("2024-01-31");
        // Eight digits are not enough: month 13 makes no valid date, so the original text is
        // returned instead of being cut into 2024-13-99.
        QTest::newRow("no such day") << QVariant(QStringLiteral("20241399")) << QStringLiteral("20241399");
        QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("Unknown");
        QTest::newRow("null") << QVariant::fromValue(nullptr) << QStringLiteral("Unknown");
    }

    void date_texts()
    {
        QFETCH(QVariant, date);
        QFETCH(QString, expected);
        QCOMPARE(VideoInfoText::date_text(date), expected);
    }

    void description_previews()
    {
        // The limit of 80 is inclusive: 80 characters stay as they are, and the 81st brings the
        // cut and the dots.
        QCOMPARE(VideoInfoText::description_preview(QString(80, u'a')), QString(80, u'a'));
        QCOMPARE(VideoInfoText::description_preview(QString(81, u'a')), QString(80, u'a') + QStringLiteral("..."));
        // A character outside the basic plane counts once and is never cut in half.
        const QString emoji = QString(79, u'a') + text("😀") + QStringLiteral("b");
        QCOMPARE(VideoInfoText::description_preview(emoji), QString(79, u'a') + text("😀..."));
        // 80 characters but 81 UTF-16 units, so a limit tested against QString::size() would
        // wrongly add dots.
        const QString exactly_80 = QString(79, u'a') + text("😀");
        QCOMPARE(VideoInfoText::description_preview(exactly_80), exactly_80);
    }

    // The arguments are video, audio, image and total, in that order. The nouns do not change with
    // the number, as "1 image" and the Arabic line with 0 show, and the second call must already
    // use the new language.
    void found_texts()
    {
        QCOMPARE(VideoInfoText::found_text(12, 5, 1, 18), text("✅ Found: 12 video, 5 audio, 1 image (Total: 18)"));
        lang().set_current_language(QStringLiteral("ar"));
        QCOMPARE(VideoInfoText::found_text(2, 1, 0, 3),
                 text("✅ تم العثور على: 2 فيديو, 1 صوت, 0 صورة (الإجمالي: 3)"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included at
// the end because the Q_OBJECT class is defined in this source file, and its generated code has to
// see that definition.
QTEST_GUILESS_MAIN(TestFormatParsing)
#include "tst_format_parsing.moc"
