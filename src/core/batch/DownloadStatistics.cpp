/*
 * Boils the download history down to its totals: of() takes the counts and the success rate from
 * the two lists' lengths, then sums size and time over the completed records, reading each value
 * through number().
 */
#include "batch/DownloadStatistics.h"

namespace orvex {

double DownloadStatistics::number(const ordered_json &record, const char *key)
{
    if (!record.is_object())
        return 0.0;
    const auto found = record.find(key);
    if (found == record.end() || !found->is_number())
        return 0.0;
    return found->get<double>();
}

DownloadStatistics DownloadStatistics::of(const QList<ordered_json> &completed, const QList<ordered_json> &failed)
{
    DownloadStatistics statistics;
    statistics.completed = int(completed.size());
    statistics.failed = int(failed.size());
    statistics.total_downloads = statistics.completed + statistics.failed;
    // 3 completed and 1 failed give 75.0; the guard keeps an empty history from dividing by zero.
    if (statistics.total_downloads > 0)
        statistics.success_rate = double(statistics.completed) / statistics.total_downloads * 100.0;
    for (const ordered_json &record : completed) {
        statistics.total_size += qint64(number(record, "size"));
        statistics.total_time += number(record, "download_time");
    }
    return statistics;
}

} // namespace orvex
