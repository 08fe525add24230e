/*
 * Keeps a list of JSON records in memory under one mutex and hands a whole copy of it to the
 * background writer after a change. Loading replaces the list with the file's records once they
 * pass the usable check. The changing methods call save_locked while they still hold the mutex, so
 * the writer receives the copies in the order in which the changes were made.
 */
#include "batch/ScheduleStore.h"

#include "app/Console.h"

#include <QMutexLocker>

#include <algorithm>

namespace orvex {

namespace {

// Only the two members the scheduler cannot do without are checked; an id, a title or a format may
// be missing. The number check also protects take_due, because value() throws when a member has
// another type than its default.
bool usable_record(const ordered_json &record)
{
    if (!record.is_object())
        return false;
    const auto url = record.find("url");
    const auto due = record.find("schedule_time");
    return url != record.end() && url->is_string() && due != record.end() && due->is_number();
}

// A missing or non-text id gives an empty string. No non-empty prefix matches that, so such a
// record cannot be removed by prefix.
QString id_of(const ordered_json &record)
{
    const auto id = record.find("id");
    if (id == record.end() || !id->is_string())
        return {};
    return QString::fromStdString(id->get<std::string>());
}

} // namespace

ScheduleStore::ScheduleStore(const QString &path)
    : writer_(path, 2, QStringLiteral("⚠️ Error saving schedule: "))
{
}

bool ScheduleStore::usable(const ordered_json &value)
{
    // An empty array passes, while a single bad record makes the whole file unusable.
    return value.is_array() && std::all_of(value.begin(), value.end(), usable_record);
}

void ScheduleStore::load()
{
    // Read before the mutex is taken, so that other threads do not wait for the disk.
    const JsonFile::Loaded loaded = JsonFile::load(path(), ordered_json::array(), 2, &ScheduleStore::usable);
    QMutexLocker locker(&mutex_);
    records_.clear();
    if (loaded.state == JsonFile::Loaded::State::Unusable) {
        Console::line(QStringLiteral("⚠️ Error loading schedule: ") + loaded.problem);
        return;
    }
    if (loaded.state == JsonFile::Loaded::State::Read)
        for (const ordered_json &record : loaded.value)
            records_.append(record);
}

QList<ordered_json> ScheduleStore::records() const
{
    QMutexLocker locker(&mutex_);
    return records_;
}

bool ScheduleStore::is_empty() const
{
    QMutexLocker locker(&mutex_);
    return records_.isEmpty();
}

void ScheduleStore::add(ordered_json record)
{
    QMutexLocker locker(&mutex_);
    records_.append(std::move(record));
    save_locked();
}

QList<ordered_json> ScheduleStore::take_due(double now)
{
    QMutexLocker locker(&mutex_);
    QList<ordered_json> due;
    QList<ordered_json> waiting;
    // Both lists keep the original order. With now = 100 and due times 90, 130 and 100, the
    // records for 90 and 100 are returned and 130 stays. The records are moved out, so records_
    // holds emptied values until it is replaced below, still under the same lock.
    for (ordered_json &record : records_) {
        if (record.value("schedule_time", 0.0) <= now)
            due.append(std::move(record));
        else
            waiting.append(std::move(record));
    }
    records_ = std::move(waiting);
    if (!due.isEmpty())
        save_locked();
    return due;
}

int ScheduleStore::remove_with_id_prefix(const QString &prefix)
{
    return remove_with_id_prefixes({prefix});
}

int ScheduleStore::remove_with_id_prefixes(const QStringList &prefixes)
{
    QStringList wanted = prefixes;
    // Every string starts with the empty string, so an empty prefix left in the list would remove
    // all records.
    wanted.removeAll(QString());
    if (wanted.isEmpty())
        return 0;
    QMutexLocker locker(&mutex_);
    const qsizetype removed = records_.removeIf([&wanted](const ordered_json &record) {
        const QString id = id_of(record);
        return std::any_of(wanted.cbegin(), wanted.cend(), [&id](const QString &prefix) { return id.startsWith(prefix); });
    });
    save_locked();
    return int(removed);
}

void ScheduleStore::clear()
{
    QMutexLocker locker(&mutex_);
    records_.clear();
    save_locked();
}

void ScheduleStore::save()
{
    QMutexLocker locker(&mutex_);
    save_locked();
}

// The caller must already hold mutex_. It is not recursive, so locking it again here would
// deadlock.
void ScheduleStore::save_locked()
{
    ordered_json list = ordered_json::array();
    for (const ordered_json &record : records_)
        list.push_back(record);
    writer_.save(std::move(list));
}

} // namespace orvex
