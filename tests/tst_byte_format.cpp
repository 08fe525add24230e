#include "TestEnvironment.h"

#include "download/ByteFormat.h"
#include "i18n/LanguageManager.h"

#include <QTest>

#include <optional>

using namespace orvex;

class TestByteFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }

    void format_bytes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("bytes") << qint64(512) << QStringLiteral("512 B");
        QTest::newRow("last byte count") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("one KB") << qint64(1024) << QStringLiteral("1.0 KB");
        QTest::newRow("one and a half KB") << qint64(1536) << QStringLiteral("1.5 KB");
        QTest::newRow("just below a MB rounds up in KB") << qint64(1048575) << QStringLiteral("1024.0 KB");
        QTest::newRow("one MB") << qint64(1048576) << QStringLiteral("1.0 MB");
        QTest::newRow("megabytes") << qint64(5 * 1048576 + 314573) << QStringLiteral("5.3 MB");
        QTest::newRow("just below a GB") << qint64(1073741823) << QStringLiteral("1024.0 MB");
        QTest::newRow("one GB") << qint64(1073741824) << QStringLiteral("1.0 GB");
        QTest::newRow("beyond GB stays in GB") << qint64(5) * 1024 * 1073741824 << QStringLiteral("5120.0 GB");
    }

    void format_bytes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(ByteFormat::format_bytes(bytes), expected);
    }

    void missing_value_is_unknown_in_either_language()
    {
        lang().set_current_language(QStringLiteral("en"));
        QCOMPARE(ByteFormat::format_bytes(std::nullopt), QStringLiteral("Unknown"));
        lang().set_current_language(QStringLiteral("ar"));
        QCOMPARE(ByteFormat::format_bytes(std::nullopt), QStringLiteral("غير معروف"));
    }
};

QTEST_GUILESS_MAIN(TestByteFormat)
#include "tst_byte_format.moc"
