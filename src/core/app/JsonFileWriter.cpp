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
    pool_.start([path = path_, indent = indent_, prefix = failure_prefix_, value = std::move(value)] {
        QString error;
        if (!JsonFile::write(path, value, indent, &error))
            Console::line(prefix + error);
    });
}

void JsonFileWriter::flush()
{
    pool_.waitForDone();
}

} // namespace orvex
