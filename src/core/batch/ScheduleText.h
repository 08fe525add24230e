#pragma once

#include "app/JsonFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace orvex {

// The texts and readings of the scheduler: the date and time a user types,
// the columns of the scheduled list, the title found by yt-dlp. Pure.
class ScheduleText
{
public:
    // The date ("YYYY-MM-DD") and the time ("HH:MM", 24-hour) joined by a
    // space, read as local time; nothing when they do not name a moment
    // (month 13, hour 25, letters, seconds...). Single-digit fields are accepted.
    static std::optional<QDateTime> parse_moment(const QString &date, const QString &time);
    // A moment in seconds since the epoch as local "YYYY-MM-DD HH:MM".
    static QString format_moment(double seconds);
    // " (<h>س <m>د متبقي)" with hours, " (<m>د متبقي)" without; the part in
    // brackets is set apart (TextFormat::isolate) to read right to left.
    static QString time_left_suffix(double seconds_left);
    // The list's time column: the due time, and the time left while it lies ahead.
    static QString time_column(double schedule_time, double now);
    // The first `length` characters, and "..." when there were more.
    static QString shortened(const QString &text, int length);
    // The yt-dlp selector of a quality label: its first word.
    static QString format_id_of(const QString &quality_label);
    // The "title" of yt-dlp's --dump-json output read as one JSON document;
    // nothing when it is not one document (a playlist prints several) or has no title text.
    static std::optional<QString> title_from_output(const QByteArray &output);
    // A record's text member, or `fallback` when it is missing or not text.
    static QString member_text(const ordered_json &record, const char *key, const QString &fallback = QString());
};

} // namespace orvex
