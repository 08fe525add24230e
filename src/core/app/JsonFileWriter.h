#pragma once

#include "app/JsonFile.h"

#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <optional>

namespace orvex {

// Writes one of the program's JSON files in the background, in the order the
// saves were asked for: each save is a snapshot taken on the caller's thread,
// and the writes run one after another on a thread of their own, so the
// window never waits on the disk and two writes of the file never overlap.
// Saves that come while a write is under way are merged: only the latest of
// them is written next.
// Every write replaces the file whole (JsonFile::write), so a crash or a kill
// in the middle leaves the previous content.
class JsonFileWriter
{
public:
    // `failure_prefix` starts the console line of a failed write ("⚠️ Error saving schedule: ").
    JsonFileWriter(QString path, int indent, QString failure_prefix);
    // Finishes every write asked for.
    ~JsonFileWriter();

    JsonFileWriter(const JsonFileWriter &) = delete;
    JsonFileWriter &operator=(const JsonFileWriter &) = delete;

    const QString &path() const { return path_; }
    // Does nothing while the writer is read-only.
    void save(ordered_json value);
    // A read-only writer leaves the file as it is (another running copy of the
    // program owns it).
    void set_read_only(bool read_only) { read_only_ = read_only; }
    bool read_only() const { return read_only_; }
    // Waits until every write asked for has been done (the program's close, tests).
    void flush();

private:
    QString path_;
    int indent_;
    QString failure_prefix_;
    QThreadPool pool_;
    QMutex mutex_;
    // The content of the next write, while it waits for its turn.
    std::optional<ordered_json> waiting_;
    std::atomic<bool> read_only_ = false;
};

} // namespace orvex
