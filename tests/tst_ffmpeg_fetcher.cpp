/*
 * Checks the code that finds an FFmpeg program on disk and the code that downloads, unpacks and
 * installs one, without touching the real download hosts. Archives are built on the fly from
 * member lists, then either unpacked directly or served by a local HTTP server that all the tests
 * share. The host settings must point at that server before a fetch starts, and a test must add
 * its route first. Most checks compare the data folder's exact listing, so a stray file fails a
 * test just as a missing one does.
 */
#include "FileBytes.h"
#include "ArchiveBuilder.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/Endpoints.h"
#include "tools/FfmpegFetcher.h"
#include "tools/FfmpegLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace orvex;
using test::ArchiveFormat;
using test::ArchiveMember;
using test::ScriptedReply;
using test::TestHttpServer;
using orvex::test::FileBytes;

namespace {

// Owner may read, write and run; group and others may read and run. A located copy and the
// programs of a Linux archive are expected to end up with exactly these bits.
const QFile::Permissions mode_755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
// Like the mode above but with nothing for others, so a program that kept its archived 0750 can be
// told from one that was set to 0755.
const QFile::Permissions mode_750 =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
// QFileInfo reports the owner's bits twice (Owner and User); only the mode bits matter here.
const QFile::Permissions mode_bits = mode_755 | QFile::WriteGroup | QFile::WriteOther;

// Creates missing parent folders, then sets the permissions once the file is closed. The default
// leaves out the execute bit, which lets tests see whether the code under test adds it. A failed
// QVERIFY returns only from this helper: the failure is recorded, but the calling test runs on.
void write_file(const QString &path, const QByteArray &content,
                QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

// Lists one level only, hidden files and subfolders included, so leftovers can't go unnoticed. The
// sort is case-sensitive, which puts "FFprobe.EXE" ahead of "config.json" in expected lists. A
// folder that doesn't exist gives an empty list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives QCOMPARE the same type on both sides, since it won't compare a QStringList with a braced
// list of literals.
QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// The noise generator is seeded from the name, so the same name yields the same bytes again within
// a run. Tests rely on this: they call the function once to fill an archive and again to get the
// expected content.
QByteArray program_body(const char *name)
{
    QByteArray body("#!/bin/sh\necho ");
    body.append(name);
    body.append('\n');
    // Noise, so the archives stay about as large as their contents.
    QRandomGenerator noise(qHash(QByteArray(name)));
    // Random bytes hardly compress. With 40,960 of them per program, three programs make an
    // archive of roughly 120 KiB, enough for a download to arrive in many pieces.
    for (int i = 0; i < 40 * 1024; ++i)
        body.append(char(noise.bounded(256)));
    return body;
}

// The archive of a Windows build: the programs sit two and three levels deep.
QList<ArchiveMember> windows_members()
{
    // The odd spelling of FFprobe.EXE needs a match that ignores case, while its body is generated
    // from the lower-case name. Each program has its own modification time, and the readme and the
    // HTML page must not be installed.
    return {ArchiveMember::folder(QStringLiteral("ffmpeg-7.0-essentials_build/")),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0-essentials_build/README.txt"), "readme"),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0-essentials_build/bin/ffmpeg.exe"),
                                program_body("ffmpeg.exe"), 0750, 1500000000),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0-essentials_build/bin/ffplay.exe"),
                                program_body("ffplay.exe"), 0750, 1500000100),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0-essentials_build/bin/extra/deep/FFprobe.EXE"),
                                program_body("ffprobe.exe"), 0750, 1500000200),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0-essentials_build/doc/ffmpeg.html"), "<html>")};
}

// The archive of a Linux build.
QList<ArchiveMember> linux_members()
{
    // None of the three modes, 0644, 0700 and 0600, equals 0755, so finding 0755 after unpacking
    // proves that the mode was set and not carried over from the archive.
    return {ArchiveMember::folder(QStringLiteral("ffmpeg-7.0.2-amd64-static/")),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0.2-amd64-static/ffmpeg"), program_body("ffmpeg"), 0644,
                                1500000000),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0.2-amd64-static/ffprobe"), program_body("ffprobe"), 0700),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0.2-amd64-static/extra/bin/ffplay"), program_body("ffplay"),
                                0600),
            // Near misses that are not programs.
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0.2-amd64-static/manpages/ffmpeg.txt"), "manual"),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0.2-amd64-static/FFMPEG"), "upper case"),
            ArchiveMember::folder(QStringLiteral("ffmpeg-7.0.2-amd64-static/model/ffmpeg/")),
            ArchiveMember::file(QStringLiteral("ffmpeg-7.0.2-amd64-static/model/ffmpeg/vmaf.json"), "{}")};
}

