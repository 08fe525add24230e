#include "app/JsonFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

using namespace orvex;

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
        QVERIFY(!JsonFile::write(missing_folder, ordered_json::array(), 2, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(JsonFile::read(path)->size(), size_t(3));
        // No temporary files are left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.json")});
    }

    void concurrent_writers_never_mix_their_files()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("shared.json"));
        QList<int> writers(64);
        std::iota(writers.begin(), writers.end(), 0);
        QtConcurrent::blockingMap(writers, [&path](int id) {
            ordered_json list = ordered_json::array();
            for (int i = 0; i < 2000; ++i)
                list.push_back(id);
            JsonFile::write(path, list, 2);
        });
        const auto value = JsonFile::read(path);
        QVERIFY(value && value->is_array());
        QCOMPARE(value->size(), size_t(2000));
        const int first = (*value)[0].get<int>();
        for (const auto &item : *value)
            QCOMPARE(item.get<int>(), first);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestJsonFile)
#include "tst_json_file.moc"
