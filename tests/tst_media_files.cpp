/*
 * Builds small folders of files with known ages and checks which one is picked as newest, then
 * checks the chooser filter strings and the mapping from a quality label to a yt-dlp selector.
 * Folder cases pass through make_entry, which sets modification times relative to now, so rows
 * give ages rather than dates. Three extension sets are at play: one decides whether the menu
 * entry is on, and the two newest-file lists each accept their own kinds. The label cases depend
 * on the current language, which is shared state and is put back to English after each test.
 */
#include "TestEnvironment.h"

#include "i18n/Catalogue.h"
#include "i18n/LanguageManager.h"
#include "playback/MediaFiles.h"
#include "playback/StreamQualityChoices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace Qt::StringLiterals;

namespace {

// Makes `name` in `folder`, modified `age_s` seconds ago; a name ending in "/" is a folder.
bool make_entry(const QString &folder, const QString &name, int age_s)
{
    const QString path = QDir(folder).filePath(name);
    // mkpath also makes missing parents and succeeds when the folder is already there. The age is
    // not applied to a folder.
    if (name.endsWith(u'/'))
        return QDir().mkpath(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Written out first: a write after the time is set would set it again.
    if (file.write("media") != 5 || !file.flush())
        return false;
    // setFileTime needs the file to be open still. A larger age means an older file: 300 gives a
    // time five minutes ago, 10 a time ten seconds ago.
    return file.setFileTime(QDateTime::currentDateTime().addSecs(-age_s), QFileDevice::FileModificationTime);
}

} // namespace

class TestMediaFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }
    // Runs after each data row as well as after each plain test, so a row that switched to Arabic
    // cannot change the labels the next one sees.
    void cleanup() { lang().set_current_language(QStringLiteral("en")); }

    // entries: name → age in seconds. Expected: the newest match of each list, or "" for none.
    void newest_file_data()
    {
        using Entries = QList<std::pair<QString, int>>;
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<bool>("entry_enabled");
        QTest::addColumn<QString>("play_menu_newest");
        QTest::addColumn<QString>("new_player_newest");

        QTest::newRow("empty folder") << Entries{} << false << QString() << QString();
        QTest::newRow("the newest by modification time")
            << Entries{{u"old.mp4"_s, 300}, {u"new.mkv"_s, 10}, {u"middle.mp3"_s, 100}} << true << u"new.mkv"_s << u"new.mkv"_s;
        // The menu entry is led by the short list, the newest-file choice by the long one.
        QTest::newRow("only webm") << Entries{{u"a.webm"_s, 50}, {u"b.webm"_s, 5}} << false << u"b.webm"_s << u"b.webm"_s;
        // talk.m4a is the newest for the play menu, but the new player's list takes neither m4a
        // nor opus, so it falls back to clip.avi although that is the oldest of the three.
        QTest::newRow("lists differ")
            << Entries{{u"talk.m4a"_s, 5}, {u"song.opus"_s, 20}, {u"clip.avi"_s, 300}} << true << u"talk.m4a"_s << u"clip.avi"_s;
        // wma and 3gp count for the play menu only: the entry stays off and the new player finds
        // nothing.
        QTest::newRow("only long-list kinds") << Entries{{u"a.wma"_s, 5}, {u"b.3gp"_s, 10}} << false << u"a.wma"_s << QString();
        // Extensions match whatever their case, also where file names are case sensitive.
        QTest::newRow("upper-case extensions") << Entries{{u"CLIP.MP4"_s, 5}, {u"Song.Mp3"_s, 50}} << true << u"CLIP.MP4"_s
                                               << u"CLIP.MP4"_s;
        // Only the last extension counts, so clip.mp4.part is passed over, and clip.mp4 wins at 60
        // seconds although three other files are newer.
        QTest::newRow("other files ignored")
            << Entries{{u"notes.txt"_s, 1}, {u"clip.mp4.part"_s, 2}, {u"clip.mp4"_s, 60}, {u"archive.zip"_s, 3}} << true
            << u"clip.mp4"_s << u"clip.mp4"_s;
        QTest::newRow("a folder named like a film is not a file")
            << Entries{{u"season.mp4/"_s, 1}, {u"old.mov"_s, 60}} << true << u"old.mov"_s << u"old.mov"_s;
        QTest::newRow("only a folder named like a film")
            << Entries{{u"season.mp4/"_s, 1}} << false << QString() << QString();
        // The folder has to come first in the list: opening sub/deep.mp4 for writing does not
        // create sub.
        QTest::newRow("one level only") << Entries{{u"sub/"_s, 1}, {u"sub/deep.mp4"_s, 1}} << false << QString() << QString();
        // QDir leaves hidden entries out unless asked for them, and a leading dot hides a file on
        // Unix, so this row fails if the listing drops that flag.
        QTest::newRow("hidden files count") << Entries{{u".hidden.mp3"_s, 1}, {u"seen.mp3"_s, 10}} << true << u".hidden.mp3"_s
                                            << u".hidden.mp3"_s;
    }

    void newest_file()
    {
        using Entries = QList<std::pair<QString, int>>;
        // QFETCH is a macro, and the comma inside the pair type would split its arguments. The
        // alias avoids that and has to name the same type as the column.
        QFETCH(Entries, entries);
        QFETCH(bool, entry_enabled);
        QFETCH(QString, play_menu_newest);
        QFETCH(QString, new_player_newest);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const auto &[name, age] : entries)
            QVERIFY2(make_entry(folder.path(), name, age), qPrintable(name));

        QCOMPARE(MediaFiles::last_file_available(folder.path()), entry_enabled);
        const auto name_of = [](const MediaFiles::Newest &newest) {
            return newest.path.isEmpty() ? QString() : QFileInfo(newest.path).fileName();
        };
        const MediaFiles::Newest play_menu = MediaFiles::newest(folder.path(), MediaFiles::List::PlayMenuNewest);
        // True even in the rows without a match, which keeps "nothing found" apart from "no such
        // folder".
        QVERIFY(play_menu.folder_exists);
        QCOMPARE(name_of(play_menu), play_menu_newest);
        // The result has to lie directly in the folder asked for. Both sides go through QFileInfo
        // so that they are compared in the same absolute form.
        if (!play_menu.path.isEmpty())
            QCOMPARE(QFileInfo(play_menu.path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
        QCOMPARE(name_of(MediaFiles::newest(folder.path(), MediaFiles::List::NewPlayerNewest)), new_player_newest);
    }

    void missing_folder()
    {
        QTemporaryDir parent;
        const QString missing = QDir(parent.path()).filePath(QStringLiteral("gone"));
        QVERIFY(!MediaFiles::last_file_available(missing));
        // QDir takes an empty path as the current folder, so an empty setting needs its own answer
        // here: no file available.
        QVERIFY(!MediaFiles::last_file_available(QString()));
        const MediaFiles::Newest newest = MediaFiles::newest(missing, MediaFiles::List::PlayMenuNewest);
        QVERIFY(!newest.folder_exists);
        QVERIFY(newest.path.isEmpty());
        // A file where the folder should be is no folder either.
        QVERIFY(make_entry(parent.path(), QStringLiteral("file.mp4"), 1));
        // The name matches the list's extensions and the path exists, yet only a folder may set
        // folder_exists.
        QVERIFY(!MediaFiles::newest(QDir(parent.path()).filePath(QStringLiteral("file.mp4")),
                                    MediaFiles::List::PlayMenuNewest)
                     .folder_exists);
    }

    void chooser_filters()
    {
        // Text, order and letter case are all compared. m4a, opus and m4v appear under their own
        // kind but not in the combined media filter, so that filter is not simply the sum of the
        // other two.
        QCOMPARE(MediaFiles::play_menu_filters(),
                 (QStringList{
                     QStringLiteral("Media Files (*.mp3 *.mp4 *.avi *.mkv *.mov *.wav *.flac *.aac *.ogg *.wma *.wmv "
                                    "*.flv *.webm *.3gp)"),
                     QStringLiteral("Audio Files (*.mp3 *.wav *.flac *.aac *.ogg *.wma *.m4a *.opus)"),
                     QStringLiteral("Video Files (*.mp4 *.avi *.mkv *.mov *.wmv *.flv *.webm *.3gp *.m4v)"),
                     QStringLiteral("All Files (*.*)"),
                 }));
        // Here the combined filter does hold exactly the five video and four audio kinds, and the
        // labels are spelled with a small "files", unlike those of the play menu.
        QCOMPARE(MediaFiles::new_player_filters(),
                 (QStringList{
                     QStringLiteral("Media files (*.mp4 *.avi *.mkv *.mov *.mp3 *.wav *.flac *.ogg *.webm)"),
                     QStringLiteral("Video files (*.mp4 *.avi *.mkv *.mov *.webm)"),
                     QStringLiteral("Audio files (*.mp3 *.wav *.flac *.ogg)"),
                     QStringLiteral("All files (*.*)"),
                 }));
    }

    void stream_quality_selector_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("selector");
        QTest::newRow("best") << u"en"_s << u"best (Best quality)"_s << u"best"_s;
        QTest::newRow("worst") << u"en"_s << u"worst (Smallest size)"_s << u"worst"_s;
        QTest::newRow("video only") << u"en"_s << u"bestvideo (Video only)"_s << u"bestvideo"_s;
        QTest::newRow("audio only") << u"en"_s << u"🎵 Audio Only"_s << u"bestaudio"_s;
        // The label comes from the catalogue, so a new translation does not break the row. The key
        // has to exist, since the result of find is used directly.
        QTest::newRow("arabic audio only") << u"ar"_s << Catalogue::builtin().find(u"audio_only")->ar << u"bestaudio"_s;
        // A label of the other language is not one of the current choices.
        QTest::newRow("english label in arabic") << u"ar"_s << u"🎵 Audio Only"_s << u"best"_s;
        // Text that is no label at all falls back to "best", just as empty text does in the next
        // row.
        QTest::newRow("unknown text") << u"en"_s << u"1080p"_s << u"best"_s;
        QTest::newRow("empty") << u"en"_s << u""_s << u"best"_s;
    }

    void stream_quality_selector()
    {
        QFETCH(QString, language);
        QFETCH(QString, label);
        QFETCH(QString, selector);
        // Set before the lookup, because selector_for compares the text with the labels of the
        // current language.
        lang().set_current_language(language);
        QCOMPARE(StreamQualityChoices::selector_for(label), selector);
    }

    void stream_quality_choices_in_order()
    {
        QStringList keys;
        QStringList selectors;
        for (const StreamQualityChoices::Choice &choice : StreamQualityChoices::choices()) {
            keys.append(QLatin1String(choice.key));
            selectors.append(QLatin1String(choice.selector));
        }
        // Both lists are compared by position, so this fixes the order of the choices and also the
        // pairing, such as worst_size with worst.
        QCOMPARE(keys, (QStringList{u"best_quality"_s, u"worst_size"_s, u"video_only"_s, u"audio_only"_s}));
        QCOMPARE(selectors, (QStringList{u"best"_s, u"worst"_s, u"bestvideo"_s, u"bestaudio"_s}));
    }
};

QTEST_GUILESS_MAIN(TestMediaFiles)
#include "tst_media_files.moc"
