#include "app/JsonFile.h"

#include "app/Console.h"

#include <QDir>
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

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Writes `bytes` whole; the caller holds the file's lock. With `owner_only`
// the new file is readable and writable by its owner alone before anything
// is written into it.
bool write_whole(const QString &path, const QByteArray &bytes, QString *error, bool owner_only = false)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    if (owner_only && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(error, reason);
    }
    if (!file.commit())
        return fail(error, file.errorString());
    return true;
}

std::optional<QByteArray> read_limited(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.read(JsonFile::max_read_size + 1);
    if (bytes.size() > JsonFile::max_read_size) {
        fail(error, QStringLiteral("file too large"));
        return std::nullopt;
    }
    if (file.error() != QFileDevice::NoError) {
        fail(error, file.errorString());
        return std::nullopt;
    }
    return bytes;
}

bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Moves an unusable file out of the way under the first free "<name>.bad"
// name; returns that name, or nothing with the reason in `error`.
QString set_aside(const QString &path, QString *error)
{
    QString target = path + QStringLiteral(".bad");
    for (int n = 2; taken(target); ++n) {
        if (n > 999) {
            fail(error, QStringLiteral("no free name for the old file"));
            return {};
        }
        target = path + QStringLiteral(".bad.") + QString::number(n);
    }
    if (!QDir().rename(path, target)) {
        fail(error, QStringLiteral("cannot rename it to ") + target);
        return {};
    }
    return target;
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
    return write_whole(path, bytes, error);
}

bool JsonFile::write_private(const QString &path, const ordered_json &value, int indent, QString *error)
{
    const QByteArray bytes = serialize(value, indent);
    const auto lock = lock_for(path);
    QMutexLocker locker(lock.get());
    // QSaveFile makes its temporary file private only when the target exists,
    // and then gives it the target's permissions: so the target is made to
    // exist, owner-only, first.
    constexpr QFileDevice::Permissions owner_only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (QFileInfo(path).isFile()) {
        if (!QFile::setPermissions(path, owner_only))
            return fail(error, QStringLiteral("cannot make the file private"));
    } else if (!taken(path)) {
        QFile placeholder(path);
        if (!placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly, owner_only))
            return fail(error, placeholder.errorString());
        placeholder.close();
        if (!write_whole(path, bytes, error, true)) {
            placeholder.remove();
            return false;
        }
        return true;
    }
    return write_whole(path, bytes, error, true);
}

std::optional<ordered_json> JsonFile::read(const QString &path, QString *error)
{
    const std::optional<QByteArray> bytes = read_limited(path, error);
    if (!bytes)
        return std::nullopt;
    ordered_json value = ordered_json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    if (value.is_discarded()) {
        fail(error, QStringLiteral("not valid JSON"));
        return std::nullopt;
    }
    return value;
}

bool JsonFile::copy(const QString &from, const QString &to, QString *error)
{
    const std::optional<QByteArray> bytes = read_limited(from, error);
    if (!bytes)
        return false;
    const auto lock = lock_for(to);
    QMutexLocker locker(lock.get());
    return write_whole(to, *bytes, error);
}

JsonFile::Loaded JsonFile::load(const QString &path, const ordered_json &fresh, int indent, const Shape &usable)
{
    Loaded loaded;
    const auto lock = lock_for(path);
    QMutexLocker locker(lock.get());
    if (!taken(path))
        return loaded;
    if (QFileInfo(path).isDir()) {
        // Not a broken file but something else of that name: it is left alone.
        loaded.state = Loaded::State::Unusable;
        loaded.value = fresh;
        loaded.problem = QStringLiteral("a folder has its name");
        Console::line(QStringLiteral("⚠️ ") + path + QStringLiteral(" cannot be used (") + loaded.problem
                      + QStringLiteral(") and is left as it is"));
        return loaded;
    }

    std::optional<ordered_json> value = read(path, &loaded.problem);
    if (value && (!usable || usable(*value))) {
        loaded.state = Loaded::State::Read;
        loaded.value = std::move(*value);
        return loaded;
    }
    if (value)
        loaded.problem = QStringLiteral("unexpected content");
    loaded.state = Loaded::State::Unusable;
    loaded.value = fresh;

    QString reason;
    loaded.kept_as = set_aside(path, &reason);
    if (loaded.kept_as.isEmpty()) {
        Console::line(QStringLiteral("⚠️ ") + path + QStringLiteral(" cannot be used (") + loaded.problem
                      + QStringLiteral(") and is left as it is: ") + reason);
        return loaded;
    }
    Console::line(QStringLiteral("⚠️ ") + path + QStringLiteral(" cannot be used (") + loaded.problem
                  + QStringLiteral("); it was kept as ") + loaded.kept_as
                  + QStringLiteral(" and a fresh one takes its place"));
    if (!write_whole(path, serialize(fresh, indent), &reason))
        Console::line(QStringLiteral("⚠️ Cannot write ") + path + QStringLiteral(": ") + reason);
    return loaded;
}

} // namespace orvex
