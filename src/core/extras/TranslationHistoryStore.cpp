/*
 * Keeps the translation records in a list guarded by one mutex and hands snapshots of its tail to
 * a background writer. load() replaces the list with the file's content; add() and save() queue a
 * snapshot while still holding the lock.
 */
#include "extras/TranslationHistoryStore.h"

#include "app/ConfigFiles.h"
#include "app/Console.h"

#include <QMutexLocker>

#include <algorithm>

namespace orvex {

TranslationHistoryStore::TranslationHistoryStore(const QString &path)
    : writer_(path, 2, QStringLiteral("⚠️ Error saving translation history: "))
{
}

// One item that is not an object makes the whole file unusable; an empty list passes.
bool TranslationHistoryStore::usable(const ordered_json &value)
{
    return value.is_array()
           && std::all_of(value.begin(), value.end(), [](const ordered_json &item) { return item.is_object(); });
}

ordered_json TranslationHistoryStore::file_value(const QList<ordered_json> &records)
{
    ordered_json list = ordered_json::array();
    // With 53 records the copy starts at index 3 and takes 3 to 52; with fewer than 50 the
    // difference is negative and max() makes it start at 0.
    for (qsizetype i = std::max<qsizetype>(0, records.size() - kept_records); i < records.size(); ++i)
        list.push_back(records[i]);
    return list;
}

void TranslationHistoryStore::load()
{
    // The disk is read before the lock is taken, so other threads do not wait for it.
    const JsonFile::Loaded loaded =
        JsonFile::load(path(), ConfigFiles::initial_value(QStringLiteral("translation_history.json")), 2,
                       &TranslationHistoryStore::usable);
    QMutexLocker locker(&mutex_);
    records_.clear();
    if (loaded.state == JsonFile::Loaded::State::Unusable) {
        Console::line(QStringLiteral("⚠️ Error loading translation history: ") + loaded.problem);
        return;
    }
    if (loaded.state == JsonFile::Loaded::State::Read)
        for (const ordered_json &item : loaded.value)
            records_.append(item);
}

// Returns a copy, which the caller can walk without the lock.
QList<ordered_json> TranslationHistoryStore::records() const
{
    QMutexLocker locker(&mutex_);
    return records_;
}

void TranslationHistoryStore::add(ordered_json record, bool save)
{
    QMutexLocker locker(&mutex_);
    records_.append(std::move(record));
    // The snapshot is taken and queued under the lock, so the writes keep the order of the additions.
    if (save)
        writer_.save(file_value(records_));
}

void TranslationHistoryStore::clear()
{
    QMutexLocker locker(&mutex_);
    records_.clear();
}

void TranslationHistoryStore::save()
{
    QMutexLocker locker(&mutex_);
    writer_.save(file_value(records_));
}

} // namespace orvex
