// The readings behind the subtitles and thumbnails sub-tabs: the language
// listing in the shapes yt-dlp prints it, the files a download names, the
// preview's size, the video an attachment belongs to, and the hidden copy an
// embed writes (with the real ffmpeg, fed slowly through a pipe).

#include "ToolRun.h"

#include "extras/MediaEmbedder.h"
#include "extras/SubtitleManager.h"
#include "extras/ThumbnailManager.h"
#include "extras/ThumbnailPreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace orvex;
using namespace Qt::StringLiterals;

// A slot with a companion ending in _data runs once for each row that companion adds. Most slots
// feed fixed text or small files to static functions; the last one runs real processes and needs
// the event loop.
class TestExtras : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The two tables of a listing, kept apart: what the site calls subtitles,
    // and its automatic captions. The rows of yt-dlp 2023.03.04 as it prints
    // them without --quiet.
    void subtitle_listing_data()
    {
        // Each output goes through both parsers, so an empty expected list also checks that rows
        // of the other table do not leak into it. The order of the codes matters, since whole
        // lists are compared.
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QStringList>("automatic");
        // The column heading "Language Formats" follows the marker line and must not come back as
        // a code itself.
        QTest::newRow("with the marker line")
            << u"[generic] Extracting URL: http://127.0.0.1/p\n[info] Available subtitles for page-1:\n"
               "Language Formats\nen       vtt\nar       vtt\n"_s
            << QStringList{u"en"_s, u"ar"_s} << QStringList();
        // The code is taken from the first column, whatever spaces and brackets the name beside it
        // contains. Of the three rows en-US and fr are expected, and zh-Hans is not.
        QTest::newRow("newer table with names")
            << u"[info] Available subtitles for x:\nLanguage Name                    Formats\n"
               "en-US    English (United States) vtt, srt\n"
               "zh-Hans  Chinese (Simplified)    vtt\nfr       French                  vtt\n"_s
            << QStringList{u"en-US"_s, u"fr"_s} << QStringList();
        QTest::newRow("automatic captions only")
            << u"[info] Available automatic captions for clip-7:\nLanguage Formats\nde       vtt\n"
               "fr-CA    vtt\nclip-7 has no subtitles\n"_s
            << QStringList() << QStringList{u"de"_s, u"fr-CA"_s};
        // The id "abc" has the shape of a three-letter language code, so the closing sentence "abc
        // has no subtitles" could pass for a table row. Only de may come back.
        QTest::newRow("automatic captions only, a short id")
            << u"[info] Available automatic captions for abc:\nLanguage Formats\nde       vtt\n"
               "abc has no subtitles\n"_s
            << QStringList() << QStringList{u"de"_s};
        // A marker line ends the table before it as well as opening its own: es must not join the
        // automatic captions, nor de the subtitles. The next row checks the same with the tables
        // swapped.
        QTest::newRow("automatic captions first, subtitles after")
            << u"[info] Available automatic captions for x:\nLanguage Formats\nde       vtt\n"
               "[info] Available subtitles for x:\nLanguage Formats\nes       vtt\n"_s
            << QStringList{u"es"_s} << QStringList{u"de"_s};
        QTest::newRow("subtitles first, automatic captions after")
            << u"[info] Available subtitles for x:\nLanguage Formats\nes       vtt\n"
               "[info] Available automatic captions for x:\nLanguage Formats\nde       vtt\n"_s
            << QStringList{u"es"_s} << QStringList{u"de"_s};
        // Without the line that names it, no table is taken for the subtitles.
        QTest::newRow("quiet: the table alone")
            << u"Language Formats\nen       vtt\nar       vtt\n"_s << QStringList() << QStringList();
        // A second heading does not tell the tables apart; without markers both results stay
        // empty.
        QTest::newRow("quiet with both tables")
            << u"Language Formats\nde       vtt\nLanguage Formats\nes       vtt\n"_s << QStringList()
            << QStringList();
        // A bracketed line between the marker and the heading is passed over without ending the
        // table. The row also has a single space between its columns.
        QTest::newRow("rows in brackets skipped")
            << u"[info] Available subtitles for x:\n[info] something\nLanguage Formats\nen vtt\n"_s
            << QStringList{u"en"_s} << QStringList();
        QTest::newRow("no subtitles") << u"[info] x has no subtitles\n"_s << QStringList() << QStringList();
        QTest::newRow("nothing") << QString() << QStringList() << QStringList();
        // The carriage return left at the end of each line must spoil neither the marker nor the
        // heading nor the row.
        QTest::newRow("carriage returns")
            << u"[info] Available subtitles for x:\r\nLanguage Formats\r\nen       vtt\r\n"_s
            << QStringList{u"en"_s} << QStringList();
    }

    void subtitle_listing()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, languages);
        QFETCH(QStringList, automatic);
        QCOMPARE(SubtitleManager::parse_listing(output), languages);
        QCOMPARE(SubtitleManager::parse_automatic_captions(output), automatic);
    }

    void files_named_by_a_download()
    {
        // Each path is named twice, en by a writing and a destination line, ar by a writing and an
        // already-present line, yet each is expected once, in order of first mention. The name
        // holds a colon, a space and quotes, so a path cannot be cut at any of these.
        const QString subtitles =
            u"[info] page-1: Downloading subtitles: en, ar\n"
            "[info] Writing video subtitles to: /d/Clip: \"one\".en.vtt\n"
            "[download] Destination: /d/Clip: \"one\".en.vtt\n"
            "[info] Writing video subtitles to: /d/Clip: \"one\".ar.vtt\n"
            "[info] Video subtitle file is already present: /d/Clip: \"one\".ar.vtt\n"_s;
        QCOMPARE(SubtitleManager::written_files(subtitles),
                 QStringList({u"/d/Clip: \"one\".en.vtt"_s, u"/d/Clip: \"one\".ar.vtt"_s}));
        QCOMPARE(SubtitleManager::written_files(u"[info] There are no subtitles for the requested languages\n"_s),
                 QStringList());

        // No line prints the final path in full: it is the path from the writing line with the
        // converter's new extension, so /d/Clip.jpg becomes /d/Clip.png.
        const QString converted = u"[info] Writing video thumbnail 0 to: /d/Clip.jpg\n"
                                  "[ThumbnailsConvertor] Converting thumbnail \"/d/Clip.jpg\" to png\n"
                                  "Deleting original file /d/Clip.jpg (pass -k to keep)\n"_s;
        QCOMPARE(ThumbnailManager::written_file(converted), u"/d/Clip.png"_s);
        // The thumbnail number need not be 0, and the inner dot of "a.b" stays part of the name.
        QCOMPARE(ThumbnailManager::written_file(u"[info] Writing video thumbnail 2 to: /d/a.b.webp\n"_s),
                 u"/d/a.b.webp"_s);
        // The phrase counts only in a line that yt-dlp itself tagged, so a title that happens to
        // contain it names no file.
        QCOMPARE(ThumbnailManager::written_file(u"a title with Writing video thumbnail 1 to: /x\n"_s), QString());
    }

    // A thumbnail run that ends well is judged by the picture it saved.
    void picture_missing_after_a_run_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reason");   // empty: the picture is there
        // The name is relative and is looked up in the run folder passed along with the output.
        QTest::newRow("saved") << u"[info] Writing video thumbnail 0 to: saved.jpg\n"_s << QString();
        // Only saved.jpg exists in the folder, never saved.webp, so an empty reason shows that the
        // name after conversion is the one looked for.
        QTest::newRow("saved and converted")
            << u"[info] Writing video thumbnail 0 to: saved.webp\n"
               "[ThumbnailsConvertor] Converting thumbnail \"saved.webp\" to jpg\n"
               "Deleting original file saved.webp (pass -k to keep)\n"_s
            << QString();
        QTest::newRow("named, not there")
            << u"[info] Writing video thumbnail 0 to: absent.jpg\n"_s
            << u"the picture yt-dlp named was not written: absent.jpg"_s;
        // yt-dlp 2023.03.04, --no-warnings, a page without a poster.
        QTest::newRow("none on the page")
            << u"[generic] noposter: Extracting information\n[info] noposter-1: Downloading 1 format(s): 0\n"
               "[info] There's no video thumbnails to download\n"
               "[ThumbnailsConvertor] There aren't any thumbnails to convert\n"_s
            << u"the page has no thumbnail"_s;
        QTest::newRow("none on the page, newer wording")
            << u"[info] There are no video thumbnails to download\n"_s << u"the page has no thumbnail"_s;
        // The same with a poster that answers 404 (the warning is not printed).
        QTest::newRow("fetch failed")
            << u"[info] goneposter-1: Downloading 1 format(s): 0\n[info] Downloading video thumbnail 0 ...\n"_s
            << u"the picture could not be fetched"_s;
        // With no recognised line to explain the absence, the general reason is given.
        QTest::newRow("nothing said") << QString() << u"yt-dlp saved no picture"_s;
        QTest::newRow("a title is no line of yt-dlp")
            << u"[info] Title: There's no video thumbnails to download\n"_s << u"yt-dlp saved no picture"_s;
    }

    void picture_missing_after_a_run()
    {
        QFETCH(QString, output);
        QFETCH(QString, reason);
        QTemporaryDir run_folder;
        QVERIFY(run_folder.isValid());
        // Opening for writing creates an empty saved.jpg, and its presence is enough. Each row
        // gets a fresh folder, so absent.jpg cannot be there by accident.
        QFile saved(run_folder.filePath(u"saved.jpg"_s));
        QVERIFY(saved.open(QIODevice::WriteOnly));
        QCOMPARE(ThumbnailManager::missing_picture_reason(output, run_folder.path()), reason);
    }

    void preview_size_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("shown");
        // The picture is scaled by one factor to fit a box of 400 by 300. Here the width decides:
        // 400/1280 is 0.3125, and 720 times that is 225. For the tall row the height decides:
        // 300/600 is 0.5, which gives 150 by 300. A picture smaller than the box is not enlarged.
        QTest::newRow("1280x720") << QSize(1280, 720) << QSize(400, 225);
        QTest::newRow("120x90 stays") << QSize(120, 90) << QSize(120, 90);
        QTest::newRow("tall") << QSize(300, 600) << QSize(150, 300);
        QTest::newRow("exactly fits") << QSize(400, 300) << QSize(400, 300);
    }

    void preview_size()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, shown);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        QCOMPARE(ThumbnailPreview::fit(image).size(), shown);
    }

    void thumbnail_address_of_the_record()
    {
        QCOMPARE(ThumbnailPreview::thumbnail_address("{\"title\": \"t\", \"thumbnail\": \"https://i/x.jpg\"}"),
                 u"https://i/x.jpg"_s);
        // A valid record without the key is an ordinary case and gives an empty address; two
        // records in one output, or text that is not JSON, throw instead.
        QCOMPARE(ThumbnailPreview::thumbnail_address("{\"title\": \"t\"}"), QString());
        QVERIFY_THROWS_EXCEPTION(std::exception, ThumbnailPreview::thumbnail_address("{\"a\": 1}\n{\"a\": 2}\n"));
        QVERIFY_THROWS_EXCEPTION(std::exception, ThumbnailPreview::thumbnail_address("ERROR: nothing"));
    }

    void the_video_of_an_attachment()
    {
        QTemporaryDir dir;
        // The files stay empty because the search goes by name. "Clip one" has both a webm and an
        // mp4, and the mp4 is expected although the webm is created first.
        for (const char *name : {"Clip one.webm", "Clip one.mp4", "Clip one.en.vtt", "Clip one.png", "Other.mkv",
                                 "Other.ar.vtt", "Lone.en.vtt"}) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir(u"Folder.mp4"_s));
        // The unnamed QFile creates the file and closes it again at the end of the statement.
        QFile(dir.filePath(u"Folder.en.vtt"_s)).open(QIODevice::WriteOnly);
        using Kind = MediaEmbedder::Kind;
        // A subtitle loses its language code as well as its extension to reach the video's base
        // name, "Clip one.en.vtt" giving "Clip one"; a thumbnail loses only the extension.
        QCOMPARE(MediaEmbedder::find_video(dir.filePath(u"Clip one.en.vtt"_s), Kind::Subtitle),
                 dir.filePath(u"Clip one.mp4"_s));
        QCOMPARE(MediaEmbedder::find_video(dir.filePath(u"Clip one.png"_s), Kind::Thumbnail),
                 dir.filePath(u"Clip one.mp4"_s));
        QCOMPARE(MediaEmbedder::find_video(dir.filePath(u"Other.ar.vtt"_s), Kind::Subtitle),
                 dir.filePath(u"Other.mkv"_s));
        QCOMPARE(MediaEmbedder::find_video(dir.filePath(u"Lone.en.vtt"_s), Kind::Subtitle), QString());
        // A folder is no video.
        QCOMPARE(MediaEmbedder::find_video(dir.filePath(u"Folder.en.vtt"_s), Kind::Subtitle), QString());
        // The copy sits in the video's own folder, hidden by the leading dot, and keeps the
        // video's extension last.
        QCOMPARE(MediaEmbedder::temporary_output(u"/d/Clip one.mp4"_s), u"/d/.Clip one.embedding.mp4"_s);
    }

    // An embed whose asker goes away before ffmpeg is done (a tab closed with
    // its window) ends its ffmpeg and leaves no hidden copy behind.
    void an_embed_given_up_leaves_no_copy()
    {
        QString ffmpeg;
        ORVEX_FIND_TOOL(ffmpeg, "ffmpeg");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The video comes through a pipe, a little at a time, for a minute.
        const QString video = dir.filePath(u"Slow.mkv"_s);
        // The video path is a named pipe, so a reader gets data only as fast as the writer below
        // supplies it and the embed cannot finish early. encodeName gives the bytes the system
        // call needs.
        QCOMPARE(::mkfifo(QFile::encodeName(video).constData(), 0600), 0);
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -re ffmpeg produces the 60 seconds of test picture at playback speed, about a
        // minute in all. The path already exists as the pipe, so -y is needed to write to it
        // without a question.
        writer.start(ffmpeg, {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-re"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                              u"testsrc=size=64x48:rate=10:duration=60"_s, u"-c:v"_s, u"mpeg4"_s, u"-f"_s,
                              u"matroska"_s, u"-y"_s, video});
        // A failing check returns from the slot at once, so the writer is stopped by a guard.
        // Being declared after both the writer and the folder, the guard runs before either is
        // destroyed.
        const auto stop_writer = qScopeGuard([&writer] {
            writer.kill();
            writer.waitForFinished(5000);
        });
        const QString subtitle = dir.filePath(u"Slow.en.srt"_s);
        {
            // The inner scope closes the file, so the whole subtitle is on disk before ffmpeg
            // reads it.
            QFile file(subtitle);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1\n00:00:00,000 --> 00:00:01,000\nHello\n");
        }
        // This object stands for the asker; holding it by unique_ptr lets the test destroy it at a
        // chosen moment.
        auto context = std::make_unique<QObject>();
        bool answered = false;
        MediaEmbedder::embed(MediaEmbedder::Kind::Subtitle, video, subtitle, ffmpeg, context.get(),
                             [&answered](const MediaEmbedder::Outcome &) { answered = true; });
        const QString hidden = MediaEmbedder::temporary_output(video);
        // Once the hidden copy exists, ffmpeg is really at work; dropping the context earlier
        // could pass without anything to clean up. The limit of 20 seconds is well within the
        // minute the feed lasts.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(hidden), 20000);
        QCOMPARE(MediaEmbedder::unfinished_outputs(), QStringList{hidden});

        // Destroying the context is the only signal given to stop; the file's removal may follow
        // later, hence the retrying check.
        context.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(hidden), 5000);
        QVERIFY(MediaEmbedder::unfinished_outputs().isEmpty());
        // The callback belongs to the asker, so it must not run once the asker is gone, not even
        // to report a failure.
        QVERIFY(!answered);
        // Hidden makes a leftover dot file show up, and System is needed for the named pipe to be
        // listed at all. The result is sorted by name, so Slow.en.srt comes first.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList({u"Slow.en.srt"_s, u"Slow.mkv"_s}));
    }
};

// No window is needed: QImage works without a GUI application, and the core application supplies
// the event loop for the processes.
QTEST_GUILESS_MAIN(TestExtras)
#include "tst_extras.moc"
