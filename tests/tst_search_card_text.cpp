/*
 * Checks the helpers that turn a yt-dlp search entry into the text of a result card or a downloads
 * row, and the builder that turns typed words into a search address. Except for the info line, the
 * checks are table-driven: a data slot fills rows of input and expected text, and the slot of the
 * same name fetches one row and compares. Entries are plain QVariantMaps, made from JSON text or
 * from one key and value. The tests share one piece of state, the current language, which goes
 * back to English ahead of each row because the info line test switches it to Arabic.
 */
#include "TestEnvironment.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "search/SearchCardText.h"
#include "search/SearchQuery.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace orvex;
using orvex::test::TestEnvironment;

namespace {

// An entry read the way a search reads yt-dlp's record: JSON null becomes a
// null QVariant, a missing key stays missing.
QVariantMap from_json(const char *json)
{
    // Text that does not parse ends the whole run through qFatal, so a typing error in a row
    // cannot pass for an entry without keys.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json);
    // The text must hold an object at its top level: for an array, object() gives an empty map,
    // which looks like an entry with no keys.
    return document.object().toVariantMap();
}

// Builds a one-key entry straight from a QString, which suits values put together at run time,
// such as sixty letters plus one more.
QVariantMap with(const char *key, const QString &value)
{
    return {{QString::fromLatin1(key), value}};
}

QString repeated(const QString &text, int times)
{
    return text.repeated(times);
}

} // namespace

// Qt Test runs the slots in the order declared here. A slot whose name ends in _data fills the
// table for its partner, which then runs once per row.
class TestSearchCardText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void titles_data();
    void titles();
    void uploaders_data();
    void uploaders();
    void durations_data();
    void durations();
    void info_line_keeps_values_in_their_own_direction();
    void addresses_data();
    void addresses();
    void thumbnails_data();
    void thumbnails();

    void search_addresses_data();
    void search_addresses();
    void row_titles_data();
    void row_titles();
    void download_status_lines_data();
    void download_status_lines();
};

void TestSearchCardText::initTestCase()
{
    TestEnvironment::isolate();
}

void TestSearchCardText::init()
{
    // Runs ahead of each row, not just once per slot. Expected words such as "Unknown" and "File
    // Size" are English, so a language left over from an earlier test would break them.
    lang().set_current_language(QStringLiteral("en"));
}

void TestSearchCardText::titles_data()
{
    // Column names and types must match the QFETCH calls in titles(). The compiler does not
    // compare them, so a mismatch shows only when the test runs.
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QString>("title");

    // Ten letters taken six times give exactly 60, the longest title shown whole. With one more
    // letter the first 60 stay and three dots follow, so the shown text is 63 characters long.
    const QString sixty = repeated(QStringLiteral("abcdefghij"), 6);
    QTest::newRow("60 characters whole") << with("title", sixty) << sixty;
    QTest::newRow("61 characters cut") << with("title", sixty + u'k')
                                       << sixty + QStringLiteral("...");
    // The word has three letters, so twenty copies make 60. Each letter takes two bytes in UTF-8,
    // so a limit counted in bytes would already cut after 30 letters.
    const QString arabic = repeated(QStringLiteral("قطة"), 20);
    QTest::newRow("60 Arabic letters whole") << with("title", arabic) << arabic;
    QTest::newRow("61 Arabic letters cut") << with("title", arabic + QStringLiteral("س"))
                                           << arabic + QStringLiteral("...");
    // An emoji is one character but two UTF-16 units: counting units would cut
    // these titles too early, or split the emoji in half.
    const QString fifty_nine = sixty.left(59);
    // 59 letters and one emoji are 60 characters but 61 UTF-16 units, so this title must come
    // through uncut.
    QTest::newRow("emoji as 60th character, whole")
        << with("title", fifty_nine + QStringLiteral("😀")) << fifty_nine + QStringLiteral("😀");
    // Here the title has 61 characters. The cut falls right behind the emoji, which has to keep
    // both of its units.
    QTest::newRow("emoji as 60th character, cut after it")
        << with("title", fifty_nine + QStringLiteral("😀x"))
        << fifty_nine + QStringLiteral("😀...");
    // Sixty emoji take 120 units, which makes this the row furthest from a count of units.
    const QString emojis = repeated(QStringLiteral("🎵"), 60);
    QTest::newRow("60 emoji whole") << with("title", emojis) << emojis;
    QTest::newRow("61 emoji cut") << with("title", emojis + QStringLiteral("🎵"))
                                  << emojis + QStringLiteral("...");
    // A title that is present but empty is kept, unlike a missing or null one, which gets the
    // fallback. A null QString equals an empty one in QCOMPARE, so QString() serves as the
    // expected value.
    QTest::newRow("empty title stays empty") << from_json(R"({"title": ""})") << QString();
    QTest::newRow("missing title") << from_json(R"({"id": "x"})") << QStringLiteral("unknown_file");
    QTest::newRow("null title") << from_json(R"({"title": null})") << QStringLiteral("unknown_file");
}

