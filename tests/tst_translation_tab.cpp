// The translation sub-tab as a user meets it, in both languages, against
// loopback stand-ins of the translation services: texts, the language boxes,
// subtitle files with their progress window, the loaded video's title, and
// the history window.

#include "FakeSpeechService.h"
#include "FakeTranslationServices.h"
#include "FileBytes.h"
#include "ModalAnswerer.h"
#include "TestEnvironment.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/ChildProcesses.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "extras/TextToSpeechManager.h"
#include "extras/TranslationHistoryWindow.h"
#include "extras/TranslationManager.h"
#include "extras/TranslationTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::FakeTranslationServices;
using test::FileBytes;
using test::ModalAnswerer;
using Mode = FakeTranslationServices::Mode;
using SpeechMode = test::FakeSpeechService::Mode;
using Provider = TranslationService::Provider;

Q_DECLARE_METATYPE(Provider)

namespace {

// Gives a history field as text. A missing key or a value that is not a string yields an empty
// QString instead of an exception, so a malformed record shows up as a failed comparison in the
// test that reads it.
QString text_of(const ordered_json &record, const char *name)
{
    const auto found = record.find(name);
    return found != record.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

} // namespace

class TestTranslationTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeTranslationServices> fakes_;
    // Created once in initTestCase and shared by the tests, so init has to reset its mode and its
    // recorded requests before each one.
    std::unique_ptr<test::FakeSpeechService> speech_service_;
    QString program_;
    std::unique_ptr<QMainWindow> window_;
    // Nothing here deletes this pointer. It is usable from build_window until cleanup drops the
    // window, and every build_window replaces it, so a widget pointer taken before a rebuild must
    // not be used after it.
    YouTubeDownloaderApp *app_ = nullptr;

    TranslationTab *tab() const { return app_->translation_view; }
    TranslationManager &translator() const { return *app_->translation_manager; }

    // Builds a complete application in the given language. A second call within one test acts as a
    // restart: the same program folder is used, but the widgets, the manager and the settings held
    // in memory are new.
    void build_window(const QString &language)
    {
        // The language has to be set before the application is constructed, since the boxes get
        // their texts while it is being built; entry 0 of the source box, for one, keeps that
        // wording through a later switch.
        lang().set_current_language(language);
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        fakes_->set_all(translator(), Mode::Ok);
        translator().settings().set_bing_subscription_key(u"bing-key-1"_s);
        translator().set_request_timeout_ms(2000);
        window_->show();
        // Both notebooks are turned to the translation tab so that it is the visible page; the
        // tests that set the focus and press keys depend on that.
        app_->notebook->setCurrentWidget(app_->plugins_tab);
        app_->plugins_notebook->setCurrentWidget(tab());
    }

