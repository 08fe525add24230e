// The download settings dialog: opened from the Download and Tools tabs, its
// texts whole in both languages and schemes, what OK saves and what it
// refuses, the live preview of the file name, and the number of downloads at
// once kept in step with the Downloads tab.

#include "ShownCaption.h"
#include "TestEnvironment.h"

#include "app/AppPaths.h"
#include "app/ContrastRatio.h"
#include "app/JsonFile.h"
#include "app/ThemePalette.h"
#include "app/WindowPlacement.h"
#include "app/YouTubeDownloaderApp.h"
#include "desktop/TrayIcon.h"
#include "download/DownloadTab.h"
#include "downloads/DownloadQueue.h"
#include "downloads/DownloadsTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "options/DesktopOptions.h"
#include "options/DownloadOptions.h"
#include "options/DownloadOptionsDialog.h"
#include "options/FileNameTemplate.h"
#include "tools/ToolsTab.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;

namespace {

// An unreadable file gives "<missing>" instead of empty bytes, so a before-and-after comparison
// can tell a settings file that vanished from one that was emptied. Two reads of an absent file
// still compare equal.
QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Asks the accessibility interface, as a screen reader does, so a name Qt takes from a label's
// buddy counts as well as one set with setAccessibleName(). Without an interface the marker text
// shows up in the failed comparison instead of a null pointer being followed.
QString accessible_name(QWidget *widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(QAccessible::Name) : u"<no interface>"_s;
}

// Used for the failure text of cut_captions(). Group boxes keep their caption in title(), buttons
// in text(); anything else is read through the "text" property, which labels have and which gives
// an empty string where it does not exist.
QString caption_of(QWidget *widget)
{
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        return test::shown_caption(group->title());
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return test::shown_caption(button->text());
    return widget->property("text").toString();
}

// Captioned widgets narrower than their captions need, as "name (width < needed)".
QStringList cut_captions(QWidget *root)
{
    // findChildren() goes down through all levels, so captions inside the frames are measured too;
    // the root itself is not.
    QStringList cut;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        // QAbstractButton takes in push buttons, check boxes and radio buttons alike.
        const bool captioned = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget)
                               || qobject_cast<QGroupBox *>(widget);
        // The layout leaves hidden widgets out, so their width says nothing. A caller that wants
        // the problem lines measured must bring them up first and then call this again.
        if (!captioned || !widget->isVisible())
            continue;
        if (auto *label = qobject_cast<QLabel *>(widget); label && label->wordWrap())
            continue;   // wraps instead of being cut
        // The size hint is the width the whole caption needs in the current font and style. A
        // button 80 wide with a hint of 95 is listed as (80 < 95); equal widths pass.
        if (widget->width() < widget->sizeHint().width())
            cut << u"%1 \"%2\" (%3 < %4)"_s.arg(widget->objectName(), caption_of(widget))
                       .arg(widget->width())
                       .arg(widget->sizeHint().width());
    }
    return cut;
}

} // namespace

