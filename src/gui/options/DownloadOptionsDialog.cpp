/*
 * Builds the download options dialog, fills it from the stored settings and writes the fields back
 * when OK is pressed. build_layout() makes and connects the widgets first, so loading values into
 * them fires the same signals as typing. options() and set_options() translate between the fields
 * and a DownloadOptions value, and a second pair does the same for the desktop check boxes. OK
 * takes a snapshot of the fields, checks it, then either points to the field with a problem or
 * stores the values and closes. Problems travel as translation keys, which give both the text and
 * the field.
 */
#include "options/DownloadOptionsDialog.h"

#include "app/EditOperations.h"
#include "app/WidgetFactory.h"
#include "app/WindowDirection.h"
#include "app/YouTubeDownloaderApp.h"
#include "desktop/TrayIcon.h"
#include "download/DownloadTab.h"
#include "downloads/DownloadQueue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "options/DownloadSettings.h"
#include "options/FileNameTemplate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex {

namespace {

// Problems in red that read well on the scheme's background (4.5:1 or better).
const char *problem_colour(bool dark)
{
    return dark ? "#ff8a80" : "#c0392b";
}

QLabel *make_field_label(QWidget *parent, const char *name, const char *key)
{
    return WidgetFactory::make_label(parent, name, key, QStringLiteral("QLabel { font: bold 10pt 'Arial'; }"));
}

// The width is a minimum, counted in average characters of the entry's own font: at 7 pixels a
// character, 60 characters ask for at least 420 pixels. The layout may still stretch the entry.
QLineEdit *make_entry(QWidget *parent, const char *name, const char *key, int width_chars)
{
    auto *entry = WidgetFactory::named(new QLineEdit(parent), name, key);
    entry->setMinimumWidth(entry->fontMetrics().averageCharWidth() * width_chars);
    EditOperations::install_context_menu(entry);
    return entry;
}

} // namespace

