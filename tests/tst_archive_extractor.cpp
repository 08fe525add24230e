#include "FileBytes.h"
#include "ArchiveBuilder.h"
#include "TestEnvironment.h"

#include "tools/ArchiveExtractor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using test::ArchiveFormat;
using test::ArchiveMember;
using orvex::test::FileBytes;

Q_DECLARE_METATYPE(ArchiveFormat)

namespace {

// The rwx bits of a file as an octal number.
int mode_of(const QString &path)
{
    const QFile::Permissions p = QFileInfo(path).permissions();
    int mode = 0;
    mode |= p.testFlag(QFile::ReadOwner) ? 0400 : 0;
    mode |= p.testFlag(QFile::WriteOwner) ? 0200 : 0;
    mode |= p.testFlag(QFile::ExeOwner) ? 0100 : 0;
    mode |= p.testFlag(QFile::ReadGroup) ? 040 : 0;
    mode |= p.testFlag(QFile::WriteGroup) ? 020 : 0;
    mode |= p.testFlag(QFile::ExeGroup) ? 010 : 0;
    mode |= p.testFlag(QFile::ReadOther) ? 04 : 0;
    mode |= p.testFlag(QFile::WriteOther) ? 02 : 0;
    mode |= p.testFlag(QFile::ExeOther) ? 01 : 0;
    return mode;
}

QString format_name(ArchiveFormat format)
{
    return format == ArchiveFormat::Zip ? QStringLiteral("a.zip") : QStringLiteral("a.tar.xz");
}

} // namespace

