#pragma once

#include "app/JsonFile.h"
#include "batch/DownloadStatistics.h"

#include <QList>
#include <QString>

namespace orvex {

// What the statistics sub-tab shows: the totals text and the rows of the
// recent downloads. Texts in the language now in use.
class StatisticsText
{
public:
    struct Row
    {
        QString title;    // the first 30 characters, "Unknown" for a record without one
        QString time;     // local "YYYY-MM-DD HH:MM" of the record's time (0 when it has none)
        QString size;     // the size as written by format_bytes; "-" for a failed download
        QString status;   // "✅" or "❌"

        bool operator==(const Row &) const = default;
    };

    static constexpr int recent_completed = 20;
    static constexpr int recent_failed = 10;

    // A line feed, six lines each after eight spaces, a line feed and eight spaces.
    static QString totals(const DownloadStatistics &statistics);
    // The last 20 completed records, oldest first, then the last 10 failed ones.
    static QList<Row> recent_rows(const QList<ordered_json> &completed, const QList<ordered_json> &failed);
};

} // namespace orvex
