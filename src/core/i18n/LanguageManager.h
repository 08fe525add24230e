#pragma once

#include "app/JsonFile.h"
#include "i18n/Catalogue.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <optional>
#include <utility>

namespace orvex {

// Holds the interface language, answers text look-ups and keeps the list of
// widgets whose captions follow a language switch. Look-ups may come from any
// thread; switching and registering happen on the UI thread.
class LanguageManager
{
public:
    // `config_file` empty: config.json in the data folder.
    explicit LanguageManager(const QString &config_file = QString(), const Catalogue &catalogue = Catalogue::builtin());

    QString current_language() const;
    // Sets the language without saving ("ar" or "en"; anything else means "ar").
    void set_current_language(const QString &code);

    // The text of `key` in the current language; a key the catalogue lacks comes back unchanged.
    QString get(QStringView key) const;
    QString get(const char *key) const { return get(QLatin1StringView(key)); }
    QString get(QLatin1StringView key) const;

    // What a registered widget gets from its key on every switch.
    enum class TextRole {
        Text,             // its "text" (or "title") as the catalogue has it: labels
        Caption,          // its "text" (or "title") with "&" shown as written: buttons, check and radio boxes, group titles
        AccessibleName,   // its "accessibleName": controls without a caption of their own (entries, combo boxes)
    };
    struct Registration
    {
        QPointer<QObject> widget;
        QString key;
        TextRole role = TextRole::Text;
    };

    // Registers a widget under a key.
    void register_widget(QObject *widget, const QString &key, TextRole role = TextRole::Text);
    // Resets the caption of every registered widget that still exists.
    void update_all_widgets();

    // Switches between Arabic and English, saves, resets registered widgets; returns the new code.
    QString toggle_language();

    // Whether an Arabic window is laid out right to left (on unless the user
    // turned it off). The file holds the choice only once the user made one,
    // so the default settings file stays as it always was.
    bool mirror_layout() const { return mirror_layout_.value_or(true); }
    // Sets the choice and saves it.
    void set_mirror_layout(bool mirror);
    // The direction of the window in the current language.
    Qt::LayoutDirection layout_direction() const;

    // How many downloads of the downloads list run at the same time. Like the
    // mirroring, the file holds a number only once the user chose one.
    static constexpr int min_simultaneous_downloads = 1;
    static constexpr int max_simultaneous_downloads = 5;
    static constexpr int default_simultaneous_downloads = 3;
    int simultaneous_downloads() const { return simultaneous_downloads_.value_or(default_simultaneous_downloads); }
    // Sets the number (clamped to the range above) and saves it.
    void set_simultaneous_downloads(int count);

    // The "download_options" object of the settings file as it was read or
    // last set (null until the user saved download settings). Its fields
    // belong to DownloadOptions; this class only keeps the object in the file.
    const ordered_json &download_options() const { return download_options_; }
    // Sets the object and saves. `private_file`: the object holds a secret (a
    // proxy password), so the file is written for its owner only.
    void set_download_options(const ordered_json &options, bool private_file);

    // The desktop choices ("keep_in_tray", "watch_clipboard"), each held only
    // once the user saved one. Their meaning belongs to DesktopOptions.
    std::optional<bool> keep_in_tray() const { return keep_in_tray_; }
    std::optional<bool> watch_clipboard() const { return watch_clipboard_; }
    // Sets both choices and saves.
    void set_desktop_choices(bool keep_in_tray, bool watch_clipboard);

    void save_language();
    QString load_language();
    void create_default_config();

    const QString &config_file() const { return config_file_; }
    const Catalogue &translations() const { return catalogue_; }
    const QList<Registration> &widgets_to_update() const { return widgets_to_update_; }

    // The bytes of the default settings file.
    static QByteArray default_config_bytes();

private:
    void write_config(const QString &code);
    // Forgets every choice read from or set in the file (the default file holds none).
    void reset_choices();

    const Catalogue &catalogue_;
    std::atomic<bool> english_{false};
    // The user's choice of mirroring, when the settings file holds one.
    std::optional<bool> mirror_layout_;
    // The user's number of simultaneous downloads, when the settings file holds one.
    std::optional<int> simultaneous_downloads_;
    ordered_json download_options_;
    std::optional<bool> keep_in_tray_;
    std::optional<bool> watch_clipboard_;
    bool private_config_ = false;
    QList<Registration> widgets_to_update_;
    QString config_file_;
};

// The process-wide language manager, created on first use.
LanguageManager &lang();

// The text of `key` in the current language.
QString tr(const char *key);
QString tr(const QString &key);

} // namespace orvex
