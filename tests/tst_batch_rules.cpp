// The rules of playlist and batch runs that need no outside program: the
// address list of a paste, the quality selectors, the files a run counts as
// finished (and those a download of the program, here a stand-in yt-dlp,
// still writes), and how the rows of the downloads list that one run added
// add up to the run's figures and end.

#include "StandIn.h"
#include "TestEnvironment.h"

#include "app/ProcessRunner.h"
#include "batch/BatchLinks.h"
#include "batch/DownloadGroup.h"
#include "batch/PlaylistItem.h"
#include "batch/NewFileCount.h"
#include "batch/PlaylistQualityOptions.h"
#include "download/FilesInUse.h"
#include "i18n/Catalogue.h"
#include "i18n/LanguageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>


using namespace orvex;
using namespace Qt::StringLiterals;

namespace {

// Creates or overwrites one file of exactly the given size. The folder must already exist, because
// QFile makes no directories, and a failed open or a short write returns false. The file is closed
// when the function returns, so its full size is on disk before a caller scans the folder.
bool make_file(const QString &folder, const QString &name, qint64 size)
{
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

} // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills a
// table, and the slot of the same name without that ending then runs once per row, fetching the
// columns by name. A column's name and type must therefore match its QFETCH.
class TestBatchRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }
    // Runs after every test function and table row. selector() switches the shared language to
    // Arabic for some rows, and without this reset the tests after it would start in that
    // language.
    void cleanup() { lang().set_current_language(u"en"_s); }

    void paste_data()
    {
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("into an empty box") << QString() << u"https://a.example/1\nhttps://a.example/2"_s
                                           << QStringList{u"https://a.example/1"_s, u"https://a.example/2"_s};
        // A broken address is joined again, and what the box holds is not repeated.
        QTest::newRow("broken address, one already there")
            << u"https://b.example/v"_s << u"https://a.example/watch?v=12\n34&list=x\nhttps://b.example/v"_s
            << QStringList{u"https://b.example/v"_s, u"https://a.example/watch?v=1234&list=x"_s};
        // With no line that looks like the start of an address, the three pieces become one entry,
        // "xyz", and not three.
        QTest::newRow("no scheme at all") << QString() << u"x\ny\nz"_s << QStringList{u"xyz"_s};
        QTest::newRow("blank lines and spaces") << u"  https://a.example/1  \n\n"_s
                                                << u"\n   \nwww.b.example/2\r\n  https://a.example/1 \n"_s
                                                << QStringList{u"https://a.example/1"_s, u"www.b.example/2"_s};
        QTest::newRow("nothing new") << u"https://a.example/1"_s << u"https://a.example/1"_s
                                     << QStringList{u"https://a.example/1"_s};
        // Hand-typed duplicates in the box go too: every line is kept once.
        QTest::newRow("duplicates in the box") << u"https://a.example/1\nhttps://a.example/1"_s << QString()
                                               << QStringList{u"https://a.example/1"_s};
    }

    void paste()
    {
        QFETCH(QString, present);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, lines);
        // Compares whole lists, so the order of the entries is checked as well as their text.
        QCOMPARE(BatchLinks::after_paste(present, clipboard), lines);
    }

    void run_addresses()
    {
        // Duplicates typed by hand stay in a run; blank lines do not.
        QCOMPARE(BatchLinks::addresses(u"\n https://a.example/1 \n\nhttps://a.example/1\n"_s),
                 (QStringList{u"https://a.example/1"_s, u"https://a.example/1"_s}));
        // Text of nothing but blanks yields an empty list, not a list with one empty address.
        QVERIFY(BatchLinks::addresses(u"  \n "_s).isEmpty());
    }

    // The key column is a catalogue key, not the label itself. selector() turns it into the label
    // of the row's language.
    void selector_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("selector");
        QTest::newRow("best") << u"en"_s << u"best_quality"_s << false << u"best"_s;
        QTest::newRow("video only") << u"en"_s << u"bestvideo_only"_s << false << u"bestvideo"_s;
        QTest::newRow("audio only label") << u"en"_s << u"bestaudio_only"_s << false << u"bestaudio"_s;
        QTest::newRow("smallest") << u"en"_s << u"worst_size"_s << false << u"worst"_s;
        // The same label as in the "video only" row, but with the audio flag set: the flag
        // overrides what the label asks for.
        QTest::newRow("audio type wins") << u"en"_s << u"bestvideo_only"_s << true << u"bestaudio"_s;
        // The Arabic labels begin with the same word, whatever direction marks the window adds.
        QTest::newRow("arabic best") << u"ar"_s << u"best_quality"_s << false << u"best"_s;
        QTest::newRow("arabic video only") << u"ar"_s << u"bestvideo_only"_s << false << u"bestvideo"_s;
        QTest::newRow("arabic smallest") << u"ar"_s << u"worst_size"_s << false << u"worst"_s;
    }

    void selector()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(bool, audio);
        QFETCH(QString, selector);
        // Must come before the lookup below, since lang().get() returns the text of the current
        // language and the selector is worked out from that text.
        lang().set_current_language(language);
        QCOMPARE(BatchLinks::selector(audio, lang().get(key)), selector);
    }

    void playlist_qualities()
    {
        // Kept as references because a later check compares addresses: an unknown type has to
        // return the very same list as "video", not an equal copy.
        const auto &video = PlaylistQualityOptions::options(u"video"_s);
        const auto &audio = PlaylistQualityOptions::options(u"audio"_s);
        QCOMPARE(video.size(), 7);
        // Wrapping both sides in QLatin1String compares the characters; two bare C strings would
        // be compared differently or by pointer.
        QCOMPARE(QLatin1String(video.first().selector), "best"_L1);
        QCOMPARE(QLatin1String(audio.first().key), "best_audio_quality"_L1);
        QCOMPARE(QLatin1String(audio.first().selector), "bestaudio"_L1);
        // Any type but audio is video.
        QCOMPARE(&PlaylistQualityOptions::options(u"something"_s), &video);
        // Every label is in the catalogue in both languages.
        for (const auto *list : {&video, &audio}) {
            for (const PlaylistQualityOptions::Option &option : *list) {
                const Catalogue::Entry *entry = Catalogue::builtin().find(QString::fromLatin1(option.key));
                // The pointer is tested first, so a key that is not in the catalogue fails here
                // with its name as the message instead of being dereferenced.
                QVERIFY2(entry && !entry->en.isEmpty() && !entry->ar.isEmpty(), option.key);
            }
        }
    }

    // Which new names count as finished files of a run.
    void finished_files_data()
    {
        using Files = QList<std::pair<QString, qint64>>;
        // Files in "before" exist when the run takes its snapshot of the folder, those in "during"
        // appear after it, and "counted" is the expected result in its expected order.
        QTest::addColumn<Files>("before");
        QTest::addColumn<Files>("during");
        QTest::addColumn<QStringList>("counted");
        const Files none;
        // Ten bytes are enough for these extensions, and the case of the extension does not
        // matter: "B.M4A" counts.
        QTest::newRow("media by extension") << none << Files{{u"A.mp4"_s, 10}, {u"B.M4A"_s, 10}, {u"c.webm"_s, 10}}
                                            << QStringList{u"A.mp4"_s, u"B.M4A"_s, u"c.webm"_s};
        QTest::newRow("what was there before") << Files{{u"old.mp4"_s, 10}} << Files{{u"new.mp4"_s, 10}}
                                               << QStringList{u"new.mp4"_s};
        // The sizes are far above the limit for other kinds of file, so it is the names that keep
        // these out. "c.temp.mp4" is refused although it ends in a media extension.
        QTest::newRow("partial downloads and fragments")
            << none
            << Files{{u"a.mp4.part"_s, 500000}, {u"a.mp4.ytdl"_s, 500000}, {u"a.f137.mp4.part-Frag3"_s, 500000},
                     {u"b.mp4.part-Frag12.part"_s, 500000}, {u"c.temp.mp4"_s, 500000}}
            << QStringList{};
        // Both streams share the title "Clip" with the merged file, which is counted despite being
        // the smallest kind of entry here. The large size of the f137 stream does not help it.
        QTest::newRow("streams waiting to be merged") << none
                                                      << Files{{u"Clip.f137.mp4"_s, 500000}, {u"Clip.f251.webm"_s, 10},
                                                               {u"Clip.mp4"_s, 10}}
                                                      << QStringList{u"Clip.mp4"_s};
        // A name that only looks like a stream id is a file like any other.
        QTest::newRow("a title with .f in it") << none << Files{{u"Song.final.mp3"_s, 10}}
                                               << QStringList{u"Song.final.mp3"_s};
        // The limit is exclusive: 102401 bytes count and 102400 bytes do not. An .ogg file is
        // judged by size, unlike the media extensions in the first row.
        QTest::newRow("other kinds by size") << none << Files{{u"big.ogg"_s, 102401}, {u"small.ogg"_s, 102400}}
                                             << QStringList{u"big.ogg"_s};
        // yt-dlp writes "<title>.f<format id>.<ext>"; ids are not only digits.
        QTest::newRow("streams with named formats")
            << none << Files{{u"Talk.fhls-720p.mp4"_s, 500000}, {u"Talk.fhls-audio.m4a.part"_s, 500000}}
            << QStringList{};
        // Neither name has a merged or partial file beside it, but the two streams share the title
        // "Talk", and that is enough for both to wait.
        QTest::newRow("streams with dashed formats")
            << none << Files{{u"Talk.f0-1.mp4"_s, 500000}, {u"Talk.f0-2.m4a"_s, 500000}} << QStringList{};
        // The merged file may have another extension than its stream. What ties them together is
        // the title in front of the stream id and the extension.
        QTest::newRow("a stream beside its merged file")
            << none << Files{{u"Clip.f137.mp4"_s, 500000}, {u"Clip.mkv"_s, 500000}} << QStringList{u"Clip.mkv"_s};
        QTest::newRow("a stream while the merge writes")
            << none << Files{{u"Clip.f137.mp4"_s, 500000}, {u"Clip.temp.mp4"_s, 500000}} << QStringList{};
        // The title "Lecture.f1" has a stream's shape, and nothing of a merge stands beside it.
        QTest::newRow("a title shaped like a stream") << none << Files{{u"Lecture.f1.mp4"_s, 10}}
                                                      << QStringList{u"Lecture.f1.mp4"_s};
        // Both names have a stream's shape, but their titles, "Lecture" and "Talk", differ.
        // Neither is evidence of a merge for the other, so both count, in contrast to the dashed
        // formats above.
        QTest::newRow("titles shaped like streams, of two downloads")
            << none << Files{{u"Lecture.f1.mp4"_s, 10}, {u"Talk.f2.mp3"_s, 10}}
            << QStringList{u"Lecture.f1.mp4"_s, u"Talk.f2.mp3"_s};
    }

    void finished_files()
    {
        using Files = QList<std::pair<QString, qint64>>;
        QFETCH(Files, before);
        QFETCH(Files, during);
        QFETCH(QStringList, counted);
        // A new folder for each row, deleted at the end of it, so no row sees the files of
        // another.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const auto &[name, size] : before)
            QVERIFY(make_file(folder.path(), name, size));
        // The snapshot has to fall between the two loops. Taken earlier it would let the old files
        // count as new; taken later it would hide the new ones.
        const QSet<QString> initial = NewFileCount::names(folder.path());
        for (const auto &[name, size] : during)
            QVERIFY(make_file(folder.path(), name, size));
        // The empty third argument means that nothing has been counted so far, as at the first
        // scan of a run.
        QCOMPARE(NewFileCount::newly_finished(folder.path(), initial, {}), counted);
        // Counted once: a second scan finds nothing more.
        const QStringList again = NewFileCount::newly_finished(
            folder.path(), initial, QSet<QString>(counted.cbegin(), counted.cend()));
        QVERIFY2(again.isEmpty(), qPrintable(again.join(u", ")));
    }

    // A download still running: the first of its two streams may stand alone
    // for a moment (the second not begun yet). The program's own yt-dlp named
    // it, so it waits; once that yt-dlp has ended, a file of that shape left
    // alone is a file like any other.
    void finished_files_wait_for_a_running_download()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // On its own this name would count, as the "a title shaped like a stream" row shows. Here
        // a running process has to hold it back.
        QVERIFY(make_file(folder.path(), u"Lecture.f1.mp4"_s, 10));
        QVERIFY(make_file(folder.path(), u"Done.mp4"_s, 10));
        // The script announces its destination and then stays alive. With exec, sleep takes over
        // the shell's own process, so kill() ends it; as a child of the shell it could outlive the
        // kill and keep the output open.
        const QString script = test::StandIn::write_script(
            folder.filePath(u"bin"_s), u"yt-dlp"_s,
            "echo '[download] Destination: " + QFile::encodeName(folder.filePath(u"Lecture.f1.mp4"_s))
                + "'\nexec sleep 30\n");
        QVERIFY(!script.isEmpty());
        ProcessRunner runner;
        // The spy is attached before the start, so the first line cannot be missed.
        QSignalSpy lines(&runner, &ProcessRunner::line);
        runner.start(script, {});
        QVERIFY(lines.wait(10000));
        // A stem is the full path without stream id and extension: "Lecture.f1.mp4" becomes
        // "Lecture". titles_in() gives the same thing as a bare title within one folder.
        QCOMPARE(FilesInUse::instance().stems(), QStringList{folder.filePath(u"Lecture"_s)});
        QCOMPARE(FilesInUse::instance().titles_in(folder.path()), QSet<QString>{u"Lecture"_s});
        // The finished neighbour still counts while the download runs; just the title in use is
        // held back.
        QCOMPARE(NewFileCount::newly_finished(folder.path(), {}, {}), QStringList{u"Done.mp4"_s});

        QSignalSpy ended(&runner, &ProcessRunner::finished);
        runner.kill();
        QVERIFY(ended.wait(10000));
        // By the time finished is signalled the process's names must be released, or the scan
        // below would still skip the file.
        QVERIFY(FilesInUse::instance().stems().isEmpty());
        // "Done.mp4" is passed as already counted, so the result shows the released file alone.
        QCOMPARE(NewFileCount::newly_finished(folder.path(), {}, {u"Done.mp4"_s}), QStringList{u"Lecture.f1.mp4"_s});
    }

    // The files of one download share its title; a relative name is taken from the child's folder.
    void files_in_use_stems_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QStringList>("belonging");
        QTest::addColumn<QStringList>("others");
        const QStringList belonging{u"/d/Clip.f137.mp4.part"_s, u"/d/Clip.f251.webm"_s, u"/d/Clip.temp.mp4"_s,
                                    u"/d/Clip.mp4"_s, u"/d/Clip.en.vtt"_s, u"/d/Clip.webp"_s};
        // A shared beginning is not enough. "Clip two" and "Clipped" continue the title where a
        // dot would have to follow, and the last two paths lie in another folder or a subfolder.
        const QStringList others{u"/d/Clip two.mp4"_s, u"/d/Clipped.mp4"_s, u"/e/Clip.mp4"_s, u"/d/sub/Clip.mp4"_s};
        QTest::newRow("a stream") << u"/d/Clip.f137.mp4"_s << u"/d/Clip"_s << belonging << others;
        QTest::newRow("the merged file") << u"/d/Clip.mp4"_s << u"/d/Clip"_s << belonging << others;
        // Just ".mkv" is cut here, because ".2 notes" is no stream id. Cutting at the first dot
        // would give "/d/v1" and wrongly claim "/d/v1.mkv".
        QTest::newRow("a title with dots") << u"/d/v1.2 notes.mkv"_s << u"/d/v1.2 notes"_s
                                           << QStringList{u"/d/v1.2 notes.mkv.part"_s}
                                           << QStringList{u"/d/v1.mkv"_s};
    }

    void files_in_use_stems()
    {
        QFETCH(QString, named);
        QFETCH(QString, stem);
        QFETCH(QStringList, belonging);
        QFETCH(QStringList, others);
        QCOMPARE(FilesInUse::stem_of(named), stem);
        for (const QString &path : belonging)
            QVERIFY2(FilesInUse::belongs(path, stem), qPrintable(path));
        for (const QString &path : others)
            QVERIFY2(!FilesInUse::belongs(path, stem), qPrintable(path));
        // Its address is what matters: it identifies the owner, and release() must get the same
        // one as add().
        int owner = 0;
        // The relative name is resolved against "/d" and loses ".f137.mp4", which leaves
        // "/d/Clip".
        FilesInUse::instance().add(&owner, u"Clip.f137.mp4"_s, u"/d"_s);
        QCOMPARE(FilesInUse::instance().stems(), QStringList{u"/d/Clip"_s});
        // The instance is shared by the whole program, so an entry left behind would turn up in
        // the next row's comparison.
        FilesInUse::instance().release(&owner);
        QVERIFY(FilesInUse::instance().stems().isEmpty());
    }

    void finished_files_ignore_folders_and_missing_folder()
    {
        QTemporaryDir folder;
        // A directory with a media extension in its name must not pass for a finished file.
        QVERIFY(QDir(folder.path()).mkdir(u"season.mp4"_s));
        QVERIFY(NewFileCount::newly_finished(folder.path(), {}, {}).isEmpty());
        QVERIFY(NewFileCount::newly_finished(folder.filePath(u"gone"_s), {}, {}).isEmpty());
        QVERIFY(NewFileCount::names(folder.filePath(u"gone"_s)).isEmpty());
    }

    // The rows a start adds: one per item or address, with what the queue needs to run it.
    void group_rows()
    {
        PlaylistItem first;
        first.title = u"First clip"_s;
        first.url = u"https://a.example/1"_s;
        PlaylistItem second;
        second.title = u"المقطع الثاني"_s;
        second.url = u"https://a.example/2"_s;
        const QList<DownloadRecord> playlist =
            DownloadGroup::playlist_rows({first, second}, u"bestaudio"_s, true, u"/d/music"_s);
        // The second row is the one examined below, which also shows that the items keep their
        // order and that a title outside Latin script survives unchanged.
        QCOMPARE(playlist.size(), 2);
        QCOMPARE(playlist.at(1).url, second.url);
        QCOMPARE(playlist.at(1).title, second.title);
        QCOMPARE(playlist.at(1).format, u"bestaudio"_s);
        QVERIFY(playlist.at(1).audio_only);
        QCOMPARE(playlist.at(1).folder, u"/d/music"_s);
        QCOMPARE(playlist.at(1).origin, u"playlist"_s);
        QCOMPARE(playlist.at(1).kind, DownloadRecord::Kind::Media);

        const QList<DownloadRecord> batch = DownloadGroup::batch_rows(
            {u"https://a.example/1"_s, u"https://a.example/1"_s, u"https://b.example/x"_s}, u"best"_s, false, u"/d"_s);
        // The repeated address gets a row of its own, so three addresses make three rows.
        QCOMPARE(batch.size(), 3);
        QCOMPARE(batch.at(2).url, u"https://b.example/x"_s);
        // A batch starts from bare addresses, so there is no title to fill in yet.
        QVERIFY(batch.at(2).title.isEmpty());
        QVERIFY(!batch.at(2).audio_only);
        QCOMPARE(batch.at(2).origin, u"batch"_s);
    }

    // A group of the rows 1, 2 and 3 after some changes ("<id> <state> <percent> [error]", or "<id> removed").
    void group_figures_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("cancelled");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing yet") << QStringList() << false << 0 << 0 << 0 << 0.0 << QString();
        // Rows not yet heard of count as zero: (50 + 25 + 0) / 3 = 25.
        QTest::newRow("the mean of every row") << QStringList{u"1 downloading 50"_s, u"2 downloading 25"_s}
                                               << false << 0 << 0 << 0 << 25.0 << QString();
        // The reported 87 is taken as 100 once the row is completed: (100 + 50 + 0) / 3 = 50.
        QTest::newRow("a completed row counts whole")
            << QStringList{u"1 downloading 40"_s, u"1 completed 87"_s, u"2 merging 50"_s} << false << 1 << 0 << 0
            << 50.0 << QString();
        // A failed row keeps the percentage it reached, here 3, and its error text may contain
        // spaces and colons.
        QTest::newRow("a paused row has not ended")
            << QStringList{u"1 completed 100"_s, u"2 failed 3 HTTP Error 404: Not Found"_s, u"3 paused 10"_s}
            << false << 1 << 1 << 0 << (100.0 + 3.0 + 10.0) / 3 << u"HTTP Error 404: Not Found"_s;
        // Last means latest in time, not highest in number: row 1 fails after row 2, so its
        // "second" is the reason.
        QTest::newRow("every row ended, the last failure gives the reason")
            << QStringList{u"2 failed 0 first"_s, u"1 failed 0 second"_s, u"3 cancelled 5"_s} << true << 0 << 2 << 1
            << 5.0 / 3 << u"second"_s;
        // Returning to waiting takes the row out of the failed count and keeps the group from
        // ending, but the reason "why" stays.
        QTest::newRow("a retried row is failed no more")
            << QStringList{u"1 failed 0 why"_s, u"1 waiting 0"_s, u"2 completed 100"_s, u"3 completed 100"_s}
            << false << 2 << 0 << 0 << 200.0 / 3 << u"why"_s;
        // The removed row stays in the mean with its last 30 percent, and because it counts as
        // cancelled the group can end.
        QTest::newRow("a row taken off the list counts as cancelled")
            << QStringList{u"1 completed 100"_s, u"2 completed 100"_s, u"3 downloading 30"_s, u"3 removed"_s}
            << true << 2 << 0 << 1 << (200.0 + 30.0) / 3 << QString();
        QTest::newRow("a finished row taken off stays finished")
            << QStringList{u"1 completed 100"_s, u"1 removed"_s} << false << 1 << 0 << 0 << 100.0 / 3 << QString();
        // Ids outside the group leave all figures at their initial values, whether they are
        // updated or removed.
        QTest::newRow("rows of other runs change nothing")
            << QStringList{u"7 completed 100"_s, u"8 failed 0 other"_s, u"9 removed"_s} << false << 0 << 0 << 0
            << 0.0 << QString();
    }

    void group_figures()
    {
        QFETCH(QStringList, changes);
        QFETCH(bool, ended);
        QFETCH(int, completed);
        QFETCH(int, failed);
        QFETCH(int, cancelled);
        QFETCH(double, percent);
        QFETCH(QString, reason);
        DownloadGroup group({1, 2, 3});
        for (const QString &change : std::as_const(changes)) {
            const QStringList words = change.split(u' ');
            const quint64 id = words.at(0).toULongLong();
            // Handled before the other words are read, since a "3 removed" change has no third
            // word and words.at(2) would be out of range.
            if (words.at(1) == u"removed"_s) {
                group.removed(id);
                continue;
            }
            DownloadRecord record;
            record.id = id;
            const auto state = DownloadRecord::state_from_name(words.at(1));
            QVERIFY2(state, qPrintable(change));
            record.state = *state;
            record.percent = words.at(2).toDouble();
            // Splitting at spaces broke up the error text; joining everything from the fourth word
            // on restores it.
            record.error = words.mid(3).join(u' ');
            // update() reports whether the row belongs to the group, which here is true for the
            // ids 1 to 3.
            QCOMPARE(group.update(record), id <= 3);
        }
        // The total stays at 3 even in the rows where a download was taken off the list.
        QCOMPARE(group.total(), 3);
        QCOMPARE(group.ended(), ended);
        QCOMPARE(group.completed(), completed);
        QCOMPARE(group.failed(), failed);
        QCOMPARE(group.cancelled(), cancelled);
        // A small tolerance, because means such as 200 / 3 have no exact binary value and may
        // round differently depending on the order of the sums.
        QVERIFY2(qAbs(group.percent() - percent) < 1e-9, qPrintable(QString::number(group.percent())));
        QCOMPARE(group.reason(), reason);
    }
};

// Supplies a main() with a QCoreApplication, so the process and the signal spies have an event
// loop without a display. The .moc is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestBatchRules)
#include "tst_batch_rules.moc"
