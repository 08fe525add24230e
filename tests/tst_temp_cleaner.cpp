/*
 * Exercises a temporary-file clean-up from its smallest part upwards: the name and age rules, the
 * list of folders to search, complete runs over a scratch folder tree, and a background job that
 * wraps such a run. Most tests build their own Layout, fill it with files of chosen age and size,
 * hand its folders and its fixed present time to TempCleaner, then compare both the returned
 * counts and what is left on disk. Nothing carries over from one Layout to the next, so the tests
 * do not depend on their order. Slots ending in _data feed rows to the slot of the same name
 * without that ending.
 */
#include "TestEnvironment.h"

#include "tools/OpenFileSet.h"
#include "tools/TempCleaner.h"
#include "tools/TempCleanupJob.h"
#include "tools/TempFileRules.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

using namespace orvex;

using Scope = TempFileRules::Scope;

// Lets a Scope travel inside a QVariant, which addColumn<Scope>() and QFETCH(Scope, ...) need. The
// macro has to stand outside any namespace and with the full type name, as it specialises a Qt
// template.
Q_DECLARE_METATYPE(orvex::TempFileRules::Scope)

namespace {

// A fake world in a temporary folder: `sys` stands for the system's temporary folder,
// `prog` for the program folder, `dl` for a download folder of its own, `outside` for
// the user's other folders. Nothing here ever looks at the real temporary folder.
class Layout
{
public:
    Layout()
    {
        // QVERIFY leaves with a plain return on failure, which a constructor allows. The helpers
        // below return bool instead, so that the calling test can check them with its own QVERIFY.
        QVERIFY(root_.isValid());
        for (const char *folder : {"sys", "prog", "dl", "outside"})
            QVERIFY(QDir().mkpath(path(QString::fromUtf8(folder))));
        // Read once and kept: make_file() counts ages back from this moment and the tests pass the
        // same moment to the cleaner, so an age of 8 days is 8 days however long the test takes.
        now_ = QDateTime::currentDateTime();
    }

    // Joins without tidying, so "dl/../prog/" keeps that spelling, which
    // same_folder_is_listed_once() relies on. Tests also compare the cleaner's paths with this
    // text exactly.
    QString path(const QString &relative) const { return root_.path() + QLatin1Char('/') + relative; }
    QDateTime now() const { return now_; }

    // download "prog": the state at start, download folder and program folder the same.
    TempCleaner::Folders folders(const QString &download = QStringLiteral("prog")) const
    {
        // Filled by position: system temporary folder, program folder, download folder, and last
        // an empty list of kept prefixes, which the test for paused downloads fills in.
        return {path(QStringLiteral("sys")), path(QStringLiteral("prog")), path(download), {}};
    }

    // Creates missing parent folders too, so a single call can set up
    // "sys/Orvex_Downloader/run1/playlist_1.txt". A positive age_days lies in the past; the
    // content is `size` equal bytes, so sizes can be checked to the byte.
    bool make_file(const QString &relative, int age_days = 0, qint64 size = 16) const
    {
        const QString full = path(relative);
        if (!QDir().mkpath(QFileInfo(full).absolutePath()))
            return false;
        QFile file(full);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // write() may only have filled the buffer, so its count alone does not show that the bytes
        // reached the file; flush() reports that. The file also has to stay open until
        // setFileTime() below, which works on the open handle.
        if (file.write(QByteArray(size, 'x')) != size || !file.flush())
            return false;
        // After the flush, or the buffered write would stamp the file with the present again.
        return file.setFileTime(now_.addDays(-age_days), QFileDevice::FileModificationTime);
    }

    bool make_dir(const QString &relative) const { return QDir().mkpath(path(relative)); }
    // The new link comes first and its target second, the reverse of QFile::link(). Both become
    // absolute paths, so the target does not depend on where the link lies.
    bool link(const QString &relative, const QString &target_relative) const
    {
        return QFile::link(path(target_relative), path(relative));
    }
    bool exists(const QString &relative) const
    {
        // QFileInfo::exists() looks through a link at its target and is false when the target is
        // gone. The second test makes a dangling link count as present, so a deleted target is not
        // mistaken for a deleted link.
        const QFileInfo info(path(relative));
        return info.exists() || info.isSymLink();
    }

private:
    // Removes the whole tree when the Layout goes out of scope, including when a failed check
    // returns early from a test. It needs write permission on the folders to do so.
    QTemporaryDir root_;
    QDateTime now_;
};

// Keeps the plan's order and any repeats, which is what lets file_reached_twice_is_deleted_once()
// look for duplicates.
QStringList noted_paths(const TempCleaner::Plan &plan)
{
    QStringList paths;
    for (const TempCleaner::NotedFile &file : plan.files)
        paths.append(file.path);
    return paths;
}

} // namespace

