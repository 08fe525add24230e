#pragma once

#include "app/JsonFile.h"

#include <QList>

namespace orvex {

// Totals over the download history: how many downloads completed and failed,
// the success rate, and the size and download time of the completed ones.
struct DownloadStatistics
{
    int total_downloads = 0;
    int completed = 0;
    int failed = 0;
    double success_rate = 0.0;   // percent; 0 without any record
    qint64 total_size = 0;       // bytes; a record without a usable size counts 0
    double total_time = 0.0;     // seconds; likewise

    static DownloadStatistics of(const QList<ordered_json> &completed, const QList<ordered_json> &failed);
    // A record's number member, or 0 when it is missing or not a number.
    static double number(const ordered_json &record, const char *key);
};

} // namespace orvex
