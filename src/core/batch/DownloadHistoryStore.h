#pragma once

#include "app/JsonFile.h"
#include "app/JsonFileWriter.h"
#include "batch/DownloadStatistics.h"

#include <QList>
#include <QMutex>
#include <QString>

namespace orvex {

// Owns download_history.json: the completed and the failed downloads, oldest
// first. The lists in memory keep every record of the session; the file keeps
// the last 100 completed and the last 50 failed records. Every change is saved
// in the background, in order (JsonFileWriter). A file that cannot be read is
// kept aside as "<name>.bad" and the lists start empty. Callable from any
// thread.
class DownloadHistoryStore
{
public:
    static constexpr int kept_completed = 100;
    static constexpr int kept_failed = 50;

    explicit DownloadHistoryStore(const QString &path);

    const QString &path() const { return writer_.path(); }
    void load();

    QList<ordered_json> completed() const;
    QList<ordered_json> failed() const;
    DownloadStatistics statistics() const;

    // Appends a record and saves.
    void add_completed(ordered_json record);
    void add_failed(ordered_json record);
    // Empties both lists and saves.
    void clear();
    void save();
    void flush() { writer_.flush(); }
    // While read-only, changes are kept in memory only and the file is never written.
    void set_read_only(bool read_only) { writer_.set_read_only(read_only); }
    bool read_only() const { return writer_.read_only(); }

    // The file's content for these lists: the last 100 completed and the last 50 failed.
    static ordered_json file_value(const QList<ordered_json> &completed, const QList<ordered_json> &failed);
    // The file holds an object whose "completed" and "failed" members, where present, are lists of records.
    static bool usable(const ordered_json &value);

private:
    void save_locked();

    mutable QMutex mutex_;
    QList<ordered_json> completed_;
    QList<ordered_json> failed_;
    JsonFileWriter writer_;
};

} // namespace orvex
