// The Convert tab as a user meets it: rows that follow the file type and
// "Custom", the file information, the choices that keep their meaning across
// a language switch, a conversion with the real ffmpeg from start to the
// success box, a failure, and a cancel that leaves only its own notice.

#include "ConvertInputs.h"
#include "ModalAnswerer.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/ChildProcesses.h"
#include "app/YouTubeDownloaderApp.h"
#include "convert/ConversionOptions.h"
#include "convert/ConversionPlan.h"
#include "convert/ConvertTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::ConvertInputs;
using test::ModalAnswerer;
using test::StandIn;

// Builds a fresh main window for every test row, works its Convert tab through clicks and widget
// values, and checks the labels, message boxes, child processes and output files that follow. The
// media files are encoded once and shared by all tests; the window, the app and the downloads
// folder are replaced before each row. Message boxes are answered by a ModalAnswerer, made before
// the step that may open one, and its record of what it saw is then compared. The language and the
// list of child processes are global, so cleanup() has to put both back for the next row.
class TestConvertTab : public QObject
{
    Q_OBJECT

    QTemporaryDir inputs_;
    QString clip_;        // 4 s, 320x240, picture and sound
    QString long_clip_;   // 20 s
    // One second of sound whose name ends in upper-case MP3, so that recognising the type cannot
    // depend on the case of the extension.
    QString tone_;
    // Made new by init() inside that row's program folder, so an output file found there comes
    // from the current row.
    QString downloads_;
    std::unique_ptr<QMainWindow> window_;
    // Replaced by each init(). Nothing here deletes it and cleanup() resets only the window, so it
    // must not be used between the two.
    YouTubeDownloaderApp *app_ = nullptr;

    // Reads through app_ on each call, so it follows the app of the current row; a pointer kept
    // from an earlier row would be stale.
    ConvertTab *tab() const { return app_->convert_view; }

    // Writes into the folder that lives as long as the whole test object, so a name used again
    // overwrites the earlier file. The contents are on disk once the QFile is destroyed on return.
    // The path comes back even if the file could not be opened.
    QString make_file(const QString &name, const QByteArray &contents = "text")
    {
        const QString path = inputs_.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
        return path;
    }

