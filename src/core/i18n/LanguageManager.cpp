#include "i18n/LanguageManager.h"

#include "app/AppPaths.h"
#include "app/Console.h"
#include "app/JsonFile.h"
#include "i18n/TextFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace orvex {

namespace {

const QString arabic = QStringLiteral("ar");
const QString english = QStringLiteral("en");

bool proxy_has_password(const ordered_json &download_options)
{
    if (!download_options.is_object())
        return false;
    const auto proxy = download_options.find("proxy");
    if (proxy == download_options.end() || !proxy->is_string())
        return false;
    return !QUrl(QString::fromStdString(proxy->get<std::string>())).password().isEmpty();
}

const char *const mirror_layout_key = "mirror_layout";
const char *const simultaneous_downloads_key = "simultaneous_downloads";
const char *const download_options_key = "download_options";
const char *const keep_in_tray_key = "keep_in_tray";
const char *const watch_clipboard_key = "watch_clipboard";

// The user's choices beside the language; each is written only once made.
struct Choices
{
    std::optional<bool> mirror_layout;
    std::optional<int> simultaneous_downloads;
    ordered_json download_options;
    std::optional<bool> keep_in_tray;
    std::optional<bool> watch_clipboard;
};

ordered_json config_for(const QString &code, const Choices &choices = {})
{
    ordered_json config = ordered_json::object();
    config["lang"] = code.toStdString();
    if (choices.mirror_layout)
        config[mirror_layout_key] = *choices.mirror_layout;
    if (choices.simultaneous_downloads)
        config[simultaneous_downloads_key] = *choices.simultaneous_downloads;
    if (choices.download_options.is_object())
        config[download_options_key] = choices.download_options;
    if (choices.keep_in_tray)
        config[keep_in_tray_key] = *choices.keep_in_tray;
    if (choices.watch_clipboard)
        config[watch_clipboard_key] = *choices.watch_clipboard;
    return config;
}

// A true or false only; anything else means the default.
std::optional<bool> flag_of(const ordered_json &config, const char *key)
{
    const auto found = config.find(key);
    if (found != config.end() && found->is_boolean())
        return found->get<bool>();
    return std::nullopt;
}

} // namespace

LanguageManager::LanguageManager(const QString &config_file, const Catalogue &catalogue)
    : catalogue_(catalogue),
      config_file_(config_file.isEmpty() ? AppPaths::get_config_file_path(QStringLiteral("config.json")) : config_file)
{
    set_current_language(load_language());
}

QString LanguageManager::current_language() const
{
    return english_.load() ? english : arabic;
}

void LanguageManager::set_current_language(const QString &code)
{
    english_.store(code == english);
}

QString LanguageManager::get(QStringView key) const
{
    const Catalogue::Entry *entry = catalogue_.find(key);
    if (!entry)
        return key.toString();
    return english_.load() ? entry->en : TextFormat::right_to_left(entry->ar);
}

QString LanguageManager::get(QLatin1StringView key) const
{
    return get(QStringView(QString(key)));
}

void LanguageManager::register_widget(QObject *widget, const QString &key, TextRole role)
{
    // Widgets come and go (a search's result cards): the entries of those
    // gone are dropped now and then, so the list stays as long as the window's
    // widgets need.
    if (widgets_to_update_.size() >= 256 && (widgets_to_update_.size() & (widgets_to_update_.size() - 1)) == 0)
        widgets_to_update_.removeIf([](const Registration &registration) { return registration.widget.isNull(); });
    widgets_to_update_.append({QPointer<QObject>(widget), key, role});
}

void LanguageManager::update_all_widgets()
{
    for (const Registration &registration : std::as_const(widgets_to_update_)) {
        QObject *widget = registration.widget;
        if (!widget)
            continue;
        const QString text = get(QStringView(registration.key));
        if (registration.role == TextRole::AccessibleName) {
            widget->setProperty("accessibleName", text);
            continue;
        }
        const char *property = widget->metaObject()->indexOfProperty("text") >= 0 ? "text" : "title";
        widget->setProperty(property, registration.role == TextRole::Caption ? TextFormat::caption(text) : text);
    }
}

