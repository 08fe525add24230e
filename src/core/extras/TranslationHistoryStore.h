#pragma once

#include "app/JsonFile.h"
#include "app/JsonFileWriter.h"

#include <QList>
#include <QMutex>
#include <QString>

namespace orvex {

// Owns translation_history.json: the translations made, oldest first. The
// list in memory keeps every record of the session; the file keeps the last
// 50. Every save is a snapshot written in the background, in the order the
// saves were asked for (JsonFileWriter), so an addition and the write that
// follows it never interleave with another addition. A file that cannot be
// read is kept aside as "<name>.bad" and the list starts empty. Callable from
// any thread.
class TranslationHistoryStore
{
public:
    static constexpr int kept_records = 50;

    explicit TranslationHistoryStore(const QString &path);

    const QString &path() const { return writer_.path(); }
    void load();

    QList<ordered_json> records() const;
    // Appends a record and, with `save`, writes the file.
    void add(ordered_json record, bool save);
    // Empties the list in memory; the file is written only by save().
    void clear();
    void save();
    void flush() { writer_.flush(); }

    // The file's content for this list: its last 50 records.
    static ordered_json file_value(const QList<ordered_json> &records);
    // The file holds a list of records.
    static bool usable(const ordered_json &value);

private:
    mutable QMutex mutex_;
    QList<ordered_json> records_;
    JsonFileWriter writer_;
};

} // namespace orvex
