#pragma once

#include "app/JsonFile.h"
#include "app/JsonFileWriter.h"

#include <QList>
#include <QString>

namespace orvex {

// Owns scheduled_rows.json: the scheduled downloads that are rows of the
// downloads list and have not ended yet, so that a row paused by the close
// (or left by a killed run) still writes its history record when it ends in
// a later run. Each entry names its row by id and address, so a list file
// started afresh never lends an entry to another row. Written in the
// background, whole; an unusable file counts as empty.
class ScheduledRowStore
{
public:
    struct Entry
    {
        quint64 row = 0;
        QString url;
        ordered_json record;     // the scheduled record
        double worked = 0.0;     // seconds yt-dlp has worked on it so far
    };

    explicit ScheduledRowStore(const QString &path);

    const QString &path() const { return writer_.path(); }
    // The entries of the file; none when it is missing or unusable.
    QList<Entry> load() const;
    void save(const QList<Entry> &entries);
    void flush() { writer_.flush(); }

    static ordered_json to_json(const QList<Entry> &entries);
    // Entries that lack a member or hold one of the wrong type are left out.
    static QList<Entry> from_json(const ordered_json &value);

private:
    JsonFileWriter writer_;
};

} // namespace orvex