// Each private slot is one test, found by name through the meta-object, so a renamed test must
// take its _data slot along. As the class sits in a .cpp file with Q_OBJECT, the .moc include at
// the end is needed to link.
class TestTempCleaner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once before the first test, so the isolation is in place before any Layout
    // is made.
    void initTestCase() { test::TestEnvironment::isolate(); }

    // --- name rules -------------------------------------------------------------------

    void first_matching_rule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rule");
        // The name serves both as the row's tag and as the data, so a failure report shows the
        // very name that was judged.
        const auto row = [](const char *name, int rule) { QTest::newRow(name) << QString::fromUtf8(name) << rule; };
        // 0 means that no rule matches. The rules are tried in rising order and the first hit
        // wins: "tmp.part" also begins like the rule 3 names, but its ending already gives 1.
        row("video.mp4.part", 1);
        row("video.mp4.ytdl", 1);
        row(".part", 1);
        row("tmp.part", 1);
        // Endings are matched with their case: "video.mp4.part" gives 1, "video.PART" gives 0.
        row("video.PART", 0);
        row("video.Ytdl", 0);
        row("playlist_123.txt", 2);
        row("playlist_.txt", 2);
        row("Playlist_123.txt", 0);
        row("playlist_123.TXT", 0);
        row("my_playlist_1.txt", 0);
        row("tmpabc", 3);
        row("temp_holiday.mp4", 3);
        row("temp_download.tmp", 3);
        row("TMPabc", 0);
        row("Temp_holiday.mp4", 0);
        // Rule 4 needs both a word and an ending. The word may be in either case, as
        // "ORVEX_job.tmp" and "MyDownload.temp" show, but the ending may not: ".TMP" fails, and so
        // does "orvex.txt".
        row("ORVEX_job.tmp", 4);
        row("MyDownload.temp", 4);
        row("download.temp", 4);
        row("orvex_download.TMP", 0);
        row("orvex.txt", 0);
        row("ffmpeg123.tmp", 5);
        row("ffmpeg.tmp", 5);
        row("FFmpeg1.tmp", 0);
        row("ffmpeg.log", 0);
        // Rule 5 wants the ending ".tmp", so this name falls through to rule 6, which finds
        // ".temp" anywhere in the name.
        row("ffmpeg.temp", 6);
        row("my.part.video.mp4", 6);
        row("cache.temp.db", 6);
        row("video.f137.mp4.part-Frag3", 6);
        row("report.Part.pdf", 0);
        row("notes.txt", 0);
        // The ending ".tmp" alone is not enough; it takes a word from rule 4 or the start from
        // rule 5. Likewise "part" without its dot matches nothing.
        row("x.tmp", 0);
        row("part", 0);
        row("", 0);
    }

    void first_matching_rule()
    {
        QFETCH(QString, name);
        QFETCH(int, rule);
        QCOMPARE(TempFileRules::matching_rule(name), rule);
    }

    void scoped_decision_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Scope>("scope");
        QTest::addColumn<qint64>("age_seconds");
        QTest::addColumn<bool>("temporary");
        // 604800 seconds, the limit that the age rows below are built around.
        const qint64 week = 7 * 86400;
        const auto row = [](const char *tag, const char *name, Scope scope, qint64 age, bool temporary) {
            QTest::newRow(tag) << QString::fromUtf8(name) << scope << age << temporary;
        };
        row("own: begins with temp", "temp_holiday.mp4", Scope::Own, 0, true);
        // In Shared scope the two loosest rules, 3 (the start of a name) and 6 (a piece inside a
        // name), do not count, because a user's own video can easily have such a name. Rules 1, 2,
        // 4 and 5 still do.
        row("shared: begins with temp", "temp_holiday.mp4", Scope::Shared, 0, false);
        row("own: .part inside", "my.part.video.mp4", Scope::Own, 0, true);
        row("shared: .part inside", "my.part.video.mp4", Scope::Shared, 0, false);
        row("shared: tmp prefix", "tmpabc", Scope::Shared, 0, false);
        row("shared: partial download", "video.mp4.part", Scope::Shared, 0, true);
        row("shared: yt-dlp state", "video.mp4.ytdl", Scope::Shared, 0, true);
        row("shared: playlist file", "playlist_20240101_120000.txt", Scope::Shared, 0, true);
        // matching_rule() answers 3 for this name, which Shared ignores, yet rule 4 matches as
        // well and must still be heard. So a Shared decision cannot simply take the first matching
        // rule and turn down 3 and 6.
        row("shared: rule 4 behind rule 3", "temp_download.tmp", Scope::Shared, 0, true);
        row("shared: ffmpeg temp", "ffmpeg42.tmp", Scope::Shared, 0, true);
        // "plain.bin" matches no name rule, so from here on age alone decides. The limit is
        // strict: 604801 seconds counts as old, 604800 does not.
        row("own: old plain file", "plain.bin", Scope::Own, week + 86400, true);
        row("own: one second past a week", "plain.bin", Scope::Own, week + 1, true);
        row("own: exactly a week", "plain.bin", Scope::Own, week, false);
        row("own: recent plain file", "plain.bin", Scope::Own, 6 * 86400, false);
        // The negative age puts the file two weeks ahead of now. A wrong clock must not make a
        // file look old, so the sign of the difference matters.
        row("own: modified in the future", "plain.bin", Scope::Own, -week * 2, false);
        // Ten weeks old and still kept: the age rule belongs to Own scope alone.
        row("shared: old plain file", "plain.bin", Scope::Shared, week * 10, false);
        row("shared: old user video", "temp_holiday.mp4", Scope::Shared, week * 10, false);
    }

    void scoped_decision()
    {
        QFETCH(QString, name);
        QFETCH(Scope, scope);
        QFETCH(qint64, age_seconds);
        QFETCH(bool, temporary);
        const QDateTime now = QDateTime::currentDateTime();
        // The modification time is derived from the same `now` that is passed in. Reading the
        // clock a second time would push the row of exactly one week over its limit.
        QCOMPARE(TempFileRules::is_temporary(name, scope, now.addSecs(-age_seconds), now), temporary);
    }

    void unknown_modification_time_never_counts_as_old()
    {
        // A default QDateTime is invalid, as for a file whose time cannot be read. Own scope is
        // used because the age rule applies there, so this checks that an unknown age leads to
        // keeping the file.
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(!TempFileRules::is_temporary(QStringLiteral("plain.bin"), Scope::Own, QDateTime(), now));
    }

    // --- search folders ---------------------------------------------------------------

    void search_folders_in_order()
    {
        Layout layout;
        QVERIFY(layout.make_dir(QStringLiteral("sys/Orvex_Downloader")));
        QVERIFY(layout.make_dir(QStringLiteral("dl/temp")));
        const QList<TempCleaner::SearchFolder> list = TempCleaner::search_folders(layout.folders(QStringLiteral("dl")));

        // Own folder first, then the two temp folders, then the folders that contain them. The
        // download folder itself is not in the list, only its temp; its other files are reached
        // only when it is, or lies inside, one of the other search folders.
        const QStringList expected_paths{layout.path(QStringLiteral("sys/Orvex_Downloader")),
                                         layout.path(QStringLiteral("prog/temp")),
                                         layout.path(QStringLiteral("dl/temp")), layout.path(QStringLiteral("sys")),
                                         layout.path(QStringLiteral("prog"))};
        QStringList paths;
        QList<Scope> scopes;
        QList<bool> exist;
        for (const TempCleaner::SearchFolder &folder : list) {
            paths.append(folder.path);
            scopes.append(folder.scope);
            exist.append(folder.exists());
        }
        QCOMPARE(paths, expected_paths);
        // Only the program's own folder is own; the temp folders are the user's.
        QCOMPARE(scopes, (QList<Scope>{Scope::Own, Scope::Shared, Scope::Shared, Scope::Shared, Scope::Shared}));
        // prog/temp does not exist: listed, but nothing to walk.
        QCOMPARE(exist, (QList<bool>{true, false, true, true, true}));
    }

    void same_folder_is_listed_once_data()
    {
        QTest::addColumn<QString>("download");
        QTest::addColumn<bool>("through_link");
        // Three ways to name one folder: the same text, a path that needs tidying, and a link.
        // Comparing path strings would catch only the first.
        QTest::newRow("download folder is the program folder") << QStringLiteral("prog") << false;
        QTest::newRow("same path written differently") << QStringLiteral("dl/../prog/") << false;
        QTest::newRow("download folder is a link to the program folder") << QStringLiteral("prog-link") << true;
    }

    void same_folder_is_listed_once()
    {
        QFETCH(QString, download);
        QFETCH(bool, through_link);
        Layout layout;
        QVERIFY(layout.make_dir(QStringLiteral("prog/temp")));
        if (through_link)
            QVERIFY(layout.link(QStringLiteral("prog-link"), QStringLiteral("prog")));
        const QList<TempCleaner::SearchFolder> list = TempCleaner::search_folders(layout.folders(download));
        // Five entries become four, because the temp of the program folder and the temp of the
        // download folder are the same place. The entry that stays is spelled through the program
        // folder, even when the download folder was given as a link.
        QCOMPARE(list.size(), 4);
        QCOMPARE(list.at(1).path, layout.path(QStringLiteral("prog/temp")));
        QCOMPARE(list.at(2).path, layout.path(QStringLiteral("sys")));

        QVERIFY(layout.make_file(QStringLiteral("prog/temp/x.part")));
        const TempCleaner::Result result = TempCleaner::run(layout.folders(download), layout.now());
        // x.part is reached from prog/temp and again from prog, but counts once.
        QCOMPARE(result.files_deleted, 1);
        QCOMPARE(result.errors, 0);
        // Four folders are listed but three are announced: this Layout has no
        // sys/Orvex_Downloader, and a folder that does not exist gets no search line.
        QCOMPARE(result.console_lines.filter(QStringLiteral("🔍")).size(), 3);
    }

    void empty_or_relative_folder_contributes_nothing()
    {
        Layout layout;
        TempCleaner::Folders folders = layout.folders();
        // An empty base must drop out before anything is appended to it, or "/Orvex_Downloader"
        // would point at the root of the file system. A relative path would depend on the current
        // working directory.
        folders.system_temp.clear();
        folders.download_dir = QStringLiteral("relative/videos");
        const QList<TempCleaner::SearchFolder> list = TempCleaner::search_folders(folders);
        // Of the usual five entries, the empty system folder takes away two, itself and its
        // Orvex_Downloader, and the relative download folder takes away its temp: 5 - 2 - 1 = 2.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).path, layout.path(QStringLiteral("prog/temp")));
        QCOMPARE(list.at(1).path, layout.path(QStringLiteral("prog")));
    }

    // --- what one clean-up deletes ----------------------------------------------------

    void cleanup_cases_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("age_days");
        QTest::addColumn<QString>("download");
        QTest::addColumn<bool>("deleted");
        // Each row places a single file, so the run deletes either one file or none. `download` is
        // the download folder relative to the Layout root.
        const auto row = [](const char *tag, const char *file, int age, const char *download, bool deleted) {
            QTest::newRow(tag) << QString::fromUtf8(file) << age << QString::fromUtf8(download) << deleted;
        };
        // The user's downloads in the download folder (= program folder at start).
        row("user video beginning with temp", "prog/temp_holiday.mp4", 0, "prog", false);
        // Thirty days is far beyond the week, so this row fails if the age rule ever reaches the
        // program folder.
        row("old user video beginning with temp", "prog/temp_holiday.mp4", 30, "prog", false);
        row("user video containing .part", "prog/my.part.video.mp4", 0, "prog", false);
        row("user video in a subfolder", "prog/Music/tmp_mix.mp3", 30, "prog", false);
        row("plain file in program folder", "prog/notes.txt", 30, "prog", false);
        row("data folder tool", "prog/ffmpeg/bin/yt-dlp", 30, "prog", false);
        // Leftovers of interrupted downloads and runs, wherever they are.
        row("partial download in download folder", "prog/video.mp4.part", 0, "prog", true);
        row("yt-dlp state file", "prog/video.mp4.ytdl", 0, "prog", true);
        row("partial download deeper", "prog/Series/s01e01.mkv.part", 0, "prog", true);
        row("playlist file in program folder", "prog/playlist_123.txt", 0, "prog", true);
        row("partial in download temp", "dl/temp/x.part", 0, "dl", true);
        row("partial in program temp", "prog/temp/x.part", 0, "prog", true);
        row("playlist file in own folder", "sys/Orvex_Downloader/playlist_123.txt", 0, "prog", true);
        row("partial in system temp", "sys/x.part", 0, "prog", true);
        row("partial deep in system temp", "sys/a/b/x.part", 0, "prog", true);
        row("ffmpeg temp in system temp", "sys/ffmpeg42.tmp", 0, "prog", true);
        row("rule 4 in system temp", "sys/ORVEX_job.tmp", 0, "prog", true);
        // Names that only the own folders treat as temporary.
        row("tmp name in system temp", "sys/tmpabc", 0, "prog", false);
        row("tmp name in own folder", "sys/Orvex_Downloader/tmpabc", 0, "prog", true);
        row(".temp inside a name in system temp", "sys/cache.temp.db", 0, "prog", false);
        // The temp folders of the program and download folders are the user's: only the
        // leftovers of downloads and runs go there.
        row("begins with temp in program temp", "prog/temp/temp_holiday.mp4", 0, "prog", false);
        row("tmp name in download temp", "dl/temp/tmpabc", 0, "dl", false);
        row(".part inside a name in program temp", "prog/temp/my.part.video.mp4", 0, "prog", false);
        row("yt-dlp state file in program temp", "prog/temp/video.mp4.ytdl", 0, "prog", true);
        row("playlist file in download temp", "dl/temp/playlist_1.txt", 0, "dl", true);
        row("ffmpeg temp in download temp", "dl/temp/ffmpeg42.tmp", 0, "dl", true);
        // The age rule.
        row("old file in Orvex_Downloader", "sys/Orvex_Downloader/old.bin", 8, "prog", true);
        row("old file deeper in own folder", "sys/Orvex_Downloader/run/old.bin", 8, "prog", true);
        row("old file in program temp", "prog/temp/old.bin", 8, "prog", false);
        row("old file in download temp", "dl/temp/old.bin", 8, "dl", false);
        row("old holiday video in download temp", "dl/temp/holiday.mp4", 30, "dl", false);
        row("old holiday video in program temp", "prog/temp/holiday.mp4", 30, "dl", false);
        row("old holiday video in temp of the download folder = program folder", "prog/temp/holiday.mp4", 30, "prog",
            false);
        row("recent file in own folder", "sys/Orvex_Downloader/recent.bin", 6, "prog", false);
        row("old file in system temp", "sys/old.bin", 8, "prog", false);
        row("old file of another program", "sys/app/cache/old.bin", 8, "prog", false);
        row("old file in program folder", "prog/old.bin", 8, "prog", false);
        // A download folder placed inside an own folder keeps the user's files safe.
        row("download folder inside own folder", "sys/Orvex_Downloader/videos/temp_holiday.mp4", 30,
            "sys/Orvex_Downloader/videos", false);
        // The 8-day age would be enough to delete this file anywhere else in Orvex_Downloader.
        // Lying under the download folder outweighs lying under the own folder, so it is judged as
        // Shared.
        row("its temp is the user's too", "sys/Orvex_Downloader/videos/temp/old.bin", 8,
            "sys/Orvex_Downloader/videos", false);
        // Being judged as Shared does not shield a file from rule 1, so the ".part" ending still
        // decides here.
        row("but a partial download in it goes", "sys/Orvex_Downloader/videos/temp/old.bin.part", 8,
            "sys/Orvex_Downloader/videos", true);
        row("download folder is program temp", "prog/temp/temp_holiday.mp4", 30, "prog/temp", false);
    }

    void cleanup_cases()
    {
        QFETCH(QString, file);
        QFETCH(int, age_days);
        QFETCH(QString, download);
        QFETCH(bool, deleted);
        Layout layout;
        // Some rows use a download folder that Layout does not create, such as
        // sys/Orvex_Downloader/videos; it has to exist before the run for the overlap to be real.
        QVERIFY(layout.make_dir(download));
        QVERIFY(layout.make_file(file, age_days));

        const TempCleaner::Result result = TempCleaner::run(layout.folders(download), layout.now());
        QCOMPARE(!layout.exists(file), deleted);
        // Checks the count as well as the disk: a file reached by two walks, or a second file
        // deleted by mistake, would show here.
        QCOMPARE(result.files_deleted, deleted ? 1 : 0);
        QCOMPARE(result.errors, 0);
    }

    // An old video in a temp folder of the program or download folder is the user's; a
    // partial download beside it is a leftover.
    void users_temp_folder_keeps_old_files_data()
    {
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("temp");
        QTest::newRow("download folder's temp") << QStringLiteral("dl") << QStringLiteral("dl/temp");
        QTest::newRow("program folder's temp") << QStringLiteral("dl") << QStringLiteral("prog/temp");
        QTest::newRow("download folder = program folder") << QStringLiteral("prog") << QStringLiteral("prog/temp");
    }

    void users_temp_folder_keeps_old_files()
    {
        QFETCH(QString, download);
        QFETCH(QString, temp);
        Layout layout;
        // Each name would be lost under Own scope for its own reason: temp_beach.mp4 by rule 3,
        // trip.part.mp4 by rule 6, holiday.mp4 and old.bin by their age of 30 days.
        for (const char *name : {"holiday.mp4", "temp_beach.mp4", "trip.part.mp4", "old.bin"})
            QVERIFY(layout.make_file(temp + QLatin1Char('/') + QString::fromUtf8(name), 30));
        QVERIFY(layout.make_file(temp + QStringLiteral("/holiday.mp4.part"), 30));
        QVERIFY(layout.make_file(temp + QStringLiteral("/clip.webm.ytdl"), 0));
        QVERIFY(layout.make_dir(temp + QStringLiteral("/empty")));

        const TempCleaner::Result result = TempCleaner::run(layout.folders(download), layout.now());
        QCOMPARE(result.files_deleted, 2);
        QCOMPARE(result.errors, 0);
        // The folder "empty" holds nothing, yet it stays, since empty folders are cleared from the
        // own folder only.
        QCOMPARE(result.folders_removed, 0);
        for (const char *kept : {"holiday.mp4", "temp_beach.mp4", "trip.part.mp4", "old.bin", "empty"})
            QVERIFY2(layout.exists(temp + QLatin1Char('/') + QString::fromUtf8(kept)), kept);
        QVERIFY(!layout.exists(temp + QStringLiteral("/holiday.mp4.part")));
        QVERIFY(!layout.exists(temp + QStringLiteral("/clip.webm.ytdl")));
    }

    void counts_sizes_and_console_lines()
    {
        Layout layout;
        QVERIFY(layout.make_file(QStringLiteral("prog/video.mp4.part"), 0, 1536));
        QVERIFY(layout.make_file(QStringLiteral("sys/Orvex_Downloader/playlist_1.txt"), 0, 100));
        QVERIFY(layout.make_file(QStringLiteral("sys/Orvex_Downloader/old.bin"), 9, 2048));
        // Shares its name with the deleted old.bin but not its size, so counting the wrong one
        // would change bytes_freed and the console line.
        QVERIFY(layout.make_file(QStringLiteral("prog/temp/old.bin"), 9, 8192));   // the user's
        QVERIFY(layout.make_file(QStringLiteral("prog/keep.mp4"), 0, 4096));

        const TempCleaner::Plan plan = TempCleaner::plan(layout.folders(), layout.now());
        QCOMPARE(plan.files.size(), 3);
        for (const TempCleaner::NotedFile &file : plan.files) {
            // Of the three noted files, the video part is the only one outside Orvex_Downloader.
            // The other two are also reachable through sys, a Shared folder, so this checks that
            // the own folder decides their scope.
            const bool own = !file.path.endsWith(QStringLiteral("video.mp4.part"));
            QCOMPARE(file.scope, own ? Scope::Own : Scope::Shared);
            QCOMPARE(file.size, QFileInfo(file.path).size());
        }
        QVERIFY(layout.exists(QStringLiteral("prog/video.mp4.part"))); // a plan deletes nothing

        const TempCleaner::Result result = TempCleaner::run(layout.folders(), layout.now());
        QCOMPARE(result.files_deleted, 3);
        // 3684 bytes in all; the two kept files, of 8192 and 4096 bytes, must not be part of it.
        QCOMPARE(result.bytes_freed, qint64(1536 + 100 + 2048));
        QCOMPARE(result.errors, 0);
        QVERIFY(layout.exists(QStringLiteral("prog/keep.mp4")));
        QVERIFY(layout.exists(QStringLiteral("prog/temp/old.bin")));

        const QStringList &lines = result.console_lines;
        // The search lines come before any deletion line, in the order of search_folders(). There
        // are four here because make_file() has created both Orvex_Downloader and prog/temp, and
        // the download folder is the program folder. The text is compared to the letter, so a new
        // wording must be changed here too.
        QCOMPARE(lines.mid(0, 3), (QStringList{QStringLiteral("🔍 البحث في: ") + layout.path(QStringLiteral("sys/Orvex_Downloader")),
                                               QStringLiteral("🔍 البحث في: ") + layout.path(QStringLiteral("prog/temp")),
                                               QStringLiteral("🔍 البحث في: ") + layout.path(QStringLiteral("sys"))}));
        QCOMPARE(lines.at(3), QStringLiteral("🔍 البحث في: ") + layout.path(QStringLiteral("prog")));
        // Sizes below 1024 are shown in bytes, larger ones divided by 1024 with one decimal: 1536
        // / 1024 = 1.5. contains() leaves the order of the deletions open.
        QVERIFY(lines.contains(QStringLiteral("🗑️ تم الحذف: video.mp4.part (1.5 KB)")));
        QVERIFY(lines.contains(QStringLiteral("🗑️ تم الحذف: playlist_1.txt (100 B)")));
        QVERIFY(lines.contains(QStringLiteral("🗑️ تم الحذف: old.bin (2.0 KB)")));
    }

    void file_reached_twice_is_deleted_once()
    {
        // Orvex_Downloader lies in the system's temporary folder and temp in the program
        // folder: both walks reach their files, each file is noted and deleted once.
        Layout layout;
        // tmp1 is temporary by rule 3 alone, which counts in Own scope only. That it is noted at
        // all shows that the walk through sys does not overrule the own folder.
        QVERIFY(layout.make_file(QStringLiteral("sys/Orvex_Downloader/tmp1")));
        QVERIFY(layout.make_file(QStringLiteral("prog/temp/b.ytdl")));
        QVERIFY(layout.make_file(QStringLiteral("prog/temp/a.part")));
        const TempCleaner::Plan plan = TempCleaner::plan(layout.folders(), layout.now());
        QStringList paths = noted_paths(plan);
        // removeDuplicates() shortens the list if any path was noted twice, and the sizes then
        // differ.
        paths.removeDuplicates();
        QCOMPARE(paths.size(), plan.files.size());
        QCOMPARE(plan.files.size(), 3);

        const TempCleaner::Result result = TempCleaner::run(layout.folders(), layout.now());
        QCOMPARE(result.files_deleted, 3);
        QCOMPARE(result.errors, 0);
    }

    void links_are_never_followed()
    {
        Layout layout;
        // One file for each way to be deleted from an own folder: rule 1, rule 3 and age. If the
        // walk followed the link in Orvex_Downloader, all three would go.
        QVERIFY(layout.make_file(QStringLiteral("outside/a.part")));
        QVERIFY(layout.make_file(QStringLiteral("outside/temp_holiday.mp4")));
        QVERIFY(layout.make_file(QStringLiteral("outside/old.bin"), 30));
        QVERIFY(layout.make_dir(QStringLiteral("sys/Orvex_Downloader")));
        // Links to the outside folder from every kind of search folder, and a link whose
        // own name is temporary.
        QVERIFY(layout.link(QStringLiteral("sys/Orvex_Downloader/videos"), QStringLiteral("outside")));
        QVERIFY(layout.link(QStringLiteral("sys/videos"), QStringLiteral("outside")));
        QVERIFY(layout.link(QStringLiteral("prog/videos"), QStringLiteral("outside")));
        // The name matches rule 1, but it is a link: neither the link nor its target may be
        // removed.
        QVERIFY(layout.link(QStringLiteral("sys/Orvex_Downloader/b.part"), QStringLiteral("outside/a.part")));
        // The download folder's temp is itself a link to the outside folder.
        QVERIFY(layout.make_dir(QStringLiteral("dl")));
        QVERIFY(layout.link(QStringLiteral("dl/temp"), QStringLiteral("outside")));

        const QList<TempCleaner::SearchFolder> list = TempCleaner::search_folders(layout.folders(QStringLiteral("dl")));
        QCOMPARE(list.at(2).path, layout.path(QStringLiteral("dl/temp")));
        // The target is a real folder, so a check that looks through the link would say yes.
        // exists() has to judge the link itself; the entry stays in the list but is not walked.
        QVERIFY(!list.at(2).exists());

        const TempCleaner::Result result = TempCleaner::run(layout.folders(QStringLiteral("dl")), layout.now());
        QCOMPARE(result.files_deleted, 0);
        for (const char *kept : {"outside/a.part", "outside/temp_holiday.mp4", "outside/old.bin",
                                 "sys/Orvex_Downloader/b.part", "sys/Orvex_Downloader/videos", "dl/temp"})
            QVERIFY2(layout.exists(QString::fromUtf8(kept)), kept);
    }

    void open_file_is_spared()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("Open files are listed through /proc on Linux only.");