void TestSearchCardText::titles()
{
    QFETCH(QVariantMap, entry);
    // In the fallback rows this holds the bare key as a marker. The comparison sends it through
    // tr(), so the expected text comes from the same lookup as the one the card uses.
    QFETCH(QString, title);
    // The unknown-file key is not in the catalogue: the key itself shows.
    QCOMPARE(SearchCardText::title(entry), title == QLatin1String("unknown_file") ? orvex::tr("unknown_file") : title);
}

void TestSearchCardText::uploaders_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QString>("uploader");

    QTest::newRow("short") << from_json(R"({"uploader": "Cat Channel"})") << QStringLiteral("Cat Channel");
    // The uploader limit is 20 characters, and unlike a title the cut name gets no dots: the 21st
    // letter, u, simply goes.
    QTest::newRow("21 characters cut to 20, no dots")
        << from_json(R"({"uploader": "abcdefghijklmnopqrstu"})") << QStringLiteral("abcdefghijklmnopqrst");
    // 19 letters and two emoji are 21 characters. The first emoji is the 20th and stays whole,
    // although it ends at the 21st UTF-16 unit.
    QTest::newRow("emoji as 20th character")
        << with("uploader", QStringLiteral("abcdefghijklmnopqrs🐱🐱"))
        << QStringLiteral("abcdefghijklmnopqrs🐱");
    // Spaces count too: words of 4, 5 and 7 letters with three spaces make 19, so only the first
    // letter of the last word still fits.
    QTest::newRow("Arabic") << with("uploader", QStringLiteral("قناة القطط الجميلة جدا"))
                            << QStringLiteral("قناة القطط الجميلة ج");
    QTest::newRow("missing") << from_json(R"({"title": "x"})") << QStringLiteral("Unknown");
    QTest::newRow("null") << from_json(R"({"uploader": null})") << QStringLiteral("Unknown");
}

void TestSearchCardText::uploaders()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QString, uploader);
    QCOMPARE(SearchCardText::uploader(entry), uploader);
}

void TestSearchCardText::durations_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QString>("duration");

    // A key that is not there reads as zero seconds, while a key that is there without a usable
    // number reads as "Unknown". The next rows hold the two cases apart.
    QTest::newRow("missing counts as 0 s") << from_json(R"({"title": "x"})") << QStringLiteral("00:00");
    QTest::newRow("null") << from_json(R"({"duration": null})") << QStringLiteral("Unknown");
    // JSON null arrives as a valid QVariant holding nullptr, whereas QVariant() is invalid. Both
    // have to give "Unknown", so a test for only one of the two states would not do.
    QTest::newRow("invalid value under the key")
        << QVariantMap{{QStringLiteral("duration"), QVariant()}} << QStringLiteral("Unknown");
    QTest::newRow("0 s") << from_json(R"({"duration": 0})") << QStringLiteral("00:00");
    // Fractions are dropped, not rounded: 205.7 becomes 205, which is 3 * 60 + 25. Rounding would
    // show 03:26.
    QTest::newRow("fraction") << from_json(R"({"duration": 205.7})") << QStringLiteral("03:25");
    // 3725 is 3600 + 2 * 60 + 5. The hours field appears here, while the rows below one hour show
    // minutes and seconds only.
    QTest::newRow("3725 s") << from_json(R"({"duration": 3725})") << QStringLiteral("01:02:05");
    QTest::newRow("no number") << from_json(R"({"duration": "live"})") << QStringLiteral("Unknown");
}

void TestSearchCardText::durations()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QString, duration);
    QCOMPARE(SearchCardText::duration(entry), duration);
}

