/*
 * Holds a key, an id and four optional host overrides in memory and moves them to and from one
 * JSON file. Setters change memory only, so a change lasts beyond the run only once save() is
 * called. load() first empties all values and then fills them from the file, so a failed read
 * leaves them empty rather than stale. One mutex guards the strings; it is held only to copy or
 * assign them, never during file access.
 */
#include "extras/TranslationServiceSettings.h"

#include "app/Console.h"
#include "app/Endpoints.h"
#include "app/JsonFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstring>
#include <utility>

namespace orvex {

namespace {

constexpr QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The order matters: file_value() pairs these names by index with the pointers its callers pass,
// so both arrays must run Google, Bing, Yandex, Libre.
const char *const host_names[] = {Endpoints::google_translate_host, Endpoints::bing_translator_host,
                                  Endpoints::yandex_translate_host, Endpoints::libretranslate_host};

// Acceptance test handed to JsonFile::load(). A missing key passes, so a file naming only some of
// the settings is usable, but one known key with a number or null refuses the whole file. Other
// keys are not looked at.
bool strings_where_present(const ordered_json &value)
{
    if (!value.is_object())
        return false;
    const auto string_or_absent = [&value](const char *key) {
        const auto found = value.find(key);
        return found == value.end() || found->is_string();
    };
    if (!string_or_absent(TranslationServiceSettings::bing_key_name)
        || !string_or_absent(TranslationServiceSettings::yandex_id_name))
        return false;
    for (const char *name : host_names)
        if (!string_or_absent(name))
            return false;
    return true;
}

// Absent and empty both come back as an empty string, which the rest of the class treats as "not
// set". Trimming keeps a pasted space or newline out of the value: " abc " gives "abc".
QString string_of(const ordered_json &value, const char *key)
{
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>()).trimmed();
}

// Builds the object from nothing, so keys in the file other than these six are lost at the next
// save. Unset values are written as empty strings, which leaves their names in the file to be
// filled in by hand.
ordered_json file_value(const QString &bing_key, const QString &yandex_id, const QString *const hosts[4])
{
    ordered_json value = ordered_json::object();
    value[TranslationServiceSettings::bing_key_name] = bing_key.toStdString();
    value[TranslationServiceSettings::yandex_id_name] = yandex_id.toStdString();
    for (int i = 0; i < 4; ++i)
        value[host_names[i]] = hosts[i]->toStdString();
    return value;
}

} // namespace

TranslationServiceSettings::TranslationServiceSettings(QString path)
    : path_(std::move(path))
{
}

QString *TranslationServiceSettings::host_slot(const char *endpoint_name)
{
    return const_cast<QString *>(std::as_const(*this).host_slot(endpoint_name));
}

// Takes no lock itself: callers hold mutex_ while they use the returned pointer. Names are
// compared by content, not by address, and an unknown name gives null.
const QString *TranslationServiceSettings::host_slot(const char *endpoint_name) const
{
    if (std::strcmp(endpoint_name, Endpoints::google_translate_host) == 0)
        return &google_host_;
    if (std::strcmp(endpoint_name, Endpoints::bing_translator_host) == 0)
        return &bing_host_;
    if (std::strcmp(endpoint_name, Endpoints::yandex_translate_host) == 0)
        return &yandex_host_;
    if (std::strcmp(endpoint_name, Endpoints::libretranslate_host) == 0)
        return &libre_host_;
    return nullptr;
}

void TranslationServiceSettings::load()
{
    {
        // This scope must end before save() below, which locks the same mutex; QMutex is not
        // recursive, so holding it would deadlock.
        QMutexLocker locker(&mutex_);
        bing_key_.clear();
        yandex_id_.clear();
        for (const char *name : host_names)
            host_slot(name)->clear();
    }
    // exists() follows links, so a link whose target is gone counts as not existing; the second
    // test keeps such a link from being taken for a missing file and written over here.
    if (!QFileInfo::exists(path_) && !QFileInfo(path_).isSymLink()) {
        QString error;
        if (!save(&error))
            Console::line(QStringLiteral("⚠️ Cannot create ") + path_ + QStringLiteral(": ") + error);
        return;
    }
    // Keys must not stay readable by others, whoever widened the file's permissions.
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFileInfo(path_).isFile() && (QFile::permissions(path_) & others))
        QFile::setPermissions(path_, owner_only);

    const QString *const empty_hosts[4] = {&google_host_, &bing_host_, &yandex_host_, &libre_host_};
    const JsonFile::Loaded loaded = JsonFile::load(path_, file_value({}, {}, empty_hosts), 2, &strings_where_present);
    if (loaded.state == JsonFile::Loaded::State::Unusable) {
        // The fresh file holds no key; it is made private all the same.
        if (QFileInfo(path_).isFile())
            QFile::setPermissions(path_, owner_only);
        return;
    }
    // In any other state the values stay as cleared above, and host() answers with the built-in
    // settings.
    if (loaded.state != JsonFile::Loaded::State::Read)
        return;
    QMutexLocker locker(&mutex_);
    bing_key_ = string_of(loaded.value, bing_key_name);
    yandex_id_ = string_of(loaded.value, yandex_id_name);
    for (const char *name : host_names)
        *host_slot(name) = string_of(loaded.value, name);
}

bool TranslationServiceSettings::save(QString *error) const
{
    ordered_json value;
    {
        // The values are copied under the lock as one consistent set, and the slower disk write
        // then runs without blocking readers.
        QMutexLocker locker(&mutex_);
        const QString *const hosts[4] = {&google_host_, &bing_host_, &yandex_host_, &libre_host_};
        value = file_value(bing_key_, yandex_id_, hosts);
    }
    return JsonFile::write_private(path_, value, 2, error);
}

QString TranslationServiceSettings::bing_subscription_key() const
{
    QMutexLocker locker(&mutex_);
    return bing_key_;
}

QString TranslationServiceSettings::yandex_client_id() const
{
    QMutexLocker locker(&mutex_);
    return yandex_id_;
}

void TranslationServiceSettings::set_bing_subscription_key(const QString &key)
{
    QMutexLocker locker(&mutex_);
    bing_key_ = key.trimmed();
}

void TranslationServiceSettings::set_yandex_client_id(const QString &id)
{
    QMutexLocker locker(&mutex_);
    yandex_id_ = id.trimmed();
}

// A blank override counts as none, so set_host() with an empty or all-space value brings the
// built-in host back.
QString TranslationServiceSettings::host(const char *endpoint_name) const
{
    {
        QMutexLocker locker(&mutex_);
        const QString *slot = host_slot(endpoint_name);
        if (slot && !slot->isEmpty())
            return *slot;
    }
    return Endpoints::value(endpoint_name);
}

void TranslationServiceSettings::set_host(const char *endpoint_name, const QString &value)
{
    QMutexLocker locker(&mutex_);
    if (QString *slot = host_slot(endpoint_name))
        *slot = value.trimmed();
}

QUrl TranslationServiceSettings::url(const char *endpoint_name, const QString &path) const
{
    QString base = host(endpoint_name);
    // Drops every trailing slash so that the join has exactly one: a host ending in "//" with
    // "/translate" still ends in "/translate". The path must bring its own leading slash, as none
    // is added.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path);
}

} // namespace orvex