#else
        Layout layout;
        QVERIFY(layout.make_file(QStringLiteral("prog/temp/busy.part")));
        QVERIFY(layout.make_file(QStringLiteral("prog/temp/idle.part")));
        QFile busy(layout.path(QStringLiteral("prog/temp/busy.part")));
        // The handle stays open during the run and belongs to this same process, so the list of
        // open files has to include the cleaner's own process. Opening for appending leaves the
        // content as it is.
        QVERIFY(busy.open(QIODevice::ReadWrite | QIODevice::Append));

        const TempCleaner::Result result = TempCleaner::run(layout.folders(), layout.now());
        QVERIFY(layout.exists(QStringLiteral("prog/temp/busy.part")));
        QVERIFY(!layout.exists(QStringLiteral("prog/temp/idle.part")));
        QCOMPARE(result.files_deleted, 1);
        QCOMPARE(result.files_in_use, 1);

        busy.close();
        // Being in use is worked out afresh in each run, so the file goes as soon as nobody holds
        // it.
        QCOMPARE(TempCleaner::run(layout.folders(), layout.now()).files_deleted, 1);
        QVERIFY(!layout.exists(QStringLiteral("prog/temp/busy.part")));
#endif
    }

    // The partial files of paused downloads stay for their resume; a leftover
    // beside them goes. (At start the program folder is the download folder.)
    void partial_files_of_paused_downloads_are_kept()
    {
        Layout layout;
        for (const char *name : {"prog/Talk.f137.mp4.part", "prog/Talk.f140.m4a.part", "prog/Talk.mp4.ytdl",
                                 "prog/.clip.zip.Ab12Cd.part", "prog/Other.mp4.part", "prog/.old.zip.Zz99Yy.part"})
            QVERIFY(layout.make_file(QString::fromUtf8(name)));
        TempCleaner::Folders folders = layout.folders();
        // As the downloads list may give them: through a path that is not the folder's real one.
        QVERIFY(layout.link(QStringLiteral("prog-link"), QStringLiteral("prog")));
        // These are beginnings of full paths, not patterns. "Talk." covers both stream parts and
        // the .ytdl file, and its dot keeps out names such as "Talking.mp4.part". The files are
        // found under prog while this prefix goes through prog-link, so the folder part must be
        // resolved before comparing.
        folders.kept_prefixes = {layout.path(QStringLiteral("prog-link/Talk.")),
                                 layout.path(QStringLiteral("prog/.clip.zip.Ab12Cd.part"))};
        const TempCleaner::Result result = TempCleaner::run(folders, layout.now());
        for (const char *kept : {"prog/Talk.f137.mp4.part", "prog/Talk.f140.m4a.part", "prog/Talk.mp4.ytdl",
                                 "prog/.clip.zip.Ab12Cd.part"})
            QVERIFY2(layout.exists(QString::fromUtf8(kept)), kept);
        QVERIFY(!layout.exists(QStringLiteral("prog/Other.mp4.part")));
        QVERIFY(!layout.exists(QStringLiteral("prog/.old.zip.Zz99Yy.part")));
        // Six files, of which the first prefix keeps three and the second keeps one.
        QCOMPARE(result.files_deleted, 2);
    }

    void locked_file_counts_as_in_use()
    {
#if !defined(Q_OS_UNIX)
        QSKIP("flock() exists on POSIX systems only.");
#else
        Layout layout;
        QVERIFY(layout.make_file(QStringLiteral("prog/temp/held.part")));
        const QString path = layout.path(QStringLiteral("prog/temp/held.part"));
        // Taken before any lock exists, so that the true answer further down can only come from
        // the lock set here.
        QVERIFY(!OpenFileSet::is_locked(path));

        // A lock on another open file description conflicts even within one process,
        // just as another program's lock would.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // Without LOCK_NB this call waits for the lock, so it would hang if the is_locked() call
        // above had left a lock of its own behind.
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        QVERIFY(OpenFileSet::is_locked(path));
        ::flock(fd, LOCK_UN);
        // Only the lock matters, not the open handle: fd is still open here.
        QVERIFY(!OpenFileSet::is_locked(path));
        ::close(fd);

        // A file that is not there is reported as locked, so when nothing can be learnt about a
        // file the answer leans towards leaving it alone.
        QVERIFY(OpenFileSet::is_locked(layout.path(QStringLiteral("prog/temp/missing.part"))));
#endif
    }

    void deletion_failure_is_reported()
    {
#if !defined(Q_OS_UNIX)
        QSKIP("Uses POSIX folder permissions.");
#else
        if (::geteuid() == 0)
            QSKIP("Folder permissions do not bind the super-user.");
        Layout layout;
        QVERIFY(layout.make_file(QStringLiteral("prog/temp/stuck/x.part")));
        const QString folder = layout.path(QStringLiteral("prog/temp/stuck"));
        // On POSIX systems removing a file needs write permission on its folder, not on the file.
        // Read and execute stay, so the walk can still list the folder and note x.part, and only
        // the deletion fails.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        const TempCleaner::Result result = TempCleaner::run(layout.folders(), layout.now());
        // Must come before the checks: a failing QCOMPARE returns at once, and the scratch tree
        // could not be removed with the folder still write-protected.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(result.files_deleted, 0);
        // One error although the file lies in the reach of both prog/temp and prog, as it is noted
        // only once.
        QCOMPARE(result.errors, 1);
        // filter() looks for a piece of the line, so the reason after the colon, which depends on
        // the system, stays open.
        QVERIFY(!result.console_lines.filter(QStringLiteral("⚠️ لا يمكن حذف ") + folder + QStringLiteral("/x.part: ")).isEmpty());
#endif
    }

    // --- empty folders ----------------------------------------------------------------

    void only_own_empty_folders_are_removed_data()
    {
        QTest::addColumn<QString>("download");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("kept");
        const QStringList always_kept{QStringLiteral("sys/other_program/sockets"), QStringLiteral("prog/user_folder"),
                                      QStringLiteral("dl/empty_user_folder"), QStringLiteral("sys/Orvex_Downloader/keep")};
        // The temp folders, and the folders in them, are the user's.
        const QStringList users_temp{QStringLiteral("prog/temp/c"), QStringLiteral("prog/temp"),
                                     QStringLiteral("dl/temp/d"), QStringLiteral("dl/temp")};
        QTest::newRow("separate download folder")
            << QStringLiteral("dl")
            << QStringList{QStringLiteral("sys/Orvex_Downloader/a/b"), QStringLiteral("sys/Orvex_Downloader/a")}
            << (always_kept + users_temp + QStringList{QStringLiteral("sys/Orvex_Downloader")});
        // With this download folder dl is not searched at all, so its folders stay because no walk
        // comes near them; in the row above they stay although dl/temp is searched.
        QTest::newRow("download folder is the program folder")
            << QStringLiteral("prog")
            << QStringList{QStringLiteral("sys/Orvex_Downloader/a/b"), QStringLiteral("sys/Orvex_Downloader/a")}
            << (always_kept + users_temp + QStringList{QStringLiteral("sys/Orvex_Downloader")});
    }

    void only_own_empty_folders_are_removed()
    {
        QFETCH(QString, download);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, kept);
        Layout layout;
        for (const char *folder : {"sys/Orvex_Downloader/a/b", "prog/temp/c", "dl/temp/d", "sys/other_program/sockets",
                                   "prog/user_folder", "dl/empty_user_folder"})
            QVERIFY(layout.make_dir(QString::fromUtf8(folder)));
        // A fresh file that matches no rule. It keeps its folder from being empty, and with it
        // Orvex_Downloader, so the top folder is expected to stay in both rows.
        QVERIFY(layout.make_file(QStringLiteral("sys/Orvex_Downloader/keep/recent.bin")));

        const TempCleaner::Result result = TempCleaner::run(layout.folders(download), layout.now());
        for (const QString &folder : removed)
            QVERIFY2(!layout.exists(folder), qPrintable(folder));
        for (const QString &folder : kept)
            QVERIFY2(layout.exists(folder), qPrintable(folder));
        // Two in both rows: a/b goes first, which leaves `a` empty so that it can go as well.
        // Working from the top down would find `a` still filled.
        QCOMPARE(result.folders_removed, removed.size());
        QCOMPARE(result.console_lines.filter(QStringLiteral("🗑️ Deleted empty folder: ")).size(), removed.size());
        // Removed folders alone are no deleted files.
        QCOMPARE(result.files_deleted, 0);
        QCOMPARE(result.bytes_freed, qint64(0));
    }

    void emptied_own_folder_goes_with_its_files()
    {
        Layout layout;
        QVERIFY(layout.make_file(QStringLiteral("sys/Orvex_Downloader/run1/playlist_1.txt")));
        const TempCleaner::Result result = TempCleaner::run(layout.folders(), layout.now());
        QCOMPARE(result.files_deleted, 1);
        QVERIFY(!layout.exists(QStringLiteral("sys/Orvex_Downloader")));
        // run1 and then Orvex_Downloader itself: the own search folder is removed too once nothing
        // is left in it. sys is empty after that but stays, as it is not the program's own.
        QCOMPARE(result.folders_removed, 2);
        QVERIFY(layout.exists(QStringLiteral("sys")));
        QVERIFY(layout.exists(QStringLiteral("prog")));
    }

    // --- the background job -----------------------------------------------------------

    void job_runs_off_the_calling_thread()
    {
        Layout layout;
        QVERIFY(layout.make_file(QStringLiteral("prog/temp/x.part"), 0, 10));
        TempCleanupJob job;
        // The spy has to be attached before start(), or a quick job could finish unseen.
        QSignalSpy spy(&job, &TempCleanupJob::finished);
        QThread *delivered_on = nullptr;
        connect(&job, &TempCleanupJob::finished, this, [&delivered_on] { delivered_on = QThread::currentThread(); });

        QVERIFY(job.start(layout.folders(), layout.now()));
        // Holds even if the worker is already done, because the end of a job reaches this thread
        // through its event loop, which has not run yet. A second start() is turned down in the
        // meantime, not queued.
        QVERIFY(job.is_running());
        QVERIFY(!job.start(layout.folders(), layout.now()));
        QCOMPARE(spy.count(), 0);

        // This thread runs no events here: the file can only go if another thread does the work.
        QDeadlineTimer deadline(20000);
        // Polls the disk without handling events. The deadline of 20 seconds turns a job that
        // never starts into a failed check instead of an endless loop.
        while (layout.exists(QStringLiteral("prog/temp/x.part")) && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(!layout.exists(QStringLiteral("prog/temp/x.part")));
        QCOMPARE(spy.count(), 0);

        // wait() runs the event loop until a new signal arrives and does not count earlier ones,
        // so the check for a count of 0 just above has to hold for this to work.
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(delivered_on, QThread::currentThread());
        QVERIFY(!job.is_running());
        // The first index picks the signal, the second its argument. The spy stores arguments as
        // QVariant, so Result has to be known to the meta-type system.
        const auto result = spy.at(0).at(0).value<TempCleaner::Result>();
        QCOMPARE(result.files_deleted, 1);
        QCOMPARE(result.bytes_freed, qint64(10));
        QVERIFY(result.failure.isEmpty());

        // Ready for the next press of the button.
        QVERIFY(job.start(layout.folders(), layout.now()));
        QVERIFY(spy.wait(20000));
        // The spy keeps the earlier signal, so the second result is at index 1. It reports 0
        // because x.part went in the first run.
        QCOMPARE(spy.at(1).at(0).value<TempCleaner::Result>().files_deleted, 0);
    }
};

// Supplies main() with a QCoreApplication, which gives spy.wait() its event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestTempCleaner)
#include "tst_temp_cleaner.moc"
