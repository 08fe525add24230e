// The rules of playlist and batch runs that need no outside program: the
// address list of a paste, the quality selectors, the files a run counts as
// finished (and those a download of the program, here a stand-in yt-dlp,
// still writes), and the private address-list file handed to yt-dlp.

#include "StandIn.h"
#include "TestEnvironment.h"

#include "app/ProcessRunner.h"
#include "batch/BatchFile.h"
#include "batch/BatchLinks.h"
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

#include <unistd.h>

using namespace orvex;
using namespace Qt::StringLiterals;

namespace {

bool make_file(const QString &folder, const QString &name, qint64 size)
{
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

} // namespace

class TestBatchRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }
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
        QCOMPARE(BatchLinks::after_paste(present, clipboard), lines);
    }

    void run_addresses()
    {
        // Duplicates typed by hand stay in a run; blank lines do not.
        QCOMPARE(BatchLinks::addresses(u"\n https://a.example/1 \n\nhttps://a.example/1\n"_s),
                 (QStringList{u"https://a.example/1"_s, u"https://a.example/1"_s}));
        QVERIFY(BatchLinks::addresses(u"  \n "_s).isEmpty());
    }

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
        lang().set_current_language(language);
        QCOMPARE(BatchLinks::selector(audio, lang().get(key)), selector);
    }

    void playlist_qualities()
    {
        const auto &video = PlaylistQualityOptions::options(u"video"_s);
        const auto &audio = PlaylistQualityOptions::options(u"audio"_s);
        QCOMPARE(video.size(), 7);
        QCOMPARE(QLatin1String(video.first().selector), "best"_L1);
        QCOMPARE(QLatin1String(audio.first().key), "best_audio_quality"_L1);
        QCOMPARE(QLatin1String(audio.first().selector), "bestaudio"_L1);
        // Any type but audio is video.
        QCOMPARE(&PlaylistQualityOptions::options(u"something"_s), &video);
        // Every label is in the catalogue in both languages.
        for (const auto *list : {&video, &audio}) {
            for (const PlaylistQualityOptions::Option &option : *list) {
                const Catalogue::Entry *entry = Catalogue::builtin().find(QString::fromLatin1(option.key));
                QVERIFY2(entry && !entry->en.isEmpty() && !entry->ar.isEmpty(), option.key);
            }
        }
    }

    // Which new names count as finished files of a run.
    void finished_files_data()
    {
        using Files = QList<std::pair<QString, qint64>>;
        QTest::addColumn<Files>("before");
        QTest::addColumn<Files>("during");
        QTest::addColumn<QStringList>("counted");
        const Files none;
        QTest::newRow("media by extension") << none << Files{{u"A.mp4"_s, 10}, {u"B.M4A"_s, 10}, {u"c.webm"_s, 10}}
                                            << QStringList{u"A.mp4"_s, u"B.M4A"_s, u"c.webm"_s};
        QTest::newRow("what was there before") << Files{{u"old.mp4"_s, 10}} << Files{{u"new.mp4"_s, 10}}
                                               << QStringList{u"new.mp4"_s};
        QTest::newRow("partial downloads and fragments")
            << none
            << Files{{u"a.mp4.part"_s, 500000}, {u"a.mp4.ytdl"_s, 500000}, {u"a.f137.mp4.part-Frag3"_s, 500000},
                     {u"b.mp4.part-Frag12.part"_s, 500000}, {u"c.temp.mp4"_s, 500000}}
            << QStringList{};
        QTest::newRow("streams waiting to be merged") << none
                                                      << Files{{u"Clip.f137.mp4"_s, 500000}, {u"Clip.f251.webm"_s, 10},
                                                               {u"Clip.mp4"_s, 10}}
                                                      << QStringList{u"Clip.mp4"_s};
        // A name that only looks like a stream id is a file like any other.
        QTest::newRow("a title with .f in it") << none << Files{{u"Song.final.mp3"_s, 10}}
                                               << QStringList{u"Song.final.mp3"_s};
        QTest::newRow("other kinds by size") << none << Files{{u"big.ogg"_s, 102401}, {u"small.ogg"_s, 102400}}
                                             << QStringList{u"big.ogg"_s};
        // yt-dlp writes "<title>.f<format id>.<ext>"; ids are not only digits.
        QTest::newRow("streams with named formats")
            << none << Files{{u"Talk.fhls-720p.mp4"_s, 500000}, {u"Talk.fhls-audio.m4a.part"_s, 500000}}
            << QStringList{};
        QTest::newRow("streams with dashed formats")
            << none << Files{{u"Talk.f0-1.mp4"_s, 500000}, {u"Talk.f0-2.m4a"_s, 500000}} << QStringList{};
        QTest::newRow("a stream beside its merged file")
            << none << Files{{u"Clip.f137.mp4"_s, 500000}, {u"Clip.mkv"_s, 500000}} << QStringList{u"Clip.mkv"_s};
        QTest::newRow("a stream while the merge writes")
            << none << Files{{u"Clip.f137.mp4"_s, 500000}, {u"Clip.temp.mp4"_s, 500000}} << QStringList{};
        // The title "Lecture.f1" has a stream's shape, and nothing of a merge stands beside it.
        QTest::newRow("a title shaped like a stream") << none << Files{{u"Lecture.f1.mp4"_s, 10}}
                                                      << QStringList{u"Lecture.f1.mp4"_s};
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
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const auto &[name, size] : before)
            QVERIFY(make_file(folder.path(), name, size));
        const QSet<QString> initial = NewFileCount::names(folder.path());
        for (const auto &[name, size] : during)
            QVERIFY(make_file(folder.path(), name, size));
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
        QVERIFY(make_file(folder.path(), u"Lecture.f1.mp4"_s, 10));
        QVERIFY(make_file(folder.path(), u"Done.mp4"_s, 10));
        const QString script = test::StandIn::write_script(
            folder.filePath(u"bin"_s), u"yt-dlp"_s,
            "echo '[download] Destination: " + QFile::encodeName(folder.filePath(u"Lecture.f1.mp4"_s))
                + "'\nexec sleep 30\n");
        QVERIFY(!script.isEmpty());
        ProcessRunner runner;
        QSignalSpy lines(&runner, &ProcessRunner::line);
        runner.start(script, {});
        QVERIFY(lines.wait(10000));
        QCOMPARE(FilesInUse::instance().stems(), QStringList{folder.filePath(u"Lecture"_s)});
        QCOMPARE(FilesInUse::instance().titles_in(folder.path()), QSet<QString>{u"Lecture"_s});
        QCOMPARE(NewFileCount::newly_finished(folder.path(), {}, {}), QStringList{u"Done.mp4"_s});

        QSignalSpy ended(&runner, &ProcessRunner::finished);
        runner.kill();
        QVERIFY(ended.wait(10000));
        QVERIFY(FilesInUse::instance().stems().isEmpty());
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
        const QStringList others{u"/d/Clip two.mp4"_s, u"/d/Clipped.mp4"_s, u"/e/Clip.mp4"_s, u"/d/sub/Clip.mp4"_s};
        QTest::newRow("a stream") << u"/d/Clip.f137.mp4"_s << u"/d/Clip"_s << belonging << others;
        QTest::newRow("the merged file") << u"/d/Clip.mp4"_s << u"/d/Clip"_s << belonging << others;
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
        int owner = 0;
        FilesInUse::instance().add(&owner, u"Clip.f137.mp4"_s, u"/d"_s);
        QCOMPARE(FilesInUse::instance().stems(), QStringList{u"/d/Clip"_s});
        FilesInUse::instance().release(&owner);
        QVERIFY(FilesInUse::instance().stems().isEmpty());
    }

    void finished_files_ignore_folders_and_missing_folder()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkdir(u"season.mp4"_s));
        QVERIFY(NewFileCount::newly_finished(folder.path(), {}, {}).isEmpty());
        QVERIFY(NewFileCount::newly_finished(folder.filePath(u"gone"_s), {}, {}).isEmpty());
        QVERIFY(NewFileCount::names(folder.filePath(u"gone"_s)).isEmpty());
    }

    // The address list yt-dlp reads: a new private file each time, gone with its run.
    void batch_file_is_private_and_removed()
    {
        QString error;
        std::unique_ptr<BatchFile> first = BatchFile::create(u"batch"_s, "https://a.example/1\n", &error);
        QVERIFY2(first, qPrintable(error));
        std::unique_ptr<BatchFile> second = BatchFile::create(u"batch"_s, "https://a.example/2\n", &error);
        QVERIFY2(second, qPrintable(error));
        const QString path = first->path();
        QVERIFY(path != second->path());
        QCOMPARE(QFileInfo(path).absolutePath(),
                 QDir(QDir::tempPath()).filePath(u"Orvex_Downloader"_s));
        QVERIFY2(QFileInfo(path).fileName().startsWith(u"batch_"_s) && path.endsWith(u".txt"_s), qPrintable(path));
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther
                                                  | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("https://a.example/1\n"));
        file.close();
        first.reset();
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(QFileInfo::exists(second->path()));
    }

    // Another user's folder of that name in the shared temporary folder is never used.
    void batch_file_avoids_a_folder_of_another_user()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        const QString shared = QDir(QDir::tempPath()).filePath(u"Orvex_Downloader"_s);
        QDir(shared).removeRecursively();
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(::chown(QFile::encodeName(shared).constData(), 65534, 65534) == 0);
        QVERIFY(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)));
        QString error;
        std::unique_ptr<BatchFile> file = BatchFile::create(u"playlist"_s, "x\n", &error);
        QVERIFY2(file, qPrintable(error));
        QVERIFY2(QFileInfo(file->path()).absolutePath() != shared, qPrintable(file->path()));
        QCOMPARE(QFileInfo(QFileInfo(file->path()).absolutePath()).ownerId(), ::geteuid());
        file.reset();
        QDir(shared).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestBatchRules)
#include "tst_batch_rules.moc"
