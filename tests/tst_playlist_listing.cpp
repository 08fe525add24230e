/*
 * Feeds PlaylistListing with JSON and values written out in data tables and compares what comes
 * back: parsed items, error texts, position texts, cut titles and the info line. Parsed items are
 * flattened to one text line each by describe(), and line() builds the expected lines in the same
 * layout, so the two must change together. The language behind lang() is state shared by all
 * tests: it is set to English around each data row, and info_line() switches it as its row asks.
 */
#include "TestEnvironment.h"

#include "batch/PlaylistItem.h"
#include "batch/PlaylistListing.h"
#include "i18n/LanguageManager.h"

#include <QTest>

using namespace orvex;
using orvex::test::TestEnvironment;

namespace {

// Has no slash at its end, because the expected watch addresses are this text followed directly by
// "/watch?v=".
const QString youtube = QStringLiteral("https://www.youtube.com");

// One item on one line, so that a wrong field shows in the failure message.
QString describe(const PlaylistItem &item)
{
    // An item without a duration prints "null" and one with a duration of zero prints "0", so the
    // two cases stay apart in the comparison.
    const QString duration = item.duration ? QString::number(*item.duration) : QStringLiteral("null");
    // The number fills %1 first, then the six texts go in together. Passing them in one call
    // matters because arg() does not look for markers inside texts placed by the same call. An
    // address such as "v=a%26b%20%23c%2Bd" placed by a call of its own would have its "%2" taken
    // as the lowest marker by the next call.
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
        .arg(item.index)
        .arg(item.id, item.title, item.url, duration, item.uploader,
             item.selected ? QStringLiteral("selected") : QStringLiteral("not selected"));
}

// Keeps the order and the number of the items, so a swapped, lost or extra row fails the
// comparison as well as a changed field.
QStringList describe(const QList<PlaylistItem> &items)
{
    QStringList lines;
    for (const PlaylistItem &item : items)
        lines.append(describe(item));
    return lines;
}

// Builds one expected line. The duration is passed as text so that a row can ask for "null", and
// the line ends in "selected" because freshly parsed items are expected to start ticked.
QString line(int index, const QString &id, const QString &title, const QString &url, const QString &duration,
             const QString &uploader)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|selected").arg(index).arg(id, title, url, duration, uploader);
}

} // namespace

// Qt Test calls a slot ending in _data once to fill the table, then the slot of the same name once
// for each row. init() and cleanup() run around each of those rows, not just around each table.
class TestPlaylistListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void parse_data();
    void parse();
    void failures_data();
    void failures();

    void index_text_data();
    void index_text();
    void titles_are_cut_data();
    void titles_are_cut();
    void info_line_data();
    void info_line();
};

void TestPlaylistListing::initTestCase()
{
    // Runs once before the first init(), so the environment is set up before these tests first use
    // lang().
    TestEnvironment::isolate();
}

void TestPlaylistListing::init()
{
    // Outside the Arabic rows of info_line_data() the expected labels and messages are English, so
    // each row starts from that language.
    lang().set_current_language(QStringLiteral("en"));
}

void TestPlaylistListing::cleanup()
{
    // A failed QCOMPARE leaves the test method at once, so the language is put back here, where it
    // also happens after a failure, and not at the end of info_line().
    lang().set_current_language(QStringLiteral("en"));
}

