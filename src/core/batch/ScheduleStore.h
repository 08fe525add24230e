#pragma once

#include "app/JsonFile.h"
#include "app/JsonFileWriter.h"

#include <QList>
#include <QMutex>
#include <QString>

namespace orvex {

// Owns schedule.json: the scheduled downloads not yet started, in the order
// they were added. Every change is saved in the background, in order. A file
// that cannot be used (not a list of records, or a record without its address
// or due time) is kept aside as "<name>.bad" and the list starts empty.
// Callable from any thread.
class ScheduleStore
{
public:
    explicit ScheduleStore(const QString &path);

    const QString &path() const { return writer_.path(); }
    void load();

    QList<ordered_json> records() const;
    bool is_empty() const;

    // Appends a record and saves.
    void add(ordered_json record);
    // Removes and returns the records due at `now` (due time at or before it),
    // in list order; saves when there were any.
    QList<ordered_json> take_due(double now);
    // Removes every record whose id begins with `prefix` (an empty prefix
    // removes nothing); saves and returns how many went.
    int remove_with_id_prefix(const QString &prefix);
    // The same for many prefixes at once (a multiple selection): one pass
    // over the list and one save, however many go.
    int remove_with_id_prefixes(const QStringList &prefixes);
    // Empties the list and saves.
    void clear();
    void save();
    void flush() { writer_.flush(); }
    // While read-only, changes are kept in memory only and the file is never written.
    void set_read_only(bool read_only) { writer_.set_read_only(read_only); }
    bool read_only() const { return writer_.read_only(); }

    static bool usable(const ordered_json &value);

private:
    void save_locked();

    mutable QMutex mutex_;
    QList<ordered_json> records_;
    JsonFileWriter writer_;
};

} // namespace orvex
