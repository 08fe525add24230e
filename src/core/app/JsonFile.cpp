#include "app/JsonFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <memory>

namespace orvex {

namespace {

// One lock per file, so that writers of the same file take turns.
std::shared_ptr<QMutex> lock_for(const QString &path)
{
    static QMutex registry_mutex;
    static QHash<QString, std::shared_ptr<QMutex>> registry;
    const QString key = QFileInfo(path).absoluteFilePath();
    QMutexLocker locker(&registry_mutex);
    auto &slot = registry[key];
    if (!slot)
        slot = std::make_shared<QMutex>();
    return slot;
}

} // namespace

QByteArray JsonFile::serialize(const ordered_json &value, int indent)
{
    const std::string text = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

bool JsonFile::write(const QString &path, const ordered_json &value, int indent, QString *error)
{
    const QByteArray bytes = serialize(value, indent);
    const auto lock = lock_for(path);
    QMutexLocker locker(lock.get());

    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

std::optional<ordered_json> JsonFile::read(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    if (file.size() > max_read_size) {
        if (error)
            *error = QStringLiteral("file too large");
        return std::nullopt;
    }
    const QByteArray bytes = file.read(max_read_size + 1);
    if (bytes.size() > max_read_size) {
        if (error)
            *error = QStringLiteral("file too large");
        return std::nullopt;
    }
    ordered_json value = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded()) {
        if (error)
            *error = QStringLiteral("not valid JSON");
        return std::nullopt;
    }
    return value;
}

} // namespace orvex
