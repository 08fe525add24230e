// The organizer's file work on temporary trees: the type table, sorting into
// type folders (hidden files, subfolders, name clashes, a type folder that
// leads out of the tree), duplicate search (only whole equal contents make a
// pair), empty-folder clean-up, statistics, folder counts, and the texts the
// results box shows for them.

#include "TestEnvironment.h"

#include "download/ByteFormat.h"
#include "extras/DuplicateFinder.h"
#include "extras/FileCategories.h"
#include "extras/FileOrganizer.h"
#include "extras/FileStatistics.h"
#include "extras/FolderCounts.h"
#include "extras/OrganizerText.h"
#include "extras/ProgramFiles.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include <unistd.h>

using namespace orvex;
using namespace Qt::StringLiterals;

namespace {

// Bytes that depend on the seed only.
QByteArray content(qint64 size, quint32 seed)
{
    // Left uninitialized because the loop below writes each byte; size 0 gives an empty array and
    // the loop does not run.
    QByteArray bytes(size, Qt::Uninitialized);
    // The same seed gives the same sequence, so two calls with equal size and seed build equal
    // files, and a shorter size is a prefix of a longer one with that seed. The duplicate tests
    // rest on this.
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

// Creates the missing parent folders first, because QFile::open does not. An existing file is
// overwritten. False means the folder, the open or the write failed, so callers wrap the call in
// QVERIFY to stop at a broken setup instead of a misleading result later.
bool write(const QString &root, const QString &relative, const QByteArray &bytes)
{
    const QString path = QDir(root).filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file gives an empty array, the same as an empty file. Compare the result
// with non-empty bytes only, or a lost file would pass for a good one.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Turns pairs into lines such as "a.mp3 = sub/c.mp3 9000". Paths are made relative to root because
// the temporary folder has another name on each run. The order of the list is kept, so a
// comparison checks the order of the pairs too.
QStringList described(const QList<DuplicatePair> &pairs, const QString &root)
{
    const QDir dir(root);
    QStringList lines;
    for (const DuplicatePair &pair : pairs)
        lines << dir.relativeFilePath(pair.original) + u" = "_s + dir.relativeFilePath(pair.duplicate) + u" "_s
                     + QString::number(pair.size);
    return lines;
}

// Holds all five keys, zeros included. QMap compares keys as well as values, so a result that
// leaves a type out is not equal to one that reports 0 for it.
QMap<QString, int> counts(int videos, int audio, int subtitles, int thumbnails, int other)
{
    return {{u"videos"_s, videos},
            {u"audio"_s, audio},
            {u"subtitles"_s, subtitles},
            {u"thumbnails"_s, thumbnails},
            {u"other"_s, other}};
}

} // namespace

// Qt Test runs each private slot as a test and feeds a slot from the one named like it with _data
// at the end. Each test builds its own QTemporaryDir, which is deleted when the test returns, so
// tests share only what initTestCase sets up. Q_OBJECT in a .cpp file is why the moc output is
// included at the bottom.
class TestOrganizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the first test. The language is fixed to English because the report tests
    // compare with English literals.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        lang().set_current_language(u"en"_s);
    }

