#include "batch/DownloadGroup.h"

#include "batch/PlaylistItem.h"

#include <algorithm>

namespace orvex {

namespace {

DownloadRecord group_media_row(const QString &url, const QString &title, const QString &format, bool audio_only,
                               const QString &folder, const QString &origin)
{
    DownloadRecord record;
    record.kind = DownloadRecord::Kind::Media;
    record.url = url;
    record.title = title;
    record.folder = folder;
    record.format = format;
    record.audio_only = audio_only;
    record.origin = origin;
    return record;
}

} // namespace

QList<DownloadRecord> DownloadGroup::playlist_rows(const QList<PlaylistItem> &items, const QString &format,
                                                   bool audio_only, const QString &folder)
{
    QList<DownloadRecord> rows;
    rows.reserve(items.size());
    for (const PlaylistItem &item : items)
        rows.append(group_media_row(item.url, item.title, format, audio_only, folder, QStringLiteral("playlist")));
    return rows;
}

QList<DownloadRecord> DownloadGroup::batch_rows(const QStringList &addresses, const QString &format, bool audio_only,
                                                const QString &folder)
{
    QList<DownloadRecord> rows;
    rows.reserve(addresses.size());
    for (const QString &address : addresses)
        rows.append(group_media_row(address, QString(), format, audio_only, folder, QStringLiteral("batch")));
    return rows;
}

DownloadGroup::DownloadGroup(const QList<quint64> &ids)
{
    for (const quint64 id : ids) {
        if (rows_.contains(id))
            continue;
        order_.append(id);
        rows_.insert(id, Row{});
    }
}

bool DownloadGroup::is_end(DownloadRecord::State state)
{
    return state == DownloadRecord::State::Completed || state == DownloadRecord::State::Failed
           || state == DownloadRecord::State::Cancelled;
}

void DownloadGroup::count(DownloadRecord::State state, int step)
{
    switch (state) {
    case DownloadRecord::State::Completed: completed_ += step; break;
    case DownloadRecord::State::Failed: failed_ += step; break;
    case DownloadRecord::State::Cancelled: cancelled_ += step; break;
    default: break;
    }
}

bool DownloadGroup::update(const DownloadRecord &record)
{
    const auto found = rows_.find(record.id);
    if (found == rows_.end())
        return false;
    Row &row = *found;
    // A completed row is whole, whatever figure its last line gave.
    const double percent = record.state == DownloadRecord::State::Completed ? 100.0
                                                                             : std::clamp(record.percent, 0.0, 100.0);
    if (row.state == record.state && row.percent == percent)
        return false;
    if (row.state != record.state) {
        count(row.state, -1);
        count(record.state, +1);
        if (record.state == DownloadRecord::State::Failed && !record.error.isEmpty())
            reason_ = record.error;
    }
    percent_sum_ += percent - row.percent;
    row.state = record.state;
    row.percent = percent;
    return true;
}

bool DownloadGroup::removed(quint64 id)
{
    const auto found = rows_.find(id);
    if (found == rows_.end() || is_end(found->state))
        return false;
    count(found->state, -1);
    count(DownloadRecord::State::Cancelled, +1);
    found->state = DownloadRecord::State::Cancelled;
    return true;
}

double DownloadGroup::percent() const
{
    if (order_.isEmpty())
        return 0.0;
    return std::clamp(percent_sum_ / order_.size(), 0.0, 100.0);
}

} // namespace orvex
