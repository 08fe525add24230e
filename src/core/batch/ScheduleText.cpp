/*
 * Converts between the scheduler's stored values and the texts a user types or reads. The
 * functions share no state; time_column builds on format_moment and time_left_suffix, which split
 * a number of seconds into its readable parts. The functions that read JSON check the type of a
 * member before taking it, and answer with a fallback or nothing instead of throwing.
 */
#include "batch/ScheduleText.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace orvex {

std::optional<QDateTime> ScheduleText::parse_moment(const QString &date, const QString &time)
{
    // The pattern checks only the shape, so "2030-1-5 9:07" passes and so does month 13. The
    // ranges are left to QDate and QTime, whose isValid() turns down month 13 or hour 25 below.
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2}) (\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch match = shape.match(date + QLatin1Char(' ') + time);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime clock(match.captured(4).toInt(), match.captured(5).toInt());
    if (!day.isValid() || !clock.isValid())
        return std::nullopt;
    const QDateTime moment(day, clock, Qt::LocalTime);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

QString ScheduleText::format_moment(double seconds)
{
    // Rounds down to a whole millisecond, also for moments before the epoch, where a plain cast
    // would round towards zero. The pattern then drops the seconds, so 12:30:59 shows as 12:30.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000.0)), Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString ScheduleText::time_left_suffix(double seconds_left)
{
    // Both values are cut, not rounded: 7500 seconds give 2 hours, and the 300 left over give 5
    // minutes. Below 3600 the hours are 0 and the shorter text is used; below 60 it shows 0
    // minutes.
    const qint64 hours = qint64(seconds_left / 3600.0);
    const qint64 minutes = qint64(std::fmod(seconds_left, 3600.0) / 60.0);
    // Set apart, so that it keeps its own order after the date.
    QString left = hours > 0 ? TextFormat::fill(orvex::tr("time_left_hours_minutes"),
                                                      {{QStringLiteral("hours"), hours}, {QStringLiteral("minutes"), minutes}})
                                   : TextFormat::fill(orvex::tr("time_left_minutes"), {{QStringLiteral("minutes"), minutes}});
    // The isolate takes its direction from its first letter; a mark in front
    // (put there for the placeholder the Arabic text opens with) is not needed.
    if (left.startsWith(QChar(TextFormat::right_to_left_mark)))
        left.remove(0, 1);
    return QLatin1Char(' ') + TextFormat::isolate(left);
}

QString ScheduleText::time_column(double schedule_time, double now)
{
    QString text = format_moment(schedule_time);
    // A moment that is due now or already past gets no suffix, so time_left_suffix receives only
    // positive values from here.
    if (schedule_time > now)
        text += time_left_suffix(schedule_time - now);
    return text;
}

QString ScheduleText::shortened(const QString &text, int length)
{
    if (text.size() <= length)
        return text;
    // The dots come on top of the cut, so a shortened text is length + 3 characters long. Lengths
    // count UTF-16 units, in which an emoji usually takes two.
    return text.left(length) + QStringLiteral("...");
}

QString ScheduleText::format_id_of(const QString &quality_label)
{
    // Direction marks that an Arabic label may carry are no part of the word.
    QString label = quality_label;
    // Done before the split, because a mark is not a space and would stay attached to the first
    // word, and yt-dlp would then get it as part of the selector.
    label.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

std::optional<QString> ScheduleText::title_from_output(const QByteArray &output)
{
    // With exceptions switched off by the last argument, bad input yields a discarded value. Text
    // after the first document is a parse error too, which is how the output of a playlist is
    // turned down.
    const ordered_json document = ordered_json::parse(output.constBegin(), output.constEnd(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto title = document.find("title");
    if (title == document.end() || !title->is_string())
        return std::nullopt;
    return QString::fromStdString(title->get<std::string>());
}

// A member that is present but is a number or null also gives the fallback, so get() is reached
// only for text and cannot throw over the type.
QString ScheduleText::member_text(const ordered_json &record, const char *key, const QString &fallback)
{
    if (!record.is_object())
        return fallback;
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        return fallback;
    return QString::fromStdString(found->get<std::string>());
}

} // namespace orvex