void TestPlaylistListing::parse_data()
{
    // Each row below must supply its values in the order of these columns, and parse() must fetch
    // them under the same names and types, or Qt Test aborts the run.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("watch_host");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");

    // With an address in each entry the host goes unused, and the duration 61.5 must keep its
    // fraction.
    QTest::newRow("every field given")
        << QByteArray(R"({"_type": "playlist", "title": "Road trips", "entries": [)"
                      R"({"id": "aaa", "title": "Day one", "url": "https://example.org/v/aaa", "duration": 205, "uploader": "Ann"},)"
                      R"({"id": "bbb", "title": "Day two", "url": "https://example.org/v/bbb", "duration": 61.5, "uploader": "Bob"}]})")
        << youtube << QStringLiteral("Road trips")
        << QStringList{line(1, QStringLiteral("aaa"), QStringLiteral("Day one"), QStringLiteral("https://example.org/v/aaa"),
                            QStringLiteral("205"), QStringLiteral("Ann")),
                       line(2, QStringLiteral("bbb"), QStringLiteral("Day two"), QStringLiteral("https://example.org/v/bbb"),
                            QStringLiteral("61.5"), QStringLiteral("Bob"))};

    // Empty entries (unavailable videos) give no row, but keep their place in the numbering.
    QTest::newRow("empty entries keep their positions")
        << QByteArray(R"({"title": "Gaps", "entries": [{"id": "a", "title": "A", "url": "u:a", "uploader": "x"}, null, {},)"
                      R"( {"id": "d", "title": "D", "url": "u:d", "uploader": "y"}]})")
        << youtube << QStringLiteral("Gaps")
        << QStringList{line(1, QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("u:a"), QStringLiteral("0"), QStringLiteral("x")),
                       line(4, QStringLiteral("d"), QStringLiteral("D"), QStringLiteral("u:d"), QStringLiteral("0"), QStringLiteral("y"))};

    // Missing duration: 0; null duration: no value. Missing id, title and
    // uploader are named after the position; the watch page has an empty id.
    QTest::newRow("missing fields")
        << QByteArray(R"({"title": "Sparse", "entries": [null, {"_type": "url"}]})") << youtube << QStringLiteral("Sparse")
        << QStringList{line(2, QStringLiteral("video_2"), QStringLiteral("Video 2"),
                            QStringLiteral("https://www.youtube.com/watch?v="), QStringLiteral("0"), QStringLiteral("Unknown"))};
    // Differs from a missing field in one point: a null duration gives an item without a duration,
    // where a missing one gives 0. The substitute id "video_1" is used for the item only; the
    // watch address still ends in an empty id.
    QTest::newRow("null fields")
        << QByteArray(R"({"title": "Nulls", "entries": [{"id": null, "title": null, "url": null, "webpage_url": null,)"
                      R"( "duration": null, "uploader": null}]})")
        << youtube << QStringLiteral("Nulls")
        << QStringList{line(1, QStringLiteral("video_1"), QStringLiteral("Video 1"),
                            QStringLiteral("https://www.youtube.com/watch?v="), QStringLiteral("null"), QStringLiteral("Unknown"))};

    // An empty address counts as absent: entry two passes over "" to webpage_url, and entry four
    // has null and then "", so it ends at the host given. In entry five the id must be
    // percent-encoded, giving "a%26b%20%23c%2Bd". Left as it is, its "&" would begin another query
    // parameter and its "#" would begin the fragment, so the id would be cut to "a".
    QTest::newRow("address: url, then webpage_url, then the watch page of the given host")
        << QByteArray(R"({"title": "Addresses", "entries": [)"
                      R"({"id": "one", "title": "1", "url": "https://a.example/1", "webpage_url": "https://b.example/1", "uploader": "u"},)"
                      R"({"id": "two", "title": "2", "url": "", "webpage_url": "https://b.example/2", "uploader": "u"},)"
                      R"({"id": "three", "title": "3", "webpage_url": "https://b.example/3", "uploader": "u"},)"
                      R"({"id": "four", "title": "4", "url": null, "webpage_url": "", "uploader": "u"},)"
                      R"({"id": "a&b #c+d", "title": "5", "uploader": "u"}]})")
        << QStringLiteral("http://127.0.0.1:8080") << QStringLiteral("Addresses")
        << QStringList{line(1, QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("https://a.example/1"), QStringLiteral("0"), QStringLiteral("u")),
                       line(2, QStringLiteral("two"), QStringLiteral("2"), QStringLiteral("https://b.example/2"), QStringLiteral("0"), QStringLiteral("u")),
                       line(3, QStringLiteral("three"), QStringLiteral("3"), QStringLiteral("https://b.example/3"), QStringLiteral("0"), QStringLiteral("u")),
                       line(4, QStringLiteral("four"), QStringLiteral("4"), QStringLiteral("http://127.0.0.1:8080/watch?v=four"),
                            QStringLiteral("0"), QStringLiteral("u")),
                       line(5, QStringLiteral("a&b #c+d"), QStringLiteral("5"),
                            QStringLiteral("http://127.0.0.1:8080/watch?v=a%26b%20%23c%2Bd"), QStringLiteral("0"), QStringLiteral("u"))};

    // Without a title the list is still accepted and gets the name "Playlist". The duration 3 is
    // held as a double but prints as "3", with no decimal places.
    QTest::newRow("no playlist title")
        << QByteArray(R"({"entries": [{"id": "x", "title": "X", "url": "u:x", "duration": 3, "uploader": "z"}]})") << youtube
        << QStringLiteral("Playlist")
        << QStringList{line(1, QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("u:x"), QStringLiteral("3"), QStringLiteral("z"))};
    // A null title must end in the same fallback as a missing one, and not in an empty name.
    QTest::newRow("null playlist title")
        << QByteArray(R"({"title": null, "entries": [{"id": "x", "title": "X", "url": "u:x", "uploader": "z"}]})") << youtube
        << QStringLiteral("Playlist")
        << QStringList{line(1, QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("u:x"), QStringLiteral("0"), QStringLiteral("z"))};
    // The JSON is a plain byte literal, so this row depends on the source being compiled as UTF-8.
    // The title also holds a character that takes two UTF-16 units.
    QTest::newRow("non-ASCII texts")
        << QByteArray(R"({"title": "قائمة 🎵", "entries": [{"id": "ع", "title": "فيديو", "url": "u:1", "uploader": "ناشر"}]})")
        << youtube << QStringLiteral("قائمة 🎵")
        << QStringList{line(1, QStringLiteral("ع"), QStringLiteral("فيديو"), QStringLiteral("u:1"), QStringLiteral("0"), QStringLiteral("ناشر"))};
}

void TestPlaylistListing::parse()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, watch_host);
    QFETCH(QString, title);
    QFETCH(QStringList, items);

    const PlaylistListing::Result result = PlaylistListing::parse(json, watch_host);
    // Checked before the contents so that a refused listing shows the parser's own error text in
    // the failure message.
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    QCOMPARE(result.title, title);
    // Compared as text lists, so a failure names the first line that differs and shows all of its
    // fields.
    QCOMPARE(describe(result.items), items);
}

