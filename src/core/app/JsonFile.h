#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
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
    // As write(), for a file that only its owner may read or write (mode 0600
    // from the first byte on), such as one that holds service keys.
    static bool write_private(const QString &path, const ordered_json &value, int indent, QString *error = nullptr);

    // Returns nothing and fills `error` when the file is missing, unreadable,
    // larger than max_read_size or not JSON.
    static std::optional<ordered_json> read(const QString &path, QString *error = nullptr);

    // Copies a file of at most max_read_size bytes whole, replacing `to`.
    static bool copy(const QString &from, const QString &to, QString *error = nullptr);

    // What load() found.
    struct Loaded
    {
        enum class State {
            Missing,  // no file: nothing was written
            Read,     // `value` is the file's content
            Unusable, // the file could not be used; `value` is the fresh content
        };
        State state = State::Missing;
        ordered_json value;
        // Why the file could not be used.
        QString problem;
        // Where the unusable file was moved; empty when it could not be moved,
        // in which case it was left as it is and nothing was written.
        QString kept_as;
    };
    using Shape = std::function<bool(const ordered_json &)>;

    // Reads one of the program's settings or history files. A file that exists
    // but cannot be used (unreadable, not JSON, or of a shape that `usable`
    // rejects) is never simply overwritten: it is moved aside to "<name>.bad"
    // ("<name>.bad.2" and on when that name is taken), `fresh` is written in its
    // place and the console says where the old one went. A folder of that
    // name is left as it is and nothing is written.
    static Loaded load(const QString &path, const ordered_json &fresh, int indent, const Shape &usable);
};

} // namespace orvex