// A second call returns the dialog already on the screen, with what was typed in it, and loads
// nothing again. The window owns a new dialog and closing deletes it, so the returned pointer must
// not be used after the close.
DownloadOptionsDialog *DownloadOptionsDialog::show_for(YouTubeDownloaderApp &app)
{
    QWidget *window = app.root;
    // Direct children are enough, since the window is made the dialog's parent below. A hidden one
    // is passed over: a closed dialog can remain a child until its deferred deletion runs.
    for (auto *open : window->findChildren<DownloadOptionsDialog *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (open->isVisible()) {
            open->raise();
            open->activateWindow();
            return open;
        }
    }
    auto *dialog = new DownloadOptionsDialog(app, window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

// build_layout() has to come first, because the setters write straight to the widgets it creates.
// The app is kept by reference and must outlive the dialog.
DownloadOptionsDialog::DownloadOptionsDialog(YouTubeDownloaderApp &app, QWidget *parent)
    : QDialog(parent),
      app_(app)
{
    setObjectName(QStringLiteral("download_options_dialog"));
    // The namespace is spelled out because a plain tr() inside a QObject class would call Qt's own
    // QObject::tr().
    setWindowTitle(orvex::tr("options_dialog_title"));
    setModal(true);
    build_layout();
    set_options(DownloadSettings::load());
    set_desktop_options(DesktopOptions::load());
    simultaneous_spin->setValue(lang().simultaneous_downloads());
    // QLineEdit sends textChanged only when the text differs, so an empty pattern put into the
    // new, empty entry would leave the preview unfilled without this call.
    update_preview();
    show_problem(problem_label, QString());
    template_entry->setFocus();
}

void DownloadOptionsDialog::build_layout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 15);
    layout->setSpacing(8);

    auto *form = new QGridLayout();
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    form->setColumnStretch(1, 1);
    int row = 0;

    proxy_label = make_field_label(this, "proxy_label", "options_proxy");
    proxy_entry = make_entry(this, "proxy_entry", "options_proxy", 60);
    proxy_entry->setPlaceholderText(orvex::tr("options_proxy_placeholder"));
    proxy_label->setBuddy(proxy_entry);
    form->addWidget(proxy_label, row, 0);
    form->addWidget(proxy_entry, row++, 1);

    speed_limit_label = make_field_label(this, "speed_limit_label", "options_speed_limit");
    speed_limit_entry = make_entry(this, "speed_limit_entry", "options_speed_limit", 60);
    speed_limit_entry->setPlaceholderText(orvex::tr("options_speed_limit_placeholder"));
    speed_limit_label->setBuddy(speed_limit_entry);
    form->addWidget(speed_limit_label, row, 0);
    form->addWidget(speed_limit_entry, row++, 1);

    // Cookies: none, a cookies.txt file, or a browser's.
    cookies_frame = WidgetFactory::named(new QGroupBox(this), "cookies_frame", "options_cookies");
    // The rule is appended, because setStyleSheet() replaces the whole sheet and would drop what
    // the frame already had.
    cookies_frame->setStyleSheet(cookies_frame->styleSheet() + QStringLiteral(" QGroupBox { font: bold 10pt 'Arial'; }"));
    auto *cookies = new QGridLayout(cookies_frame);
    cookies->setColumnStretch(1, 1);
    cookies_none_radio = WidgetFactory::named(new QRadioButton(cookies_frame), "cookies_none_radio", "options_cookies_none");
    cookies_file_radio = WidgetFactory::named(new QRadioButton(cookies_frame), "cookies_file_radio", "options_cookies_file");
    cookies_file_entry = make_entry(cookies_frame, "cookies_file_entry", "options_cookies_file", 32);
    cookies_browse_button =
        WidgetFactory::make_button(cookies_frame, "cookies_browse_button", "options_cookies_browse", "#3498db", 10);
    cookies_browser_radio =
        WidgetFactory::named(new QRadioButton(cookies_frame), "cookies_browser_radio", "options_cookies_browser");
    cookies_browser_combo =
        WidgetFactory::named(new QComboBox(cookies_frame), "cookies_browser_combo", "options_cookies_browser");
    // The list shows a capital first letter but keeps the raw name as item data: "firefox" would
    // read "Firefox" and still be saved and looked up as "firefox".
    for (const QString &browser : DownloadOptions::browsers())
        cookies_browser_combo->addItem(browser.left(1).toUpper() + browser.mid(1), browser);
    cookies_group_ = new QButtonGroup(this);
    // The ids are the enum's own values, so set_options() can find the button for a choice and
    // options() can turn the checked id back into one. A button added without its value would
    // break both directions.
    cookies_group_->addButton(cookies_none_radio, int(DownloadOptions::Cookies::None));
    cookies_group_->addButton(cookies_file_radio, int(DownloadOptions::Cookies::File));
    cookies_group_->addButton(cookies_browser_radio, int(DownloadOptions::Cookies::Browser));
    cookies->addWidget(cookies_none_radio, 0, 0, 1, 3);
    cookies->addWidget(cookies_file_radio, 1, 0);
    cookies->addWidget(cookies_file_entry, 1, 1);
    cookies->addWidget(cookies_browse_button, 1, 2);
    cookies->addWidget(cookies_browser_radio, 2, 0);
    cookies->addWidget(cookies_browser_combo, 2, 1, 1, 2, Qt::AlignLeading);
    form->addWidget(cookies_frame, row++, 0, 1, 2);

    embed_metadata_check =
        WidgetFactory::named(new QCheckBox(this), "embed_metadata_check", "options_embed_metadata");
    form->addWidget(embed_metadata_check, row++, 0, 1, 2);

    // The file name pattern, what it gives the video, and what is wrong with it.
    template_label = make_field_label(this, "template_label", "options_template");
    template_entry = make_entry(this, "template_entry", "options_template", 60);
    template_entry->setPlaceholderText(DownloadOptions::default_template());
    template_label->setBuddy(template_entry);
    form->addWidget(template_label, row, 0);
    form->addWidget(template_entry, row++, 1);
    // The fields people use most, as they are written: left to right in either language.
    template_fields_label = WidgetFactory::make_label(this, "template_fields_label", "options_template_fields",
                                                      QStringLiteral("QLabel { font: 9pt 'Arial'; }"));
    template_hint_label = WidgetFactory::named(
        new QLabel(QStringLiteral("%(title)s  %(id)s  %(uploader)s  %(upload_date)s  %(height)s  %(ext)s"), this),
        "template_hint_label");
    template_hint_label->setStyleSheet(QStringLiteral("QLabel { font: 9pt 'Arial'; }"));
    template_hint_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addWidget(template_fields_label, row, 0);
    form->addWidget(template_hint_label, row++, 1);
    template_preview_label = make_field_label(this, "template_preview_label", "options_template_preview");
    template_preview_entry = make_entry(this, "template_preview_entry", "options_template_preview", 60);
    template_preview_entry->setReadOnly(true);
    template_preview_label->setBuddy(template_preview_entry);
    form->addWidget(template_preview_label, row, 0);
    form->addWidget(template_preview_entry, row++, 1);
    template_problem_label = WidgetFactory::named(new QLabel(this), "template_problem_label");
    template_problem_label->setWordWrap(true);
    form->addWidget(template_problem_label, row++, 1);

    simultaneous_label = make_field_label(this, "simultaneous_label", "downloads_limit");
    simultaneous_spin = WidgetFactory::named(new QSpinBox(this), "simultaneous_spin", "downloads_limit");
    simultaneous_spin->setRange(LanguageManager::min_simultaneous_downloads,
                                LanguageManager::max_simultaneous_downloads);
    simultaneous_label->setBuddy(simultaneous_spin);
    auto *spin_row = new QHBoxLayout();
    spin_row->addWidget(simultaneous_spin);
    spin_row->addStretch(1);
    form->addWidget(simultaneous_label, row, 0);
    form->addLayout(spin_row, row++, 1);

    // How the program lives on the desktop.
    desktop_frame = WidgetFactory::named(new QGroupBox(this), "desktop_frame", "options_desktop");
    desktop_frame->setStyleSheet(desktop_frame->styleSheet() + QStringLiteral(" QGroupBox { font: bold 10pt 'Arial'; }"));
    auto *desktop = new QVBoxLayout(desktop_frame);
    keep_in_tray_check =
        WidgetFactory::named(new QCheckBox(desktop_frame), "keep_in_tray_check", "options_keep_in_tray");
    watch_clipboard_check =
        WidgetFactory::named(new QCheckBox(desktop_frame), "watch_clipboard_check", "options_watch_clipboard");
    desktop->addWidget(keep_in_tray_check);
    desktop->addWidget(watch_clipboard_check);
    // A missing tray icon object and one that is not available both count as no tray. The box is
    // disabled but its check mark still follows the stored choice, so pressing OK on such a
    // desktop does not turn that choice off.
    if (!app_.tray_icon || !app_.tray_icon->available()) {
        keep_in_tray_check->setEnabled(false);
        keep_in_tray_check->setToolTip(orvex::tr("options_keep_in_tray_no_tray"));
    }
    form->addWidget(desktop_frame, row++, 0, 1, 2);
    layout->addLayout(form);

    problem_label = WidgetFactory::named(new QLabel(this), "problem_label");
    problem_label->setWordWrap(true);
    layout->addWidget(problem_label);
    layout->addStretch(1);

    button_box = WidgetFactory::named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this),
                                      "options_button_box");
    button_box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("options_ok_button"));
    button_box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("options_cancel_button"));
    layout->addWidget(button_box);

    // Addresses, sizes, paths, patterns and numbers read from the left in either language.
    WindowDirection::keep_left_to_right({proxy_entry, speed_limit_entry, cookies_file_entry, template_entry,
                                         template_hint_label, template_preview_entry, simultaneous_spin});
    // The two problem lines keep their room, so the dialog does not jump when one shows.
    for (QLabel *line : {template_problem_label, problem_label})
        line->setMinimumHeight(line->fontMetrics().lineSpacing() * 2);

    // OK leads to save_and_close() rather than accept(), which would close the dialog even with a
    // problem in a field.
    connect(button_box, &QDialogButtonBox::accepted, this, &DownloadOptionsDialog::save_and_close);
    connect(button_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(template_entry, &QLineEdit::textChanged, this, &DownloadOptionsDialog::update_preview);
    // Switching radios toggles two buttons, one off and one on. Acting on the one that turns on
    // updates the fields once, with the new choice already checked.
    connect(cookies_group_, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            update_cookie_fields();
    });
    connect(cookies_browse_button, &QPushButton::clicked, this, &DownloadOptionsDialog::choose_cookies_file);
    // A field changed: its earlier problem no longer stands.
    for (QLineEdit *entry : {proxy_entry, speed_limit_entry, cookies_file_entry, template_entry})
        connect(entry, &QLineEdit::textChanged, this, [this] { show_problem(problem_label, QString()); });
    // The Downloads tab changes the same number.
    connect(app_.download_queue, &DownloadQueue::limit_changed, simultaneous_spin, &QSpinBox::setValue);
}

