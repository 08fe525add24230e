/*
 * Turns a download row into a JSON object and back, and holds the text names that both directions
 * share for the state and kind enums. Reading is stricter than writing: from_json builds a record
 * field by field and gives up the whole row at the first required value that is absent or of the
 * wrong type. Only the percentage and the file name pattern are repaired instead of refused. A key
 * added to or renamed in to_json therefore needs the matching change in from_json, or rows written
 * by one are refused or lose data in the other.
 */
#include "downloads/DownloadRecord.h"

#include "options/DownloadOptions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace orvex {

namespace {

// Serves both lookups below, so a name written is a name that can be read. A state without an
// entry would be saved as an empty string, and from_json would then refuse that row.
constexpr std::array<std::pair<DownloadRecord::State, const char *>, 8> state_names{{
    {DownloadRecord::State::Waiting, "waiting"},
    {DownloadRecord::State::Fetching, "fetching"},
    {DownloadRecord::State::Downloading, "downloading"},
    {DownloadRecord::State::Merging, "merging"},
    {DownloadRecord::State::Paused, "paused"},
    {DownloadRecord::State::Completed, "completed"},
    {DownloadRecord::State::Failed, "failed"},
    {DownloadRecord::State::Cancelled, "cancelled"},
}};

// Clears `ok` on failure but never sets it, so a run of calls can share one flag that is tested
// once at the end.
QString record_text(const ordered_json &value, const char *key, bool *ok)
{
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string()) {
        *ok = false;
        return {};
    }
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

QString DownloadRecord::state_name(State state)
{
    for (const auto &[known, name] : state_names)
        if (known == state)
            return QString::fromLatin1(name);
    return {};
}

std::optional<DownloadRecord::State> DownloadRecord::state_from_name(const QString &name)
{
    for (const auto &[state, known] : state_names)
        if (name == QLatin1String(known))
            return state;
    return std::nullopt;
}

QString DownloadRecord::kind_name(Kind kind)
{
    return kind == Kind::Direct ? QStringLiteral("direct") : QStringLiteral("media");
}

// Strict where kind_name is not: an unknown word gives nothing instead of falling back to media.
std::optional<DownloadRecord::Kind> DownloadRecord::kind_from_name(const QString &name)
{
    if (name == QLatin1String("media"))
        return Kind::Media;
    if (name == QLatin1String("direct"))
        return Kind::Direct;
    return std::nullopt;
}

bool DownloadRecord::is_running(State state)
{
    return state == State::Fetching || state == State::Downloading || state == State::Merging;
}

// Leaves out Completed, Failed and Cancelled.
bool DownloadRecord::unfinished() const
{
    return state == State::Waiting || state == State::Paused || running();
}

ordered_json DownloadRecord::to_json() const
{
    ordered_json value = ordered_json::object();
    value["id"] = id;
    value["kind"] = kind_name(kind).toStdString();
    value["url"] = url.toStdString();
    value["title"] = title.toStdString();
    value["folder"] = folder.toStdString();
    value["format"] = format.toStdString();
    value["audio_only"] = audio_only;
    if (!clip.whole())
        value["clip"] = clip.to_json();
    value["origin"] = origin.toStdString();
    value["state"] = state_name(state).toStdString();
    value["percent"] = percent;
    value["size"] = size.toStdString();
    value["error"] = error.toStdString();
    value["file"] = file.toStdString();
    value["added"] = added;
    if (!name_template.isEmpty() && name_template != DownloadOptions::default_template())
        value["name_template"] = name_template.toStdString();
    return value;
}

std::optional<DownloadRecord> DownloadRecord::from_json(const ordered_json &value)
{
    if (!value.is_object())
        return std::nullopt;
    DownloadRecord record;
    const auto id = value.find("id");
    const auto audio_only = value.find("audio_only");
    const auto percent = value.find("percent");
    const auto added = value.find("added");
    // Each end() test must stand before the use of its iterator. The id has to be a positive whole
    // number: 0 is what a record holds before it gets one, and -3 or 1.5 are refused as well. The
    // percentage may be whole or fractional.
    if (id == value.end() || !id->is_number_unsigned() || id->get<quint64>() == 0 || audio_only == value.end()
        || !audio_only->is_boolean() || percent == value.end() || !percent->is_number() || added == value.end()
        || !added->is_number_integer())
        return std::nullopt;
    record.id = id->get<quint64>();
    record.audio_only = audio_only->get<bool>();
    // A figure out of range is pulled in, not refused: 130 becomes 100 and -5 becomes 0.
    record.percent = std::clamp(percent->get<double>(), 0.0, 100.0);
    record.added = added->get<qint64>();

    // No clip means the whole video. A clip that cannot be read refuses the row, since dropping it
    // would silently turn a part into a full download.
    if (const auto clip = value.find("clip"); clip != value.end()) {
        const std::optional<ClipRange> range = ClipRange::from_json(*clip);
        if (!range)
            return std::nullopt;
        record.clip = *range;
    }

    bool ok = true;
    const auto kind = kind_from_name(record_text(value, "kind", &ok));
    const auto state = state_from_name(record_text(value, "state", &ok));
    record.url = record_text(value, "url", &ok);
    record.title = record_text(value, "title", &ok);
    record.folder = record_text(value, "folder", &ok);
    record.format = record_text(value, "format", &ok);
    record.origin = record_text(value, "origin", &ok);
    record.size = record_text(value, "size", &ok);
    record.error = record_text(value, "error", &ok);
    record.file = record_text(value, "file", &ok);
    // A missing kind or state also ends here, because the empty text matches no name. Of the plain
    // strings only the URL must have content; an empty title or error is normal.
    if (!ok || !kind || !state || record.url.isEmpty())
        return std::nullopt;
    record.kind = *kind;
    record.state = *state;
    // Optional; a pattern that is no file name (edited by hand) gives the default.
    if (const auto name = value.find("name_template"); name != value.end() && name->is_string()) {
        const QString pattern = QString::fromStdString(name->get<std::string>());
        record.name_template = DownloadOptions::check_template(pattern).isEmpty() ? pattern
                                                                                  : DownloadOptions::default_template();
    }
    return record;
}

} // namespace orvex
