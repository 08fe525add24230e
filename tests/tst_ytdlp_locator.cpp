#include "TestEnvironment.h"

#include "tools/YtdlpLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;

namespace {

void make_file(const QString &path, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\necho 2024.01.01\n");
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

const QFile::Permissions mode_755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

} // namespace

class TestYtdlpLocator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }

    void candidates_are_tried_in_order_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QStringList>("first_four");
        QTest::addColumn<QString>("last");
        QTest::newRow("linux") << int(Os::Linux)
                               << strings({"/p/yt-dlp", "/p/ytdlp", "/p/yt_dlp", "/p/ffmpeg/yt-dlp"})
                               << QString::fromUtf8("/p/tools/yt_dlp");
        QTest::newRow("mac") << int(Os::Mac) << strings({"/p/yt-dlp", "/p/ytdlp", "/p/yt_dlp", "/p/ffmpeg/yt-dlp"})
                             << QString::fromUtf8("/p/tools/yt_dlp");
        QTest::newRow("windows") << int(Os::Windows)
                                 << strings({"/p/yt-dlp.exe", "/p/ytdlp.exe", "/p/yt_dlp.exe",
                                                "/p/ffmpeg/yt-dlp.exe"})
                                 << QString::fromUtf8("/p/tools/yt_dlp.exe");
    }

    void candidates_are_tried_in_order()
    {
        QFETCH(int, os);
        QFETCH(QStringList, first_four);
        QFETCH(QString, last);
        const QStringList all = YtdlpLocator::candidates(QStringLiteral("/p"), Os(os));
        QCOMPARE(all.size(), 15);
        QCOMPARE(all.mid(0, 4), first_four);
        QCOMPARE(all.at(6), QStringLiteral("/p/ffmpeg/bin/") + YtdlpLocator::candidate_names(Os(os)).first());
        QCOMPARE(all.at(9), QStringLiteral("/p/bin/") + YtdlpLocator::candidate_names(Os(os)).first());
        QCOMPARE(all.last(), last);
    }

    void first_existing_candidate_wins_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("only tools") << strings({"tools/yt-dlp"}) << QString::fromUtf8("tools/yt-dlp");
        QTest::newRow("bin before tools") << strings({"tools/yt-dlp", "bin/yt_dlp"}) << QString::fromUtf8("bin/yt_dlp");
        QTest::newRow("data folder") << strings({"bin/yt-dlp", "ffmpeg/bin/yt-dlp"}) << QString::fromUtf8("ffmpeg/bin/yt-dlp");
        QTest::newRow("names before folders") << strings({"ffmpeg/yt-dlp", "yt_dlp"}) << QString::fromUtf8("yt_dlp");
        QTest::newRow("name order") << strings({"ytdlp", "yt_dlp"}) << QString::fromUtf8("ytdlp");
    }

    void first_existing_candidate_wins()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, expected);
        QTemporaryDir program;
        for (const QString &relative : present)
            make_file(QDir(program.path()).filePath(relative));
        // A folder named like a candidate is not a candidate.
        QDir(program.path()).mkpath(QStringLiteral("yt-dlp"));
        QTemporaryDir empty_path;
        const QString found = YtdlpLocator::find_ytdlp_executable(true, program.path(), {empty_path.path()});
        QCOMPARE(found, QDir(program.path()).filePath(expected));
        if (!IS_WINDOWS) {
            // A located copy is made executable before it is returned.
            QCOMPARE(QFileInfo(found).permissions() & mode_755, mode_755);
        }
    }

    void program_folders_win_over_path()
    {
        QTemporaryDir program;
        QTemporaryDir on_path;
        const QString system_copy = QDir(on_path.path()).filePath(QStringLiteral("yt-dlp"));
        make_file(system_copy, mode_755);
        QCOMPARE(YtdlpLocator::find_ytdlp_executable(true, program.path(), {on_path.path()}), system_copy);

        make_file(QDir(program.path()).filePath(QStringLiteral("tools/yt-dlp")));
        QCOMPARE(YtdlpLocator::find_ytdlp_executable(true, program.path(), {on_path.path()}),
                 QDir(program.path()).filePath(QStringLiteral("tools/yt-dlp")));
    }

    void nothing_found_gives_nothing()
    {
        QTemporaryDir program;
        QTemporaryDir empty_path;
        QVERIFY(YtdlpLocator::find_ytdlp_executable(true, program.path(), {empty_path.path()}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestYtdlpLocator)
#include "tst_ytdlp_locator.moc"