QString LanguageManager::toggle_language()
{
    set_current_language(english_.load() ? arabic : english);
    save_language();
    update_all_widgets();
    return current_language();
}

QByteArray LanguageManager::default_config_bytes()
{
    return JsonFile::serialize(config_for(arabic), 4);
}

void LanguageManager::set_mirror_layout(bool mirror)
{
    mirror_layout_ = mirror;
    save_language();
}

void LanguageManager::set_simultaneous_downloads(int count)
{
    simultaneous_downloads_ = std::clamp(count, min_simultaneous_downloads, max_simultaneous_downloads);
    save_language();
}

Qt::LayoutDirection LanguageManager::layout_direction() const
{
    return !english_.load() && mirror_layout() ? Qt::RightToLeft : Qt::LeftToRight;
}

void LanguageManager::write_config(const QString &code)
{
    QDir().mkpath(QFileInfo(config_file_).absolutePath());
    QString error;
    const ordered_json config = config_for(
        code, {mirror_layout_, simultaneous_downloads_, download_options_, keep_in_tray_, watch_clipboard_});
    const bool written = private_config_ ? JsonFile::write_private(config_file_, config, 4, &error)
                                         : JsonFile::write(config_file_, config, 4, &error);
    if (!written)
        Console::line(QStringLiteral("⚠️ Cannot save the language setting: ") + error);
}

void LanguageManager::set_download_options(const ordered_json &options, bool private_file)
{
    download_options_ = options;
    private_config_ = private_file;
    save_language();
}

void LanguageManager::set_desktop_choices(bool keep_in_tray, bool watch_clipboard)
{
    keep_in_tray_ = keep_in_tray;
    watch_clipboard_ = watch_clipboard;
    save_language();
}

void LanguageManager::reset_choices()
{
    mirror_layout_.reset();
    simultaneous_downloads_.reset();
    download_options_ = ordered_json();
    keep_in_tray_.reset();
    watch_clipboard_.reset();
    private_config_ = false;
}

void LanguageManager::create_default_config()
{
    reset_choices();
    write_config(arabic);
}

void LanguageManager::save_language()
{
    write_config(current_language());
}

QString LanguageManager::load_language()
{
    // A settings file that cannot be used is kept beside the fresh default as
    // config.json.bad; this run is in English, the next one in Arabic.
    reset_choices();
    const JsonFile::Loaded config = JsonFile::load(config_file_, config_for(arabic), 4,
                                                   [](const ordered_json &value) { return value.is_object(); });
    switch (config.state) {
    case JsonFile::Loaded::State::Missing:
        create_default_config();
        return arabic;
    case JsonFile::Loaded::State::Unusable:
        return english;
    case JsonFile::Loaded::State::Read:
        break;
    }
    // Mirroring and the desktop choices are read as a true or false only;
    // anything else means the default.
    mirror_layout_ = flag_of(config.value, mirror_layout_key);
    keep_in_tray_ = flag_of(config.value, keep_in_tray_key);
    watch_clipboard_ = flag_of(config.value, watch_clipboard_key);
    // A whole number in the range only; anything else means the default.
    const auto simultaneous = config.value.find(simultaneous_downloads_key);
    if (simultaneous != config.value.end() && simultaneous->is_number_integer()) {
        const auto count = simultaneous->get<long long>();
        if (count >= min_simultaneous_downloads && count <= max_simultaneous_downloads)
            simultaneous_downloads_ = int(count);
    }
    // Kept as it stands: DownloadOptions reads it field by field.
    const auto options = config.value.find(download_options_key);
    if (options != config.value.end() && options->is_object())
        download_options_ = *options;
    // A proxy password read from the file stays for the owner only when the
    // file is written again (a language switch, any other setting).
    private_config_ = proxy_has_password(download_options_);
    const auto it = config.value.find("lang");
    if (it == config.value.end())
        return arabic;
    // Only "en" selects English; every other value, a code the program never
    // writes included, falls back to Arabic.
    if (it->is_string() && it->get<std::string>() == "en")
        return english;
    return arabic;
}

LanguageManager &lang()
{
    static LanguageManager manager;
    return manager;
}

QString tr(const char *key)
{
    return lang().get(key);
}

QString tr(const QString &key)
{
    return lang().get(QStringView(key));
}

} // namespace orvex