    // The rows pin down what counts as the extension: the part after the last dot of the file
    // name, in upper or lower case, with at least one character before the dot and one after it.
    void category_of_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("video in capitals") << u"Clip.MP4"_s << u"videos"_s;
        QTest::newRow("last video extension") << u"a.m4v"_s << u"videos"_s;
        QTest::newRow("audio") << u"song.opus"_s << u"audio"_s;
        // Only the last suffix decides: "en" is passed over and "vtt" makes it a subtitle.
        QTest::newRow("subtitles") << u"talk.en.vtt"_s << u"subtitles"_s;
        QTest::newRow("thumbnail") << u"cover.JPEG"_s << u"thumbnails"_s;
        QTest::newRow("no extension") << u"README"_s << u"other"_s;
        // With nothing in front of the dot this is a hidden file without an extension, not a
        // video.
        QTest::newRow("only a leading dot") << u".mp4"_s << u"other"_s;
        // The last suffix is "part", so the "mp4" before it does not make the file a video.
        QTest::newRow("unfinished download") << u"clip.mp4.part"_s << u"other"_s;
        QTest::newRow("ends in a dot") << u"clip."_s << u"other"_s;
        // The only dot belongs to the folder; the file name itself, "notes", has no extension.
        QTest::newRow("path with a dotted folder") << u"/home/a.mp4/notes"_s << u"other"_s;
    }

    void category_of()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(FileCategories::category_of(name), key);
    }

    // A video in capitals, a subtitle and a text file move; a hidden audio
    // file and a subfolder stay; all five type folders exist afterwards.
    void organize_by_type_sorts_the_top_of_the_folder()
    {
        QTemporaryDir root;
        QVERIFY(write(root.path(), u"Clip.MP4"_s, "v"));
        QVERIFY(write(root.path(), u"talk.srt"_s, "s"));
        QVERIFY(write(root.path(), u"notes.txt"_s, "t"));
        QVERIFY(write(root.path(), u".song.mp3"_s, "a"));
        QVERIFY(write(root.path(), u"keep/inside.mp4"_s, "k"));

        const FileOrganizer::OrganizeResult result = FileOrganizer(root.path()).organize_by_type();
        QVERIFY2(result.ok, qPrintable(result.error));
        // One video (Clip.MP4), one subtitle (talk.srt) and one other (notes.txt). Audio stays 0
        // because .song.mp3 is hidden, and keep/inside.mp4 does not raise the videos to 2.
        QCOMPARE(result.counts, counts(1, 0, 1, 0, 1));
        const QDir dir(root.path());
        QVERIFY(dir.exists(u"Videos/Clip.MP4"_s));
        QVERIFY(dir.exists(u"Subtitles/talk.srt"_s));
        QVERIFY(dir.exists(u"Other/notes.txt"_s));
        QVERIFY(dir.exists(u".song.mp3"_s));
        QVERIFY(dir.exists(u"keep/inside.mp4"_s));
        for (const char *folder : {"Videos", "Audio", "Subtitles", "Thumbnails", "Other"})
            QVERIFY2(QFileInfo(dir.filePath(QLatin1String(folder))).isDir(), folder);

        // Nothing left to move; the type folders that stayed empty are cleaned away.
        QCOMPARE(FileOrganizer(root.path()).organize_by_type().counts, counts(0, 0, 0, 0, 0));
        // The two are Audio and Thumbnails. Videos, Subtitles and Other each got a file in the
        // first run, and keep still holds inside.mp4.
        QCOMPARE(FileOrganizer(root.path()).clean_empty_folders(), 2);
        QVERIFY(!dir.exists(u"Audio"_s));
        QVERIFY(!dir.exists(u"Thumbnails"_s));
        QVERIFY(dir.exists(u"Videos/Clip.MP4"_s));
    }

    void organize_by_type_leaves_a_name_clash_alone()
    {
        QTemporaryDir root;
        // The three files have different contents so that the reads at the end can tell a file
        // left alone from one overwritten or swapped.
        QVERIFY(write(root.path(), u"Videos/a.mp4"_s, "older"));
        QVERIFY(write(root.path(), u"a.mp4"_s, "newer"));
        QVERIFY(write(root.path(), u"b.mp4"_s, "other"));
        const FileOrganizer::OrganizeResult result = FileOrganizer(root.path()).organize_by_type();
        // A clash is not a failure: the run ends with ok set, goes on to the other files, and
        // leaves the clashing one out of the counts. Only b.mp4 moves, hence one video.
        QVERIFY(result.ok);
        QCOMPARE(result.counts, counts(1, 0, 0, 0, 0));
        QCOMPARE(read(root.filePath(u"a.mp4"_s)), QByteArray("newer"));
        QCOMPARE(read(root.filePath(u"Videos/a.mp4"_s)), QByteArray("older"));
        QCOMPARE(read(root.filePath(u"Videos/b.mp4"_s)), QByteArray("other"));
    }

    // A type folder that is a link would carry the files out of the chosen
    // folder: the run stops before moving anything.
    void organize_by_type_keeps_files_inside_the_folder()
    {
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        // The link points to a folder that exists, so a plain isDir() on "Videos" would be true;
        // the organizer has to notice the link itself.
        QVERIFY(QFile::link(elsewhere.path(), root.filePath(u"Videos"_s)));
        QVERIFY(write(root.path(), u"clip.mp4"_s, "v"));
        QVERIFY(write(root.path(), u"notes.txt"_s, "t"));
        const FileOrganizer::OrganizeResult result = FileOrganizer(root.path()).organize_by_type();
        QVERIFY(!result.ok);
        QVERIFY(QDir(elsewhere.path()).isEmpty());
        QVERIFY(QFileInfo::exists(root.filePath(u"clip.mp4"_s)));
        // notes.txt belongs in Other and would not pass through the link, yet it has to stay too:
        // one bad type folder stops the whole run, not just the files of that type.
        QVERIFY(QFileInfo::exists(root.filePath(u"notes.txt"_s)));
    }

    // What a download not yet finished has written stays where yt-dlp will
    // look for it; finished files around it are sorted as ever.
    void organize_by_type_leaves_unfinished_downloads_data()
    {
        QTest::addColumn<QStringList>("files");
        // The part of "files" expected to be still at the top of the folder after the run;
        // whatever is not listed here must have moved.
        QTest::addColumn<QStringList>("staying");
        QTest::newRow("partial files and fragments")
            << QStringList{u"Clip.f137.mp4.part"_s, u"Clip.mp4.ytdl"_s, u"Clip.f137.mp4.part-Frag3"_s,
                           u"Song.mp3"_s}
            << QStringList{u"Clip.f137.mp4.part"_s, u"Clip.mp4.ytdl"_s, u"Clip.f137.mp4.part-Frag3"_s};
        // Both streams share the stem "Talk" and differ in the format part, f137 and f251.
        // Together they mark an unmerged download, although neither has an unfinished suffix.
        // Song.mp3 has no such partner and moves.
        QTest::newRow("streams waiting for their merge")
            << QStringList{u"Talk.f137.mp4"_s, u"Talk.f251.webm"_s, u"Song.mp3"_s}
            << QStringList{u"Talk.f137.mp4"_s, u"Talk.f251.webm"_s};
        // The first file is complete and looks like an ordinary video; only the .part file of the
        // same stem shows that it is still needed.
        QTest::newRow("a stream while its partner downloads")
            << QStringList{u"Talk.fhls-720p.mp4"_s, u"Talk.fhls-audio.m4a.part"_s}
            << QStringList{u"Talk.fhls-720p.mp4"_s, u"Talk.fhls-audio.m4a.part"_s};
        QTest::newRow("the merge under way")
            << QStringList{u"Talk.f137.mp4"_s, u"Talk.f140.m4a"_s, u"Talk.temp.mp4"_s}
            << QStringList{u"Talk.f137.mp4"_s, u"Talk.f140.m4a"_s, u"Talk.temp.mp4"_s};
        // "f1" has the shape of a format part, but no other file shares the stem "Lecture", so the
        // file is sorted as a video and nothing stays.
        QTest::newRow("a title shaped like a stream moves") << QStringList{u"Lecture.f1.mp4"_s} << QStringList{};
    }

    void organize_by_type_leaves_unfinished_downloads()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, staying);
        QTemporaryDir root;
        for (const QString &file : files)
            QVERIFY(write(root.path(), file, "x"));
        const FileOrganizer::OrganizeResult result = FileOrganizer(root.path()).organize_by_type();
        QVERIFY2(result.ok, qPrintable(result.error));
        const QDir dir(root.path());
        // Lists plain files at the top only, so the type folders made by the run do not show up
        // here.
        QStringList left = dir.entryList(QDir::Files);
        // Both lists are sorted so that neither the directory order nor the order in the table
        // matters. QFETCH made a local copy, so sorting "staying" does not change the row.
        left.sort();
        staying.sort();
        QCOMPARE(left, staying);
        // The rows mix types, so the counts are added up over all of them. In the first row four
        // files less three staying leaves one move, Song.mp3.
        int moved = 0;
        for (const int count : std::as_const(result.counts))
            moved += count;
        QCOMPARE(moved, files.size() - staying.size());
    }

    // Every file of a download the program is running stays, whatever it is
    // at the moment (the merged file may yet get its subtitles or picture).
    void organize_by_type_leaves_a_running_download()
    {
        QTemporaryDir root;
        const QStringList running{u"Movie.f137.mp4"_s, u"Movie.mp4"_s, u"Movie.en.vtt"_s, u"Movie.webp"_s};
        for (const QString &file : running)
            QVERIFY(write(root.path(), file, "x"));
        QVERIFY(write(root.path(), u"Movie two.mp4"_s, "x"));
        QVERIFY(write(root.path(), u"Movies.mp4"_s, "x"));
        FileOrganizer organizer(root.path());
        // An entry is a full path without its extension. The four running files continue it with a
        // dot and stay; "Movie two.mp4" and "Movies.mp4" merely begin with the same letters and
        // move. The second entry has the right name but lies in another folder, so it protects
        // nothing here.
        organizer.downloads_in_use = {root.filePath(u"Movie"_s), u"/elsewhere/Movie two"_s};
        const FileOrganizer::OrganizeResult result = organizer.organize_by_type();
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.counts, counts(2, 0, 0, 0, 0));
        for (const QString &file : running)
            QVERIFY2(QFileInfo::exists(root.filePath(file)), qPrintable(file));
        QVERIFY(QFileInfo::exists(root.filePath(u"Videos/Movie two.mp4"_s)));
    }

    // With the download folder at the program folder, the program's own files
    // stay: its executable and libraries, the tools it uses or would find, its
    // data folder, even empty.
    void organizer_leaves_the_program_alone()
    {
        QTemporaryDir root;
        const QStringList own{u"OrvexDownloaderPro"_s, u"yt-dlp"_s, u"ffplay"_s, u"ffprobe"_s,
                              u"libQt6Core.so.6"_s, u"Qt6Core.dll"_s, u"qt.conf"_s,
                              // The window's icon on this system.
                              u"icon.png"_s};
        for (const QString &file : own)
            QVERIFY(write(root.path(), file, "x"));
        QVERIFY(write(root.path(), u"clip.mp4"_s, "x"));
        QVERIFY(write(root.path(), u"notes.txt"_s, "x"));
        QVERIFY(QDir(root.path()).mkpath(u"ffmpeg/bin"_s));
        QVERIFY(QDir(root.path()).mkpath(u"old/empty"_s));
        FileOrganizer organizer(root.path());
        // The arguments are the executable, the program folder, the folders to keep and the paths
        // of the tools in use. ffplay and ffprobe are in none of these lists and must still stay,
        // and ffmpeg/bin/ffmpeg is named although the test never creates it.
        organizer.program_files = ProgramFiles(root.filePath(u"OrvexDownloaderPro"_s), root.path(),
                                               {root.filePath(u"ffmpeg/bin"_s)},
                                               {root.filePath(u"yt-dlp"_s), root.filePath(u"ffmpeg/bin/ffmpeg"_s)});
        const FileOrganizer::OrganizeResult result = organizer.organize_by_type();
        QVERIFY2(result.ok, qPrintable(result.error));
        // Only clip.mp4 and notes.txt are counted. A program file that lost its protection would
        // show here as well, icon.png as a thumbnail for example.
        QCOMPARE(result.counts, counts(1, 0, 0, 0, 1));
        for (const QString &file : own)
            QVERIFY2(QFileInfo::exists(root.filePath(file)), qPrintable(file));
        // old, old/empty and the three type folders that stayed empty; the data folder stays.
        QCOMPARE(organizer.clean_empty_folders(), 5);
        QVERIFY(QFileInfo(root.filePath(u"ffmpeg/bin"_s)).isDir());
        // A program somewhere else owns nothing here.
        const ProgramFiles elsewhere(u"/opt/orvex/OrvexDownloaderPro"_s, u"/opt/orvex"_s, {u"/opt/orvex/ffmpeg/bin"_s},
                                     {});
        // Ownership goes by path, not by name alone: yt-dlp and Qt6Core.dll are names the program
        // would claim in its own folder, but not in this one.
        QVERIFY(!elsewhere.owns(root.filePath(u"yt-dlp"_s)));
        QVERIFY(!elsewhere.owns(root.filePath(u"Qt6Core.dll"_s)));
        // Owned although the list of tools given above is empty: a yt-dlp in the program folder
        // counts by its name and place.
        QVERIFY(elsewhere.owns(u"/opt/orvex/yt-dlp"_s));
    }

    // A stop flag already set ends each run before it touches anything.
    void runs_end_at_the_stop_flag()
    {
        QTemporaryDir root;
        // The two files have equal contents on purpose. An empty search result below then comes
        // from the flag and not from a lack of duplicates, as the last check confirms.
        QVERIFY(write(root.path(), u"a.mp4"_s, content(3000, 1)));
        QVERIFY(write(root.path(), u"sub/b.mp4"_s, content(3000, 1)));
        QVERIFY(QDir(root.path()).mkpath(u"empty"_s));
        // The organizer is handed a pointer to this flag, so the flag has to outlive its runs; it
        // is declared first and therefore destroyed last.
        const std::atomic_bool stop{true};
        FileOrganizer organizer(root.path());
        organizer.stop = &stop;
        const FileOrganizer::OrganizeResult result = organizer.organize_by_type();
        // A stopped run is not ok, and the separate "stopped" field tells it apart from a run that
        // failed with an error.
        QVERIFY(!result.ok);
        QVERIFY(result.stopped);
        QVERIFY(QFileInfo::exists(root.filePath(u"a.mp4"_s)));
        QCOMPARE(organizer.find_duplicates(), QList<DuplicatePair>{});
        // The folder "empty" is there to be removed, so 0 means that the flag ended the run.
        QCOMPARE(organizer.clean_empty_folders(), 0);
        QCOMPARE(FileStatistics::collect(root.path(), &stop).total_files, qint64(0));
        QCOMPARE(FolderCounts::count(root.path(), &stop).file_count, qint64(0));
        // Without it, the same folder gives its pair.
        QCOMPARE(FileOrganizer(root.path()).find_duplicates().size(), 1);
    }

    // Folders holding only empty folders go in one run; the folder itself
    // stays, and so do folders with a hidden file or a link to a folder.
    void clean_empty_folders_removes_chains()
    {
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        const QDir dir(root.path());
        QVERIFY(dir.mkpath(u"a/b/c"_s));
        QVERIFY(dir.mkpath(u"a/d"_s));
        QVERIFY(write(root.path(), u"kept/.hidden"_s, "h"));
        QVERIFY(dir.mkpath(u"linked"_s));
        QVERIFY(QFile::link(elsewhere.path(), dir.filePath(u"linked/out"_s)));
        // The four are a/b/c, a/b, a/d and a. The folder a/b becomes empty only when c is gone,
        // and a only after b and d, so children have to go before their parents is decided on.
        QCOMPARE(FileOrganizer(root.path()).clean_empty_folders(), 4);
        QVERIFY(!dir.exists(u"a"_s));
        QVERIFY(dir.exists(u"kept/.hidden"_s));
        // The link is content of its own, so "linked" is not empty even though the folder it
        // points to is. Neither the link nor its target may be removed.
        QVERIFY(QFileInfo(dir.filePath(u"linked/out"_s)).isSymLink());
        QVERIFY(QFileInfo(elsewhere.path()).isDir());
        QVERIFY(dir.exists());
        // A second run finds nothing, which shows that the first took the whole chain and not one
        // level of it.
        QCOMPARE(FileOrganizer(root.path()).clean_empty_folders(), 0);
    }

    void find_duplicates_data()
    {
        // Each file: "relative path|size|seed" and, optionally, "|offset" of a
        // byte that differs from what the seed gives.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("pairs");
        QTest::newRow("equal small files") << QStringList{u"a.txt|100|1"_s, u"b.txt|100|1"_s}
                                           << QStringList{u"a.txt = b.txt 100"_s};
        // Byte 15000 lies behind the first 8192, so equal sizes and equal heads are not enough to
        // make a pair.
        QTest::newRow("equal first 8 KB, different later")
            << QStringList{u"a.mp4|20000|2"_s, u"b.mp4|20000|2|15000"_s} << QStringList{};
        // Offset 2999999 is the last byte of 3000000. A comparison that ended early, or skipped a
        // short last chunk, would report a pair here.
        QTest::newRow("different in the last byte of several chunks")
            << QStringList{u"a.mkv|3000000|3"_s, u"b.mkv|3000000|3|2999999"_s} << QStringList{};
        QTest::newRow("equal large files") << QStringList{u"a.mkv|3000000|4"_s, u"x/b.mkv|3000000|4"_s}
                                           << QStringList{u"a.mkv = x/b.mkv 3000000"_s};
        // The files end exactly where the head ends, with nothing left to read after it. File c
        // differs at offset 8191, the last byte of the head, and must drop out while a and b still
        // match.
        QTest::newRow("exactly one head long") << QStringList{u"a|8192|5"_s, u"b|8192|5"_s, u"c|8192|5|8191"_s}
                                               << QStringList{u"a = b 8192"_s};
        // Two empty files have equal contents but waste no space, so they are not reported.
        QTest::newRow("empty files") << QStringList{u"a|0|6"_s, u"b|0|6"_s} << QStringList{};
        QTest::newRow("same size, other contents") << QStringList{u"a|500|7"_s, u"b|500|8"_s} << QStringList{};
        // Three copies give two pairs, both naming the same original. That is a.mp3 at the top of
        // the tree, although sub/c.mp3 is written first, so the order of creation does not count.
        QTest::newRow("three copies name the first")
            << QStringList{u"sub/c.mp3|9000|9"_s, u"a.mp3|9000|9"_s, u"b.mp3|9000|9"_s}
            << QStringList{u"a.mp3 = b.mp3 9000"_s, u"a.mp3 = sub/c.mp3 9000"_s};
        // File b shares the head of a and differs at offset 29000. The mismatch must not end the
        // search for a, whose real copy is c.
        QTest::newRow("three of one head, one different later")
            << QStringList{u"a.mp4|30000|12"_s, u"b.mp4|30000|12|29000"_s, u"c.mp4|30000|12"_s}
            << QStringList{u"a.mp4 = c.mp4 30000"_s};
        // Size 300 is met first, at file 1, so its pair leads the list even though its second file
        // comes after both files of size 200.
        QTest::newRow("pairs in the order sizes are met")
            << QStringList{u"1|300|10"_s, u"2|200|11"_s, u"3|200|11"_s, u"4|300|10"_s}
            << QStringList{u"1 = 4 300"_s, u"2 = 3 200"_s};
    }

    void find_duplicates()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, pairs);
        QTemporaryDir root;
        for (const QString &file : files) {
            // The fields are path, size and seed, with the offset as an optional fourth.
            const QStringList parts = file.split(u'|');
            QByteArray bytes = content(parts[1].toLongLong(), parts[2].toUInt());
            // Flipping the lowest bit always changes the byte, whatever value the seed gave it;
            // writing a fixed value could by chance leave it as it was.
            if (parts.size() > 3)
                bytes[parts[3].toLongLong()] = char(bytes[parts[3].toLongLong()] ^ 0x01);
            QVERIFY(write(root.path(), parts[0], bytes));
        }
        QCOMPARE(described(FileOrganizer(root.path()).find_duplicates(), root.path()), pairs);
    }

    // A link and the file it points to are one file, not a pair; a link to a
    // folder outside the tree is not followed.
    void find_duplicates_ignores_links()
    {
        QTemporaryDir root;
        QTemporaryDir elsewhere;
        QVERIFY(write(root.path(), u"a.mp4"_s, content(5000, 1)));
        QVERIFY(QFile::link(root.filePath(u"a.mp4"_s), root.filePath(u"link.mp4"_s)));
        // The same size and seed as a.mp4, so following the link "out" would turn up a pair.
        QVERIFY(write(elsewhere.path(), u"copy.mp4"_s, content(5000, 1)));
        QVERIFY(QFile::link(elsewhere.path(), root.filePath(u"out"_s)));
        QCOMPARE(FileOrganizer(root.path()).find_duplicates(), QList<DuplicatePair>{});
    }

    // Two names of one file (hard links) are one file: neither a pair nor wasted space.
    void find_duplicates_skips_hard_links()
    {
        QTemporaryDir root;
        QVERIFY(write(root.path(), u"a.mp4"_s, content(5000, 1)));
        QVERIFY(QDir(root.path()).mkdir(u"same"_s));
        // The POSIX call is needed because QFile::link makes a symbolic link here, which is the
        // case of the test above. It returns 0 on success and takes the path in the file system's
        // encoding, hence encodeName.
        QCOMPARE(::link(QFile::encodeName(root.filePath(u"a.mp4"_s)).constData(),
                        QFile::encodeName(root.filePath(u"same/a.mp4"_s)).constData()),
                 0);
        QCOMPARE(FileOrganizer(root.path()).find_duplicates(), QList<DuplicatePair>{});
        // This copy has data of its own, so it makes a pair. The second name same/a.mp4 must not
        // add another one.
        QVERIFY(write(root.path(), u"copy.mp4"_s, content(5000, 1)));
        QCOMPARE(described(FileOrganizer(root.path()).find_duplicates(), root.path()),
                 QStringList{u"a.mp4 = copy.mp4 5000"_s});
    }

    // A name with a line break in it stays on its own line of the report.
    void duplicates_text_keeps_each_name_on_its_line()
    {
        // The report is built from the paths and sizes alone, so none of these files has to exist.
        const QList<DuplicatePair> pairs{{u"/d/two\nlines.mp4"_s, u"/d/tab\there\\.mp4"_s, 10},
                                         {u"/d/plain.mp4"_s, u"/d/odd\u2028break\r.mp4"_s, 20}};
        const QStringList lines = OrganizerText::duplicates(pairs).split(u'\n');
        // Two lines at the head, four for each pair, then the total and the empty string that
        // split() yields after the final line break: 2 + 8 + 2 = 12. A raw line break in a name
        // would raise the number.
        QCOMPARE(lines.size(), 2 + 4 * 2 + 2);
        QCOMPARE(lines[2], u"Original: "_s + TextFormat::isolate(u"two\\nlines.mp4"_s));
        // In a name that needs escaping the backslash is doubled too, so that an escaped tab
        // cannot be confused with a backslash followed by a "t".
        QCOMPARE(lines[3], u"Duplicate: "_s + TextFormat::isolate(u"tab\\there\\\\.mp4"_s));
        QCOMPARE(lines[7], u"Duplicate: "_s + TextFormat::isolate(u"odd\\u2028break\\r.mp4"_s));
        QCOMPARE(lines[6], u"Original: "_s + TextFormat::isolate(u"plain.mp4"_s));
        // A plain name with a backslash in it is shown as it is.
        QCOMPARE(OrganizerText::one_line_name(u"/d/a\\b.mp4"_s), u"a\\b.mp4"_s);
    }

    // Twelve pairs: ten are listed, one line tells of the other two, and the
    // wasted space covers all twelve. Two files that agree only in their first
    // 8 KB are not among them.
    void duplicates_text_lists_ten_pairs()
    {
        QTemporaryDir root;
        qint64 wasted = 0;
        for (int i = 0; i < 12; ++i) {
            // Sizes run from 1000 to 8700 in steps of 700, so no two pairs share a size and each
            // is found on its own.
            const qint64 size = 1000 + 700 * i;
            const QByteArray bytes = content(size, quint32(100 + i));
            QVERIFY(write(root.path(), u"pair%1/original.bin"_s.arg(i, 2, 10, QLatin1Char('0')), bytes));
            QVERIFY(write(root.path(), u"pair%1/copy.bin"_s.arg(i, 2, 10, QLatin1Char('0')), bytes));
            // Each pair wastes one copy, not two. Over the twelve pairs that is 12 * 1000 + 700 *
            // 66 = 58200 bytes.
            wasted += size;
        }
        QByteArray trap = content(50000, 999);
        QVERIFY(write(root.path(), u"trap/one.mkv"_s, trap));
        // Offset 40000 is far behind the first 8 KB, so the two trap files agree in size and head
        // only.
        trap[40000] = char(trap[40000] ^ 0x01);
        QVERIFY(write(root.path(), u"trap/two.mkv"_s, trap));

        const QList<DuplicatePair> pairs = FileOrganizer(root.path()).find_duplicates();
        // A thirteenth pair would be the trap. This check is needed beside the one on the text
        // below, since the text lists ten pairs only and could leave the trap unnamed.
        QCOMPARE(pairs.size(), 12);
        const QString text = OrganizerText::duplicates(pairs);
        const QStringList lines = text.split(u'\n');
        QCOMPARE(lines.first(), u"✅ Found 12 duplicate files"_s);
        QCOMPARE(lines.filter(u"Original: "_s).size(), 10);
        QCOMPARE(lines.filter(u"Duplicate: "_s).size(), 10);
        QVERIFY(!text.contains(u"one.mkv"_s));
        QVERIFY(lines.contains(u"... and 2 more files"_s));
        // The text ends in a line break, so the last element after the split is empty and the
        // total is the one before it.
        QCOMPARE(lines[lines.size() - 2],
                 u"💾 Total wasted space: "_s + TextFormat::isolate(ByteFormat::format_bytes(wasted)));
        QVERIFY(text.endsWith(u'\n'));
        // Each listed pair: both names and the size.
        QCOMPARE(lines[2], u"Original: "_s + TextFormat::isolate(u"copy.bin"_s));
        QCOMPARE(lines[3], u"Duplicate: "_s + TextFormat::isolate(u"original.bin"_s));
        QCOMPARE(lines[4], u"💾 Size: "_s + TextFormat::isolate(ByteFormat::format_bytes(1000)));
        QCOMPARE(OrganizerText::duplicates({}), u"✅ No duplicate files\n"_s);
    }

    void statistics_of_an_empty_folder()
    {
        QTemporaryDir root;
        const FileStatistics statistics = FileStatistics::collect(root.path());
        QCOMPARE(statistics.total_files, qint64(0));
        // The report wraps each size with TextFormat::isolate, so the expected text has to wrap it
        // the same way.
        const QString zero = TextFormat::isolate(u"0 B"_s);
        const QString expected = u"📊 File Statistics:\n\n"
                                 u"📁 Total files: 0\n"
                                 u"💾 Total space: "_s + zero + u"\n\n"_s;
        QString categories;
        // All five types are listed in this fixed order, each with zeros, even when no file was
        // found.
        for (const char16_t *heading : {u"📹 Videos:", u"🎵 Audio:", u"📝 Subtitles:", u"🖼️ Thumbnails:", u"📁 Other:"}) {
            // A blank line stands between the blocks but not before the first, because the text
            // above already ends in one.
            if (!categories.isEmpty())
                categories += u'\n';
            categories += QString::fromUtf16(heading) + u"\n   • File count: 0\n   • Total space: "_s + zero + u'\n';
        }
        QCOMPARE(OrganizerText::statistics(statistics), expected + categories);
    }

    void statistics_and_counts_of_a_tree()
    {
        QTemporaryDir root;
        QVERIFY(write(root.path(), u"a.mp4"_s, QByteArray(3000, 'v')));
        QVERIFY(write(root.path(), u"deep/er/b.MKV"_s, QByteArray(2000, 'v')));
        QVERIFY(write(root.path(), u"deep/c.srt"_s, QByteArray(10, 's')));
        QVERIFY(write(root.path(), u"deep/.hidden"_s, QByteArray(5, 'h')));
        QVERIFY(QDir(root.path()).mkpath(u"empty"_s));
        const FileStatistics statistics = FileStatistics::collect(root.path());
        QCOMPARE(statistics.total_files, qint64(4));
        // 3000 + 2000 + 10 + 5: files in subfolders and the hidden file count here, unlike when
        // sorting by type.
        QCOMPARE(statistics.total_size, qint64(5015));
        QCOMPARE(statistics.files_by_type.value(u"videos"_s), qint64(2));
        QCOMPARE(statistics.size_by_type.value(u"videos"_s), qint64(5000));
        QCOMPARE(statistics.files_by_type.value(u"subtitles"_s), qint64(1));
        // This is deep/.hidden, whose leading dot does not start an extension.
        QCOMPARE(statistics.files_by_type.value(u"other"_s), qint64(1));
        // A type without files has no entry in the map, so readers need value(), which gives 0 for
        // a missing key.
        QVERIFY(!statistics.files_by_type.contains(u"audio"_s));
        // 5000 bytes / 1024 = 4.88, shown with one decimal as 4.9 KB.
        QVERIFY(OrganizerText::statistics(statistics).contains(u"📹 Videos:\n   • File count: 2\n   • Total space: "_s
                                                               + TextFormat::isolate(u"4.9 KB"_s)));

        const FolderCounts folder_counts = FolderCounts::count(root.path());
        QCOMPARE(folder_counts.file_count, qint64(4));
        // The three are deep, deep/er and empty; the root itself is not counted.
        QCOMPARE(folder_counts.folder_count, qint64(3));
        QCOMPARE(OrganizerText::folder_counts(folder_counts),
                 u"Welcome to File Organizer!\n\nCurrent folder: "_s + TextFormat::isolate_ltr(root.path())
                     + u"\nFolder count: 3\nFile count: 4\n\nUse the tools above to organize your files."_s);
    }

    void organized_text()
    {
        // Filled in by hand, since the text depends on the counts alone and needs no run.
        FileOrganizer::OrganizeResult result;
        result.counts = counts(1, 0, 1, 0, 1);
        QCOMPARE(OrganizerText::organized(result), u"✅ Files organized successfully!\n\n📹 video: 1\n🎵 audio: 0\n"
                                                   u"📝 Subtitles: 1\n🖼️ Thumbnails: 0\n📁 Other: 1\n"_s);
        QCOMPARE(OrganizerText::cleaned(3), u"✅ Deleted 3 empty folders\n"_s);
        // Zero gets a sentence of its own instead of "Deleted 0 empty folders".
        QCOMPARE(OrganizerText::cleaned(0), u"✅ No empty folders\n"_s);
    }
};

// Runs the tests on a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestOrganizer)
#include "tst_organizer.moc"
