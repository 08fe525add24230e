#pragma once

#include "options/DesktopOptions.h"
#include "options/DownloadOptions.h"

#include <QDialog>
#include <QPointer>
#include <QVariantMap>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace orvex {

class YouTubeDownloaderApp;

// "Download Options": the proxy, the speed limit, cookies, embedding of
// metadata and chapters, the file name pattern with a live preview of the
// name it gives the video listed last, how many downloads run at once, and
// the desktop options (the tray, the clipboard). Shown over the window with
// open(); OK checks every field and saves them (config.json's
// "download_options" and "simultaneous_downloads", and "keep_in_tray" and
// "watch_clipboard" once they differ from what the file holds), a problem
// keeps the dialog open with the reason shown in it.
class DownloadOptionsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DownloadOptionsDialog(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    // Opens the dialog over the window, or brings the open one to the front.
    static DownloadOptionsDialog *show_for(YouTubeDownloaderApp &app);

    // The options the fields hold now.
    DownloadOptions options() const;
    void set_options(const DownloadOptions &options);
    // The desktop options the check boxes hold now.
    DesktopOptions desktop_options() const;
    void set_desktop_options(const DesktopOptions &options);

    // OK: the first problem of the fields is shown and nothing is saved;
    // without one, the options are saved and put in force and the dialog closes.
    void save_and_close();
    // The name the pattern gives the video, or why the pattern is refused.
    void update_preview();
    // A file chooser for cookies.txt, shown without waiting.
    void choose_cookies_file();
    // The open file chooser, if any.
    QFileDialog *cookies_chooser() const;

    // The record the preview names: the last listing's, or a made-up video.
    QVariantMap preview_record() const;

    QLabel *proxy_label = nullptr;
    QLineEdit *proxy_entry = nullptr;
    QLabel *speed_limit_label = nullptr;
    QLineEdit *speed_limit_entry = nullptr;
    QGroupBox *cookies_frame = nullptr;
    QRadioButton *cookies_none_radio = nullptr;
    QRadioButton *cookies_file_radio = nullptr;
    QLineEdit *cookies_file_entry = nullptr;
    QPushButton *cookies_browse_button = nullptr;
    QRadioButton *cookies_browser_radio = nullptr;
    QComboBox *cookies_browser_combo = nullptr;
    QCheckBox *embed_metadata_check = nullptr;
    QLabel *template_label = nullptr;
    QLineEdit *template_entry = nullptr;
    QLabel *template_fields_label = nullptr;
    QLabel *template_hint_label = nullptr;
    QLabel *template_preview_label = nullptr;
    QLineEdit *template_preview_entry = nullptr;
    QLabel *template_problem_label = nullptr;
    QLabel *simultaneous_label = nullptr;
    QSpinBox *simultaneous_spin = nullptr;
    QGroupBox *desktop_frame = nullptr;
    // Disabled, with a tooltip that says why, where the desktop has no tray.
    QCheckBox *keep_in_tray_check = nullptr;
    QCheckBox *watch_clipboard_check = nullptr;
    QLabel *problem_label = nullptr;
    QDialogButtonBox *button_box = nullptr;

Q_SIGNALS:
    // The options were saved and put in force.
    void saved(const orvex::DownloadOptions &options);

private:
    void build_layout();
    void update_cookie_fields();
    // A problem in red, or no problem.
    void show_problem(QLabel *label, const QString &key);
    QWidget *field_of(const QString &problem) const;

    YouTubeDownloaderApp &app_;
    QButtonGroup *cookies_group_ = nullptr;
    QPointer<QFileDialog> cookies_chooser_;
};

} // namespace orvex
