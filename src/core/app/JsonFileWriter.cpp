#include "app/JsonFileWriter.h"

#include "app/Console.h"

#include <utility>

namespace orvex {

JsonFileWriter::JsonFileWriter(QString path, int indent, QString failure_prefix)
    : path_(std::move(path)),
      indent_(indent),
      failure_prefix_(std::move(failure_prefix))
{
    // One thread: the writes keep the order of the saves.
    pool_.setMaxThreadCount(1);
}

JsonFileWriter::~JsonFileWriter()
{
    flush();
}

void JsonFileWriter::save(ordered_json value)
{
    if (read_only_)
        return;
    QMutexLocker locker(&mutex_);
    const bool queued = waiting_.has_value();
    // A save that comes while an earlier one still waits for its turn takes
    // its place: the file only ever needs the latest content, and a burst of
    // changes costs one write rather than one each.
    waiting_ = std::move(value);
    if (queued)
        return;
    pool_.start([this] {
        std::optional<ordered_json> value;
        {
            QMutexLocker taking(&mutex_);
            value.swap(waiting_);
        }
        if (!value)
            return;
        QString error;
        if (!JsonFile::write(path_, *value, indent_, &error))
            Console::line(failure_prefix_ + error);
    });
}

void JsonFileWriter::flush()
{
    pool_.waitForDone();
}

} // namespace orvex