    // Translates the source box and waits for the result.
    void translate(const QString &text)
    {
        // The spy is new for each call and exists before the click, so an early signal is not
        // missed and a second translation in the same test is again counted from zero.
        QSignalSpy shown(tab(), &TranslationTab::translation_shown);
        tab()->source_text->setPlainText(text);
        tab()->translate_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 20000);
    }

    // Picks an entry the way a user does. QComboBox emits activated on user interaction alone, not
    // on setCurrentIndex, so the signal is emitted by hand; without it a handler connected to
    // activated would not run.
    void choose(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }

    // Looks the entry up by its stored code rather than its label, so the same call works in an
    // English and an Arabic window. An unknown code fails the test and leaves the selection as it
    // was, because QVERIFY returns before choose is reached.
    void choose_code(QComboBox *box, const QString &code)
    {
        const int index = box->findData(code);
        QVERIFY(index >= 0);
        choose(box, index);
    }

    // Creates an input file in the current program folder. The subtitle tests look for the
    // translated file in that same folder, under the input's name with the target code added:
    // talk.srt becomes talk_ar.srt.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(program_).filePath(name);
        FileBytes::write(path, bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        fakes_ = std::make_unique<FakeTranslationServices>();
        speech_service_ = std::make_unique<test::FakeSpeechService>();
        QVERIFY2(speech_service_->ok(), qPrintable(speech_service_->error()));
    }

    // Gives each test a clean start. The script folder is set before the window is built, so the
    // new application already works in this test's folder, and the request records are emptied so
    // that tests can compare exact counts. The speech mode goes back to Mp3 because
    // the_offline_voice leaves it at Refuse.
    void init()
    {
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        fakes_->clear_requests();
        speech_service_->set_mode(SpeechMode::Mp3);
        speech_service_->clear_requests();
        build_window(u"en"_s);
    }

    // Runs after each test, failed ones included, so it copes with a missing application. The
    // order matters: translator() goes through app_, so the flush must come while the window still
    // exists, and app_ is cleared once the window is gone.
    void cleanup()
    {
        if (app_)
            translator().flush();
        window_.reset();
        app_ = nullptr;
        ChildProcesses::instance().kill_all();
        // The language is global to the process, so a test that ended in Arabic would otherwise
        // pass it on to the next one.
        lang().set_current_language(u"en"_s);
    }

    // The boxes as they open, built in either language.
    void boxes_as_they_open_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("automatic");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("target");
        QTest::newRow("en") << u"en"_s << u"Auto"_s << u"✅ Ready for Translation"_s << u"🌐 Google Translate"_s
                            << u"ar - Arabic"_s;
        QTest::newRow("ar") << u"ar"_s << u"تلقائي"_s << u"✅ جاهز للترجمة"_s << u"🌐 ترجمة Google"_s
                            << u"ar - العربية"_s;
    }

    void boxes_as_they_open()
    {
        QFETCH(QString, language);
        QFETCH(QString, automatic);
        QFETCH(QString, status);
        QFETCH(QString, provider);
        QFETCH(QString, target);
        // init has already opened an English window; this replaces it with one constructed in the
        // row's language, which is a different path from switching the language of an open window.
        build_window(language);
        QCOMPARE(tab()->translation_provider_combo->count(), 5);
        // The box holds its labels in the form TextFormat::ordered gives them, so the expected
        // literal goes through the same function before the comparison.
        QCOMPARE(tab()->translation_provider_combo->currentText(), TextFormat::ordered(provider));
        QCOMPARE(tab()->source_lang_combo->itemText(0), TextFormat::ordered(automatic));
        QCOMPARE(tab()->source_lang_combo->currentIndex(), 0);
        // The source box has one entry more than the target box: automatic detection at index 0,
        // which makes no sense as a target.
        QCOMPARE(tab()->source_lang_combo->count(), tab()->target_lang_combo->count() + 1);
        QCOMPARE(tab()->target_lang_combo->currentText(), TextFormat::ordered(target));
        // The manager must start with the same pair the boxes show, since the choice has not been
        // touched yet and no signal has carried it over.
        QCOMPARE(translator().source_lang, u"auto"_s);
        QCOMPARE(translator().target_lang, u"ar"_s);
        QCOMPARE(tab()->translation_status_label->text(), status);
        QVERIFY(tab()->save_history_check->isChecked());
    }

    void a_blank_text_is_refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        // Spaces, a line break and a tab count as no text at all, just like an empty box.
        QTest::newRow("blanks") << u"  \n\t  "_s;
    }

    void a_blank_text_is_refused()
    {
        QFETCH(QString, text);
        tab()->source_text->setPlainText(text);
        // The answerer has to exist before the click, because the message box opens and is
        // answered while click() is still running; the box is already in seen() on the next line.
        ModalAnswerer answerer({QMessageBox::Ok});
        tab()->translate_btn->click();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, u"Warning"_s);
        QCOMPARE(answerer.seen().first().text, u"Please enter text to translate"_s);
        QVERIFY(tab()->translate_btn->isEnabled());
        // The pause gives a request that was sent by mistake time to arrive, so the zero counts
        // below mean that none was made and not that it was still on its way.
        QTest::qWait(200);
        for (Provider provider : {Provider::Google, Provider::Bing, Provider::Yandex, Provider::Libre})
            QCOMPARE(fakes_->requests(provider), 0);
    }

    // The chosen service answers first; the box keeps its display name; the
    // button is busy until the answer is in.
    void the_chosen_service_translates_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("result");
        QTest::newRow("google") << 0 << u"G[ar] download the video"_s;
        QTest::newRow("bing") << 1 << u"B[ar] download the video"_s;
        QTest::newRow("yandex") << 2 << u"Y[ar] download the video"_s;
        QTest::newRow("libre") << 3 << u"L[ar] download the video"_s;
        QTest::newRow("offline") << 4 << u"تحميل the فيديو"_s;
    }

    void the_chosen_service_translates()
    {
        QFETCH(int, index);
        QFETCH(QString, result);
        const QString shown = tab()->translation_provider_combo->itemText(index);
        choose(tab()->translation_provider_combo, index);
        QSignalSpy done(tab(), &TranslationTab::translation_shown);
        // The blanks and the line break around the text are missing from every expected result, so
        // the text has to be trimmed before it is translated.
        tab()->source_text->setPlainText(u"  download the video \n"_s);
        tab()->translate_btn->click();
        // These three checks run before the event loop gets a turn, so the busy state must be set
        // during the click itself. That is what stops an impatient second click from starting
        // another translation.
        QVERIFY(!tab()->translate_btn->isEnabled());
        QCOMPARE(tab()->translate_btn->text(), u"Translating..."_s);
        QCOMPARE(tab()->translation_status_label->text(), u"⏳ Translating..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
        QCOMPARE(tab()->target_text->toPlainText(), result);
        QCOMPARE(tab()->translation_status_label->text(), u"✅ Translation completed"_s);
        QVERIFY(tab()->translate_btn->isEnabled());
        QCOMPARE(tab()->translate_btn->text(), u"🔄 Translate Text"_s);
        // The provider box must still show the label read before the click: translating must not
        // replace it with an internal name.
        QCOMPARE(tab()->translation_provider_combo->currentText(), shown);
        // For Bing, Yandex and Libre the right prefix alone would not show that Google was left
        // out, so its request count is checked as well. Google's own row is exempt for the obvious
        // reason, and the offline row makes no statement about it.
        if (index != 0 && index != 4)
            QCOMPARE(fakes_->requests(Provider::Google), 0);
    }

    // A service that fails hands the text on; with every one down the word table answers.
    void failures_fall_back_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("result");
        // One row has Bing turn the request down, the other has it reply with something unusable.
        // Both must count as a failure and move on to Google, hence the G prefix although Bing is
        // chosen.
        QTest::newRow("bing refused") << Mode::Refuse << u"G[ar] download"_s;
        QTest::newRow("bing garbage") << Mode::Garbage << u"G[ar] download"_s;
    }

    void failures_fall_back()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, result);
        fakes_->set(translator(), Provider::Bing, mode);
        choose(tab()->translation_provider_combo, 1);
        translate(u"download"_s);
        QCOMPARE(tab()->target_text->toPlainText(), result);

        // The second half takes the last working service away as well. "download" then comes back
        // as the bare Arabic word without a service prefix, which marks it as the word table's
        // answer.
        fakes_->set_all(translator(), Mode::Refuse);
        translate(u"download"_s);
        QCOMPARE(tab()->target_text->toPlainText(), u"تحميل"_s);
    }

    // Ctrl+Return in the source box translates, even while the button is busy.
    void ctrl_return_translates()
    {
        tab()->source_text->setPlainText(u"play"_s);
        tab()->source_text->setFocus();
        // A disabled button ignores click(), so the shortcut passes this test only if it starts
        // the translation itself instead of pressing the button.
        tab()->translate_btn->setEnabled(false);
        QSignalSpy done(tab(), &TranslationTab::translation_shown);
        QTest::keyClick(tab()->source_text, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
        QCOMPARE(tab()->target_text->toPlainText(), u"G[ar] play"_s);
        // The key press must be used up by the shortcut: an unchanged source text shows that no
        // line break was typed into it.
        QCOMPARE(tab()->source_text->toPlainText(), u"play"_s);
    }

    // Follows the source language from a fixed choice back to detection by two routes, the box's
    // first entry and the tick box. After each step the manager is checked too, since it is what
    // the next translation goes by.
    void choosing_languages()
    {
        choose_code(tab()->source_lang_combo, u"en"_s);
        choose_code(tab()->target_lang_combo, u"fr"_s);
        QCOMPARE(translator().source_lang, u"en"_s);
        QCOMPARE(translator().target_lang, u"fr"_s);
        // Choosing a definite source language has to untick automatic detection, or the tick box
        // and the language box would contradict each other.
        QVERIFY(!tab()->auto_detect_check->isChecked());
        translate(u"hello"_s);
        QCOMPARE(tab()->target_text->toPlainText(), u"G[fr] hello"_s);
        // The box's first entry, also after a language switch, is detection.
        app_->toggle_language();
        // The window is Arabic now, but this entry keeps the English word it was built with. Code
        // that recognised detection by comparing the label with the current language's word would
        // take it for a language here, and the next check would fail.
        QCOMPARE(tab()->source_lang_combo->itemText(0), u"Auto"_s);
        choose(tab()->source_lang_combo, 0);
        QCOMPARE(translator().source_lang, u"auto"_s);
        app_->toggle_language();
        // Ticking "Auto" goes back to detection too.
        choose_code(tab()->source_lang_combo, u"de"_s);
        // Choosing German cleared the tick, so this is a real change of state and emits the signal
        // that moves the box back to entry 0.
        tab()->auto_detect_check->setChecked(true);
        QCOMPARE(tab()->source_lang_combo->currentIndex(), 0);
        QCOMPARE(translator().source_lang, u"auto"_s);
    }

    void swapping_languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("new_source");
        QTest::addColumn<QString>("new_target");
        QTest::addColumn<QString>("status");
        QTest::newRow("en to ar") << u"en"_s << u"en"_s << u"ar"_s << QString() << u"ar"_s << u"en"_s
                                  << u"🔄 Languages swapped"_s;
        QTest::newRow("fr to de, Arabic window") << u"ar"_s << u"fr"_s << u"de"_s << QString() << u"de"_s << u"fr"_s
                                                 << u"🔄 تم تبديل اللغات"_s;
        // With detection on there is no source code to swap, so the language found in the text
        // becomes the new target. English text under auto to ar therefore ends as ar to en.
        QTest::newRow("auto, English text") << u"en"_s << u"auto"_s << u"ar"_s << u"good evening"_s << u"ar"_s
                                            << u"en"_s << u"🔄 Languages swapped"_s;
        QTest::newRow("auto, Arabic text into French") << u"en"_s << u"auto"_s << u"fr"_s << u"مساء الخير"_s
                                                       << u"fr"_s << u"ar"_s << u"🔄 Languages swapped"_s;
        // Detection finds Arabic, which is also the target, and a plain swap would give ar to ar.
        // The expected target is English instead, so the pair stays usable.
        QTest::newRow("auto, Arabic text into Arabic") << u"en"_s << u"auto"_s << u"ar"_s << u"مساء الخير"_s
                                                       << u"ar"_s << u"en"_s << u"🔄 Languages swapped"_s;
    }

    void swapping_languages()
    {
        QFETCH(QString, language);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(QString, new_source);
        QFETCH(QString, new_target);
        QFETCH(QString, status);
        build_window(language);
        // A new window starts on detection, so the rows with "auto" leave the box untouched.
        if (source != u"auto"_s)
            choose_code(tab()->source_lang_combo, source);
        choose_code(tab()->target_lang_combo, target);
        tab()->source_text->setPlainText(text);
        tab()->swap_btn->click();
        QCOMPARE(tab()->source_lang_combo->currentData().toString(), new_source);
        QCOMPARE(tab()->target_lang_combo->currentData().toString(), new_target);
        // The boxes and the manager are checked separately, as a swap that changed the display
        // alone would still translate in the old direction.
        QCOMPARE(translator().source_lang, new_source);
        QCOMPARE(translator().target_lang, new_target);
        QCOMPARE(tab()->translation_status_label->text(), status);
        // Swapping changes the languages and leaves the typed text where it is.
        QCOMPARE(tab()->source_text->toPlainText(), text);
    }

    void clearing_the_texts()
    {
        translate(u"video"_s);
        tab()->clear_btn->click();
        QVERIFY(tab()->source_text->toPlainText().isEmpty());
        QVERIFY(tab()->target_text->toPlainText().isEmpty());
        QCOMPARE(tab()->translation_status_label->text(), u"✅ Cleared"_s);
        // A language switch puts the status back to its first text.
        app_->toggle_language();
        QCOMPARE(tab()->translation_status_label->text(), u"✅ جاهز للترجمة"_s);
    }

    // Cue numbers, timings and the header stay; the progress window shows
    // under 100 % and closes before the box that names the file.
    void subtitle_files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("expected");
        QByteArray srt;
        QByteArray srt_expected;
        for (int cue = 1; cue <= 12; ++cue) {
            const QByteArray number = QByteArray::number(cue);
            const QByteArray timing = "00:00:" + number.rightJustified(2, '0') + ",000 --> 00:00:"
                                      + number.rightJustified(2, '0') + ",900";
            srt += number + "\r\n" + timing + "\r\nLine " + number + "\r\n\r\n";
            srt_expected += number + "\n" + timing + "\nG[ar] Line " + number + "\n\n";
        }
        // The output has one closing line break fewer than the input: two at the end of the last
        // cue become one. The vtt row follows the same rule, where the single one at the end
        // disappears.
        srt_expected.chop(1);
        QTest::newRow("srt") << u"talk.srt"_s << srt << u"talk_ar.srt"_s << srt_expected;
        // "intro" is a cue identifier, not speech, and must come through untouched. The cue that
        // is already Arabic still gets the service's prefix, so lines are not skipped for being in
        // the target language.
        QTest::newRow("vtt") << u"talk.vtt"_s
                             << QByteArray("WEBVTT\n\nintro\n00:00:00.000 --> 00:00:01.000\nGood evening\n\n"
                                           "00:00:01.000 --> 00:00:02.000\nمرحبا\n")
                             << u"talk_ar.vtt"_s
                             << QByteArray("WEBVTT\n\nintro\n00:00:00.000 --> 00:00:01.000\nG[ar] Good evening\n\n"
                                           "00:00:01.000 --> 00:00:02.000\nG[ar] مرحبا");
    }

    void subtitle_files()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, written);
        QFETCH(QByteArray, expected);
        const QString path = write(name, bytes);
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy shown(tab(), &TranslationTab::translation_shown);
        int highest = -1;
        bool closed_before_box = true;
        QTimer watch;
        // Polls every 5 ms, also while the message box runs its own event loop, since timers keep
        // firing there. That is how it can catch a progress window that is still visible once a
        // box has been recorded. The largest bar value seen is kept, because the window is gone by
        // the time it is checked.
        connect(&watch, &QTimer::timeout, this, [&] {
            QDialog *window = tab()->subtitle_progress_window;
            if (window && window->isVisible()) {
                highest = std::max(highest, window->findChild<QProgressBar *>()->value());
                if (!answerer.seen().isEmpty())
                    closed_before_box = false;
            }
        });
        watch.start(5);
        tab()->translate_subtitle_file(path);
        // The call returns while the file is still being worked on, so the progress window must
        // already exist at this point.
        QVERIFY(tab()->subtitle_progress_window);
        QCOMPARE(tab()->subtitle_progress_window->windowTitle(), u"Translating file..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 30000);
        // Closing is waited for and not checked at once, as the tab's pointer to the window may be
        // cleared a little after translation_shown.
        QTRY_VERIFY(!tab()->subtitle_progress_window);
        QVERIFY(closed_before_box);
        QVERIFY2(highest < 100, qPrintable(QString::number(highest)));
        QCOMPARE(answerer.seen().size(), 1);
        const QString output = QDir(program_).filePath(written);
        QCOMPARE(answerer.seen().first().title, u"Success"_s);
        QCOMPARE(answerer.seen().first().text, u"Subtitle file translated successfully!\n\nSaved to:\n"_s + output);
        QCOMPARE(FileBytes::read_all(output), expected);
        // The translation goes to a new file; the user's original must keep its exact bytes, CR LF
        // included.
        QCOMPARE(FileBytes::read_all(path), bytes);
    }

    // Cancel, the window's close button and Escape all end the run: no line
    // is sent any more, nothing is written, no box follows.
    void cancelling_a_subtitle_file_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel button") << u"button"_s;
        QTest::newRow("window closed") << u"close"_s;
        QTest::newRow("Escape") << u"escape"_s;
    }

    void cancelling_a_subtitle_file()
    {
        QFETCH(QString, how);
        // Raised from the 2000 ms that build_window sets, so that a slow answer has longer before
        // it counts as a failure and the cancel meets a request still under way.
        translator().set_request_timeout_ms(5000);
        fakes_->set(translator(), Provider::Google, Mode::Slow);
        QByteArray srt;
        // Thirty cues leave plenty of lines unsent at the moment of the cancel. With a short file,
        // a request count that stays at one would prove little.
        for (int cue = 1; cue <= 30; ++cue)
            srt += QByteArray::number(cue) + "\n00:00:01,000 --> 00:00:02,000\nLine\n\n";
        const QString path = write(u"long.srt"_s, srt);
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy shown(tab(), &TranslationTab::translation_shown);
        tab()->translate_subtitle_file(path);
        // A QPointer turns null if the dialog is deleted, so the wait after cancelling can accept
        // either outcome, a deleted window or a hidden one.
        QPointer<QDialog> window = tab()->subtitle_progress_window;
        QVERIFY(window);
        // Waits until the first line has reached the service, so that the run is cancelled in the
        // middle of a request and not before it began.
        QTRY_COMPARE_WITH_TIMEOUT(fakes_->requests(Provider::Google), 1, 5000);
        if (how == u"button"_s) {
            auto *cancel = window->findChild<QPushButton *>(u"subtitle_cancel_button"_s);
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), u"Cancel"_s);
            cancel->click();
        } else if (how == u"close"_s) {
            window->close();
        } else {
            QTest::keyClick(window, Qt::Key_Escape);
        }
        QTRY_VERIFY(!window || !window->isVisible());
        // translation_shown is emitted for a cancelled run as well. It marks the end of a run, not
        // its success, and the status text tells the two apart.
        QTRY_COMPARE(shown.size(), 1);
        QCOMPARE(tab()->translation_status_label->text(), u"⏹️ Subtitle file translation cancelled: nothing was written"_s);
        // Long enough for a late answer or a next line to show itself: either would raise one of
        // the counts below, open a box or leave a file.
        QTest::qWait(1500);
        QCOMPARE(fakes_->requests(Provider::Google), 1);
        QCOMPARE(shown.size(), 1);
        QVERIFY(answerer.seen().isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(program_).filePath(u"long_ar.srt"_s)));
    }

    // With no service answering, the file is not passed off as translated:
    // the user is told, and an earlier translation of that name stays.
    void a_subtitle_file_no_service_answers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The message quotes the provider box's own label for the word table, so the user can find
        // the entry it speaks of. The label is isolated here just as the message is expected to do
        // it, which keeps its direction apart from the surrounding text.
        const QString offline = TextFormat::isolate(u"📚 Offline (Limited)"_s);
        QTest::newRow("English") << u"en"_s << u"Warning"_s
                                 << u"No translation service answered, so the file was not translated: the offline "
                                    "word table only replaces single words. Nothing was written.\n\nTry again when a "
                                    "service can be reached, or choose "_s
                                        + offline + u" to write the word table's rendering anyway."_s;
        const QString offline_arabic = TextFormat::isolate(u"📚 بلا إنترنت (محدود)"_s);
        QTest::newRow("Arabic") << u"ar"_s << u"تحذير"_s
                                << u"لم تستجب أي خدمة ترجمة، لذلك لم يُترجم الملف: جدول الكلمات المحلي يستبدل كلمات "
                                   "مفردة فقط. لم يُكتب أي ملف.\n\nأعد المحاولة حين تتوفر خدمة، أو اختر "_s
                                       + offline_arabic + u" لكتابة ناتج جدول الكلمات رغم ذلك."_s;
    }

    void a_subtitle_file_no_service_answers()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, text);
        if (language != u"en"_s)
            build_window(language);
        // This has to follow the possible rebuild above, because build_window sets all services
        // back to Ok.
        fakes_->set_all(translator(), Mode::Refuse);
        const QString path = write(u"film.srt"_s, "1\n00:00:01,000 --> 00:00:02,000\nplay the video\n");
        // This is the name the translation would be saved under, so a run that wrote anything
        // would overwrite it. The text to translate holds words the table knows, which means there
        // would have been something to write.
        const QString earlier = write(u"film_ar.srt"_s, "1\n00:00:01,000 --> 00:00:02,000\nشغّل الفيديو");
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy shown(tab(), &TranslationTab::translation_shown);
        tab()->translate_subtitle_file(path);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
        QTRY_VERIFY(!tab()->subtitle_progress_window);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, title);
        QCOMPARE(answerer.seen().first().text, text);
        QCOMPARE(FileBytes::read_all(earlier), QByteArray("1\n00:00:01,000 --> 00:00:02,000\nشغّل الفيديو"));
    }

    // A service that stops answering partway: the file is written, and the
    // box says how many lines hold only the word table's rendering.
    void a_subtitle_file_partly_translated_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("saved");
        // The 7 follows from the moment Google is cut off: cues 1 to 3 are answered, cues 4 to 10
        // are not, and 10 - 3 = 7. If progress were reported at other intervals, this number would
        // change with it.
        QTest::newRow("English") << u"en"_s
                                 << u"⚠️ 7 of 10 lines had no answer from any translation service: they hold the "
                                    "offline word table's rendering."_s
                                 << u"Subtitle file translated successfully!\n\nSaved to:\n"_s;
        QTest::newRow("Arabic") << u"ar"_s
                                << u"⚠️ لم تستجب أي خدمة ترجمة لـ 7 من 10 سطرًا: فيها ناتج جدول الكلمات المحلي."_s
                                << u"تمت ترجمة ملف الترجمة النصية بنجاح!\n\nحُفظ في:\n"_s;
    }

    void a_subtitle_file_partly_translated()
    {
        QFETCH(QString, language);
        QFETCH(QString, note);
        QFETCH(QString, saved);
        if (language != u"en"_s)
            build_window(language);
        QByteArray srt;
        for (int cue = 1; cue <= 10; ++cue)
            srt += QByteArray::number(cue) + "\n00:00:01,000 --> 00:00:02,000\nplay line " + QByteArray::number(cue)
                   + "\n\n";
        const QString path = write(u"half.srt"_s, srt);
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy shown(tab(), &TranslationTab::translation_shown);
        tab()->translate_subtitle_file(path);
        // The first progress comes after the third cue: from then on Google is out of reach.
        auto *bar = tab()->subtitle_progress_window->findChild<QProgressBar *>();
        QVERIFY(bar);
        // The connection ends after one call, so the first change of the bar cuts Google off and
        // later steps do nothing. The other services are still at Ok, yet these lines come from
        // the word table.
        connect(bar, &QProgressBar::valueChanged, this,
                [this] { fakes_->set(translator(), Provider::Google, Mode::Refuse); }, Qt::SingleShotConnection);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 20000);
        QCOMPARE(answerer.seen().size(), 1);
        const QString output = QDir(program_).filePath(u"half_ar.srt"_s);
        QCOMPARE(answerer.seen().first().text,
                 saved + output + u"\n\n"_s + note);
        QVERIFY(FileBytes::read_all(output).endsWith("\nتشغيل line 10\n"));
    }

    // A path that leads nowhere still goes through the whole run: the failure is reported in a
    // box, translation_shown is emitted and the progress window closes, so the tab is not left in
    // its busy state.
    void a_missing_subtitle_file_fails()
    {
        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy shown(tab(), &TranslationTab::translation_shown);
        tab()->translate_subtitle_file(QDir(program_).filePath(u"gone.srt"_s));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, u"❌ Error"_s);
        QCOMPARE(answerer.seen().first().text, u"File translation failed:\nSubtitle file not found"_s);
        QTRY_VERIFY(!tab()->subtitle_progress_window);
    }

    void the_title_needs_video_information_data()
    {
        QTest::addColumn<QVariantMap>("info");
        QTest::addColumn<QString>("warning");
        // Two situations get different advice. An empty map means no video was fetched at all, so
        // the user is sent to the download tab; a map without a title, or with an empty one, means
        // the video is known but has nothing to translate.
        QTest::newRow("nothing fetched") << QVariantMap() << u"❌ No video info.\nPlease fetch video info from download tab first"_s;
        QTest::newRow("no title") << QVariantMap{{u"id"_s, u"abc"_s}} << u"❌ No video title"_s;
        QTest::newRow("empty title") << QVariantMap{{u"title"_s, QString()}} << u"❌ No video title"_s;
    }

    void the_title_needs_video_information()
    {
        QFETCH(QVariantMap, info);
        QFETCH(QString, warning);
        // The information is put in place directly, which spares the test a fetch in the download
        // tab.
        app_->download_tab->video_info = info;
        ModalAnswerer answerer({QMessageBox::Ok});
        tab()->translate_title_btn->click();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().text, warning);
        // A refused request must leave no trace in the status: the "Translating title..." text may
        // be set only once there is a title.
        QCOMPARE(tab()->translation_status_label->text(), u"✅ Ready for Translation"_s);
    }

    // The title goes to Google whatever the box shows, whatever the source
    // box holds, and is recorded once.
    void the_title_translated_data()
    {
        QTest::addColumn<Mode>("google");
        QTest::addColumn<QString>("result");
        QTest::newRow("web") << Mode::Ok << u"G[ar] Evening video"_s;
        // Only Google refuses in this row, yet the word table answers. A title therefore does not
        // move on to the other services, unlike a text from the source box.
        QTest::newRow("offline") << Mode::Refuse << u"Evening فيديو"_s;
    }

    void the_title_translated()
    {
        QFETCH(Mode, google);
        QFETCH(QString, result);
        fakes_->set(translator(), Provider::Google, google);
        // Bing is chosen and able to answer, so the zero in its request count further down shows
        // that the title ignores the provider box.
        choose(tab()->translation_provider_combo, 1);
        tab()->source_text->setPlainText(u"something else"_s);
        app_->download_tab->video_info = QVariantMap{{u"title"_s, u"Evening video"_s}};
        QSignalSpy shown(tab(), &TranslationTab::translation_shown);
        tab()->translate_title_btn->click();
        QCOMPARE(tab()->translation_status_label->text(), u"⏳ Translating title..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 20000);
        QCOMPARE(tab()->target_text->toPlainText(), result);
        QCOMPARE(tab()->translation_status_label->text(),
                 u"✅ Title translated to "_s + TextFormat::isolate(u"ar - Arabic"_s));
        QCOMPARE(fakes_->requests(Provider::Bing), 0);
        // A single record is expected, holding the title and not the "something else" that stands
        // in the source box.
        const QList<ordered_json> history = translator().translation_history();
        QCOMPARE(history.size(), 1);
        QCOMPARE(text_of(history.first(), "original"), u"Evening video"_s);
        QCOMPARE(text_of(history.first(), "translated"), result);
    }

    void the_history_window()
    {
        {
            // The block ends this answerer before the history window is used, so that each later
            // answerer deals with its own boxes.
            ModalAnswerer answerer({QMessageBox::Ok});
            tab()->history_btn->click();
            QCOMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen().first().title, u"Info"_s);
            QCOMPARE(answerer.seen().first().text, u"No translations in history"_s);
        }
        translate(u"first text"_s);
        translate(u"a second text that is longer than thirty characters"_s);
        tab()->history_btn->click();
        TranslationHistoryWindow *window = tab()->history_window;
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u"📋 Translation History"_s);
        QCOMPARE(window->history_listbox->count(), 2);
        const QList<ordered_json> records = translator().translation_history();
        // The manager's list runs from oldest to newest and the window shows it the other way
        // round, so row 0 is the last record. Both texts are cut at 30 characters: the six of
        // "G[ar] " count too, which is why the translation stops at "lo" and the original goes on
        // to "longer t". The dots stand outside the isolated part.
        const QString newest = window->history_listbox->item(0)->text();
        QCOMPARE(newest, u"["_s + text_of(records.last(), "datetime") + u"] "_s
                             + TextFormat::isolate(u"a second text that is longer t"_s) + u"... → "_s
                             + TextFormat::isolate(u"G[ar] a second text that is lo"_s) + u"..."_s);
        // Without a selection, nothing opens.
        QVERIFY(!window->show_details());
        // A translation made meanwhile does not move the rows.
        translate(u"third"_s);
        // There are three records by now. Looked up in the current history with the newest first,
        // row 1 would be the second text; the window must go by the records it was opened with,
        // where row 1 is "first text".
        window->history_listbox->setCurrentRow(1);
        QDialog *details = window->show_details();
        QVERIFY(details);
        QCOMPARE(details->windowTitle(), u"Translation Details"_s);
        QStringList texts;
        for (QLabel *label : details->findChildren<QLabel *>())
            texts.append(label->text());
        // The whole list is compared, so the order of the labels counts as well. The source is
        // recorded as "auto", as it was chosen, and not as the language that was detected.
        QCOMPARE(texts, (QStringList{u"Original Text:"_s, u"first text"_s, u"Translation:"_s, u"G[ar] first text"_s,
                                     u"From: auto | To: ar"_s,
                                     u"Date: "_s + text_of(records.first(), "datetime")}));

        // Clearing asks first; No keeps everything.
        {
            ModalAnswerer answerer({QMessageBox::No});
            window->clear_button->click();
            QCOMPARE(answerer.seen().size(), 1);
            // Three records, because the one made while the window was open belongs to the history
            // too, even though the window has no row for it.
            QCOMPARE(translator().translation_history().size(), 3);
        }
        // Two boxes follow one click, the question and then the confirmation, and the answers are
        // given in that order.
        ModalAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        window->clear_button->click();
        QCOMPARE(answerer.seen().size(), 2);
        QCOMPARE(answerer.seen().at(0).text, u"Are you sure you want to clear translation history?"_s);
        QCOMPARE(answerer.seen().at(1).text, u"Translation history cleared"_s);
        QTRY_VERIFY(!tab()->history_window);
        QVERIFY(translator().translation_history().isEmpty());
        // The file is read after a flush, since the manager may still have a write waiting. A
        // cleared history is stored as an empty JSON array and not as a missing file.
        translator().flush();
        QCOMPARE(FileBytes::read_all(translator().translation_history_file()), QByteArray("[]"));
    }

    // Texts that look like markup are shown as written, in the rows and in
    // the details: nothing is drawn bold, no picture is loaded.
    void the_history_shows_markup_as_written_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("translated");
        QTest::newRow("bold") << u"<b>x</b>"_s << u"<i>y</i> and more"_s;
        QTest::newRow("picture") << u"<img src=\"missing.png\" width=\"400\">"_s << u"<h1>big</h1>"_s;
        QTest::newRow("link and table") << u"<a href=\"http://127.0.0.1/\">go</a>"_s
                                        << u"<table><tr><td>cell</td></tr></table>"_s;
    }

    void the_history_shows_markup_as_written()
    {
        QFETCH(QString, original);
        QFETCH(QString, translated);
        translator().add_to_history(original, translated, u"en"_s, u"ar"_s);
        tab()->history_btn->click();
        TranslationHistoryWindow *window = tab()->history_window;
        QVERIFY(window);
        QCOMPARE(window->history_listbox->count(), 1);
        // A row holds at most the first 30 characters, and the picture tag is longer than that, so
        // the expected text is cut by the manager's own function.
        QVERIFY(window->history_listbox->item(0)->text().contains(
            TextFormat::isolate(TranslationManager::first_characters(original, 30))));
        window->history_listbox->setCurrentRow(0);
        QDialog *details = window->show_details();
        QVERIFY(details);
        QStringList shown;
        for (QLabel *label : details->findChildren<QLabel *>()) {
            // What a screen reader reads is what the label draws.
            QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(label);
            QVERIFY(reader);
            shown.append(reader->text(QAccessible::Name));
        }
        QVERIFY2(shown.contains(original), qPrintable(shown.join(u" | "_s)));
        QVERIFY2(shown.contains(translated), qPrintable(shown.join(u" | "_s)));
    }

    // With saving off, clearing empties the list but not the file, whose
    // records come back at the next start.
    void clearing_while_saving_is_off()
    {
        translate(u"kept on disk"_s);
        // Puts the first record on disk while saving is still on; it is the one that has to
        // survive.
        translator().flush();
        tab()->save_history_check->setChecked(false);
        QVERIFY(!translator().save_history_var.load());
        // With saving off a translation is still shown but not added to the list, so the count
        // stays at one.
        translate(u"not recorded"_s);
        QCOMPARE(translator().translation_history().size(), 1);
        tab()->history_btn->click();
        ModalAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
        tab()->history_window->clear_button->click();
        QVERIFY(translator().translation_history().isEmpty());
        // Gives a write that the clearing might have queued its chance to reach the file before
        // the restart looks at it.
        translator().flush();
        // Stands for the next start of the program: a new manager reads the history from the same
        // folder.
        build_window(u"en"_s);
        QCOMPARE(translator().translation_history().size(), 1);
        QCOMPARE(text_of(translator().translation_history().first(), "original"), u"kept on disk"_s);
    }

    void speaking_an_empty_box_warns_data()
    {
        QTest::addColumn<bool>("translation");
        QTest::addColumn<QString>("warning");
        QTest::newRow("translation") << true << u"No translated text"_s;
        QTest::newRow("original") << false << u"No original text"_s;
    }

    // The box that is not asked for gets a text, so the warning must come from the right box being
    // empty and not from both being so.
    void speaking_an_empty_box_warns()
    {
        QFETCH(bool, translation);
        QFETCH(QString, warning);
        (translation ? tab()->source_text : tab()->target_text)->setPlainText(u"only the other box"_s);
        ModalAnswerer answerer({QMessageBox::Ok});
        (translation ? tab()->speak_translation_btn : tab()->speak_original_btn)->click();
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().text, warning);
        QCOMPARE(tab()->tts_status_label->text(), u"Ready"_s);
        // As with blank texts, the pause lets a mistaken request arrive before the count is taken.
        QTest::qWait(200);
        QVERIFY(speech_service_->requests().isEmpty());
    }

    // Each box is read in its own language: the translation in the target
    // language, the original in the source language or the one its letters show.
    void speaking_each_box_data()
    {
        QTest::addColumn<bool>("translation");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken_in");
        QTest::newRow("translation in Arabic") << true << u"auto"_s << u"ar"_s << u"مساء الخير"_s << u"ar"_s;
        QTest::newRow("translation in French") << true << u"auto"_s << u"fr"_s << u"bonsoir"_s << u"fr"_s;
        // For the originals left on detection the target is always the other language, so a button
        // that wrongly used the target would be caught.
        QTest::newRow("original, detected English") << false << u"auto"_s << u"ar"_s << u"good evening"_s << u"en"_s;
        QTest::newRow("original, detected Arabic") << false << u"auto"_s << u"en"_s << u"مساء الخير"_s << u"ar"_s;
        // "guten Abend" has nothing but Latin letters and could pass for English by its script.
        // The chosen source language must win over detection.
        QTest::newRow("original, chosen German") << false << u"de"_s << u"en"_s << u"guten Abend"_s << u"de"_s;
    }

    void speaking_each_box()
    {
        QFETCH(bool, translation);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(QString, spoken_in);
        if (source != u"auto"_s)
            choose_code(tab()->source_lang_combo, source);
        choose_code(tab()->target_lang_combo, target);
        (translation ? tab()->target_text : tab()->source_text)->setPlainText(u"  "_s + text + u"\n"_s);
        QPushButton *speak = translation ? tab()->speak_translation_btn : tab()->speak_original_btn;
        QSignalSpy statuses(tab(), &TranslationTab::speech_status_changed);
        speak->click();
        // Read before the event loop runs again: the click itself has to set the status and
        // disable the button, well before there is any sound.
        QCOMPARE(tab()->tts_status_label->text(), u"⏳ Speaking..."_s);
        QVERIFY(!speak->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(tab()->tts_status_label->text(), u"✅ Completed"_s, 20000);
        QVERIFY(speak->isEnabled());
        QCOMPARE(speech_service_->requests().size(), 1);
        QCOMPARE(speech_service_->requests().first().tl, spoken_in);
        // The box held two blanks in front and a line break behind; the service must receive the
        // text without them.
        QCOMPARE(speech_service_->requests().first().q, text);
        QVERIFY(tab()->tts_status_label->styleSheet().contains(u"#27ae60"_s));
    }

    // Stop shows "Stopped" and soon after the completed text; both buttons come back.
    void stopping_a_speech()
    {
        tab()->target_text->setPlainText(u"مساء الخير"_s);
        tab()->source_text->setPlainText(u"good evening"_s);
        QSignalSpy playing(app_->tts_manager, &TextToSpeechManager::playback_started);
        tab()->speak_translation_btn->click();
        // Waits for actual playback, so that Stop interrupts a sound and not a request that is
        // still being fetched.
        QTRY_COMPARE_WITH_TIMEOUT(playing.size(), 1, 20000);
        QVERIFY(!tab()->speak_translation_btn->isEnabled());
        tab()->stop_speech_btn->click();
        // This text lasts a short while, so it is read directly after the click. Any wait in
        // between could let the completed text replace it.
        QCOMPARE(tab()->tts_status_label->text(), u"⏹️ Stopped"_s);
        QVERIFY(tab()->speak_translation_btn->isEnabled());
        QVERIFY(tab()->speak_original_btn->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(tab()->tts_status_label->text(), u"✅ Completed"_s, 2000);
        QVERIFY(!app_->tts_manager->is_speaking());
    }

    // The original started while the translation plays ends the translation,
    // whose end brings its button back; the original goes on to its own end.
    void a_second_speech_ends_the_first()
    {
        tab()->target_text->setPlainText(u"مساء الخير"_s);
        tab()->source_text->setPlainText(u"good evening"_s);
        QSignalSpy playing(app_->tts_manager, &TextToSpeechManager::playback_started);
        tab()->speak_translation_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(playing.size(), 1, 20000);
        tab()->speak_original_btn->click();
        // The first speech's end must bring back its own button and leave the other alone.
        // Enabling both at this point would offer the original again while it is still being
        // prepared or played.
        QTRY_VERIFY_WITH_TIMEOUT(tab()->speak_translation_btn->isEnabled(), 5000);
        QVERIFY(!tab()->speak_original_btn->isEnabled());
        // The second start shows that the original was really played and did not fall victim to
        // the ending of the first speech.
        QTRY_COMPARE_WITH_TIMEOUT(playing.size(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(tab()->speak_original_btn->isEnabled(), 20000);
        QCOMPARE(tab()->tts_status_label->text(), u"✅ Completed"_s);
        QCOMPARE(speech_service_->requests().size(), 2);
    }

    // The volume is taken when a speech starts: a move meanwhile waits for the next one.
    void the_volume_of_the_next_speech()
    {
        tab()->target_text->setPlainText(u"مساء الخير"_s);
        QSignalSpy playing(app_->tts_manager, &TextToSpeechManager::playback_started);
        tab()->volume_slider->setValue(50);
        tab()->speak_translation_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(playing.size(), 1, 20000);
        // The slider's percentage is turned into a level out of 128: 50 gives 64 and 100 gives
        // 128. The signal's first argument carries the level a speech started with.
        QCOMPARE(playing.last().first().toInt(), 64);
        tab()->volume_slider->setValue(100);
        // The slider is at 100 now, but the sound that is playing must keep the level it began
        // with.
        QCOMPARE(app_->tts_manager->playing_mixer_volume(), 64);
        QTRY_VERIFY_WITH_TIMEOUT(tab()->speak_translation_btn->isEnabled(), 20000);
        tab()->speak_translation_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(playing.size(), 2, 20000);
        QCOMPARE(playing.last().first().toInt(), 128);
        // The level was known at the start of playback, so the second speech need not be heard to
        // its end.
        tab()->stop_speech_btn->click();
    }

    // Ctrl+S in a box speaks it; the window's own Ctrl+S (stop playback) stays out of it.
    void ctrl_s_speaks_the_box()
    {
        tab()->target_text->setPlainText(u"bonsoir"_s);
        choose_code(tab()->target_lang_combo, u"fr"_s);
        // The shortcut belongs to the box, so the box is given the focus before the keys are
        // pressed.
        tab()->target_text->setFocus();
        QTest::keyClick(tab()->target_text, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(tab()->tts_status_label->text(), u"⏳ Speaking..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(speech_service_->requests().size(), 1, 10000);
        // The target language was changed after the text was entered, and the shortcut must go by
        // the current choice, just as the button does.
        QCOMPARE(speech_service_->requests().first().tl, u"fr"_s);
        QTRY_COMPARE_WITH_TIMEOUT(tab()->tts_status_label->text(), u"✅ Completed"_s, 20000);
        QCOMPARE(tab()->target_text->toPlainText(), u"bonsoir"_s);
    }

    // Without the speech service, the offline voice speaks, and the status says which.
    void the_offline_voice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("voice");
        QTest::newRow("Arabic") << u"ar"_s << u"مساء الخير يا أصدقاء"_s << u"espeak-ng ar"_s;
        QTest::newRow("English") << u"en"_s << u"good evening, friends"_s << u"espeak-ng en"_s;
    }

    void the_offline_voice()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, voice);
        ORVEX_REQUIRE_TOOL("espeak-ng");
        // Set here and undone by init before the next test, not at the end of this one, so a
        // failure halfway does no harm to the tests that follow.
        speech_service_->set_mode(SpeechMode::Refuse);
        build_window(language);
        tab()->target_text->setPlainText(text);
        choose_code(tab()->target_lang_combo, language);
        QSignalSpy statuses(tab(), &TranslationTab::speech_status_changed);
        tab()->speak_translation_btn->click();
        // The click disables the button, so its return marks the end of the speech.
        QTRY_VERIFY_WITH_TIMEOUT(tab()->speak_translation_btn->isEnabled(), 30000);
        // The text that names the voice is replaced by the completed text at the end, so it cannot
        // be read from the label any more. The spy has kept all statuses in order, and the search
        // goes through those.
        QStringList seen;
        for (const QList<QVariant> &status : statuses)
            seen.append(status.first().toString());
        // The namespace is spelled out because a plain tr inside a QObject class would find
        // QObject::tr instead of the application's own lookup. The voice name is isolated as
        // left-to-right text, which keeps "espeak-ng ar" readable within an Arabic sentence.
        const QString offline =
            TextFormat::fill(orvex::tr("speaking_offline_voice"), {{u"voice"_s, TextFormat::isolate_ltr(voice)}});
        QVERIFY2(seen.contains(offline), qPrintable(seen.join(u" | "_s)));
        QCOMPARE(seen.last(), orvex::tr("completed"));
        QCOMPARE(app_->tts_manager->last_voice(), voice);
    }
};

// Provides main() with the application object that widgets need. The include after it brings in
// the code moc generates for the class above, which is required because a class with Q_OBJECT is
// defined in this source file and not in a header.
QTEST_MAIN(TestTranslationTab)
#include "tst_translation_tab.moc"