void TestPlaylistListing::failures_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    // There are two kinds of failure: data that is not a JSON object at all, and a readable object
    // that yields no item.
    const QString cannot_parse = QStringLiteral("❌ Cannot parse playlist data");
    const QString no_videos = QStringLiteral("❌ No videos found in playlist");
    QTest::newRow("no output") << QByteArray() << cannot_parse;
    // The text breaks off inside an entry. The whole listing must be refused; the entry that had
    // begun is not returned as a partial list.
    QTest::newRow("broken JSON") << QByteArray(R"({"title": "Cut", "entries": [{"id": "a")") << cannot_parse;
    // This is valid JSON, but the outermost value is an array where an object is expected, so it
    // counts as unreadable and not as an empty playlist.
    QTest::newRow("not a record") << QByteArray(R"([{"id": "a"}])") << cannot_parse;
    QTest::newRow("no entries") << QByteArray(R"({"title": "Lonely"})") << no_videos;
    QTest::newRow("empty entries") << QByteArray(R"({"title": "Lonely", "entries": []})") << no_videos;
    // The list has three entries but none gives a row, so the test for "no videos" has to look at
    // the items produced and not at the length of "entries".
    QTest::newRow("only empty entries") << QByteArray(R"({"title": "Gone", "entries": [null, {}, null]})") << no_videos;
}

void TestPlaylistListing::failures()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, error);

    const PlaylistListing::Result result = PlaylistListing::parse(json, youtube);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, error);
    // A failed result carries no items, whichever of the two errors it reports.
    QVERIFY(result.items.isEmpty());
}

void TestPlaylistListing::index_text_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    // Three digits are the least width, filled with zeros on the left. They are not a limit: 1000
    // keeps all four digits.
    QTest::newRow("1") << 1 << QStringLiteral("001");
    QTest::newRow("7") << 7 << QStringLiteral("007");
    QTest::newRow("42") << 42 << QStringLiteral("042");
    QTest::newRow("999") << 999 << QStringLiteral("999");
    QTest::newRow("1000") << 1000 << QStringLiteral("1000");
}

void TestPlaylistListing::index_text()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(PlaylistListing::index_text(index), text);
}

