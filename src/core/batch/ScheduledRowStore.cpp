/*
 * Turns the entries into a JSON array and back, and passes the array to a background writer. The
 * class keeps no copy of the entries: load returns what the file holds, and each save replaces the
 * whole content, so a caller has to pass the full list every time.
 */
#include "batch/ScheduledRowStore.h"

#include "app/Console.h"

#include <QFileInfo>

namespace orvex {

namespace {

constexpr int scheduled_rows_indent = 2;

} // namespace

ScheduledRowStore::ScheduledRowStore(const QString &path)
    : writer_(path, scheduled_rows_indent, QStringLiteral("⚠️ Error saving the scheduled rows: "))
{
}

QList<ScheduledRowStore::Entry> ScheduledRowStore::load() const
{
    // A missing file gives an empty list without a message; only a file that exists and cannot be
    // read is reported on the console.
    if (!QFileInfo::exists(path()))
        return {};
    QString error;
    const std::optional<ordered_json> value = JsonFile::read(path(), &error);
    if (!value) {
        Console::line(QStringLiteral("⚠️ Error loading the scheduled rows: ") + error);
        return {};
    }
    return from_json(*value);
}

void ScheduledRowStore::save(const QList<Entry> &entries)
{
    writer_.save(to_json(entries));
}

ordered_json ScheduledRowStore::to_json(const QList<Entry> &entries)
{
    // Starting from an explicit array makes an empty list come out as [], where a default value
    // would be null.
    ordered_json list = ordered_json::array();
    for (const Entry &entry : entries) {
        ordered_json value = ordered_json::object();
        value["row"] = entry.row;
        value["url"] = entry.url.toStdString();
        value["record"] = entry.record;
        value["worked"] = entry.worked;
        list.push_back(std::move(value));
    }
    return list;
}

QList<ScheduledRowStore::Entry> ScheduledRowStore::from_json(const ordered_json &value)
{
    QList<Entry> entries;
    if (!value.is_array())
        return entries;
    // A faulty item is skipped by itself and the others are still read.
    for (const ordered_json &item : value) {
        if (!item.is_object())
            continue;
        const auto row = item.find("row");
        const auto url = item.find("url");
        const auto record = item.find("record");
        const auto worked = item.find("worked");
        // Each member is compared with end() before it is looked into, so the order within each
        // pair matters. The row must be an unsigned integer, which turns down -1 and 3.5 before
        // the conversion to quint64; worked may be any number, whole or not.
        if (row == item.end() || !row->is_number_unsigned() || url == item.end() || !url->is_string()
            || record == item.end() || !record->is_object() || worked == item.end() || !worked->is_number())
            continue;
        Entry entry;
        entry.row = row->get<quint64>();
        entry.url = QString::fromStdString(url->get<std::string>());
        entry.record = *record;
        entry.worked = worked->get<double>();
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace orvex