class TestArchiveExtractor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }

    void kind_is_detected_by_content_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("kind");
        QTest::newRow("zip") << QByteArray("PK\x03\x04\x14\x00", 6) << int(ArchiveExtractor::Kind::Zip);
        QTest::newRow("empty zip") << QByteArray("PK\x05\x06\x00\x00", 6) << int(ArchiveExtractor::Kind::Zip);
        QTest::newRow("xz") << QByteArray("\xFD" "7zXZ\x00\x00", 7) << int(ArchiveExtractor::Kind::TarXz);
        QTest::newRow("gzip") << QByteArray("\x1F\x8B\x08\x00", 4) << int(ArchiveExtractor::Kind::Unknown);
        QTest::newRow("html error page") << QByteArray("<html>") << int(ArchiveExtractor::Kind::Unknown);
        QTest::newRow("short") << QByteArray("PK") << int(ArchiveExtractor::Kind::Unknown);
    }

    void kind_is_detected_by_content()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, kind);
        QCOMPARE(int(ArchiveExtractor::detect_kind(head)), kind);
    }

    void member_paths_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain") << "ffmpeg-7.0/bin/ffmpeg" << true;
        QTest::newRow("folder") << "ffmpeg-7.0/bin/" << true;
        QTest::newRow("dot prefix") << "./ffmpeg-7.0/ffmpeg" << true;
        QTest::newRow("root entry") << "./" << true;
        QTest::newRow("dots in a name") << "a/..b/c..d" << true;
        QTest::newRow("parent") << "../evil" << false;
        QTest::newRow("parent after normalising") << "a/../../evil" << false;
        QTest::newRow("parent hidden by dots") << "./a/./../.././evil" << false;
        QTest::newRow("parent inside") << "a/../b" << false;
        QTest::newRow("backslash parent") << "a\\..\\..\\evil" << false;
        QTest::newRow("absolute") << "/tmp/evil" << false;
        QTest::newRow("absolute backslash") << "\\evil" << false;
        QTest::newRow("drive letter") << "C:/Windows/evil.exe" << false;
        QTest::newRow("drive relative") << "c:evil" << false;
    }

    void member_paths()
    {
        QFETCH(QString, member);
        QFETCH(bool, allowed);
        QCOMPARE(ArchiveExtractor::member_path_problem(member).isEmpty(), allowed);
    }

    void symlinks_data()
    {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("sibling") << "bin/ffmpeg" << "ffmpeg-7.0" << true;
        QTest::newRow("into a folder") << "ffmpeg" << "bin/ffmpeg-7.0" << true;
        QTest::newRow("up to the root") << "a/b/link" << "../../x" << true;
        QTest::newRow("itself") << "link" << "." << true;
        QTest::newRow("above the root") << "link" << "../x" << false;
        QTest::newRow("above from a folder") << "a/link" << "../../x" << false;
        QTest::newRow("absolute") << "a/link" << "/etc" << false;
        QTest::newRow("drive") << "a/link" << "C:\\Windows" << false;
        // "a" could itself be a link to ".", making this "../x".
        QTest::newRow("up after a name") << "link" << "a/../x" << false;
        QTest::newRow("empty") << "link" << "" << false;
    }

    void symlinks()
    {
        QFETCH(QString, member);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        QCOMPARE(ArchiveExtractor::symlink_problem(member, target).isEmpty(), allowed);
    }

    void extracts_tree_with_permissions_and_times_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::newRow("zip") << ArchiveFormat::Zip;
        QTest::newRow("tar.xz") << ArchiveFormat::TarXz;
    }

    void extracts_tree_with_permissions_and_times()
    {
        QFETCH(ArchiveFormat, format);
        QTemporaryDir dir;
        const QString archive = dir.filePath(format_name(format));
        const QByteArray program(300 * 1024, 'p');
        QVERIFY(test::write_archive(archive, format,
                                    {ArchiveMember::folder(QStringLiteral("top/"), 0755),
                                     ArchiveMember::file(QStringLiteral("top/bin/tool"), program, 0750, 1500000000),
                                     ArchiveMember::file(QStringLiteral("top/readme.txt"), "hello", 0604, 1400000000),
                                     ArchiveMember::symlink(QStringLiteral("top/tool"), QStringLiteral("bin/tool"))}));

        const QString target = dir.filePath(QStringLiteral("out"));
        const ArchiveExtractor::Result result = ArchiveExtractor::extract(archive, target);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.entries, 4);

        const QDir out(target);
        QCOMPARE(FileBytes::read_all(out.filePath(QStringLiteral("top/bin/tool"))), program);
        QCOMPARE(FileBytes::read_all(out.filePath(QStringLiteral("top/readme.txt"))), QByteArray("hello"));
        QCOMPARE(mode_of(out.filePath(QStringLiteral("top/bin/tool"))), 0750);
        QCOMPARE(mode_of(out.filePath(QStringLiteral("top/readme.txt"))), 0604);
        QCOMPARE(QFileInfo(out.filePath(QStringLiteral("top/bin/tool"))).lastModified().toSecsSinceEpoch(),
                 qint64(1500000000));
        QCOMPARE(QFileInfo(out.filePath(QStringLiteral("top/readme.txt"))).lastModified().toSecsSinceEpoch(),
                 qint64(1400000000));
        const QFileInfo link(out.filePath(QStringLiteral("top/tool")));
        QVERIFY(link.isSymLink());
        QCOMPARE(FileBytes::read_all(link.filePath()), program);
        // Nothing but the tree.
        QCOMPARE(out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("top")});
    }

    // Each archive tries to place "evil" (or write into "victim") in the
    // folder `outside`, next to the target folder.
    void refuses_members_leaving_the_target_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refused_member");
        for (const ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::TarXz}) {
            const char *suffix = format == ArchiveFormat::Zip ? "zip" : "tar.xz";
            QTest::addRow("parent (%s)", suffix) << format << QStringLiteral("parent")
                                                 << QStringLiteral("../outside/evil");
            QTest::addRow("parent after normalising (%s)", suffix)
                << format << QStringLiteral("normalised") << QStringLiteral("bin/../../outside/evil");
            QTest::addRow("absolute (%s)", suffix) << format << QStringLiteral("absolute")
                                                   << QStringLiteral("{outside}/evil");
            QTest::addRow("link to an absolute folder (%s)", suffix)
                << format << QStringLiteral("absolute link") << QStringLiteral("bin/escape");
            QTest::addRow("relative link out (%s)", suffix)
                << format << QStringLiteral("relative link") << QStringLiteral("bin/escape");
        }
        QTest::newRow("hard link to an outside file (tar.xz)")
            << ArchiveFormat::TarXz << QStringLiteral("hardlink") << QStringLiteral("victim-link");
    }

    void refuses_members_leaving_the_target()
    {
        QFETCH(ArchiveFormat, format);
        QFETCH(QString, kind);
        QFETCH(QString, refused_member);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        const QString victim = QDir(outside).filePath(QStringLiteral("victim"));
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        refused_member.replace(QStringLiteral("{outside}"), outside);

        QList<ArchiveMember> members{ArchiveMember::file(QStringLiteral("bin/ffmpeg"), "fine", 0755)};
        if (kind == QLatin1String("parent") || kind == QLatin1String("normalised")
            || kind == QLatin1String("absolute")) {
            members.append(ArchiveMember::file(refused_member, "evil"));
        } else if (kind == QLatin1String("absolute link")) {
            members.append(ArchiveMember::symlink(refused_member, outside));
            members.append(ArchiveMember::file(QStringLiteral("bin/escape/evil"), "evil"));
            members.append(ArchiveMember::file(QStringLiteral("bin/escape/victim"), "evil"));
        } else if (kind == QLatin1String("relative link")) {
            members.append(ArchiveMember::symlink(refused_member, QStringLiteral("../../outside")));
            members.append(ArchiveMember::file(QStringLiteral("bin/escape/evil"), "evil"));
            members.append(ArchiveMember::file(QStringLiteral("bin/escape/victim"), "evil"));
        } else if (kind == QLatin1String("hardlink")) {
            members.append(ArchiveMember::hardlink(refused_member, victim));
            // A later member of the same name with content would write through the link.
            members.append(ArchiveMember::file(refused_member, "evil"));
        }
        const QString archive = dir.filePath(format_name(format));
        QVERIFY(test::write_archive(archive, format, members));

        const ArchiveExtractor::Result result = ArchiveExtractor::extract(archive, target);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QLatin1Char('"') + refused_member + QLatin1Char('"')),
                 qPrintable(result.error));
        QVERIFY(!QFileInfo::exists(QDir(outside).filePath(QStringLiteral("evil"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("evil"))));
        QCOMPARE(FileBytes::read_all(victim), QByteArray("keep me"));
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("victim")});
        // The refused member itself was not created either.
        QVERIFY(!QFileInfo(QDir(target).filePath(QStringLiteral("bin/escape"))).exists());
        QVERIFY(!QFileInfo(QDir(target).filePath(QStringLiteral("bin/escape"))).isSymLink());
        QVERIFY(!QFileInfo::exists(QDir(target).filePath(QStringLiteral("victim-link"))));
    }

    // A link already in the target (a user's own, say) is not written through.
    void existing_link_in_the_target_is_not_followed()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        const QString outside = dir.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(outside));
        QVERIFY(QFile::link(outside, QDir(target).filePath(QStringLiteral("docs"))));

        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        QVERIFY(test::write_archive(archive, ArchiveFormat::Zip,
                                    {ArchiveMember::file(QStringLiteral("docs/evil"), "evil")}));
        const ArchiveExtractor::Result result = ArchiveExtractor::extract(archive, target);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("\"docs/evil\"")), qPrintable(result.error));
        QVERIFY(QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void unusable_archives_fail_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind");
        QTest::newRow("error page") << QByteArray("<html>Not Found</html>") << int(ArchiveExtractor::Kind::Detect);
        QTest::newRow("error page taken as zip") << QByteArray("<html>Not Found</html>")
                                                 << int(ArchiveExtractor::Kind::Zip);
        QTest::newRow("error page taken as tar.xz") << QByteArray("<html>Not Found</html>")
                                                    << int(ArchiveExtractor::Kind::TarXz);
        QTest::newRow("empty file") << QByteArray() << int(ArchiveExtractor::Kind::Detect);
    }

    void unusable_archives_fail()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("archive"));
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString target = dir.filePath(QStringLiteral("out"));
        const ArchiveExtractor::Result result =
            ArchiveExtractor::extract(archive, target, ArchiveExtractor::Kind(kind));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }

    void truncated_archives_fail_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::newRow("zip") << ArchiveFormat::Zip;
        QTest::newRow("tar.xz") << ArchiveFormat::TarXz;
    }

    void truncated_archives_fail()
    {
        QFETCH(ArchiveFormat, format);
        QTemporaryDir dir;
        const QString archive = dir.filePath(format_name(format));
        QByteArray noise;
        for (int i = 0; i < 200000; ++i)
            noise.append(char((i * 7919) >> 3));
        QVERIFY(test::write_archive(archive, format,
                                    {ArchiveMember::file(QStringLiteral("a/one"), noise),
                                     ArchiveMember::file(QStringLiteral("a/two"), noise)}));
        QFile file(archive);
        QVERIFY(file.resize(file.size() / 2));
        const ArchiveExtractor::Result result =
            ArchiveExtractor::extract(archive, dir.filePath(QStringLiteral("out")));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
    }

    // --- the unpacked-size cap -------------------------------------------------------

    void default_cap_is_two_gib()
    {
        QCOMPARE(ArchiveExtractor::default_max_unpacked_bytes, qint64(2) * 1024 * 1024 * 1024);
    }

    void bomb_is_refused_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::addColumn<bool>("many_members");   // one big member, or many that add up
        QTest::addColumn<bool>("target_exists");
        for (const ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::TarXz}) {
            const char *suffix = format == ArchiveFormat::Zip ? "zip" : "tar.xz";
            QTest::addRow("one big member, new target (%s)", suffix) << format << false << false;
            QTest::addRow("one big member, existing target (%s)", suffix) << format << false << true;
            QTest::addRow("members adding up, new target (%s)", suffix) << format << true << false;
            QTest::addRow("members adding up, existing target (%s)", suffix) << format << true << true;
        }
    }

    // A few MB of zeros pack into a few KB; with a cap of 1 MB nothing of them may stay.
    void bomb_is_refused()
    {
        QFETCH(ArchiveFormat, format);
        QFETCH(bool, many_members);
        QFETCH(bool, target_exists);
        constexpr qint64 cap = 1024 * 1024;
        QTemporaryDir dir;
        QList<ArchiveMember> members{ArchiveMember::folder(QStringLiteral("ffmpeg-7/")),
                                     ArchiveMember::file(QStringLiteral("ffmpeg-7/bin/ffmpeg"), "fine", 0755),
                                     ArchiveMember::file(QStringLiteral("keep.txt"), "from the archive")};
        if (many_members) {
            for (int i = 0; i < 12; ++i)
                members.append(ArchiveMember::file(QStringLiteral("ffmpeg-7/part%1").arg(i), QByteArray(200 * 1024, '\0')));
        } else {
            members.append(ArchiveMember::file(QStringLiteral("ffmpeg-7/bomb"), QByteArray(8 * 1024 * 1024, '\0')));
        }
        members.append(ArchiveMember::file(QStringLiteral("after/bomb"), "never reached"));
        const QString archive = dir.filePath(format_name(format));
        QVERIFY(test::write_archive(archive, format, members));
        QVERIFY(QFileInfo(archive).size() < 100 * 1024);

        // An existing target keeps what it held, a file the archive replaced excepted.
        const QString target = dir.filePath(QStringLiteral("out"));
        if (target_exists) {
            QVERIFY(QDir().mkpath(QDir(target).filePath(QStringLiteral("ffmpeg-7"))));
            QFile mine(QDir(target).filePath(QStringLiteral("mine.txt")));
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("the user's");
        }

        const ArchiveExtractor::Result result = ArchiveExtractor::extract(archive, target, ArchiveExtractor::Kind::Detect, cap);
        QVERIFY(!result.ok);
        QVERIFY(result.too_large);
        QVERIFY2(result.error.contains(QStringLiteral("1.0 MB")), qPrintable(result.error));
        QVERIFY2(result.error.contains(format_name(format)), qPrintable(result.error));
        QCOMPARE(result.entries, 0);
        if (target_exists) {
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     (QStringList{QStringLiteral("ffmpeg-7"), QStringLiteral("mine.txt")}));
            QVERIFY(QDir(QDir(target).filePath(QStringLiteral("ffmpeg-7")))
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
            QCOMPARE(FileBytes::read_all(QDir(target).filePath(QStringLiteral("mine.txt"))), QByteArray("the user's"));
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
        // Nothing anywhere else either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 target_exists ? (QStringList{format_name(format), QStringLiteral("out")})
                               : QStringList{format_name(format)});
    }

    void lying_header_is_refused_data()
    {
        QTest::addColumn<bool>("target_exists");
        QTest::newRow("new target") << false;
        QTest::newRow("existing target") << true;
    }

    // The headers say 1 KB, 3 MB arrive: the bytes that arrive count, and the member
    // cut off half-way goes too.
    void lying_header_is_refused()
    {
        QFETCH(bool, target_exists);
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("liar.zip"));
        QVERIFY(test::write_lying_zip(archive, QStringLiteral("ffmpeg"), QByteArray(3 * 1024 * 1024, '\0'), 1024));
        const QString target = dir.filePath(QStringLiteral("deeper/out"));
        if (target_exists)
            QVERIFY(QDir().mkpath(target));

        const ArchiveExtractor::Result result =
            ArchiveExtractor::extract(archive, target, ArchiveExtractor::Kind::Detect, 1024 * 1024);
        QVERIFY(!result.ok);
        QVERIFY2(result.too_large, qPrintable(result.error));
        if (target_exists)
            QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
        else
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("deeper"))));
    }

    void archive_under_the_cap_extracts_data()
    {
        QTest::addColumn<ArchiveFormat>("format");
        QTest::addColumn<qint64>("cap");
        for (const ArchiveFormat format : {ArchiveFormat::Zip, ArchiveFormat::TarXz}) {
            const char *suffix = format == ArchiveFormat::Zip ? "zip" : "tar.xz";
            QTest::addRow("default cap (%s)", suffix) << format << ArchiveExtractor::default_max_unpacked_bytes;
            QTest::addRow("well under (%s)", suffix) << format << qint64(4 * 1024 * 1024);
            QTest::addRow("exactly the cap (%s)", suffix) << format << qint64(3 * 1024 * 1024 + 5);
        }
    }

    void archive_under_the_cap_extracts()
    {
        QFETCH(ArchiveFormat, format);
        QFETCH(qint64, cap);
        QTemporaryDir dir;
        const QString archive = dir.filePath(format_name(format));
        const QByteArray program(2 * 1024 * 1024, 'p');
        const QByteArray library(1024 * 1024, 'l');
        QVERIFY(test::write_archive(archive, format,
                                    {ArchiveMember::folder(QStringLiteral("ffmpeg-7/")),
                                     ArchiveMember::file(QStringLiteral("ffmpeg-7/ffmpeg"), program, 0755),
                                     ArchiveMember::file(QStringLiteral("ffmpeg-7/lib.so"), library),
                                     ArchiveMember::file(QStringLiteral("ffmpeg-7/notes"), "notes"),
                                     ArchiveMember::symlink(QStringLiteral("ffmpeg-7/link"), QStringLiteral("ffmpeg"))}));
        const QString target = dir.filePath(QStringLiteral("out"));
        const ArchiveExtractor::Result result =
            ArchiveExtractor::extract(archive, target, ArchiveExtractor::Kind::Detect, cap);
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(!result.too_large);
        QCOMPARE(result.entries, 5);
        QCOMPARE(FileBytes::read_all(QDir(target).filePath(QStringLiteral("ffmpeg-7/ffmpeg"))), program);
        QCOMPARE(FileBytes::read_all(QDir(target).filePath(QStringLiteral("ffmpeg-7/lib.so"))), library);
    }

    void missing_archive_fails()
    {
        QTemporaryDir dir;
        const ArchiveExtractor::Result result =
            ArchiveExtractor::extract(dir.filePath(QStringLiteral("none.zip")), dir.filePath(QStringLiteral("out")));
        QVERIFY(!result.ok);
        QVERIFY(result.error.contains(QStringLiteral("none.zip")));
    }
};

QTEST_GUILESS_MAIN(TestArchiveExtractor)
#include "tst_archive_extractor.moc"