QVariantMap DownloadOptionsDialog::preview_record() const
{
    const QVariantMap &listed = app_.download_tab->video_info;
    return listed.isEmpty() ? FileNameTemplate::sample_info() : listed;
}

// Reads the fields without checking them. The cookie file and the browser are taken whichever
// radio is on, so choosing no cookies does not lose a path typed earlier.
DownloadOptions DownloadOptionsDialog::options() const
{
    DownloadOptions options;
    options.proxy = proxy_entry->text().trimmed();
    options.speed_limit = speed_limit_entry->text().trimmed();
    // checkedId() is -1 when no radio is checked; it is raised to 0 so that no negative value is
    // cast to the enum.
    options.cookies = DownloadOptions::Cookies(std::max(cookies_group_->checkedId(), 0));
    options.cookies_file = cookies_file_entry->text().trimmed();
    options.cookies_browser = cookies_browser_combo->currentData().toString();
    options.embed_metadata = embed_metadata_check->isChecked();
    // Unlike the other texts, the pattern is not trimmed. One equal to the default is stored as an
    // empty string, so it stands for the default rather than for fixed text; update_preview()
    // reads an empty pattern the same way.
    const QString pattern = template_entry->text();
    options.file_name_template = pattern == DownloadOptions::default_template() ? QString() : pattern;
    return options;
}