// Each test first calls build() for a complete program window and then works through the widgets
// as a user would. The language, the options in force and the settings file belong to the process
// and not to that window, which is why init() and cleanup() set them back around each test.
class TestDownloadOptionsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<QMainWindow> window_;
    // Made with the window as its argument and not deleted here: cleanup() resets the window first
    // and then only clears this pointer.
    YouTubeDownloaderApp *app_ = nullptr;
    // A program directory made anew by each init(). Tests put their cookies files here too, beside
    // nothing left over from another row.
    QString program_;

    // Shows the whole program rather than the dialog alone, because the tests also look at the
    // tabs, the queue and the tray icon. It has to run before open_dialog(), which follows app_.
    void build(const QString &language)
    {
        // The language is set before the window exists, so the first texts and the layout
        // direction are already those of the language under test.
        lang().set_current_language(language);
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // The width checks compare widgets with their captions at this size, so it is fixed
        // instead of being left to what the layout would ask for.
        window_->setFixedSize(WindowPlacement::final_size());
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Opens the dialog with the Download tab's button and waits until it shows.
    DownloadOptionsDialog *open_dialog()
    {
        app_->notebook->setCurrentWidget(app_->download_tab);
        // click() runs the connected slots before it returns. A dialog opened with an event loop
        // of its own would therefore hold this line until it closed, and shown_dialog() would
        // never be reached.
        app_->download_tab->download_options_button->click();
        return shown_dialog();
    }

    // The dialog on the screen (one closed before may still wait for its deletion).
    DownloadOptionsDialog *shown_dialog()
    {
        // Stays null when no dialog is visible, which the callers turn into a failure with QVERIFY
        // before they touch a field.
        DownloadOptionsDialog *shown = nullptr;
        for (auto *dialog : window_->findChildren<DownloadOptionsDialog *>()) {
            if (dialog->isVisible())
                shown = dialog;
        }
        // A dialog that is marked visible but never reaches the screen counts as not opened, since
        // its widths would not be settled.
        if (shown && !QTest::qWaitForWindowExposed(shown))
            return nullptr;
        return shown;
    }

    // The click is handled before this returns, so problem texts can be read at once. It does not
    // say whether OK was accepted: callers wait for the dialog to disappear, or check that it is
    // still there.
    static void press_ok(DownloadOptionsDialog *dialog)
    {
        dialog->button_box->button(QDialogButtonBox::Ok)->click();
    }

    // Reads the file from disk instead of asking the options in force, so the tests see what was
    // really written. An unreadable file and a file without the key both give nullopt, because for
    // the callers either means that nothing was saved.
    std::optional<ordered_json> saved_options() const
    {
        const auto config = JsonFile::read(lang().config_file());
        if (!config || !config->contains("download_options"))
            return std::nullopt;
        return config->at("download_options");
    }

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }

    // Runs before every data row, not just once for each test function. The options in force
    // outlive the window, so without the two put_in_force() calls a row would start with whatever
    // the row before it saved through OK.
    void init()
    {
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        lang().create_default_config();
        lang().set_current_language(u"en"_s);
        lang().save_language();
        DownloadOptions::put_in_force(DownloadOptions::none());
        DesktopOptions::put_in_force({});
    }

    // Qt Test calls this after a failed check as well. A dialog left open by an early return is a
    // child of the window and goes with it.
    void cleanup()
    {
        window_.reset();
        app_ = nullptr;
        lang().set_current_language(u"en"_s);
    }

    // Shared by the test below through its own _data slot. Qt Test does not run slots whose names
    // end in _data as tests, so this adds no test of its own. The four rows are two languages
    // times two schemes.
    void languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::newRow("arabic") << u"ar"_s << false;
        QTest::newRow("english") << u"en"_s << false;
        QTest::newRow("arabic, dark") << u"ar"_s << true;
        QTest::newRow("english, dark") << u"en"_s << true;
    }

    // Every caption whole, also with both problem lines showing; right to left
    // in Arabic with the entries left to right; every control named for screen
    // readers, renamed when the language switches; colours of the scheme.
    void texts_whole_in_both_languages_data() { languages_data(); }
    void texts_whole_in_both_languages()
    {
        // The order matters: the captions are measured first without and then with the problem
        // lines, and the colours are read while those lines still show.
        QFETCH(QString, language);
        QFETCH(bool, dark);
        build(language);
        if (dark)
            app_->toggle_dark_mode();
        // The new button on the Download tab fits the row beside the others.
        QPushButton *button = app_->download_tab->download_options_button;
        // The button has its real width only after the tab page has been laid out, so the test
        // waits for it to be visible before measuring.
        QTRY_VERIFY(button->isVisible());
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        QCOMPARE(test::shown_caption(button->text()), lang().get("download_options_button"));

        DownloadOptionsDialog *dialog = open_dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), lang().get("options_dialog_title"));
        QVERIFY(dialog->isModal());
        const bool arabic = language == u"ar"_s;
        QCOMPARE(dialog->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        // Addresses, paths and name patterns are read from left to right in Arabic too; in a
        // mirrored field their slashes, dots and percent signs would change places.
        for (QWidget *entry : std::initializer_list<QWidget *>{dialog->proxy_entry, dialog->speed_limit_entry,
                                                               dialog->cookies_file_entry, dialog->template_entry,
                                                               dialog->template_preview_entry,
                                                               dialog->simultaneous_spin})
            QVERIFY2(entry->layoutDirection() == Qt::LeftToRight, qPrintable(entry->objectName()));

        // First measurement, taken on the dialog as it opens. The second is added to the same
        // list, so one failure message names the cut captions of both.
        QStringList cut = cut_captions(dialog);
        // A pattern without %(ext)s is refused, so OK leaves the dialog open and fills both
        // problem labels: the general one and the one beside the pattern.
        dialog->template_entry->setText(u"%(title)s"_s);
        press_ok(dialog);
        QVERIFY(!dialog->problem_label->text().isEmpty());
        QVERIFY(!dialog->template_problem_label->text().isEmpty());
        // The longer texts change the layout, and Qt does that work in posted events. Without this
        // call the second measurement would read widths from before the problem lines appeared.
        QCoreApplication::processEvents();
        cut << cut_captions(dialog);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u", "_s)));
        // Every widget of the dialog's own has a name.
        for (QWidget *widget : dialog->findChildren<QWidget *>()) {
            // Only direct children of the dialog, its two frames and its button box are held to
            // this. The parts Qt builds inside a combo box or spin box have other parents and are
            // passed over.
            QObject *holder = widget->parent();
            if (holder == dialog || holder == dialog->cookies_frame || holder == dialog->desktop_frame
                || holder == dialog->button_box)
                QVERIFY2(!widget->objectName().isEmpty(), widget->metaObject()->className());
        }

        // Colours: the scheme's background and entries, text that reads on it, problems in a readable red.
        const ThemePalette palette = ThemePalette::of(dark);
        // The new palette may arrive with a later event, hence the retry. Only the dark background
        // is compared exactly; in the light scheme the contrast check below does the work.
        if (dark)
            QTRY_COMPARE(dialog->palette().color(QPalette::Window), palette.main_background);
        for (QLabel *label : dialog->findChildren<QLabel *>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            // Style sheet colours may reach a widget's palette only when it is polished, so this
            // comes before the palette is read.
            label->ensurePolished();
            const QColor text = label->palette().color(QPalette::WindowText);
            const QColor behind = dialog->palette().color(QPalette::Window);
            // The label's text is set against the dialog's background because a plain label paints
            // none of its own. The message names the label and both colours, enough to find the
            // rule that gave them.
            QVERIFY2(ContrastRatio::of(text, behind) >= ContrastRatio::body_text_minimum,
                     qPrintable(label->objectName() + u' ' + text.name() + u" on "_s + behind.name()));
        }
        // Red has to lead green by more than 60, which holds for a dark and a light red alike
        // without fixing one shade. Red 200 with green 30 passes (200 > 90); a grey of 150 fails
        // (150 is not above 210).
        const QColor problem = dialog->problem_label->palette().color(QPalette::WindowText);
        QVERIFY2(problem.red() > problem.green() + 60, qPrintable(problem.name()));
        if (dark)
            QCOMPARE(dialog->template_entry->palette().color(QPalette::Base), palette.entry_background);

        // Screen readers: the controls without a caption, named in the language in use, before and after a switch.
        for (int round = 0; round < 2; ++round) {
            const std::pair<QWidget *, const char *> named[] = {
                {dialog->proxy_entry, "options_proxy"},
                {dialog->speed_limit_entry, "options_speed_limit"},
                {dialog->cookies_file_entry, "options_cookies_file"},
                {dialog->template_entry, "options_template"},
                {dialog->template_preview_entry, "options_template_preview"}};
            for (const auto &[control, key] : named)
                QCOMPARE(accessible_name(control), lang().get(key));
            // These two are read from the accessibleName property itself, so the name has to be
            // set on the widget; a buddy label alone would not satisfy the check.
            QCOMPARE(dialog->cookies_browser_combo->accessibleName(), lang().get("options_cookies_browser"));
            QCOMPARE(dialog->simultaneous_spin->accessibleName(), lang().get("downloads_limit"));
            // The buddy link lets the label's shortcut key move the focus to the field, and gives
            // Qt a name for a field that has none.
            QCOMPARE(dialog->proxy_label->buddy(), dialog->proxy_entry);
            QCOMPARE(dialog->template_label->buddy(), dialog->template_entry);
            QCOMPARE(dialog->simultaneous_label->buddy(), dialog->simultaneous_spin);
            QCOMPARE(test::shown_caption(dialog->embed_metadata_check->text()), lang().get("options_embed_metadata"));
            QCOMPARE(test::shown_caption(dialog->desktop_frame->title()), lang().get("options_desktop"));
            QCOMPARE(test::shown_caption(dialog->keep_in_tray_check->text()), lang().get("options_keep_in_tray"));
            QCOMPARE(test::shown_caption(dialog->watch_clipboard_check->text()), lang().get("options_watch_clipboard"));
            app_->toggle_language();
        }
        dialog->reject();
    }

    // OK writes config.json's "download_options" with exactly what the fields
    // hold, puts the options in force and closes.
    void saving_writes_the_options_data()
    {
        QTest::addColumn<int>("cookies");
        QTest::newRow("browser cookies") << int(DownloadOptions::Cookies::Browser);
        QTest::newRow("cookies file") << int(DownloadOptions::Cookies::File);
        QTest::newRow("no cookies") << int(DownloadOptions::Cookies::None);
    }

    void saving_writes_the_options()
    {
        QFETCH(int, cookies);
        build(u"en"_s);
        // The file must really exist: with the file choice, OK refuses a path that is not there,
        // as the rows of the refusal test show.
        const QString cookies_file = QDir(program_).filePath(u"cookies.txt"_s);
        QFile file(cookies_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Netscape HTTP Cookie File\n");
        file.close();

        DownloadOptionsDialog *dialog = open_dialog();
        QVERIFY(dialog);
        // The defaults before anything was saved.
        QCOMPARE(dialog->options(), DownloadOptions());
        QCOMPARE(dialog->template_entry->text(), DownloadOptions::default_template());
        QVERIFY(dialog->cookies_none_radio->isChecked());
        QVERIFY(!dialog->cookies_file_entry->isEnabled());
        QVERIFY(!dialog->cookies_browser_combo->isEnabled());

        // The blanks around the address are deliberate. The saved value expected below has none,
        // so the dialog must trim what was typed or pasted.
        dialog->proxy_entry->setText(u" socks5://127.0.0.1:1080 "_s);
        dialog->speed_limit_entry->setText(u"2M"_s);
        // File and browser are both filled in on every row, although at least one of them stays
        // disabled. Setting them from code works on disabled widgets, and the expected JSON holds
        // both, so the choice not taken is still remembered.
        dialog->cookies_file_entry->setText(cookies_file);
        // The entry is found by its data and not by its text, which may be translated. An unknown
        // name would give index -1 and an empty choice, and the comparison of the saved JSON would
        // then fail.
        dialog->cookies_browser_combo->setCurrentIndex(dialog->cookies_browser_combo->findData(u"firefox"_s));
        const DownloadOptions::Cookies choice = DownloadOptions::Cookies(cookies);
        (choice == DownloadOptions::Cookies::Browser ? dialog->cookies_browser_radio
         : choice == DownloadOptions::Cookies::File  ? dialog->cookies_file_radio
                                                     : dialog->cookies_none_radio)
            ->click();
        // Exactly the field that belongs to the chosen radio button can be edited. On the "no
        // cookies" row both comparisons expect a disabled field.
        QCOMPARE(dialog->cookies_file_entry->isEnabled(), choice == DownloadOptions::Cookies::File);
        QCOMPARE(dialog->cookies_browser_combo->isEnabled(), choice == DownloadOptions::Cookies::Browser);
        // Embedding is on by default, so one click turns it off. The false expected below then
        // proves a changed value and not the default.
        dialog->embed_metadata_check->click();
        dialog->template_entry->setText(u"%(title)s [%(id)s].%(ext)s"_s);
        press_ok(dialog);
        QTRY_VERIFY(!dialog->isVisible());

        const auto saved = saved_options();
        QVERIFY(saved);
        // ordered_json keeps the keys in the order written here and the comparison is made on the
        // dumped text, so a missing key, an extra one or another order fails as well as a wrong
        // value.
        const ordered_json expected = {
            {"proxy", "socks5://127.0.0.1:1080"},
            {"speed_limit", "2M"},
            {"cookies", DownloadOptions::cookies_name(choice).toStdString()},
            {"cookies_file", cookies_file.toStdString()},
            {"cookies_browser", "firefox"},
            {"embed_metadata", false},
            {"file_name_template", "%(title)s [%(id)s].%(ext)s"},
        };
        QCOMPARE(QString::fromStdString(saved->dump()), QString::fromStdString(expected.dump()));
        const DownloadOptions in_force = DownloadOptions::in_force();
        QCOMPARE(in_force.proxy, u"socks5://127.0.0.1:1080"_s);
        QCOMPARE(in_force.cookies, choice);
        QCOMPARE(in_force.name_template(), u"%(title)s [%(id)s].%(ext)s"_s);
        // The round trip through the file has to give the same options as those already in force;
        // otherwise the next start would behave differently from this session.
        QCOMPARE(in_force, DownloadOptions::from_json(*saved));
        QVERIFY(app_->download_tab->status_label->text().contains(lang().get("options_saved")));

        // Opened again, the dialog shows what was saved.
        DownloadOptionsDialog *again = open_dialog();
        // The first dialog may still be waiting for its deletion. A different pointer shows that
        // the fields were filled from the saved options and are not simply the old ones left
        // standing.
        QVERIFY(again && again != dialog);
        QCOMPARE(again->options(), in_force);
        again->reject();
    }

    // A field OK cannot take keeps the dialog open with the reason in it, and
    // nothing reaches the settings file or the options in force.
    void invalid_fields_are_refused_data()
    {
        // "field" is the object name of the widget to fill, "text" what goes into it, and
        // "problem" the translation key of the reason the dialog must show.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("problem");
        QTest::newRow("proxy of another kind") << u"proxy_entry"_s << u"ftp://host:21"_s << u"options_proxy_invalid"_s;
        QTest::newRow("proxy with a path") << u"proxy_entry"_s << u"http://host:8080/path"_s
                                           << u"options_proxy_invalid"_s;
        QTest::newRow("proxy without a host") << u"proxy_entry"_s << u"http://"_s << u"options_proxy_invalid"_s;
        QTest::newRow("limit in words") << u"speed_limit_entry"_s << u"fast"_s << u"options_speed_limit_invalid"_s;
        QTest::newRow("limit below zero") << u"speed_limit_entry"_s << u"-1M"_s << u"options_speed_limit_invalid"_s;
        // Zero is refused although an empty field is accepted: the test empties this entry
        // afterwards and expects OK to save.
        QTest::newRow("limit of nothing") << u"speed_limit_entry"_s << u"0K"_s << u"options_speed_limit_invalid"_s;
        QTest::newRow("pattern without extension") << u"template_entry"_s << u"%(title)s"_s
                                                   << u"options_template_needs_ext"_s;
        // The pattern has its %(ext)s and readable fields, so leaving the folder is the only
        // reason left to refuse it.
        QTest::newRow("pattern out of the folder") << u"template_entry"_s << u"../%(title)s.%(ext)s"_s
                                                   << u"options_template_path"_s;
        // The first field lacks the letter after its bracket: %(title) where %(title)s is needed.
        // The extension is present, so this is not mistaken for the row above that misses it.
        QTest::newRow("pattern yt-dlp cannot read") << u"template_entry"_s << u"%(title).%(ext)s"_s
                                                    << u"options_template_invalid"_s;
        QTest::newRow("cookies file that is not there")
            << u"cookies_file_entry"_s << u"/nonexistent/cookies.txt"_s << u"options_cookies_file_missing"_s;
        // The text stays empty because choosing browser cookies with no browser selected is
        // already the whole mistake.
        QTest::newRow("browser cookies without a browser")
            << u"cookies_browser_combo"_s << QString() << u"options_cookies_browser_unknown"_s;
    }

    void invalid_fields_are_refused()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, problem);
        build(u"en"_s);
        // Both are taken before the dialog opens, so opening it, filling it and the refused OK are
        // all covered by the comparison afterwards.
        const QByteArray config_before = read_all(lang().config_file());
        const DownloadOptions in_force_before = DownloadOptions::in_force();
        DownloadOptionsDialog *dialog = open_dialog();
        QVERIFY(dialog);
        // The cookie fields count only while their radio button is chosen, so the mistake has to
        // be switched on first.
        if (field == u"cookies_file_entry")
            dialog->cookies_file_radio->click();
        if (field == u"cookies_browser_combo")
            dialog->cookies_browser_radio->click();
        // Found by object name and type. The browser row names a combo box, so nothing is found
        // and the pointer stays null; the entry is used without a check further down only on rows
        // that do not begin with "cookies_".
        auto *entry = dialog->findChild<QLineEdit *>(field);
        if (entry)
            entry->setText(text);
        // A valid change beside the invalid one. It must not slip through: the queue keeps its
        // default limit after the refusal and takes the 5 only when OK succeeds.
        dialog->simultaneous_spin->setValue(5);
        press_ok(dialog);
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->problem_label->text(), u"⚠️ "_s + lang().get(problem));
        QVERIFY(dialog->problem_label->isVisible());
        QCOMPARE(read_all(lang().config_file()), config_before);
        QCOMPARE(DownloadOptions::in_force(), in_force_before);
        QCOMPARE(app_->download_queue->limit(), LanguageManager::default_simultaneous_downloads);
        // Put right, the next OK saves.
        if (field.startsWith(u"cookies_"))
            dialog->cookies_none_radio->click();
        else
            entry->setText(QString());
        // No OK has been pressed since the correction, so the old reason must go as soon as the
        // field or the choice changes.
        QVERIFY(dialog->problem_label->text().isEmpty());
        press_ok(dialog);
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(saved_options());
        QCOMPARE(app_->download_queue->limit(), 5);
    }

    // The preview names the video of the last listing, or a made-up one
    // before any listing, and follows every key typed into the pattern.
    void preview_follows_typing()
    {
        build(u"en"_s);
        DownloadOptionsDialog *dialog = open_dialog();
        QVERIFY(dialog);
        // Nothing has been listed yet, so the made-up video stands in with the default pattern.
        QCOMPARE(dialog->template_preview_entry->text(), u"Example video.mp4"_s);

        dialog->template_entry->clear();
        QCOMPARE(dialog->template_preview_entry->text(), u"Example video.mp4"_s);   // empty: the default
        // keyClicks() sends one key at a time, so the dialog goes through every unfinished pattern
        // on the way, as it does with a real user. Until the extension is there, the preview is
        // empty and the reason stands beside it.
        QTest::keyClicks(dialog->template_entry, u"%(uploader)s - %(title)s"_s);
        QCOMPARE(dialog->template_preview_entry->text(), QString());
        QCOMPARE(dialog->template_problem_label->text(), u"⚠️ "_s + lang().get("options_template_needs_ext"));
        QTest::keyClicks(dialog->template_entry, u".%(ext)s"_s);
        QCOMPARE(dialog->template_preview_entry->text(), u"Example Channel - Example video.mp4"_s);
        QVERIFY(dialog->template_problem_label->text().isEmpty());
        // A slash at the end would turn the name into a folder, so the finished pattern becomes
        // invalid again. The single backspace must bring the preview back without any other
        // action.
        QTest::keyClicks(dialog->template_entry, u"/"_s);
        QCOMPARE(dialog->template_problem_label->text(), u"⚠️ "_s + lang().get("options_template_path"));
        QTest::keyClick(dialog->template_entry, Qt::Key_Backspace);
        QCOMPARE(dialog->template_preview_entry->text(), u"Example Channel - Example video.mp4"_s);
        dialog->reject();

        // After a listing, the listed video.
        app_->download_tab->video_info = {{u"title"_s, u"Sunset/Bay: 12:30"_s}, {u"id"_s, u"abc123"_s},
                                          {u"ext"_s, u"webm"_s}, {u"uploader"_s, u"Coastal Films"_s}};
        dialog = open_dialog();
        QVERIFY(dialog);
        // The characters are replaced as yt-dlp does it: the slash becomes a look-alike, the colon
        // after "Bay" a full-width one, and the colon between the digits of 12:30 an underscore,
        // giving 12_30.
        QCOMPARE(dialog->template_preview_entry->text(), u"Sunset⧸Bay： 12_30.webm"_s);
        dialog->template_entry->setText(u"%(uploader)s [%(id)s] %(view_count)s.%(ext)s"_s);
        // The listing has no view count. A missing field is shown as NA and does not make the
        // pattern invalid.
        QCOMPARE(dialog->template_preview_entry->text(), u"Coastal Films [abc123] NA.webm"_s);
        dialog->reject();
    }

    // The dialog's number of downloads at once and the Downloads tab's are one
    // setting: each shows what the other set, and the queue runs as many.
    void downloads_at_once_stay_in_step()
    {
        build(u"en"_s);
        // The values 4, 2 and 1 all differ from one another, so each comparison can only be met by
        // the change just before it.
        QSpinBox *tab_spin = app_->downloads_tab->downloads_limit_spin;
        tab_spin->setValue(4);
        DownloadOptionsDialog *dialog = open_dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->simultaneous_spin->value(), 4);
        // A change on the tab while the dialog is open reaches it.
        tab_spin->setValue(2);
        // The tab applies its number at once, and the open dialog must follow; with the old 4
        // still in it, a later OK would undo the change made on the tab.
        QCOMPARE(dialog->simultaneous_spin->value(), 2);

        dialog->simultaneous_spin->setValue(1);
        QCOMPARE(app_->download_queue->limit(), 2);   // not before OK
        press_ok(dialog);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(tab_spin->value(), 1);
        QCOMPARE(app_->download_queue->limit(), 1);
        QCOMPARE(lang().simultaneous_downloads(), 1);
        const auto config = JsonFile::read(lang().config_file());
        QVERIFY(config);
        // The fallback 0 differs from the expected 1, so a missing key fails here.
        QCOMPARE(config->value("simultaneous_downloads", 0), 1);

        // Cancel leaves the number as it was.
        dialog = open_dialog();
        QVERIFY(dialog);
        dialog->simultaneous_spin->setValue(5);
        dialog->button_box->button(QDialogButtonBox::Cancel)->click();
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(tab_spin->value(), 1);
        QCOMPARE(app_->download_queue->limit(), 1);
    }

    // The desktop options: OK writes both to config.json and puts them in
    // force, and the dialog opened again shows them; OK with them as the file
    // has them, or Cancel, writes neither key (the default file holds none).
    void desktop_options_are_saved_data()
    {
        // There is no row with both false: that is the state the dialog opens with, and the OK
        // without a change covers it.
        QTest::addColumn<bool>("keep_in_tray");
        QTest::addColumn<bool>("watch_clipboard");
        QTest::newRow("tray") << true << false;
        QTest::newRow("clipboard") << false << true;
        QTest::newRow("both") << true << true;
    }
    void desktop_options_are_saved()
    {
        QFETCH(bool, keep_in_tray);
        QFETCH(bool, watch_clipboard);
        build(u"en"_s);
        // Set by hand so that the result does not depend on whether the machine running the test
        // has a tray; without one the box would be disabled.
        app_->tray_icon->set_available(true);

        // Cancel with both boxes changed: nothing written, nothing in force.
        const QByteArray default_config = read_all(lang().config_file());
        DownloadOptionsDialog *dialog = open_dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->keep_in_tray_check->isEnabled());
        QVERIFY(!dialog->keep_in_tray_check->isChecked());
        QVERIFY(!dialog->watch_clipboard_check->isChecked());
        dialog->keep_in_tray_check->click();
        dialog->watch_clipboard_check->click();
        dialog->button_box->button(QDialogButtonBox::Cancel)->click();
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(read_all(lang().config_file()), default_config);
        QCOMPARE(DesktopOptions::in_force(), DesktopOptions{});

        // OK without a change to them: neither key is written.
        dialog = open_dialog();
        QVERIFY(dialog);
        // This OK may write other settings, so the file is not compared byte for byte as after
        // Cancel; only the absence of the two keys is checked.
        press_ok(dialog);
        QTRY_VERIFY(!dialog->isVisible());
        auto config = JsonFile::read(lang().config_file());
        QVERIFY(config);
        QVERIFY(!config->contains("keep_in_tray"));
        QVERIFY(!config->contains("watch_clipboard"));

        dialog = open_dialog();
        QVERIFY(dialog);
        // Both boxes are unchecked at this point, so a click means on, and leaving one alone means
        // off.
        if (keep_in_tray)
            dialog->keep_in_tray_check->click();
        if (watch_clipboard)
            dialog->watch_clipboard_check->click();
        press_ok(dialog);
        QTRY_VERIFY(!dialog->isVisible());
        config = JsonFile::read(lang().config_file());
        QVERIFY(config);
        // The fallback is the opposite of the expected value, so a missing key fails. On the
        // "tray" row an absent watch_clipboard would read as true against an expected false; a
        // change to one box must therefore write both keys.
        QCOMPARE(config->value("keep_in_tray", !keep_in_tray), keep_in_tray);
        QCOMPARE(config->value("watch_clipboard", !watch_clipboard), watch_clipboard);
        QCOMPARE(DesktopOptions::in_force(), (DesktopOptions{keep_in_tray, watch_clipboard}));
        // The settings file is read again as at a start.
        QCOMPARE(lang().load_language(), u"en"_s);
        QCOMPARE(DesktopOptions::load(), (DesktopOptions{keep_in_tray, watch_clipboard}));

        dialog = open_dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->keep_in_tray_check->isChecked(), keep_in_tray);
        QCOMPARE(dialog->watch_clipboard_check->isChecked(), watch_clipboard);
        dialog->reject();
    }

    // Without a tray on the desktop the program cannot stay there: the box is
    // off limits and its tooltip says why; the clipboard's box is not.
    void keep_in_tray_needs_a_tray()
    {
        build(u"en"_s);
        // Switched off before the dialog opens, so the box is expected to be disabled from the
        // start.
        app_->tray_icon->set_available(false);
        DownloadOptionsDialog *dialog = open_dialog();
        QVERIFY(dialog);
        QVERIFY(!dialog->keep_in_tray_check->isEnabled());
        QCOMPARE(dialog->keep_in_tray_check->toolTip(), lang().get("options_keep_in_tray_no_tray"));
        QVERIFY(dialog->watch_clipboard_check->isEnabled());
        QVERIFY(dialog->watch_clipboard_check->toolTip().isEmpty());
        dialog->reject();
    }

    // The Download tab's button and the Tools tab's open the one dialog,
    // without waiting; Cancel saves nothing.
    void opened_from_both_buttons()
    {
        build(u"en"_s);
        const QByteArray config_before = read_all(lang().config_file());
        DownloadOptionsDialog *dialog = open_dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), window_.get());
        // A second press brings the same dialog forward.
        app_->download_tab->download_options_button->click();
        QCOMPARE(window_->findChildren<DownloadOptionsDialog *>().size(), 1);
        dialog->proxy_entry->setText(u"http://127.0.0.1:3128"_s);
        dialog->button_box->button(QDialogButtonBox::Cancel)->click();
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(read_all(lang().config_file()), config_before);
        // Deletion waits for the event loop, so an empty list is awaited here. After it, the
        // dialog found through the Tools tab is certain to be a new one.
        QTRY_VERIFY(window_->findChildren<DownloadOptionsDialog *>().isEmpty());   // gone with its close

        app_->notebook->setCurrentWidget(app_->tools_tab);
        QPushButton *tools_button = app_->tools_tab->tools_download_options_button;
        QTRY_VERIFY(tools_button->isVisible());
        QVERIFY(tools_button->width() >= tools_button->sizeHint().width());
        tools_button->click();
        DownloadOptionsDialog *from_tools = shown_dialog();
        QVERIFY(from_tools);
        // The address typed before Cancel must not come back: the new dialog is filled from the
        // options in force, not from the old fields.
        QCOMPARE(from_tools->proxy_entry->text(), QString());
        from_tools->reject();
    }

    // "Browse…" opens a file chooser that waits for nobody; the chosen file
    // fills the field.
    void cookies_file_is_chosen_without_waiting()
    {
        build(u"en"_s);
        const QString cookies_file = QDir(program_).filePath(u"my cookies.txt"_s);
        QFile file(cookies_file);
        // An empty file is enough, since OK asks for its existence; the space in its name checks
        // that the path passes through whole.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DownloadOptionsDialog *dialog = open_dialog();
        QVERIFY(dialog);
        dialog->cookies_file_radio->click();
        dialog->cookies_browse_button->click();
        QFileDialog *chooser = dialog->cookies_chooser();
        QVERIFY(chooser);
        QTRY_VERIFY(chooser->isVisible());
        QCOMPARE(chooser->windowTitle(), lang().get("options_cookies_chooser_title"));
        chooser->selectFile(cookies_file);
        // QFileDialog declares accept() protected, so it is called through QDialog's public slot;
        // being virtual, it still runs the file dialog's own version. In the same thread the call
        // is direct, so the field can be compared on the next line.
        QMetaObject::invokeMethod(chooser, &QDialog::accept);
        QCOMPARE(dialog->cookies_file_entry->text(), QDir::toNativeSeparators(cookies_file));
        press_ok(dialog);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(DownloadOptions::in_force().cookies_file, QDir::toNativeSeparators(cookies_file));
    }
};

// Makes a QApplication, which widgets need, and runs every private slot in turn. The moc output is
// included below because a Q_OBJECT class inside a .cpp file has no header that would bring it in.
QTEST_MAIN(TestDownloadOptionsDialog)
#include "tst_download_options_dialog.moc"