// Returns the archive's path, or an empty string when writing fails. QVERIFY can't be used in a
// function that returns a value, so the check is left to the caller.
QString make_archive(const QString &folder, const QString &name, ArchiveFormat format,
                     const QList<ArchiveMember> &members)
{
    const QString path = QDir(folder).filePath(name);
    if (!test::write_archive(path, format, members))
        return QString();
    return path;
}

// What one fetch reported. The other fields mean something only when finished is true: after a
// timeout or a second result they keep their defaults, and ok being false then says nothing about
// the fetch.
struct FetchResult
{
    bool finished = false;
    bool ok = false;
    QString message;
    // Percentages in the order they were signalled; empty when the server gave no length.
    QList<double> progress;
    QStringList temp_leftovers;   // what the fetch left in the system's temporary folder
};

// Runs one fetch to its end and gathers its signals. The argument is the program folder, not the
// data folder below it. QSignalSpy::wait reacts only to a signal that arrives while it waits, so
// the fetcher has to report after download_ffmpeg_executable has returned, even when it fails at
// once.
FetchResult fetch(const QString &destination_dir, Os os)
{
    // The fetch takes its temporary folder from here, so what it leaves is visible.
    QTemporaryDir temp_root(test::TestEnvironment::root() + QStringLiteral("/tmp-XXXXXX"));
    const QByteArray previous_tmpdir = qgetenv("TMPDIR");
    FetchResult result;

    FfmpegFetcher fetcher;
    QSignalSpy progress(&fetcher, &FfmpegFetcher::progress);
    QSignalSpy finished(&fetcher, &FfmpegFetcher::finished);
    // TMPDIR is changed only around the call and put back right after it. The fetcher therefore
    // has to pick its temporary folder inside download_ffmpeg_executable; if it chose one later,
    // its leftovers would land elsewhere and the check on them would see nothing.
    qputenv("TMPDIR", QFile::encodeName(temp_root.path()));
    fetcher.download_ffmpeg_executable(destination_dir, os);
    qputenv("TMPDIR", previous_tmpdir);
    if (!finished.wait(30000))
        return result;
    // Exactly one result.
    QTest::qWait(0);
    // The zero-length wait lets events already queued run, so a second finished signal sent right
    // behind the first is counted here and makes the result count as unfinished.
    if (finished.size() != 1)
        return result;
    result.finished = true;
    result.ok = finished.first().at(0).toBool();
    result.message = finished.first().at(1).toString();
    for (const auto &args : progress)
        result.progress.append(args.at(0).toDouble());
    // Read while the fetcher is still alive and before temp_root deletes its folder on return. The
    // fetcher must have cleaned up by the time it reports, not only when it is destroyed.
    result.temp_leftovers = entries(temp_root.path());
    return result;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot it is named after. The server outlives the single tests and
// several of them reuse the same path, so they count on the latest route added for a path being
// the one served.
class TestFfmpegFetcher : public QObject
{
    Q_OBJECT

    TestHttpServer server_;

private Q_SLOTS:
    // Runs once before the tests. All three host settings lead to the same server, so there only
    // the path tells one platform's archive from another's.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        const QString loopback = QStringLiteral("http://127.0.0.1:%1").arg(server_.port());
        Endpoints::set(Endpoints::ffmpeg_windows_host, loopback);
        Endpoints::set(Endpoints::ffmpeg_mac_host, loopback);
        Endpoints::set(Endpoints::ffmpeg_linux_host, loopback);
    }

    // ---- locating ----

    void candidates_are_tried_in_order_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QStringList>("expected");
        // Five places are tried, each first with the platform's extension and then without:
        // ffmpeg/bin, the program folder itself, bin, tools and ffmpeg. That makes ten paths.
        QTest::newRow("windows") << int(Os::Windows)
                                 << strings({"/p/ffmpeg/bin/ffmpeg.exe", "/p/ffmpeg/bin/ffmpeg", "/p/ffmpeg.exe",
                                             "/p/ffmpeg", "/p/bin/ffmpeg.exe", "/p/bin/ffmpeg",
                                             "/p/tools/ffmpeg.exe", "/p/tools/ffmpeg", "/p/ffmpeg/ffmpeg.exe",
                                             "/p/ffmpeg/ffmpeg"});
        // With no extension on this platform both names are the same, so each path appears twice.
        // The comparison is exact, so dropping the duplicates in the locator means changing these
        // rows too.
        QTest::newRow("linux") << int(Os::Linux)
                               << strings({"/p/ffmpeg/bin/ffmpeg", "/p/ffmpeg/bin/ffmpeg", "/p/ffmpeg", "/p/ffmpeg",
                                           "/p/bin/ffmpeg", "/p/bin/ffmpeg", "/p/tools/ffmpeg", "/p/tools/ffmpeg",
                                           "/p/ffmpeg/ffmpeg", "/p/ffmpeg/ffmpeg"});
        QTest::newRow("mac") << int(Os::Mac)
                             << strings({"/p/ffmpeg/bin/ffmpeg", "/p/ffmpeg/bin/ffmpeg", "/p/ffmpeg", "/p/ffmpeg",
                                         "/p/bin/ffmpeg", "/p/bin/ffmpeg", "/p/tools/ffmpeg", "/p/tools/ffmpeg",
                                         "/p/ffmpeg/ffmpeg", "/p/ffmpeg/ffmpeg"});
    }

    void candidates_are_tried_in_order()
    {
        QFETCH(int, os);
        QFETCH(QStringList, expected);
        QCOMPARE(FfmpegLocator::candidates(QStringLiteral("/p"), Os(os)), expected);
    }

    // Adds copies from the lowest priority to the highest and searches again after each one. The
    // earlier copies stay in place, so every step shows that the new one wins and not merely that
    // it is found.
    void data_folder_wins_over_path_and_other_folders()
    {
        const QString program = test::TestEnvironment::make_program_dir();
        QTemporaryDir on_path;
        const QString system_copy = QDir(on_path.path()).filePath(QStringLiteral("ffmpeg"));
        write_file(system_copy, "system", mode_755);
        // The data folder exists (settings live there), so "ffmpeg" in the
        // program folder is a folder, which is no candidate.
        write_file(QDir(program).filePath(QStringLiteral("ffmpeg/bin/config.json")), "{}");
        QCOMPARE(FfmpegLocator::find_ffmpeg_executable(program, {on_path.path()}), system_copy);

        // Written without the execute bit, yet it must be chosen over the runnable copy on the
        // path: being runnable is no condition for being found.
        const QString in_tools = QDir(program).filePath(QStringLiteral("tools/ffmpeg"));
        write_file(in_tools, "tools");
        QCOMPARE(FfmpegLocator::find_ffmpeg_executable(program, {on_path.path()}), in_tools);

        const QString in_data = QDir(program).filePath(QStringLiteral("ffmpeg/bin/ffmpeg"));
        write_file(in_data, "data");
        QCOMPARE(FfmpegLocator::find_ffmpeg_executable(program, {on_path.path()}), in_data);
        // Windows has no such mode bits to compare, so the check is left out there.
        if (!IS_WINDOWS) {
            // A located copy is made executable before it is returned.
            QCOMPARE(QFileInfo(in_data).permissions() & mode_bits, mode_755);
        }
    }

    // An ffprobe in the best-placed folder must not pass for ffmpeg. The search path is given as
    // one empty folder, so that an FFmpeg installed on the test machine doesn't turn up in the
    // result.
    void nothing_found_gives_nothing()
    {
        const QString program = test::TestEnvironment::make_program_dir();
        QTemporaryDir empty_path;
        write_file(QDir(program).filePath(QStringLiteral("ffmpeg/bin/ffprobe")), "not ffmpeg", mode_755);
        QVERIFY(FfmpegLocator::find_ffmpeg_executable(program, {empty_path.path()}).isEmpty());
    }

    void ffplay_sits_beside_ffmpeg_data()
    {
        QTest::addColumn<QString>("ffmpeg");
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("ffplay");
        // The extension follows the os argument, not the machine running the test, so the Windows
        // row can be checked anywhere.
        QTest::newRow("linux") << "/p/ffmpeg/bin/ffmpeg" << int(Os::Linux) << "/p/ffmpeg/bin/ffplay";
        QTest::newRow("mac on PATH") << "/usr/local/bin/ffmpeg" << int(Os::Mac) << "/usr/local/bin/ffplay";
        QTest::newRow("windows") << "C:/Orvex/ffmpeg/bin/ffmpeg.exe" << int(Os::Windows)
                                 << "C:/Orvex/ffmpeg/bin/ffplay.exe";
        // With no ffmpeg the answer must stay empty; a bare "ffplay" would look like a usable
        // path.
        QTest::newRow("no ffmpeg") << "" << int(Os::Linux) << "";
    }

    void ffplay_sits_beside_ffmpeg()
    {
        QFETCH(QString, ffmpeg);
        QFETCH(int, os);
        QFETCH(QString, ffplay);
        QCOMPARE(FfmpegLocator::ffplay_path(ffmpeg, Os(os)), ffplay);
    }

    // ---- archives ----

    void build_archive_per_platform_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("host_setting");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("default_url");
        QTest::newRow("windows") << int(Os::Windows) << "ffmpeg_windows_host"
                                 << "/ffmpeg/builds/ffmpeg-release-essentials.zip" << "ffmpeg-release-essentials.zip"
                                 << int(ArchiveExtractor::Kind::Zip)
                                 << "https://www.gyan.dev/ffmpeg/builds/ffmpeg-release-essentials.zip";
        QTest::newRow("mac") << int(Os::Mac) << "ffmpeg_mac_host" << "/ffmpeg/ffmpeg.zip" << "ffmpeg.zip"
                             << int(ArchiveExtractor::Kind::Zip) << "https://evermeet.cx/ffmpeg/ffmpeg.zip";
        // The local file name for this build is shorter than the last part of the download path,
        // which is why the rows list the two separately.
        const QString linux_path = QStringLiteral("/ffmpeg/releases/ffmpeg-release-amd64-static.tar.xz");
        const QString linux_url = QStringLiteral("https://johnvansickle.com") + linux_path;
        QTest::newRow("linux") << int(Os::Linux) << "ffmpeg_linux_host" << linux_path << "ffmpeg.tar.xz"
                               << int(ArchiveExtractor::Kind::TarXz) << linux_url;
        // An unrecognised platform gets the Linux build, with the same host setting, path and
        // archive kind.
        QTest::newRow("other") << int(Os::Other) << "ffmpeg_linux_host" << linux_path << "ffmpeg.tar.xz"
                               << int(ArchiveExtractor::Kind::TarXz) << linux_url;
    }

    void build_archive_per_platform()
    {
        QFETCH(int, os);
        QFETCH(QString, host_setting);
        QFETCH(QString, path);
        QFETCH(QString, file_name);
        QFETCH(int, kind);
        QFETCH(QString, default_url);
        const FfmpegFetcher::BuildArchive archive = FfmpegFetcher::build_archive(Os(os));
        QCOMPARE(QString::fromLatin1(archive.host_setting), host_setting);
        QCOMPARE(archive.path, path);
        QCOMPARE(archive.file_name, file_name);
        QCOMPARE(int(archive.kind), kind);
        // The default host is checked as text only and never contacted. The line after it shows
        // that archive_url follows the current setting instead, which initTestCase pointed at the
        // local server.
        QCOMPARE(Endpoints::default_value(archive.host_setting) + archive.path, default_url);
        QCOMPARE(FfmpegFetcher::archive_url(Os(os)), server_.url(path));
    }

    // Unpacks over a data folder already in use: the old ffmpeg.exe must be replaced, while
    // config.json, which the archive doesn't contain, must survive unchanged.
    void windows_archive_yields_all_three_programs()
    {
        QTemporaryDir dir;
        const QString archive =
            make_archive(dir.path(), QStringLiteral("build.zip"), ArchiveFormat::Zip, windows_members());
        QVERIFY(!archive.isEmpty());
        const QString data = dir.filePath(QStringLiteral("program/ffmpeg/bin"));
        write_file(QDir(data).filePath(QStringLiteral("config.json")), "{\"language\": \"ar\"}");
        write_file(QDir(data).filePath(QStringLiteral("ffmpeg.exe")), "old build");

        const FfmpegFetcher::UnpackResult result =
            FfmpegFetcher::unpack(archive, dir.filePath(QStringLiteral("work")), data, Os::Windows);
        QVERIFY2(result.ok, qPrintable(result.error));
        // The programs are lifted out of their nested folders into one flat folder, and
        // FFprobe.EXE keeps the spelling it had in the archive.
        QCOMPARE(entries(data), strings({"FFprobe.EXE", "config.json", "ffmpeg.exe", "ffplay.exe"}));
        QCOMPARE(result.installed.size(), 3);
        QCOMPARE(FileBytes::read_all(QDir(data).filePath(QStringLiteral("ffmpeg.exe"))), program_body("ffmpeg.exe"));
        QCOMPARE(FileBytes::read_all(QDir(data).filePath(QStringLiteral("ffplay.exe"))), program_body("ffplay.exe"));
        QCOMPARE(FileBytes::read_all(QDir(data).filePath(QStringLiteral("FFprobe.EXE"))), program_body("ffprobe.exe"));
        QCOMPARE(FileBytes::read_all(QDir(data).filePath(QStringLiteral("config.json"))), QByteArray("{\"language\": \"ar\"}"));
        // Times and permission bits come along.
        const QFileInfo ffprobe(QDir(data).filePath(QStringLiteral("FFprobe.EXE")));
        QCOMPARE(ffprobe.lastModified().toSecsSinceEpoch(), qint64(1500000200));
        // On this platform the archived 0750 is kept, unlike the Linux case, where the programs
        // are set to 0755.
        QCOMPARE(ffprobe.permissions() & mode_bits, mode_750);
    }

    // Three members share one file name, so the last one copied stays. The member order tells the
    // possible walks apart: copying in archive order would leave "top of a", and going level by
    // level would leave "deepest". Only the walk by folder name ends with b/ffmpeg.exe.
    void later_copy_replaces_earlier()
    {
        QTemporaryDir dir;
        const QString archive =
            make_archive(dir.path(), QStringLiteral("build.zip"), ArchiveFormat::Zip,
                         {ArchiveMember::file(QStringLiteral("b/ffmpeg.exe"), "deeper folder first"),
                          ArchiveMember::file(QStringLiteral("a/sub/ffmpeg.exe"), "deepest"),
                          ArchiveMember::file(QStringLiteral("a/ffmpeg.exe"), "top of a")});
        QVERIFY(!archive.isEmpty());
        const QString data = dir.filePath(QStringLiteral("data"));
        const FfmpegFetcher::UnpackResult result =
            FfmpegFetcher::unpack(archive, dir.filePath(QStringLiteral("work")), data, Os::Windows);
        QVERIFY2(result.ok, qPrintable(result.error));
        // Walked top-down by name: a/ffmpeg.exe, a/sub/ffmpeg.exe, b/ffmpeg.exe.
        QCOMPARE(FileBytes::read_all(QDir(data).filePath(QStringLiteral("ffmpeg.exe"))), QByteArray("deeper folder first"));
        QCOMPARE(entries(data), strings({"ffmpeg.exe"}));
    }

    void linux_archive_yields_executable_programs()
    {
        QTemporaryDir dir;
        const QString archive =
            make_archive(dir.path(), QStringLiteral("build.tar.xz"), ArchiveFormat::TarXz, linux_members());
        QVERIFY(!archive.isEmpty());
        const QString data = dir.filePath(QStringLiteral("data"));
        write_file(QDir(data).filePath(QStringLiteral("ffmpeg")), "old build", mode_755);

        const FfmpegFetcher::UnpackResult result =
            FfmpegFetcher::unpack(archive, dir.filePath(QStringLiteral("work")), data, Os::Linux);
        QVERIFY2(result.ok, qPrintable(result.error));
        // The exact list also shows that the near misses stayed out: ffmpeg.txt, the upper-case
        // FFMPEG, and the folder named ffmpeg with its vmaf.json. Names are matched with case
        // here, unlike on Windows.
        QCOMPARE(entries(data), strings({"ffmpeg", "ffplay", "ffprobe"}));
        for (const char *name : {"ffmpeg", "ffplay", "ffprobe"}) {
            const QString path = QDir(data).filePath(QString::fromLatin1(name));
            QCOMPARE(FileBytes::read_all(path), program_body(name));
            QCOMPARE(QFileInfo(path).permissions() & mode_bits, mode_755);
        }
        // Setting the permissions must not disturb the modification time taken from the archive.
        QCOMPARE(QFileInfo(QDir(data).filePath(QStringLiteral("ffmpeg"))).lastModified().toSecsSinceEpoch(),
                 qint64(1500000000));
    }

    // On macOS nothing is picked out: the whole archive goes straight into the data folder, so the
    // licenses folder arrives too and keeps its structure. Existing files are overwritten only
    // where the archive has one of the same name.
    void mac_archive_is_extracted_into_the_data_folder()
    {
        QTemporaryDir dir;
        const QString archive = make_archive(dir.path(), QStringLiteral("ffmpeg.zip"), ArchiveFormat::Zip,
                                             {ArchiveMember::file(QStringLiteral("ffmpeg"), program_body("ffmpeg"),
                                                                  0755, 1500000000),
                                              ArchiveMember::file(QStringLiteral("licenses/LICENSE"), "LGPL")});
        QVERIFY(!archive.isEmpty());
        const QString data = dir.filePath(QStringLiteral("data"));
        write_file(QDir(data).filePath(QStringLiteral("config.json")), "{}");
        write_file(QDir(data).filePath(QStringLiteral("ffmpeg")), "old build");
        const QString work = dir.filePath(QStringLiteral("work"));

        const FfmpegFetcher::UnpackResult result = FfmpegFetcher::unpack(archive, work, data, Os::Mac);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(entries(data), strings({"config.json", "ffmpeg", "licenses"}));
        QCOMPARE(FileBytes::read_all(QDir(data).filePath(QStringLiteral("ffmpeg"))), program_body("ffmpeg"));
        QCOMPARE(FileBytes::read_all(QDir(data).filePath(QStringLiteral("licenses/LICENSE"))), QByteArray("LGPL"));
        QCOMPARE(FileBytes::read_all(QDir(data).filePath(QStringLiteral("config.json"))), QByteArray("{}"));
        // The work folder is passed in but must not exist afterwards, since extraction goes
        // directly to the data folder.
        QVERIFY(!QFileInfo::exists(work));
    }

    // There is no macOS row, because there the README itself would be extracted into the data
    // folder and the listing wouldn't be empty.
    void archive_without_programs_is_a_success_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<ArchiveFormat>("format");
        QTest::newRow("windows") << int(Os::Windows) << ArchiveFormat::Zip;
        QTest::newRow("linux") << int(Os::Linux) << ArchiveFormat::TarXz;
    }

    void archive_without_programs_is_a_success()
    {
        QFETCH(int, os);
        QFETCH(ArchiveFormat, format);
        QTemporaryDir dir;
        const QString archive = make_archive(dir.path(), QStringLiteral("build"), format,
                                             {ArchiveMember::file(QStringLiteral("doc/README"), "nothing here")});
        QVERIFY(!archive.isEmpty());
        const QString data = dir.filePath(QStringLiteral("data"));
        const FfmpegFetcher::UnpackResult result =
            FfmpegFetcher::unpack(archive, dir.filePath(QStringLiteral("work")), data, Os(os));
        QVERIFY2(result.ok, qPrintable(result.error));
        // Finding no program isn't an error for unpack, so a caller that needs to know has to look
        // at the installed list and not only at ok.
        QVERIFY(result.installed.isEmpty());
        QVERIFY(entries(data).isEmpty());
    }

    void hostile_archive_is_refused_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<ArchiveFormat>("format");
        QTest::addColumn<QString>("member");
        // From the work folder {dir}/work or, on macOS, the data folder {dir}/program/ffmpeg/bin.
        QTest::newRow("windows, parent") << int(Os::Windows) << ArchiveFormat::Zip << "../evil";
        // Two steps up from {dir}/program/ffmpeg/bin leads to {dir}/program/evil, the second of
        // the two places the test looks at. The other rows all lead to {dir}/evil.
        QTest::newRow("mac, parent") << int(Os::Mac) << ArchiveFormat::Zip << "../../evil";
        // Starts inside a harmless folder: {dir}/work/bin/../../evil resolves to {dir}/evil.
        // Looking only at how the name begins would miss it.
        QTest::newRow("linux, parent") << int(Os::Linux) << ArchiveFormat::TarXz << "bin/../../evil";
        QTest::newRow("mac, absolute") << int(Os::Mac) << ArchiveFormat::Zip << "{dir}/evil";
        QTest::newRow("linux, absolute") << int(Os::Linux) << ArchiveFormat::TarXz << "{dir}/evil";
    }

    void hostile_archive_is_refused()
    {
        QFETCH(int, os);
        QFETCH(ArchiveFormat, format);
        QFETCH(QString, member);
        QTemporaryDir dir;
        // The temporary folder doesn't exist yet when the rows are made, so its path is filled in
        // here.
        member.replace(QStringLiteral("{dir}"), dir.path());
        // A proper program follows the bad member. It must not be installed either, which shows
        // that one bad name rejects the archive as a whole instead of being skipped.
        const QString archive =
            make_archive(dir.path(), QStringLiteral("build"), format,
                         {ArchiveMember::file(member, "evil"),
                          ArchiveMember::file(QStringLiteral("bin/ffmpeg") + Platform::executable_extension(Os(os)),
                                              "ffmpeg")});
        QVERIFY(!archive.isEmpty());
        const QString data = dir.filePath(QStringLiteral("program/ffmpeg/bin"));
        write_file(QDir(data).filePath(QStringLiteral("config.json")), "{}");
        const FfmpegFetcher::UnpackResult result =
            FfmpegFetcher::unpack(archive, dir.filePath(QStringLiteral("work")), data, Os(os));
        QVERIFY(!result.ok);
        // The message has to quote the member's name as it stands in the archive, not the path it
        // resolves to.
        QVERIFY2(result.error.contains(member), qPrintable(result.error));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("evil"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("program/evil"))));
        QCOMPARE(entries(data), strings({"config.json"}));
    }

    // ---- fetching ----

    void fetch_installs_the_programs_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<bool>("send_length");
        QTest::newRow("linux, length known") << int(Os::Linux) << true;
        // Without a length no percentage can be worked out, so this row expects a successful fetch
        // with no progress signals at all.
        QTest::newRow("linux, length unknown") << int(Os::Linux) << false;
        QTest::newRow("windows, length known") << int(Os::Windows) << true;
    }

    void fetch_installs_the_programs()
    {
        QFETCH(int, os);
        QFETCH(bool, send_length);
        const bool windows = Os(os) == Os::Windows;
        QTemporaryDir dir;
        const QString archive =
            make_archive(dir.path(), QStringLiteral("served"), windows ? ArchiveFormat::Zip : ArchiveFormat::TarXz,
                         windows ? windows_members() : linux_members());
        QVERIFY(!archive.isEmpty());
        ScriptedReply reply;
        reply.body = FileBytes::read_all(archive);
        reply.send_content_length = send_length;
        // Small pieces make the archive arrive in steps, which the progress checks below need:
        // they expect at least two signals.
        reply.chunk_size = 4096;
        // The route has to exist before the fetch starts, and its path must come from
        // build_archive, since that is what the fetcher will ask for.
        server_.add_route(FfmpegFetcher::build_archive(Os(os)).path, reply);

        const QString program = test::TestEnvironment::make_program_dir();
        const QString data = FfmpegFetcher::data_dir_for(program);
        QCOMPARE(data, QDir(program).filePath(QStringLiteral("ffmpeg/bin")));
        const FetchResult result = fetch(program, Os(os));
        QVERIFY(result.finished);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.message, QStringLiteral("FFmpeg installed successfully in ") + data);
        QVERIFY2(result.temp_leftovers.isEmpty(), qPrintable(result.temp_leftovers.join(QLatin1Char(' '))));
        if (windows) {
            QCOMPARE(entries(data), strings({"FFprobe.EXE", "ffmpeg.exe", "ffplay.exe"}));
        } else {
            QCOMPARE(entries(data), strings({"ffmpeg", "ffplay", "ffprobe"}));
            QCOMPARE(QFileInfo(QDir(data).filePath(QStringLiteral("ffplay"))).permissions() & mode_bits, mode_755);
        }

        // Progress may repeat a value but never fall, starts above zero and ends at exactly 100. A
        // fetcher that announced 0 at the start would fail here.
        if (send_length) {
            QVERIFY(result.progress.size() >= 2);
            QVERIFY(std::is_sorted(result.progress.begin(), result.progress.end()));
            QVERIFY(result.progress.first() > 0.0);
            QCOMPARE(result.progress.last(), 100.0);
        } else {
            QVERIFY(result.progress.isEmpty());
        }
    }

    void failed_fetch_leaves_the_data_folder_alone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("cut_after");
        // The bytes are read into memory inside the inner block, so the temporary folder can go
        // before the rows are used.
        QByteArray archive_bytes;
        {
            QTemporaryDir dir;
            archive_bytes =
                FileBytes::read_all(make_archive(dir.path(), QStringLiteral("a"), ArchiveFormat::TarXz, linux_members()));
        }
        // A failed build would give no bytes, and the row that cuts the archive in half would then
        // test an empty reply.
        QVERIFY(archive_bytes.size() > 1000);
        // A cut_after of -1 means that the reply is sent whole; only the cut-off row gives a real
        // position.
        QTest::newRow("not found") << 404 << QByteArray("<html>Not Found</html>") << qint64(-1);
        QTest::newRow("server error") << 503 << QByteArray("busy") << qint64(-1);
        QTest::newRow("cut off part-way") << 200 << archive_bytes << qint64(archive_bytes.size() / 2);
        // The status is 200 and the body is complete, so the download itself succeeds and the
        // error has to come from unpacking.
        QTest::newRow("not an archive") << 200 << QByteArray("<html>Just a moment...</html>") << qint64(-1);
    }

    void failed_fetch_leaves_the_data_folder_alone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, cut_after);
        ScriptedReply reply;
        reply.status = status;
        reply.body = body;
        reply.cut_after = cut_after;
        server_.add_route(FfmpegFetcher::build_archive(Os::Linux).path, reply);

        const QString program = test::TestEnvironment::make_program_dir();
        const QString data = FfmpegFetcher::data_dir_for(program);
        // Stands for an installation that works. It must come through every kind of failure byte
        // for byte, so nothing may be replaced before the new archive has proved good.
        write_file(QDir(data).filePath(QStringLiteral("ffmpeg")), "working build", mode_755);
        write_file(QDir(data).filePath(QStringLiteral("config.json")), "{}");

        const FetchResult result = fetch(program, Os::Linux);
        QVERIFY(result.finished);
        QVERIFY(!result.ok);
        QVERIFY2(result.message.startsWith(QStringLiteral("Error: ")), qPrintable(result.message));
        // The prefix alone isn't enough; some reason has to follow it.
        QVERIFY(result.message.size() > QStringLiteral("Error: ").size());
        QVERIFY2(result.temp_leftovers.isEmpty(), qPrintable(result.temp_leftovers.join(QLatin1Char(' '))));
        QCOMPARE(entries(data), strings({"config.json", "ffmpeg"}));
        QCOMPARE(FileBytes::read_all(QDir(data).filePath(QStringLiteral("ffmpeg"))), QByteArray("working build"));
    }

    void second_request_while_running_is_turned_down()
    {
        QTemporaryDir dir;
        const QString archive =
            make_archive(dir.path(), QStringLiteral("served"), ArchiveFormat::TarXz, linux_members());
        ScriptedReply reply;
        reply.body = FileBytes::read_all(archive);
        // Slows the download so that it is still running when the second request comes: about 120
        // KiB in pieces of 8,192 bytes is some 15 pieces, or around 300 ms at 20 ms each.
        reply.chunk_size = 8192;
        reply.chunk_delay_ms = 20;
        server_.add_route(FfmpegFetcher::build_archive(Os::Linux).path, reply);

        const QString program = test::TestEnvironment::make_program_dir();
        FfmpegFetcher fetcher;
        QSignalSpy finished(&fetcher, &FfmpegFetcher::finished);
        fetcher.download_ffmpeg_executable(program, Os::Linux);
        // The fetcher must count as running as soon as the call returns, before the event loop has
        // handled any network traffic.
        QVERIFY(fetcher.is_running());
        fetcher.download_ffmpeg_executable(program, Os::Linux);
        // Both requests report through the same signal, so two results are due. Unlike
        // QSignalSpy::wait, this checks the count itself and so accepts a refusal that was
        // signalled during the second call.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        // The refusal comes first, because the running download takes longer. It must not stop
        // that download, whose success follows as the second result.
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(finished.at(0).at(1).toString().startsWith(QStringLiteral("Error: ")));
        QCOMPARE(finished.at(1).at(0).toBool(), true);
        QVERIFY(!fetcher.is_running());
        QCOMPARE(entries(FfmpegFetcher::data_dir_for(program)), strings({"ffmpeg", "ffplay", "ffprobe"}));
    }
};

// Starts the tests with an event loop but no GUI, so they run without a display. The include below
// is needed because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFfmpegFetcher)
#include "tst_ffmpeg_fetcher.moc"
