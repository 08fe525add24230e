/*
 * Checks how JsonFile turns values into bytes and what it leaves on disk when a read or write
 * fails, a file is unusable or several threads share one path. The tests that touch the disk work
 * in a temporary folder of their own, so they share no files and can run in any order. Most of
 * them finish by listing that folder, which is how stray temporary files or unexpected backups
 * show up. The load tests share one default value, its expected bytes and one shape check.
 * FileBytes plants and reads raw content, so those checks do not depend on JsonFile's own reader.
 */
#include "FileBytes.h"
#include "app/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <numeric>

using namespace orvex;
using orvex::test::FileBytes;

// Lets the enum travel through QVariant, as addColumn and QFETCH need. It specialises a Qt
// template, so it has to stand outside the namespaces and before the first use.
Q_DECLARE_METATYPE(orvex::JsonFile::Loaded::State)

namespace {

// The shape check handed to load. Because of it, valid JSON such as {"completed": []} still counts
// as unusable.
bool is_list(const ordered_json &value)
{
    return value.is_array();
}

const ordered_json fresh_list = ordered_json::array({"fresh"});
// The bytes of fresh_list at indent 2, with no newline at the end. Change the two together.
const QByteArray fresh_bytes("[\n  \"fresh\"\n]");

} // namespace

class TestJsonFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serialization_matches_the_file_formats_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("indent");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("config, 4 spaces") << QStringLiteral(R"({"lang":"ar"})") << 4
                                          << QByteArray("{\n    \"lang\": \"ar\"\n}");
        QTest::newRow("empty list") << QStringLiteral("[]") << 2 << QByteArray("[]");
        // "z" stands before "a" in the input and must stay there; a JSON type that sorts its keys
        // would fail this row.
        QTest::newRow("key order kept") << QStringLiteral(R"({"z":1,"a":[1,2]})") << 2
                                        << QByteArray("{\n  \"z\": 1,\n  \"a\": [\n    1,\n    2\n  ]\n}");
        QTest::newRow("non-ASCII as is") << QStringLiteral(R"(["مرحبا ✅"])") << 2
                                         << QByteArray("[\n  \"مرحبا ✅\"\n]");
    }

    void serialization_matches_the_file_formats()
    {
        QFETCH(QString, json);
        QFETCH(int, indent);
        QFETCH(QByteArray, expected);
        const QByteArray utf8 = json.toUtf8();
        QCOMPARE(JsonFile::serialize(ordered_json::parse(utf8.constBegin(), utf8.constEnd()), indent), expected);
    }

    void round_trip_and_failed_reads()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("f.json"));
        QVERIFY(!JsonFile::read(path));
        QVERIFY(JsonFile::write(path, ordered_json{{"k", "قيمة"}}, 2));
        const auto value = JsonFile::read(path);
        QVERIFY(value);
        QCOMPARE(QString::fromStdString((*value)["k"].get<std::string>()), QStringLiteral("قيمة"));

        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Opening for writing has emptied the good file, so this cut-off object is all that the
        // next read finds.
        broken.write("{\"k\": ");
        broken.close();
        QString error;
        QVERIFY(!JsonFile::read(path, &error));
        QVERIFY(!error.isEmpty());
    }

    void failed_write_keeps_the_old_file()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("keep.json"));
        QVERIFY(JsonFile::write(path, ordered_json::array({1, 2, 3}), 2));
        const QString missing_folder = QDir(dir.path()).filePath(QStringLiteral("no/such/folder/x.json"));
        QString error;
        // The parent folders do not exist, and write is expected to report that instead of
        // creating them.
        QVERIFY(!JsonFile::write(missing_folder, ordered_json::array(), 2, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(JsonFile::read(path)->size(), size_t(3));
        // No temporary files are left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.json")});
    }

    void unusable_files_are_kept_aside_data()
    {
        using State = JsonFile::Loaded::State;
        // Null and empty differ here: QByteArray() creates no file, while QByteArray("") creates
        // one of zero bytes, which is unusable rather than missing.
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::addColumn<QStringList>("earlier"); // files of these names are there before
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("kept_as");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("missing: nothing written") << QByteArray() << QStringList() << State::Missing << QString()
                                                  << QByteArray();
        QTest::newRow("usable") << QByteArray("[1, 2]") << QStringList() << State::Read << QString()
                                << QByteArray("[1, 2]");
        QTest::newRow("not JSON") << QByteArray("[{\"title\": \"كليب\"") << QStringList() << State::Unusable
                                  << QStringLiteral("f.json.bad") << fresh_bytes;
        QTest::newRow("wrong shape") << QByteArray("{\"completed\": []}") << QStringList() << State::Unusable
                                     << QStringLiteral("f.json.bad") << fresh_bytes;
        QTest::newRow("empty") << QByteArray("") << QStringList() << State::Unusable << QStringLiteral("f.json.bad")
                               << fresh_bytes;
        // The length is given because the first byte is zero; without it the array would end there
        // and be empty.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3) << QStringList() << State::Unusable
                                << QStringLiteral("f.json.bad") << fresh_bytes;
        // With .bad and .bad.2 taken, the next free name is .bad.3.
        QTest::newRow("earlier bad files are never replaced")
            << QByteArray("nope") << QStringList{QStringLiteral("f.json.bad"), QStringLiteral("f.json.bad.2")}
            << State::Unusable << QStringLiteral("f.json.bad.3") << fresh_bytes;
    }

    void unusable_files_are_kept_aside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, earlier);
        QFETCH(JsonFile::Loaded::State, state);
        QFETCH(QString, kept_as);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("f.json"));
        if (!content.isNull())
            FileBytes::write(path, content);
        // Each earlier file holds its own name, so overwriting or swapping any of them changes
        // what is read back below.
        for (const QString &name : earlier)
            FileBytes::write(QDir(dir.path()).filePath(name), name.toUtf8());

        const JsonFile::Loaded loaded = JsonFile::load(path, fresh_list, 2, is_list);
        QCOMPARE(loaded.state, state);
        QCOMPARE(QFileInfo(loaded.kept_as).fileName(), kept_as);
        // A problem text comes with Unusable and with no other state; a missing file is not a
        // problem.
        QCOMPARE(loaded.problem.isEmpty(), state != JsonFile::Loaded::State::Unusable);
        if (state == JsonFile::Loaded::State::Read)
            QVERIFY(loaded.value == ordered_json::parse(content.constBegin(), content.constEnd()));
        if (state == JsonFile::Loaded::State::Unusable)
            QVERIFY(loaded.value == fresh_list);

        // A null and an empty array compare equal, so in the "missing" row it is the folder
        // listing below that proves no file was written.
        QCOMPARE(FileBytes::read_all(path), after);
        if (!kept_as.isEmpty())
            QCOMPARE(FileBytes::read_all(loaded.kept_as), content);
        for (const QString &name : earlier)
            QCOMPARE(FileBytes::read_all(QDir(dir.path()).filePath(name)), name.toUtf8());
        // Nothing else is left beside them.
        QStringList expected = earlier;
        if (!after.isNull())
            expected << QStringLiteral("f.json");
        if (!kept_as.isEmpty())
            expected << kept_as;
        // Matches the listing's order by name: f.json, f.json.bad, f.json.bad.2, f.json.bad.3.
        expected.sort();
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
    }

    void a_folder_of_that_name_is_left_alone()
    {
        QTemporaryDir dir;
        // A folder where the file should be is no broken file: nothing is moved or written.
        const QString path = QDir(dir.path()).filePath(QStringLiteral("f.json"));
        QVERIFY(QDir().mkpath(path));
        // Shows afterwards that the folder stayed in place with its content.
        FileBytes::write(QDir(path).filePath(QStringLiteral("inside")), "x");
        const JsonFile::Loaded loaded = JsonFile::load(path, fresh_list, 2, is_list);
        QCOMPARE(loaded.state, JsonFile::Loaded::State::Unusable);
        QVERIFY(loaded.value == fresh_list);
        QVERIFY(loaded.kept_as.isEmpty());
        QCOMPARE(FileBytes::read_all(QDir(path).filePath(QStringLiteral("inside"))), QByteArray("x"));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".bad")));
    }

    void concurrent_loads_keep_one_bad_file()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("f.json"));
        FileBytes::write(path, "broken");
        // Sixteen zeros; only their number matters, one load for each.
        QList<int> loaders(16);
        // Each load yields 1 for Unusable and 0 otherwise, so the sum counts the loads that met
        // the broken file.
        const QList<int> unusable = QtConcurrent::blockingMapped(loaders, [&path](int) {
            return int(JsonFile::load(path, fresh_list, 2, is_list).state == JsonFile::Loaded::State::Unusable);
        });
        // The first one moves the broken file aside; the others read the fresh one.
        QCOMPARE(std::accumulate(unusable.begin(), unusable.end(), 0), 1);
        QCOMPARE(FileBytes::read_all(path), fresh_bytes);
        QCOMPARE(FileBytes::read_all(path + QStringLiteral(".bad")), QByteArray("broken"));
        // Just f.json and f.json.bad: a second move would have added f.json.bad.2.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void concurrent_writers_never_mix_their_files()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("shared.json"));
        QList<int> writers(64);
        std::iota(writers.begin(), writers.end(), 0);
        // Each writer fills its list with its own id, 0 to 63, so a file put together from two
        // writers would hold two different numbers.
        QtConcurrent::blockingMap(writers, [&path](int id) {
            ordered_json list = ordered_json::array();
            for (int i = 0; i < 2000; ++i)
                list.push_back(id);
            JsonFile::write(path, list, 2);
        });
        const auto value = JsonFile::read(path);
        QVERIFY(value && value->is_array());
        QCOMPARE(value->size(), size_t(2000));
        // Any writer may come last, so the items are compared with the first one and not with a
        // fixed id.
        const int first = (*value)[0].get<int>();
        for (const auto &item : *value)
            QCOMPARE(item.get<int>(), first);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestJsonFile)
#include "tst_json_file.moc"
