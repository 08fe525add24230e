#pragma once

#include "downloads/DownloadRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvex {

struct PlaylistItem;

// The rows of the downloads list that one playlist or batch start added, and
// how far they got together: the figures the Download tab shows for the run
// and its end. Fed with the rows as they change; it never reads the list
// itself. Pure.
class DownloadGroup
{
public:
    // The rows a playlist start adds: one per item, titled as the listing names it.
    static QList<DownloadRecord> playlist_rows(const QList<PlaylistItem> &items, const QString &format,
                                               bool audio_only, const QString &folder);
    // The rows a batch start adds: one per address, untitled (yt-dlp's file name gives the title).
    static QList<DownloadRecord> batch_rows(const QStringList &addresses, const QString &format, bool audio_only,
                                            const QString &folder);

    DownloadGroup() = default;
    explicit DownloadGroup(const QList<quint64> &ids);

    bool contains(quint64 id) const { return rows_.contains(id); }
    QList<quint64> ids() const { return order_; }
    // Takes a row's new state and figures. Returns whether the row is the
    // group's and anything the run shows changed.
    bool update(const DownloadRecord &record);
    // The row has left the list: it counts as cancelled.
    bool removed(quint64 id);

    int total() const { return int(order_.size()); }
    int completed() const { return completed_; }
    int failed() const { return failed_; }
    int cancelled() const { return cancelled_; }
    // Every row has completed, failed or been cancelled. A paused row has not ended.
    bool ended() const { return total() > 0 && completed_ + failed_ + cancelled_ == total(); }
    // The mean of the rows' percents (a completed row counts 100).
    double percent() const;
    // The one-line reason of the row that failed last, or empty.
    QString reason() const { return reason_; }

private:
    struct Row
    {
        DownloadRecord::State state = DownloadRecord::State::Waiting;
        double percent = 0.0;
    };

    static bool is_end(DownloadRecord::State state);
    void count(DownloadRecord::State state, int step);

    QList<quint64> order_;
    QHash<quint64, Row> rows_;
    double percent_sum_ = 0.0;
    int completed_ = 0;
    int failed_ = 0;
    int cancelled_ = 0;
    QString reason_;
};

} // namespace orvex