void DownloadOptionsDialog::set_options(const DownloadOptions &options)
{
    proxy_entry->setText(options.proxy);
    speed_limit_entry->setText(options.speed_limit);
    // An id without a button in the group gives null, and the radios then stay as they were.
    if (QAbstractButton *choice = cookies_group_->button(int(options.cookies)))
        choice->setChecked(true);
    cookies_file_entry->setText(options.cookies_file);
    // No browser until one is chosen: OK asks for one rather than taking the first of the list.
    cookies_browser_combo->setCurrentIndex(cookies_browser_combo->findData(options.cookies_browser));
    embed_metadata_check->setChecked(options.embed_metadata);
    template_entry->setText(options.name_template());
    // The toggle signal is silent when the loaded choice is already checked, so the enabled states
    // are brought in line here regardless.
    update_cookie_fields();
}

DesktopOptions DownloadOptionsDialog::desktop_options() const
{
    DesktopOptions options;
    options.keep_in_tray = keep_in_tray_check->isChecked();
    options.watch_clipboard = watch_clipboard_check->isChecked();
    return options;
}

void DownloadOptionsDialog::set_desktop_options(const DesktopOptions &options)
{
    keep_in_tray_check->setChecked(options.keep_in_tray);
    watch_clipboard_check->setChecked(options.watch_clipboard);
}

// Enables the inputs of the checked radio; the disabled ones keep their contents. The problem line
// is cleared too, because a complaint about the cookie file or browser may not apply to the new
// choice.
void DownloadOptionsDialog::update_cookie_fields()
{
    const bool file = cookies_file_radio->isChecked();
    cookies_file_entry->setEnabled(file);
    cookies_browse_button->setEnabled(file);
    cookies_browser_combo->setEnabled(cookies_browser_radio->isChecked());
    show_problem(problem_label, QString());
}

// A refused pattern does not reach FileNameTemplate::preview(), and the old name is cleared so
// that it does not stand beside the reason. That reason has its own line, apart from the one OK
// uses.
void DownloadOptionsDialog::update_preview()
{
    const QString pattern = template_entry->text();
    const QString problem = DownloadOptions::check_template(pattern);
    show_problem(template_problem_label, problem);
    if (!problem.isEmpty()) {
        template_preview_entry->clear();
        return;
    }
    template_preview_entry->setText(
        FileNameTemplate::preview(pattern.isEmpty() ? DownloadOptions::default_template() : pattern, preview_record()));
    // setText() leaves the cursor at the end, which would scroll a long name to its tail; at 0 its
    // beginning shows.
    template_preview_entry->setCursorPosition(0);
}