void TestPlaylistListing::titles_are_cut_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("tab");

    // The lengths sit on the two limits, 30 characters for a tab and 80 for a row. A title of
    // exactly the limit stays whole; one more character cuts it to the limit and adds "...", so a
    // cut row title is 83 characters long.
    const QString a30(30, u'a');
    const QString a80(80, u'a');
    const QString emoji = QStringLiteral("😀"); // one character, two UTF-16 units
    // The tab text keeps its sign and space even with nothing after them.
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("📋 ");
    QTest::newRow("30") << a30 << a30 << QStringLiteral("📋 ") + a30;
    QTest::newRow("31") << a30 + u'b' << a30 + u'b' << QStringLiteral("📋 ") + a30 + QStringLiteral("...");
    QTest::newRow("80") << a80 << a80 << QStringLiteral("📋 ") + a30 + QStringLiteral("...");
    QTest::newRow("81") << a80 + u'b' << a80 + QStringLiteral("...") << QStringLiteral("📋 ") + a30 + QStringLiteral("...");
    // Characters are counted, not UTF-16 units, and a character is never split.
    QTest::newRow("emoji as the 80th character")
        << QString(79, u'a') + emoji << QString(79, u'a') + emoji << QStringLiteral("📋 ") + a30 + QStringLiteral("...");
    // The title is 81 characters in 82 units. The cut keeps 80 characters, which is 81 units, so
    // the emoji stays whole; a cut at 80 units would leave half of it.
    QTest::newRow("emoji as the 80th of 81 characters")
        << QString(79, u'a') + emoji + u'b' << QString(79, u'a') + emoji + QStringLiteral("...")
        << QStringLiteral("📋 ") + a30 + QStringLiteral("...");
    // 30 characters but 31 units, so counting units would cut a tab title that fits.
    QTest::newRow("emoji as the 30th character")
        << QString(29, u'a') + emoji << QString(29, u'a') + emoji << QStringLiteral("📋 ") + QString(29, u'a') + emoji;
    // 31 emojis are 62 units. The row keeps them all, being under 80 characters, and the tab keeps
    // 30 of them, which is 60 units.
    QTest::newRow("emojis only")
        << emoji.repeated(31) << emoji.repeated(31) << QStringLiteral("📋 ") + emoji.repeated(30) + QStringLiteral("...");
}

void TestPlaylistListing::titles_are_cut()
{
    QFETCH(QString, title);
    QFETCH(QString, row);
    QFETCH(QString, tab);
    QCOMPARE(PlaylistListing::row_title(title), row);
    QCOMPARE(PlaylistListing::tab_title(title), tab);
}

void TestPlaylistListing::info_line_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QVariant>("duration"); // no value: a null duration
    QTest::addColumn<QString>("uploader");
    QTest::addColumn<QString>("line");

    // 205 seconds are 3 * 60 + 25, shown as 03:25 without an hours part.
    QTest::newRow("en") << QStringLiteral("en") << QVariant(205.0) << QStringLiteral("Some name")
                        << QStringLiteral("⏱️ Duration: 03:25 | 👤 Uploader: Some name");
    // Fractions are dropped, not rounded: 59.9 shows 00:59, where rounding would give 01:00.
    QTest::newRow("en, under a minute") << QStringLiteral("en") << QVariant(59.9) << QStringLiteral("x")
                                        << QStringLiteral("⏱️ Duration: 00:59 | 👤 Uploader: x");
    // 3725.9 is 1 * 3600 + 2 * 60 + 5.9, so an hours part appears and the seconds read 05.
    QTest::newRow("en, over an hour, a fraction") << QStringLiteral("en") << QVariant(3725.9) << QStringLiteral("Unknown")
                                                  << QStringLiteral("⏱️ Duration: 01:02:05 | 👤 Uploader: Unknown");
    // Zero is a known duration and shows as 00:00; only an item without a value shows the word for
    // unknown.
    QTest::newRow("en, no duration given") << QStringLiteral("en") << QVariant(0.0) << QStringLiteral("x")
                                           << QStringLiteral("⏱️ Duration: 00:00 | 👤 Uploader: x");
    QTest::newRow("en, null duration") << QStringLiteral("en") << QVariant() << QStringLiteral("x")
                                       << QStringLiteral("⏱️ Duration: Unknown | 👤 Uploader: x");
    QTest::newRow("ar") << QStringLiteral("ar") << QVariant(205.0) << QStringLiteral("ناشر")
                        << QStringLiteral("⏱️ المدة: 03:25 | 👤 الناشر: ناشر");
    // The labels and the word for an unknown duration follow the language, while the uploader's
    // name is shown as it was given.
    QTest::newRow("ar, null duration") << QStringLiteral("ar") << QVariant() << QStringLiteral("Some name")
                                       << QStringLiteral("⏱️ المدة: غير معروف | 👤 الناشر: Some name");
}

void TestPlaylistListing::info_line()
{
    QFETCH(QString, language);
    QFETCH(QVariant, duration);
    QFETCH(QString, uploader);
    QFETCH(QString, line);

    PlaylistItem item;
    item.duration = duration.isValid() ? std::optional<double>(duration.toDouble()) : std::nullopt;
    item.uploader = uploader;
    lang().set_current_language(language);
    QCOMPARE(PlaylistListing::info_line(item), line);
}

// These tests open no window, so a core application without a GUI is enough. The moc file is
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestPlaylistListing)
#include "tst_playlist_listing.moc"
