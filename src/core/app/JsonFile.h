#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace orvex {

using ordered_json = nlohmann::ordered_json;

// Reads and writes the program's JSON files. Text is UTF-8 with non-ASCII
// characters written as they are, indented by the caller's width, without a
// final line break. A write goes to a temporary file that replaces the target
// only when complete, and two writes of the same file never overlap.
class JsonFile
{
public:
    static constexpr qint64 max_read_size = 64 * 1024 * 1024;

    static QByteArray serialize(const ordered_json &value, int indent);

    // Returns false and fills `error` (when given) when the file cannot be written.
    static bool write(const QString &path, const ordered_json &value, int indent, QString *error = nullptr);

    // Returns nothing and fills `error` when the file is missing, unreadable,
    // larger than max_read_size or not JSON.
    static std::optional<ordered_json> read(const QString &path, QString *error = nullptr);
};

} // namespace orvex
