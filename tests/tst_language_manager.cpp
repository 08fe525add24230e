/*
 * Runs LanguageManager on a settings file in a fresh temporary folder for each test and checks
 * both its answers and the exact bytes left on disk. A test writes the file or leaves it out,
 * builds a manager on the path, changes a choice where the case asks for it, and reads the file
 * back. A second manager on the same path stands for a restart, so its answers show what the file
 * really kept. Slots ending in _data fill a table, and Qt Test runs the slot of the same name once
 * per row.
 */
#include "FileBytes.h"
#include "TestEnvironment.h"

#include "i18n/LanguageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using orvex::test::FileBytes;

namespace {

// Compared byte for byte, so the four-space indent and the missing newline at the end are part of
// the expectation. It also serves as input for the "default file" rows.
const QByteArray default_config("{\n    \"lang\": \"ar\"\n}");

} // namespace

// There are no data members, so the tests share nothing but the environment prepared once in
// initTestCase.
class TestLanguageManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }

    // The rows fall into three groups. A missing file is created with Arabic; a readable JSON
    // object is left untouched, even when its lang is absent or unusable; anything else is moved
    // aside, replaced by the default file, and the run goes on in English.
    void starting_language_from_the_settings_file_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("file_after");
        // A file that cannot be used is kept, byte for byte, as config.json.bad.
        QTest::addColumn<bool>("kept");
        // With exists false the content column is not used; no file is written beforehand.
        QTest::newRow("first start") << false << QByteArray() << "ar" << default_config << false;
        QTest::newRow("english") << true << QByteArray("{\n    \"lang\": \"en\"\n}") << "en"
                                 << QByteArray("{\n    \"lang\": \"en\"\n}") << false;
        QTest::newRow("no lang key") << true << QByteArray("{\"theme\": 1}") << "ar" << QByteArray("{\"theme\": 1}")
                                     << false;
        // The text breaks off inside a string, so it does not parse. English comes from the rule
        // for corrupt files, not from the "en" still legible in it; the empty file below gives the
        // same result with no such text.
        QTest::newRow("corrupt: English this run, default file")
            << true << QByteArray("{\"lang\": \"en\", \"extra\": [\"ق") << "en" << default_config << true;
        QTest::newRow("not a record") << true << QByteArray("[\"en\"]") << "en" << default_config << true;
        // An empty file is not the same as a missing one: it counts as corrupt, so the run is in
        // English and an empty config.json.bad appears.
        QTest::newRow("empty file") << true << QByteArray() << "en" << default_config << true;
        // Only the language in use falls back; the file keeps "fr", because a readable object is
        // not rewritten at start.
        QTest::newRow("unknown code falls back to Arabic") << true << QByteArray("{\"lang\": \"fr\"}") << "ar"
                                                           << QByteArray("{\"lang\": \"fr\"}") << false;
        QTest::newRow("code of the wrong type") << true << QByteArray("{\"lang\": 5}") << "ar"
                                                << QByteArray("{\"lang\": 5}") << false;
    }

    void starting_language_from_the_settings_file()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(QString, language);
        QFETCH(QByteArray, file_after);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QString config = QDir(dir.path()).filePath(QStringLiteral("config.json"));
        // The inner scope closes the file, which flushes the bytes before the manager reads them.
        if (exists) {
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Construction alone must read, create or replace the file; no save is called before the
        // bytes are compared.
        LanguageManager manager(config);
        QCOMPARE(manager.current_language(), language);
        QCOMPARE(FileBytes::read_all(config), file_after);
        QStringList expected_files{QStringLiteral("config.json")};
        if (kept) {
            expected_files.append(QStringLiteral("config.json.bad"));
            QCOMPARE(FileBytes::read_all(config + QStringLiteral(".bad")), content);
        }
        // The full listing, hidden files included, also proves that no stray file is left behind.
        // entryList sorts by name, which puts config.json before config.json.bad as in the
        // expected list.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected_files);

        // The next start reads the fresh file and keeps the old one where it is.
        LanguageManager restarted(config);
        // After a corrupt file the first run was in English but wrote "ar" to disk, so the restart
        // comes up in Arabic. In the other rows the language repeats.
        QCOMPARE(restarted.current_language(), kept ? QStringLiteral("ar") : language);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), expected_files);
    }

    void look_ups_follow_the_language()
    {
        QTemporaryDir dir;
        LanguageManager manager(QDir(dir.path()).filePath(QStringLiteral("config.json")));
        // No file exists at the start, so the manager begins in Arabic.
        QCOMPARE(manager.get("status_ready"), QStringLiteral("✅ الحالة: جاهز"));
        // A key the catalogue lacks is shown as it is, in both languages.
        QCOMPARE(manager.get("freed_space"), QStringLiteral("freed_space"));
        // The return value is the language switched to, not the one left.
        QCOMPARE(manager.toggle_language(), QStringLiteral("en"));
        QCOMPARE(manager.get("status_ready"), QStringLiteral("✅ Status: Ready"));
        QCOMPARE(manager.get("freed_space"), QStringLiteral("freed_space"));
    }

    void switching_saves_and_survives_a_restart()
    {
        QTemporaryDir dir;
        // The folder "sub" does not exist yet, so the manager has to create it before it can save.
        const QString config = QDir(dir.path()).filePath(QStringLiteral("sub/config.json"));
        {
            LanguageManager manager(config);
            QCOMPARE(manager.toggle_language(), QStringLiteral("en"));
            // Read while the manager is still alive: the switch itself must have finished the
            // write, not the destructor.
            QCOMPARE(FileBytes::read_all(config), QByteArray("{\n    \"lang\": \"en\"\n}"));
        }
        LanguageManager restarted(config);
        QCOMPARE(restarted.current_language(), QStringLiteral("en"));
        QCOMPARE(restarted.toggle_language(), QStringLiteral("ar"));
        QCOMPARE(FileBytes::read_all(config), default_config);
        // The folder of the settings file is made again when it went away.
        QVERIFY(QDir(QDir(dir.path()).filePath(QStringLiteral("sub"))).removeRecursively());
        restarted.save_language();
        QCOMPARE(FileBytes::read_all(config), default_config);
    }

    // Arabic mirrors the window unless the user chose otherwise; the choice
    // is kept beside the language, and a file without it is left as it was.
    void mirroring_choice_in_the_settings_file_data()
    {
        // The direction travels as an int, so the test body casts layout_direction() before
        // comparing.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<int>("arabic_direction");
        QTest::newRow("default file") << default_config << true << int(Qt::RightToLeft);
        QTest::newRow("turned off") << QByteArray("{\n    \"lang\": \"ar\",\n    \"mirror_layout\": false\n}") << false
                                    << int(Qt::LeftToRight);
        QTest::newRow("turned on") << QByteArray("{\n    \"lang\": \"ar\",\n    \"mirror_layout\": true\n}") << true
                                   << int(Qt::RightToLeft);
        // The text "no" is not a boolean, so it is not read as a refusal and the default,
        // mirrored, holds.
        QTest::newRow("not a true or false") << QByteArray("{\"lang\": \"ar\", \"mirror_layout\": \"no\"}") << true
                                             << int(Qt::RightToLeft);
    }

    void mirroring_choice_in_the_settings_file()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, mirror);
        QFETCH(int, arabic_direction);
        QTemporaryDir dir;
        const QString config = QDir(dir.path()).filePath(QStringLiteral("config.json"));
        {
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        LanguageManager manager(config);
        QCOMPARE(manager.mirror_layout(), mirror);
        QCOMPARE(int(manager.layout_direction()), arabic_direction);
        // Checked before the first switch, since toggle_language writes the file and would change
        // these bytes.
        QCOMPARE(FileBytes::read_all(config), content);
        // English is left to right whatever the choice; the choice survives the switches.
        QCOMPARE(manager.toggle_language(), QStringLiteral("en"));
        QCOMPARE(manager.layout_direction(), Qt::LeftToRight);
        QCOMPARE(manager.toggle_language(), QStringLiteral("ar"));
        QCOMPARE(int(manager.layout_direction()), arabic_direction);
        // Both switches have rewritten the file by now, so this reads the choice as the manager
        // saved it, not as the test wrote it.
        QCOMPARE(LanguageManager(config).mirror_layout(), mirror);
    }

    void mirroring_choice_is_saved()
    {
        QTemporaryDir dir;
        const QString config = QDir(dir.path()).filePath(QStringLiteral("config.json"));
        LanguageManager manager(config);
        QCOMPARE(FileBytes::read_all(config), default_config);
        manager.set_mirror_layout(false);
        QCOMPARE(manager.layout_direction(), Qt::LeftToRight);
        QCOMPARE(FileBytes::read_all(config), QByteArray("{\n    \"lang\": \"ar\",\n    \"mirror_layout\": false\n}"));
        QCOMPARE(manager.toggle_language(), QStringLiteral("en"));
        QCOMPARE(FileBytes::read_all(config), QByteArray("{\n    \"lang\": \"en\",\n    \"mirror_layout\": false\n}"));
        {
            LanguageManager restarted(config);
            QCOMPARE(restarted.current_language(), QStringLiteral("en"));
            QVERIFY(!restarted.mirror_layout());
        }
        // Going back to the default writes true and does not drop the key. The language stays
        // "en", because this manager was switched above.
        manager.set_mirror_layout(true);
        QCOMPARE(FileBytes::read_all(config), QByteArray("{\n    \"lang\": \"en\",\n    \"mirror_layout\": true\n}"));
        QVERIFY(LanguageManager(config).mirror_layout());
    }

    // How many downloads run at once: a whole number from 1 to 5 once the user
    // chose one; anything else the program never writes means the default.
    void simultaneous_downloads_in_the_settings_file_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("count");
        QTest::newRow("default file") << default_config << 3;
        QTest::newRow("two") << QByteArray("{\"lang\": \"ar\", \"simultaneous_downloads\": 2}") << 2;
        QTest::newRow("five") << QByteArray("{\"lang\": \"ar\", \"simultaneous_downloads\": 5}") << 5;
        QTest::newRow("one") << QByteArray("{\"lang\": \"ar\", \"simultaneous_downloads\": 1}") << 1;
        // A number out of range in the file gives the default and is not held to the nearest end:
        // 9 reads as 3 here, while set_simultaneous_downloads(9) stores 5.
        QTest::newRow("too many") << QByteArray("{\"lang\": \"ar\", \"simultaneous_downloads\": 9}") << 3;
        QTest::newRow("none") << QByteArray("{\"lang\": \"ar\", \"simultaneous_downloads\": 0}") << 3;
        QTest::newRow("below none") << QByteArray("{\"lang\": \"ar\", \"simultaneous_downloads\": -2}") << 3;
        // No value is converted to fit: the text "2" does not become 2, 2.5 is not cut to 2, and
        // true does not count as 1.
        QTest::newRow("a text") << QByteArray("{\"lang\": \"ar\", \"simultaneous_downloads\": \"2\"}") << 3;
        QTest::newRow("a fraction") << QByteArray("{\"lang\": \"ar\", \"simultaneous_downloads\": 2.5}") << 3;
        QTest::newRow("a true") << QByteArray("{\"lang\": \"ar\", \"simultaneous_downloads\": true}") << 3;
    }

    void simultaneous_downloads_in_the_settings_file()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, count);
        QTemporaryDir dir;
        const QString config = QDir(dir.path()).filePath(QStringLiteral("config.json"));
        {
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        LanguageManager manager(config);
        QCOMPARE(manager.simultaneous_downloads(), count);
        // A bad count spoils only itself; the file is not treated as corrupt, which would have
        // given English.
        QCOMPARE(manager.current_language(), QStringLiteral("ar"));
        // Read, the file is left as it was.
        QCOMPARE(FileBytes::read_all(config), content);
    }

    // The number is written only once chosen, beside the language and the
    // mirroring, and kept through switches and restarts.
    void simultaneous_downloads_are_saved()
    {
        QTemporaryDir dir;
        const QString config = QDir(dir.path()).filePath(QStringLiteral("config.json"));
        LanguageManager manager(config);
        QCOMPARE(manager.simultaneous_downloads(), 3);
        QCOMPARE(FileBytes::read_all(config), default_config);
        manager.set_simultaneous_downloads(1);
        QCOMPARE(manager.simultaneous_downloads(), 1);
        QCOMPARE(FileBytes::read_all(config),
                 QByteArray("{\n    \"lang\": \"ar\",\n    \"simultaneous_downloads\": 1\n}"));
        manager.set_mirror_layout(false);
        QCOMPARE(manager.toggle_language(), QStringLiteral("en"));
        // The keys come in a fixed order, not in the order of the calls: the count was set first,
        // yet mirror_layout stands before it.
        QCOMPARE(FileBytes::read_all(config), QByteArray("{\n    \"lang\": \"en\",\n    \"mirror_layout\": false,\n"
                                                         "    \"simultaneous_downloads\": 1\n}"));
        QCOMPARE(LanguageManager(config).simultaneous_downloads(), 1);
        // Out of the range it is held to the nearest end.
        manager.set_simultaneous_downloads(9);
        QCOMPARE(manager.simultaneous_downloads(), 5);
        QCOMPARE(LanguageManager(config).simultaneous_downloads(), 5);
        // The lower end works alike: 0 is stored as 1.
        manager.set_simultaneous_downloads(0);
        QCOMPARE(LanguageManager(config).simultaneous_downloads(), 1);
    }

    // The desktop choices: a true or false each once the user saved them,
    // anything else the default (off); written beside the other choices and
    // kept through every later write of the file.
    void desktop_choices_in_the_settings_file_data()
    {
        // Each choice has three states, so the columns hold 1 for true, 0 for false and -1 for no
        // value.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("keep_in_tray");     // -1: not in the file
        QTest::addColumn<int>("watch_clipboard");
        QTest::newRow("default file") << default_config << -1 << -1;
        QTest::newRow("both on") << QByteArray("{\"lang\": \"ar\", \"keep_in_tray\": true, \"watch_clipboard\": true}")
                                 << 1 << 1;
        QTest::newRow("tray off") << QByteArray("{\"lang\": \"ar\", \"keep_in_tray\": false}") << 0 << -1;
        // Both keys are present here, but neither holds a boolean; the number 1 does not pass for
        // true, so both read as unset.
        QTest::newRow("texts") << QByteArray("{\"lang\": \"ar\", \"keep_in_tray\": \"yes\", \"watch_clipboard\": 1}")
                               << -1 << -1;
    }

    void desktop_choices_in_the_settings_file()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, keep_in_tray);
        QFETCH(int, watch_clipboard);
        QTemporaryDir dir;
        const QString config = QDir(dir.path()).filePath(QStringLiteral("config.json"));
        {
            QFile file(config);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // Turns a column value into what the getters return: -1 gives nullopt, 0 gives false and 1
        // gives true.
        const auto held = [](int value) { return value < 0 ? std::nullopt : std::optional<bool>(value == 1); };
        LanguageManager manager(config);
        QCOMPARE(manager.keep_in_tray(), held(keep_in_tray));
        QCOMPARE(manager.watch_clipboard(), held(watch_clipboard));
        QCOMPARE(FileBytes::read_all(config), content);
        // Other writes keep them.
        manager.set_mirror_layout(false);
        QCOMPARE(manager.toggle_language(), QStringLiteral("en"));
        // The two writes above must carry an unset choice over as unset, not as a saved false.
        QCOMPARE(LanguageManager(config).keep_in_tray(), held(keep_in_tray));
        QCOMPARE(LanguageManager(config).watch_clipboard(), held(watch_clipboard));
    }

    void desktop_choices_are_saved()
    {
        QTemporaryDir dir;
        const QString config = QDir(dir.path()).filePath(QStringLiteral("config.json"));
        LanguageManager manager(config);
        manager.set_simultaneous_downloads(2);
        manager.set_desktop_choices(true, false);
        QCOMPARE(FileBytes::read_all(config),
                 QByteArray("{\n    \"lang\": \"ar\",\n    \"simultaneous_downloads\": 2,\n"
                            "    \"keep_in_tray\": true,\n    \"watch_clipboard\": false\n}"));
        // This rewrites the whole file, so the restarted manager shows whether the desktop choices
        // were carried along.
        manager.set_mirror_layout(true);
        LanguageManager restarted(config);
        QCOMPARE(restarted.keep_in_tray(), std::optional<bool>(true));
        QCOMPARE(restarted.watch_clipboard(), std::optional<bool>(false));
        // A fresh default file holds neither.
        manager.create_default_config();
        // The count and the mirroring go as well, since the file equals the default again, and the
        // value held in memory is cleared with it.
        QCOMPARE(FileBytes::read_all(config), default_config);
        QCOMPARE(manager.keep_in_tray(), std::nullopt);
    }

    void destroyed_registered_objects_are_skipped()
    {
        QTemporaryDir dir;
        LanguageManager manager(QDir(dir.path()).filePath(QStringLiteral("config.json")));
        QObject holder;
        // Deleting a child takes it off its parent's list, so holder does not delete it a second
        // time.
        auto *gone = new QObject(&holder);
        manager.register_widget(gone, QStringLiteral("status_ready"));
        delete gone;
        manager.update_all_widgets(); // a destroyed object is skipped
        // Skipping does not unregister: the dead entry still counts, hence 1 and not 0.
        QCOMPARE(manager.widgets_to_update().size(), 1);
    }
};

// Starts a QCoreApplication without a GUI, so the test needs no display; that is why a plain
// QObject is registered above. The .moc include below is needed because a Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestLanguageManager)
#include "tst_language_manager.moc"
