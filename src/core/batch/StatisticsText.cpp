/*
 * Prepares the download statistics for display as one text of totals and a list of table rows.
 * totals formats figures that have already been counted, while recent_rows takes the end of each
 * history list and turns every record into a row through row_of. Labels are looked up at each
 * call, so the texts must be built again after a change of language.
 */
#include "batch/StatisticsText.h"

#include "batch/ScheduleText.h"
#include "download/ByteFormat.h"
#include "download/DurationFormat.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QVariant>

#include <algorithm>

namespace orvex {

namespace {

// The title is cut at 30 characters without dots. A failed record shows "-" and its size is not
// read.
StatisticsText::Row row_of(const ordered_json &record, bool completed)
{
    StatisticsText::Row row;
    row.title = ScheduleText::member_text(record, "title", orvex::tr("unknown")).left(30);
    row.time = ScheduleText::format_moment(DownloadStatistics::number(record, "time"));
    row.size = completed ? ByteFormat::format_bytes(qint64(DownloadStatistics::number(record, "size")))
                         : QStringLiteral("-");
    row.status = completed ? QStringLiteral("✅") : QStringLiteral("❌");
    return row;
}

} // namespace

QString StatisticsText::totals(const DownloadStatistics &statistics)
{
    // One line each, flush with the group's edge; a number with its unit keeps
    // its order inside an Arabic line.
    QStringList lines;
    // Appends one line made of mark, translated label, colon and value; the order of the calls
    // below is the order on screen.
    auto line = [&](const QString &mark, const char *key, const QString &value) {
        lines << mark + orvex::tr(key) + QStringLiteral(": ") + value;
    };
    line(QStringLiteral("📊 "), "total_downloads", QString::number(statistics.total_downloads));
    line(QStringLiteral("✅ "), "successful", QString::number(statistics.completed));
    line(QStringLiteral("❌ "), "failed", QString::number(statistics.failed));
    // One decimal is kept, so 66.666 shows as 66.7%. The percent sign is joined on before
    // isolating, so that it stays with its number.
    line(QStringLiteral("📈 "), "success_rate",
         TextFormat::isolate(QString::number(statistics.success_rate, 'f', 1) + QLatin1Char('%')));
    line(QStringLiteral("💾 "), "total_size", TextFormat::isolate(ByteFormat::format_bytes(statistics.total_size)));
    line(QStringLiteral("⏱️ "), "total_time", TextFormat::isolate(DurationFormat::format_duration_hms(statistics.total_time)));
    return lines.join(QLatin1Char('\n'));
}

QList<StatisticsText::Row> StatisticsText::recent_rows(const QList<ordered_json> &completed,
                                                      const QList<ordered_json> &failed)
{
    QList<Row> rows;
    // Starts at the 20th record from the end. With 25 records that is index 5, giving 5 to 24;
    // with 3 the difference is -17, and the lower bound of 0 keeps the index valid.
    for (qsizetype i = std::max<qsizetype>(0, completed.size() - recent_completed); i < completed.size(); ++i)
        rows.append(row_of(completed[i], true));
    // Appended after all completed rows, so the two groups are not merged by time.
    for (qsizetype i = std::max<qsizetype>(0, failed.size() - recent_failed); i < failed.size(); ++i)
        rows.append(row_of(failed[i], false));
    return rows;
}

} // namespace orvex