    // The command the tab would start now for its chosen file and folder.
    QStringList command() const
    {
        // Starts nothing: it runs the current widget values through the plan and keeps only the
        // arguments, without the program. That lets a test compare two states of the tab, or
        // compare the tab with a running process.
        return ConversionPlan::build(tab()->choices(), tab()->file_path_entry->text(), tab()->save_path_entry->text())
            .arguments.arguments;
    }

private Q_SLOTS:
    // Runs once, before the first init(). The helpers return an empty path when they fail, so each
    // result is checked together with its error text, and later tests can rely on the three files
    // being there.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        lang().set_current_language(u"en"_s);
        ORVEX_REQUIRE_TOOL("ffmpeg");
        QString error;
        clip_ = ConvertInputs::video(inputs_.filePath(u"clip.mp4"_s), 4, 320, 240, &error);
        QVERIFY2(!clip_.isEmpty(), qPrintable(error));
        // Long enough that, with the slow settings used in cancel() and
        // closing_ends_the_conversion(), ffmpeg is still working when the test steps in.
        long_clip_ = ConvertInputs::video(inputs_.filePath(u"long.mp4"_s), 20, 320, 240, &error);
        QVERIFY2(!long_clip_.isEmpty(), qPrintable(error));
        tone_ = ConvertInputs::audio(inputs_.filePath(u"tone.MP3"_s), 1, &error);
        QVERIFY2(!tone_.isEmpty(), qPrintable(error));
    }

    // Qt Test calls this before each test function and again for each data row, so rows do not
    // inherit choices, files in the downloads folder or a cleared ffmpeg path from one another.
    void init()
    {
        const QString program = test::TestEnvironment::make_program_dir();
        // Set before the app is constructed, so that the constructor already sees this row's
        // folder.
        AppPaths::set_script_dir(program);
        downloads_ = QDir(program).filePath(u"downloads"_s);
        QVERIFY(QDir().mkpath(downloads_));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // Overrides whatever the app found by itself; the "no FFmpeg" row clears this same field.
        app_->ffmpeg_exec_path = test::ToolRun::find(u"ffmpeg"_s);
        tab()->save_path_entry->setText(downloads_);
        // A widget's isVisible() is true only if its ancestors are visible too. Without showing
        // the window and bringing this tab to the front, the checks on rows would read false
        // whatever the type.
        window_->show();
        app_->notebook->setCurrentWidget(tab());
    }

    void cleanup()
    {
        // The window goes first, then anything it left running is killed. Waiting for a count of
        // zero keeps a child of this row from being seen by the next one.
        window_.reset();
        ChildProcesses::instance().kill_all();
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
        // Some tests end in Arabic, while init() and the expected texts count on English.
        lang().set_current_language(u"en"_s);
    }

    void at_start()
    {
        // Two members point to the same widget with different static types; the cast is there
        // because QCOMPARE wants both sides of one type.
        QCOMPARE(app_->convert_tab, static_cast<QWidget *>(tab()));
        QVERIFY(tab()->audio_rows->isVisible());
        QVERIFY(!tab()->video_rows->isVisible());
        QVERIFY(tab()->audio_file_radio->isChecked());
        QVERIFY(!tab()->convert_button->isEnabled());
        QVERIFY(!tab()->cancel_convert_button->isEnabled());
        QCOMPARE(tab()->convert_status_label->text(), u"✅ Ready to convert"_s);
        QCOMPARE(tab()->file_info_label->text(), u"No file selected"_s);
        QCOMPARE(tab()->convert_progress_label->text(), u"0%"_s);
        QCOMPARE(tab()->audio_format_combo->currentText(), u"MP3 (High quality)"_s);
        QCOMPARE(tab()->audio_bitrate_combo->currentText(), u"128 kbps (Standard)"_s);
        // This default is the second entry, not the first; the language switch test relies on it
        // when it expects index 1.
        QCOMPARE(tab()->audio_codec_combo->currentText(), u"AAC (Best compatibility)"_s);
        QCOMPARE(tab()->video_format_combo->currentIndex(), 0);
        QCOMPARE(tab()->video_resolution_combo->currentText(), u"Keep original"_s);
        QCOMPARE(tab()->video_codec_combo->count(), 5);
        QCOMPARE(tab()->video_audio_codec_combo->currentText(), u"Keep original"_s);
        QCOMPARE(tab()->custom_width_entry->text(), u"1920"_s);
        QCOMPARE(tab()->custom_height_entry->text(), u"1080"_s);
        QCOMPARE(tab()->save_folder_label->text(), u"Folder:"_s);
    }

    void rows_follow_type_and_custom_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }

    void rows_follow_type_and_custom()
    {
        QFETCH(QString, language);
        // Each row begins in English, so only the Arabic one toggles. The switch happens on the
        // live window, which tests that the row logic survives relabelling.
        if (language != lang().current_language())
            app_->toggle_language();
        QTest::mouseClick(tab()->video_file_radio, Qt::LeftButton);
        QVERIFY(tab()->video_rows->isVisible());
        QVERIFY(!tab()->audio_rows->isVisible());
        QVERIFY(!tab()->custom_size_row->isVisible());
        // Index 6 is the seventh and last entry. The next check ties that position to the "custom"
        // text, so a reordered list fails here and not in some less obvious place.
        tab()->video_resolution_combo->setCurrentIndex(6);
        QCOMPARE(tab()->video_resolution_combo->currentText(), TextFormat::ordered(orvex::tr("custom")));
        QVERIFY(tab()->custom_size_row->isVisible());
        tab()->video_resolution_combo->setCurrentIndex(2);
        QVERIFY(!tab()->custom_size_row->isVisible());
        // Custom is chosen again before going to audio, so the size row must disappear because of
        // the type, even though the resolution box still stands on Custom.
        tab()->video_resolution_combo->setCurrentIndex(6);
        QTest::mouseClick(tab()->audio_file_radio, Qt::LeftButton);
        QVERIFY(tab()->audio_rows->isVisible());
        QVERIFY(!tab()->video_rows->isVisible());
        QVERIFY(!tab()->custom_size_row->isVisible());
    }

    void file_information_data()
    {
        QTest::addColumn<QString>("name");   // empty: the tone; "clip": the video
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("lines");
        // The escapes are Unicode's invisible marks that open and close an isolated run of text,
        // which keeps a file name in order inside right-to-left text. They are part of the label,
        // so the expected lines need them. The type line shows the extension in lower case
        // although the name keeps its upper case.
        QTest::newRow("audio, upper-case extension")
            << u"tone"_s << u"audio"_s << QStringList{u"📄 file: \u2068tone.MP3\u2069"_s, u"📁 Type: \u2068AUDIO (mp3)\u2069"_s};
        QTest::newRow("video") << u"clip"_s << u"video"_s
                               << QStringList{u"📄 file: \u2068clip.mp4\u2069"_s, u"📁 Type: \u2068VIDEO (mp4)\u2069"_s};
    }

    void file_information()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QStringList, lines);
        // "tone" selects the sound file; any other name selects the clip.
        const QString path = name == u"tone"_s ? tone_ : clip_;
        // Choices made before are set back to the first entries of the type's boxes.
        tab()->audio_format_combo->setCurrentIndex(3);
        tab()->video_format_combo->setCurrentIndex(4);
        tab()->video_codec_combo->setCurrentIndex(2);
        tab()->choose_file(path);
        QCOMPARE(tab()->file_path_entry->text(), path);
        QCOMPARE(tab()->file_type(), type);
        QCOMPARE(tab()->video_rows->isVisible(), type == u"video"_s);
        // Only the boxes of the recognised type are checked; what happens to the other type's
        // boxes is left open.
        QCOMPARE((type == u"video"_s ? tab()->video_format_combo : tab()->audio_format_combo)->currentIndex(), 0);
        if (type == u"video"_s)
            QCOMPARE(tab()->video_codec_combo->currentIndex(), 0);
        const QStringList shown = tab()->file_info_label->text().split(u'\n');
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.mid(0, 2), lines);
        // The exact size depends on the encoder, so only the start of the line and the unit are
        // compared.
        QVERIFY(shown.at(2).startsWith(u"💾 Size: \u2068"_s));
        QVERIFY(shown.at(2).contains(u"KB"_s));
        QVERIFY(tab()->convert_button->isEnabled());
    }

    // An unknown type warns and leaves the information, yet can be tried with the type selected.
    void unsupported_file()
    {
        const QString text = make_file(u"notes.txt"_s);
        // Made before the call that opens the box, so that a box which blocks its caller still
        // gets an answer.
        ModalAnswerer answerer({QMessageBox::Ok});
        tab()->choose_file(text);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, u"Warning"_s);
        QCOMPARE(answerer.seen().first().text, u"File format not supported"_s);
        QCOMPARE(tab()->file_info_label->text(), u"No file selected"_s);
        QVERIFY(tab()->convert_button->isEnabled());
        QCOMPARE(tab()->file_type(), u"audio"_s);
    }

    void nothing_starts_data()
    {
        QTest::addColumn<bool>("ffmpeg");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");   // relative to the inputs' folder
        QTest::addColumn<QString>("text");
        QTest::newRow("no FFmpeg") << false << u"tone"_s << u"out"_s << u"FFmpeg not installed. Please install it first."_s;
        QTest::newRow("missing file") << true << u"gone.mp3"_s << u"out"_s << u"Please select a valid file to convert."_s;
        // "blocker" is an ordinary file written by the test, so no folder can be created beneath
        // it.
        QTest::newRow("folder under a file") << true << u"tone"_s << u"blocker/out"_s << u"Cannot create save folder."_s;
        // In an ffmpeg filter chain a comma begins another filter, so a width of "320,drawbox"
        // passed on as it stands would add one. The tab has to refuse it before any process
        // starts.
        QTest::newRow("custom size with a filter") << true << u"clip"_s << u"out"_s
                                                   << u"❌ Width and height must be whole numbers."_s;
    }

    void nothing_starts()
    {
        QFETCH(bool, ffmpeg);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(QString, text);
        if (!ffmpeg)
            app_->ffmpeg_exec_path.clear();
        make_file(u"blocker"_s);
        const QString path = file == u"tone"_s ? tone_ : file == u"clip"_s ? clip_ : inputs_.filePath(file);
        // The path goes straight into the entry, not through choose_file(), so that a missing file
        // can be tried as well. The type and the enabled button, which choosing a file would
        // otherwise settle, are therefore set by hand below.
        tab()->file_path_entry->setText(path);
        if (file == u"clip"_s) {
            tab()->set_file_type(u"video"_s);
            tab()->video_resolution_combo->setCurrentIndex(6);
            tab()->custom_width_entry->setText(u"320,drawbox"_s);
        }
        tab()->save_path_entry->setText(inputs_.filePath(folder));
        tab()->convert_button->setEnabled(true);
        ModalAnswerer answerer({QMessageBox::Ok});
        QTest::mouseClick(tab()->convert_button, Qt::LeftButton);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, u"❌ Error"_s);
        QCOMPARE(answerer.seen().first().text, text);
        QVERIFY(!ChildProcesses::instance().any_running(u"convert"_s));
        QVERIFY(!tab()->cancel_convert_button->isEnabled());
        // The starting text must still be there: a refused start leaves no trace in the status
        // line.
        QCOMPARE(tab()->convert_status_label->text(), u"✅ Ready to convert"_s);
    }

    // Each position of each box stands for the same value in either language.
    void command_unchanged_by_a_language_switch()
    {
        tab()->file_path_entry->setText(clip_);
        const QList<QComboBox *> audio_boxes{tab()->audio_format_combo, tab()->audio_bitrate_combo,
                                             tab()->audio_codec_combo};
        const QList<QComboBox *> video_boxes{tab()->video_format_combo, tab()->video_resolution_combo,
                                             tab()->video_codec_combo, tab()->video_audio_codec_combo};
        // Unlike the starting 1920 and 1080, so the Custom position also shows whether the typed
        // sizes survive the switch.
        tab()->custom_width_entry->setText(u"640"_s);
        tab()->custom_height_entry->setText(u"-2"_s);
        QList<QStringList> english;
        QStringList english_labels;
        // Walks the entries of one box while the others keep their selection, then restores that
        // box. The visits therefore add up instead of multiplying, and come in the same order on
        // each call, which lets the second pass be matched to the first by a plain counter.
        auto each_position = [&](const std::function<void(QComboBox *, int)> &visit) {
            for (const bool video : {false, true}) {
                tab()->set_file_type(video ? u"video"_s : u"audio"_s);
                for (QComboBox *box : video ? video_boxes : audio_boxes) {
                    const int before = box->currentIndex();
                    for (int i = 0; i < box->count(); ++i) {
                        box->setCurrentIndex(i);
                        visit(box, i);
                    }
                    box->setCurrentIndex(before);
                }
            }
        };
        each_position([&](QComboBox *box, int) {
            english << command();
            english_labels << box->currentText();
        });
        // One term for each box in visiting order: 19 audio positions and 26 video positions, 45
        // together. Adding an entry to a box means changing its term here.
        QCOMPARE(english.size(), 7 + 6 + 6 + 8 + 7 + 5 + 6);
        app_->toggle_language();
        QCOMPARE(lang().current_language(), u"ar"_s);
        QCOMPARE(tab()->audio_codec_combo->currentIndex(), 1);
        QCOMPARE(tab()->audio_codec_combo->currentText(), TextFormat::ordered(lang().get("audio_codec_aac")));
        int at = 0;
        int relabelled = 0;
        each_position([&](QComboBox *box, int) {
            QCOMPARE(command(), english.at(at));
            // Adds one when the label differs from the English one at the same position.
            relabelled += box->currentText() != english_labels.at(at);
            ++at;
        });
        // Guards against a switch that changes nothing, which would pass the command comparison
        // trivially. The bound is below 45, leaving room for labels that read the same in both
        // languages.
        QVERIFY(relabelled > 30);
    }

    void conversion_to_the_success_box_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("note");
        QTest::newRow("mp4") << 0 << QString();
        // Index 7 is the last of the eight video formats. The selected codecs do not suit this
        // container, so the conversion uses others and the status line has to say so; the mp4 row
        // expects no such note.
        QTest::newRow("3gp, with its own codecs") << 7 << u" | Codec used: \u2068libx264, aac\u2069 (the chosen one does not fit \u20683GP\u2069)"_s;
    }

    // Pick a file, pick a format, start: a bar that only grows up to 100, the file, and the report.
    void conversion_to_the_success_box()
    {
        QFETCH(int, format);
        QFETCH(QString, note);
        tab()->choose_file(clip_);
        // Has to come after choose_file(), which sets the format box back to its first entry.
        tab()->video_format_combo->setCurrentIndex(format);
        QList<int> values;
        // Serves as the connection's context. It is declared after the list, so it is destroyed
        // first and the connection ends before the list it writes to is gone.
        QObject listener;
        connect(tab()->convert_progress_bar, &QProgressBar::valueChanged, &listener, [&values](int v) { values << v; });
        ModalAnswerer answerer({QMessageBox::Ok});
        QTest::mouseClick(tab()->convert_button, Qt::LeftButton);
        // Checked without waiting: the click itself must already have switched the status and the
        // buttons.
        QCOMPARE(tab()->convert_status_label->text(), u"⏳ Status: Converting..."_s);
        QVERIFY(!tab()->convert_button->isEnabled());
        QVERIFY(!tab()->browse_button->isEnabled());
        QVERIFY(tab()->cancel_convert_button->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 120000);
        const QString extension = get_supported_formats().video.at(format).value;
        const QString output = QDir(downloads_).filePath(u"clip_converted."_s + extension);
        QVERIFY(QFileInfo::exists(output));
        // Bytes over 1024 * 1024 with one decimal, so 524288 bytes read as 0.5. The box and the
        // status line must both show this same text.
        const QString size = QString::number(QFileInfo(output).size() / 1048576.0, 'f', 1);
        QCOMPARE(answerer.seen().first().title, u"Success"_s);
        QCOMPARE(answerer.seen().first().text,
                 u"File converted successfully!\n\nSaved to:\n"_s + output + u"\nSize: "_s + size + u" MB"_s);
        QCOMPARE(tab()->convert_status_label->text(),
                 u"✅ Conversion completed! | File: \u2068clip_converted."_s + extension + u"\u2069 ("_s + size
                     + u" MB)"_s + note);
        QCOMPARE(tab()->convert_progress_label->text(), u"100%"_s);
        // The bar signals only real changes, so repeated percentages add nothing to the list. At
        // least two entries mean there was progress before the end, and any step back, even a
        // reset to 0, would break the strict rise checked next.
        QVERIFY2(values.size() >= 2, qPrintable(QString::number(values.size())));
        for (int i = 1; i < values.size(); ++i)
            QVERIFY(values.at(i) > values.at(i - 1));
        QCOMPARE(values.last(), 100);
        // Waited for, because the box is seen as soon as it is answered and the controls may come
        // back slightly later.
        QTRY_VERIFY(tab()->convert_button->isEnabled());
        QVERIFY(tab()->browse_button->isEnabled());
        QVERIFY(!tab()->cancel_convert_button->isEnabled());
        QVERIFY(!tab()->convert_process());
    }

    void failure_box()
    {
        // The extension makes the tab accept it as audio, so the failure comes from ffmpeg reading
        // the contents and not from the tab's own checks.
        const QString fake = make_file(u"fake.mp3"_s, "not sound at all\n");
        tab()->choose_file(fake);
        ModalAnswerer answerer({QMessageBox::Ok});
        QTest::mouseClick(tab()->convert_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 60000);
        QCOMPARE(answerer.seen().first().title, u"❌ Error"_s);
        // The second line is Arabic even with English selected; it says that the conversion failed
        // with an exit code. The number after it is left out of the comparison.
        QVERIFY2(answerer.seen().first().text.startsWith(u"File conversion failed:\nفشل التحويل برمز خروج: "_s),
                 qPrintable(answerer.seen().first().text));
        QCOMPARE(tab()->convert_status_label->text(), u"❌ Conversion failed"_s);
        QCOMPARE(tab()->convert_progress_bar->value(), 0);
        QTRY_VERIFY(tab()->convert_button->isEnabled());
        // Gives a second box time to appear, since one failure must be reported once.
        QTest::qWait(300);
        QCOMPARE(answerer.seen().size(), 1);
    }

    // Cancel ends ffmpeg, shows its notice and nothing else, and the tab is ready again.
    void cancel()
    {
        tab()->choose_file(long_clip_);
        tab()->video_codec_combo->setCurrentIndex(2);        // H.265
        tab()->video_resolution_combo->setCurrentIndex(5);   // 4K: slow
        // Taken before the click, while the widgets hold exactly the choices the conversion will
        // use.
        const QStringList expected = command();
        QTest::mouseClick(tab()->convert_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tab()->convert_process() && tab()->convert_process()->process_id() > 0, 20000);
        const qint64 pid = tab()->convert_process()->process_id();
        // Right after the start the process may not show ffmpeg's arguments yet, so this waits for
        // one of them before comparing the whole list.
        QTRY_VERIFY(StandIn::command_line(pid).contains(u"-preset"_s));
        // The first element is the program itself, which command() does not include.
        QCOMPARE(StandIn::command_line(pid).mid(1), expected);
        // Waits for visible progress, so that the later checks for 0 prove a reset and not a bar
        // that never moved.
        QTRY_VERIFY_WITH_TIMEOUT(tab()->convert_progress_bar->value() > 0, 60000);

        // Holds more answers than the first cancel needs: one serves the second cancel at the end,
        // and a box that should not appear would be recorded instead of hanging the test.
        ModalAnswerer answerer({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
        QTest::mouseClick(tab()->cancel_convert_button, Qt::LeftButton);
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, u"Info"_s);
        QCOMPARE(answerer.seen().first().text, u"Conversion cancelled."_s);
        QCOMPARE(tab()->convert_status_label->text(), u"❌ Conversion cancelled"_s);
        QCOMPARE(tab()->convert_progress_bar->value(), 0);
        QCOMPARE(tab()->convert_progress_label->text(), u"0%"_s);
        // Asks about the process by its id, so the tab's own view of things cannot hide an ffmpeg
        // that is still running.
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
        QTRY_VERIFY(!ChildProcesses::instance().any_running(u"convert"_s));
        QTRY_VERIFY(tab()->convert_button->isEnabled());
        QVERIFY(!tab()->cancel_convert_button->isEnabled());
        // The killed process ends without success, and that end may be noticed late. A full second
        // shows that it brings neither a failure box nor a new status text.
        QTest::qWait(1000);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(tab()->convert_status_label->text(), u"❌ Conversion cancelled"_s);

        // With nothing running, cancel only says so.
        tab()->cancel_conversion();
        // The record keeps growing over the answerer's life, so the second notice is number 2, at
        // index 1.
        QTRY_COMPARE(answerer.seen().size(), 2);
        QCOMPARE(answerer.seen().at(1).text, u"No active conversion to cancel."_s);
    }

    // Closing the window ends a running conversion with its child.
    void closing_ends_the_conversion()
    {
        tab()->choose_file(long_clip_);
        tab()->video_codec_combo->setCurrentIndex(2);
        tab()->video_resolution_combo->setCurrentIndex(5);
        QTest::mouseClick(tab()->convert_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tab()->convert_process() && tab()->convert_process()->process_id() > 0, 20000);
        // Kept now, because after closing the process can no longer be reached reliably through
        // the tab.
        const qint64 pid = tab()->convert_process()->process_id();
        // No box is expected; this is here to record one if it comes.
        ModalAnswerer answerer({QMessageBox::Ok});
        window_->close();
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
        // Its runner goes once it has heard of the end.
        QTRY_VERIFY_WITH_TIMEOUT(!ChildProcesses::instance().any_running(u"convert"_s), 1000);
        // A count of zero would pass at once, so the wait gives a late box its chance to show up
        // first.
        QTest::qWait(300);
        QCOMPARE(answerer.seen().size(), 0);
    }
};

// Supplies main() with the application object that widgets need. The class carries Q_OBJECT in a
// source file, so its generated moc code has to be included below, after the class definition.
QTEST_MAIN(TestConvertTab)
#include "tst_convert_tab.moc"
