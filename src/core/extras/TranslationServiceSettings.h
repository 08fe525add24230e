#pragma once

#include <QMutex>
#include <QString>
#include <QUrl>

namespace orvex {

// The settings of the four translation services, kept in their own file of
// the data folder, "translation_services.json", that only its owner may read
// or write (mode 0600): the Bing subscription key, the Yandex client id and,
// optionally, the address of each service ("google_translate_host",
// "bing_translator_host", "yandex_translate_host", "libretranslate_host"),
// which, when set, replace the program's built-in host settings (Endpoints).
//
// No key or id comes with the program: a missing file is created with both
// empty. The key and the id are secrets: they are never written to the
// console or shown, and nothing but their owner's requests carries them.
// Callable from any thread.
class TranslationServiceSettings
{
public:
    static constexpr const char *file_name = "translation_services.json";
    static constexpr const char *bing_key_name = "bing_subscription_key";
    static constexpr const char *yandex_id_name = "yandex_client_id";

    explicit TranslationServiceSettings(QString path);

    const QString &path() const { return path_; }

    // Reads the file: a missing one is created, one of wider permissions is
    // made private again, an unusable one is kept aside as "<name>.bad" and
    // replaced by one with empty values.
    void load();
    // Writes the values in force, replacing the file whole.
    bool save(QString *error = nullptr) const;

    QString bing_subscription_key() const;
    QString yandex_client_id() const;
    void set_bing_subscription_key(const QString &key);
    void set_yandex_client_id(const QString &id);

    // The address of a service: the file's value for that host setting when
    // it has one, else the program's setting (Endpoints).
    QString host(const char *endpoint_name) const;
    void set_host(const char *endpoint_name, const QString &value);
    // The host joined with an absolute path ("/translate").
    QUrl url(const char *endpoint_name, const QString &path) const;

private:
    QString path_;
    mutable QMutex mutex_;
    QString bing_key_;
    QString yandex_id_;
    QString google_host_;
    QString bing_host_;
    QString yandex_host_;
    QString libre_host_;

    QString *host_slot(const char *endpoint_name);
    const QString *host_slot(const char *endpoint_name) const;
};

} // namespace orvex