void TestSearchCardText::info_line_keeps_values_in_their_own_direction()
{
    // Each value sits between its own pair of isolate marks, so a right-to-left name cannot
    // reorder the separator or the duration beside it. The marks are invisible, which is why the
    // expected text spells them out.
    const QString fsi(QChar(TextFormat::first_strong_isolate));
    const QString pdi(QChar(TextFormat::pop_directional_isolate));
    const QVariantMap entry = from_json(R"({"duration": 3725, "uploader": "Cat Channel"})");
    QCOMPARE(SearchCardText::info_line(entry),
             QStringLiteral("⏱️ ") + fsi + QStringLiteral("01:02:05") + pdi + QStringLiteral(" | 👤 ") + fsi
                 + QStringLiteral("Cat Channel") + pdi);

    // The switch needs no undoing here, because init() sets English again before the next row
    // runs.
    lang().set_current_language(QStringLiteral("ar"));
    // The duration is null and the uploader key is missing, so both places must show the
    // translated fallback word.
    const QVariantMap unknown = from_json(R"({"duration": null})");
    QCOMPARE(SearchCardText::info_line(unknown),
             QStringLiteral("⏱️ ") + fsi + QStringLiteral("غير معروف") + pdi + QStringLiteral(" | 👤 ") + fsi
                 + QStringLiteral("غير معروف") + pdi);
}

void TestSearchCardText::addresses_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QString>("address");

    QTest::newRow("page address first")
        << from_json(R"({"webpage_url": "https://example.org/watch?v=1", "url": "https://example.org/1.mp4"})")
        << QStringLiteral("https://example.org/watch?v=1");
    // An empty page address counts as none. Without this rule the card would end up with an empty
    // address although a usable one stands beside it.
    QTest::newRow("empty page address: url")
        << from_json(R"({"webpage_url": "", "url": "https://example.org/1.mp4"})")
        << QStringLiteral("https://example.org/1.mp4");
    QTest::newRow("null page address: url")
        << from_json(R"({"webpage_url": null, "url": "https://example.org/1.mp4"})")
        << QStringLiteral("https://example.org/1.mp4");
    QTest::newRow("only url") << from_json(R"({"url": "https://example.org/1.mp4"})")
                              << QStringLiteral("https://example.org/1.mp4");
    // With neither key the result is an empty string, not a fallback word.
    QTest::newRow("neither") << from_json(R"({"title": "x"})") << QString();
}

void TestSearchCardText::addresses()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QString, address);
    QCOMPARE(SearchCardText::address(entry), address);
}

void TestSearchCardText::thumbnails_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QUrl>("thumbnail");

    QTest::newRow("thumbnail first")
        << from_json(R"({"thumbnail": "https://i.example.org/a.jpg",
                         "thumbnails": [{"url": "https://i.example.org/b.jpg"}]})")
        << QUrl(QStringLiteral("https://i.example.org/a.jpg"));
    // Position decides, not size: the entry of height 94 wins over the one of height 188 because
    // it comes first.
    QTest::newRow("first of the list")
        << from_json(R"({"thumbnails": [{"url": "https://i.example.org/b.jpg", "height": 94},
                                        {"url": "https://i.example.org/c.jpg", "height": 188}]})")
        << QUrl(QStringLiteral("https://i.example.org/b.jpg"));
    QTest::newRow("null thumbnail, list")
        << from_json(R"({"thumbnail": null, "thumbnails": [{"url": "https://i.example.org/b.webp"}]})")
        << QUrl(QStringLiteral("https://i.example.org/b.webp"));
    QTest::newRow("empty list") << from_json(R"({"thumbnails": []})") << QUrl();
    // A null list must behave like an empty one and give an empty QUrl.
    QTest::newRow("null list") << from_json(R"({"thumbnail": null, "thumbnails": null})") << QUrl();
    QTest::newRow("none") << from_json(R"({"title": "x"})") << QUrl();
}

void TestSearchCardText::thumbnails()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QUrl, thumbnail);
    QCOMPARE(SearchCardText::thumbnail_url(entry), thumbnail);
}

void TestSearchCardText::search_addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("address");

    // The address is a platform prefix, the count, a colon and the text. The literal here also
    // pins the defaults, so changing the default count or platform breaks this row.
    QTest::newRow("defaults") << QStringLiteral("cats") << SearchQuery::default_count()
                              << SearchQuery::default_platform() << QStringLiteral("ytsearch10:cats");
    QTest::newRow("YouTube, 5") << QStringLiteral("cats and dogs") << QStringLiteral("5") << QStringLiteral("YouTube")
                                << QStringLiteral("ytsearch5:cats and dogs");
    QTest::newRow("SoundCloud, 100") << QStringLiteral("rain") << QStringLiteral("100")
                                     << QStringLiteral("SoundCloud") << QStringLiteral("scsearch100:rain");
    // Only the platform falls back to YouTube; the requested count of 20 is kept.
    QTest::newRow("other platform falls back") << QStringLiteral("rain") << QStringLiteral("20")
                                               << QStringLiteral("Vimeo") << QStringLiteral("ytsearch20:rain");
    QTest::newRow("address unchanged, count ignored")
        << QStringLiteral("https://example.org/watch?v=1") << QStringLiteral("5") << QStringLiteral("SoundCloud")
        << QStringLiteral("https://example.org/watch?v=1");
    // The check looks at the first four letters only, so a word that merely starts with "http" is
    // passed on as an address.
    QTest::newRow("any text beginning with http") << QStringLiteral("httpfoo") << QStringLiteral("5")
                                                  << QStringLiteral("YouTube") << QStringLiteral("httpfoo");
    // The comparison is case-sensitive, so capitals make this an ordinary search.
    QTest::newRow("capitals are words") << QStringLiteral("HTTP cats") << QStringLiteral("5")
                                        << QStringLiteral("YouTube") << QStringLiteral("ytsearch5:HTTP cats");
}

