#include "batch/DownloadHistoryStore.h"

#include "app/ConfigFiles.h"
#include "app/Console.h"

#include <QMutexLocker>

#include <algorithm>

namespace orvex {

namespace {

bool list_of_records(const ordered_json &value, const char *key)
{
    const auto found = value.find(key);
    if (found == value.end())
        return true;
    return found->is_array()
           && std::all_of(found->begin(), found->end(), [](const ordered_json &item) { return item.is_object(); });
}

QList<ordered_json> records_of(const ordered_json &value, const char *key)
{
    QList<ordered_json> records;
    const auto found = value.find(key);
    if (found != value.end())
        for (const ordered_json &item : *found)
            records.append(item);
    return records;
}

ordered_json last_of(const QList<ordered_json> &records, int count)
{
    ordered_json list = ordered_json::array();
    for (qsizetype i = std::max<qsizetype>(0, records.size() - count); i < records.size(); ++i)
        list.push_back(records[i]);
    return list;
}

} // namespace

DownloadHistoryStore::DownloadHistoryStore(const QString &path)
    : writer_(path, 2, QStringLiteral("⚠️ Error saving download history: "))
{
}

bool DownloadHistoryStore::usable(const ordered_json &value)
{
    return value.is_object() && list_of_records(value, "completed") && list_of_records(value, "failed");
}

ordered_json DownloadHistoryStore::file_value(const QList<ordered_json> &completed, const QList<ordered_json> &failed)
{
    ordered_json value = ordered_json::object();
    value["completed"] = last_of(completed, kept_completed);
    value["failed"] = last_of(failed, kept_failed);
    return value;
}

void DownloadHistoryStore::load()
{
    const JsonFile::Loaded loaded = JsonFile::load(
        path(), ConfigFiles::initial_value(QStringLiteral("download_history.json")), 2, &DownloadHistoryStore::usable);
    QMutexLocker locker(&mutex_);
    completed_.clear();
    failed_.clear();
    if (loaded.state == JsonFile::Loaded::State::Unusable) {
        Console::line(QStringLiteral("⚠️ Error loading download history: ") + loaded.problem);
        return;
    }
    if (loaded.state == JsonFile::Loaded::State::Read) {
        completed_ = records_of(loaded.value, "completed");
        failed_ = records_of(loaded.value, "failed");
    }
}

QList<ordered_json> DownloadHistoryStore::completed() const
{
    QMutexLocker locker(&mutex_);
    return completed_;
}

QList<ordered_json> DownloadHistoryStore::failed() const
{
    QMutexLocker locker(&mutex_);
    return failed_;
}

DownloadStatistics DownloadHistoryStore::statistics() const
{
    QMutexLocker locker(&mutex_);
    return DownloadStatistics::of(completed_, failed_);
}

void DownloadHistoryStore::add_completed(ordered_json record)
{
    QMutexLocker locker(&mutex_);
    completed_.append(std::move(record));
    save_locked();
}

void DownloadHistoryStore::add_failed(ordered_json record)
{
    QMutexLocker locker(&mutex_);
    failed_.append(std::move(record));
    save_locked();
}

void DownloadHistoryStore::clear()
{
    QMutexLocker locker(&mutex_);
    completed_.clear();
    failed_.clear();
    save_locked();
}

void DownloadHistoryStore::save()
{
    QMutexLocker locker(&mutex_);
    save_locked();
}

void DownloadHistoryStore::save_locked()
{
    // The snapshot is taken and queued under the lock, so the writes keep the order of the changes.
    writer_.save(file_value(completed_, failed_));
}

} // namespace orvex