// The key is a translation key, not finished text, and an empty one means no problem. The colour
// follows the dark mode in force at the moment of the call.
void DownloadOptionsDialog::show_problem(QLabel *label, const QString &key)
{
    if (key.isEmpty()) {
        label->clear();
        label->setStyleSheet(QString());
        return;
    }
    label->setText(QStringLiteral("⚠️ ") + orvex::tr(key));
    label->setStyleSheet(
        QStringLiteral("QLabel { font: bold 10pt 'Arial'; color: %1; }").arg(QLatin1String(problem_colour(app_.dark_mode))));
}

// Finds the field by the start of the key, so several problems of one field can share a prefix: a
// key that begins with options_speed_limit leads to that entry. Whatever matches no prefix falls
// to the pattern entry, so a new field with keys of its own needs a branch here.
QWidget *DownloadOptionsDialog::field_of(const QString &problem) const
{
    if (problem.startsWith(QLatin1String("options_proxy")))
        return proxy_entry;
    if (problem.startsWith(QLatin1String("options_speed_limit")))
        return speed_limit_entry;
    if (problem.startsWith(QLatin1String("options_cookies_file")))
        return cookies_file_entry;
    if (problem.startsWith(QLatin1String("options_cookies_browser")))
        return cookies_browser_combo;
    return template_entry;
}

void DownloadOptionsDialog::save_and_close()
{
    // The same snapshot is checked and saved, so what is stored is what passed the check.
    const DownloadOptions chosen = options();
    const QString problem = chosen.check();
    if (!problem.isEmpty()) {
        // Moving the focus and selecting text change no text, so they do not fire the handlers
        // that would clear this message again. The combo box just gets the focus.
        show_problem(problem_label, problem);
        if (QWidget *field = field_of(problem)) {
            field->setFocus();
            if (auto *entry = qobject_cast<QLineEdit *>(field))
                entry->selectAll();
        }
        return;
    }
    DownloadSettings::save(chosen);
    const int limit = simultaneous_spin->value();
    if (limit != lang().simultaneous_downloads())
        lang().set_simultaneous_downloads(limit);
    app_.download_queue->set_limit(limit);
    // Written only once they differ from the file's (a default file keeps none).
    const DesktopOptions desktop = desktop_options();
    // Compared with a fresh load(), not with what the dialog showed when it opened, so a change
    // made in between counts. Equal options are still put in force, without being written.
    if (desktop != DesktopOptions::load())
        DesktopOptions::save(desktop);
    else
        DesktopOptions::put_in_force(desktop);
    app_.download_tab->status_label->setText(QStringLiteral("✅ ") + orvex::tr("options_saved"));
    // Sent after saving, so a slot that loads the settings reads the new ones, and before
    // accept(), while the dialog is still open.
    Q_EMIT saved(chosen);
    accept();
}

QFileDialog *DownloadOptionsDialog::cookies_chooser() const
{
    return cookies_chooser_.data();
}

void DownloadOptionsDialog::choose_cookies_file()
{
    // One chooser at a time. QPointer empties itself when the closed chooser is deleted, so no
    // reset is needed.
    if (cookies_chooser_) {
        cookies_chooser_->raise();
        cookies_chooser_->activateWindow();
        return;
    }
    const QString current = cookies_file_entry->text().trimmed();
    // Starts in the folder of the file already named, "/home/me/cookies.txt" giving "/home/me", or
    // in the home folder when the entry is blank.
    const QString folder = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
    auto *chooser = new QFileDialog(this, orvex::tr("options_cookies_chooser_title"), folder,
                                    orvex::tr("options_cookies_filter") + QStringLiteral(" (*.txt);;")
                                        + orvex::tr("all_files_filter") + QStringLiteral(" (*)"));
    chooser->setObjectName(QStringLiteral("cookies_chooser"));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFile);
    chooser->setAcceptMode(QFileDialog::AcceptOpen);
    cookies_chooser_ = chooser;
    // Setting the text goes through textChanged, so picking a file also clears an earlier problem.
    // Cancelling leaves the entry untouched.
    connect(chooser, &QFileDialog::fileSelected, this, [this](const QString &file) {
        if (!file.isEmpty())
            cookies_file_entry->setText(QDir::toNativeSeparators(file));
    });
    chooser->open();
}

} // namespace orvex