void TestSearchCardText::search_addresses()
{
    QFETCH(QString, text);
    QFETCH(QString, count);
    QFETCH(QString, platform);
    QFETCH(QString, address);
    QCOMPARE(SearchQuery::search_address(text, count, platform), address);
    // These two checks do not depend on the row. They keep each default among the choices offered
    // in its list.
    QVERIFY(SearchQuery::counts().contains(SearchQuery::default_count()));
    QVERIFY(SearchQuery::platforms().contains(SearchQuery::default_platform()));
}


// The downloads list gets the whole title; without one, yt-dlp's file name names the row.
void TestSearchCardText::row_titles_data()
{
    QTest::addColumn<QVariantMap>("entry");
    QTest::addColumn<QString>("title");
    // Seventy letters are ten more than a card title holds, so a shared cut would show up here.
    const QString seventy = repeated(QStringLiteral("abcdefghij"), 7);
    QTest::newRow("longer than the card shows") << with("title", seventy) << seventy;
    QTest::newRow("blanks around") << with("title", QStringLiteral("  clip  ")) << QStringLiteral("clip");
    // No fallback word here, unlike the card's title: the empty result leaves the naming of the
    // row to others.
    QTest::newRow("missing") << from_json(R"({"id": "x"})") << QString();
    QTest::newRow("null") << from_json(R"({"title": null})") << QString();
}

void TestSearchCardText::row_titles()
{
    QFETCH(QVariantMap, entry);
    QFETCH(QString, title);
    QCOMPARE(SearchCardText::full_title(entry), title);
}

// One progress line's figures as the card shows them; a figure the line lacks is "--".
void TestSearchCardText::download_status_lines_data()
{
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("eta");
    QTest::addColumn<QString>("shown");
    // Qt Test calls a data slot before init(), so this word is read in the language the preceding
    // test left. Do not place a test that switches the language directly ahead of this one.
    const QString start = lang().get("downloading_status");
    QTest::newRow("all three") << QStringLiteral("2.50 MiB/s") << QStringLiteral("150.50 MiB") << QStringLiteral("00:42")
                               << start + QStringLiteral(" | Speed: ") + TextFormat::isolate(QStringLiteral("2.50 MiB/s"))
                                      + QStringLiteral(" | File Size: ") + TextFormat::isolate(QStringLiteral("150.50 MiB"))
                                      + QStringLiteral(" | Remaining: ") + TextFormat::isolate(QStringLiteral("00:42"));
    // An empty figure is replaced by "--" but keeps its label and its isolate marks, so the line
    // has the same three parts in each row.
    QTest::newRow("the last line, no time left")
        << QStringLiteral("3.58 MiB/s") << QStringLiteral("150.50 MiB") << QString()
        << start + QStringLiteral(" | Speed: ") + TextFormat::isolate(QStringLiteral("3.58 MiB/s"))
               + QStringLiteral(" | File Size: ") + TextFormat::isolate(QStringLiteral("150.50 MiB"))
               + QStringLiteral(" | Remaining: ") + TextFormat::isolate(QStringLiteral("--"));
    QTest::newRow("none") << QString() << QString() << QString()
                          << start + QStringLiteral(" | Speed: ") + TextFormat::isolate(QStringLiteral("--"))
                                 + QStringLiteral(" | File Size: ") + TextFormat::isolate(QStringLiteral("--"))
                                 + QStringLiteral(" | Remaining: ") + TextFormat::isolate(QStringLiteral("--"));
}

void TestSearchCardText::download_status_lines()
{
    QFETCH(QString, speed);
    QFETCH(QString, size);
    QFETCH(QString, eta);
    QFETCH(QString, shown);
    // All three arguments are QStrings, so swapped ones would still compile. The first row uses
    // three different values and would reveal it.
    QCOMPARE(SearchCardText::download_status(speed, size, eta), shown);
}

// Starts a QCoreApplication, so the test needs no display. The .moc include below is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSearchCardText)
#include "tst_search_card_text.moc"
