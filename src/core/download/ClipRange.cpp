#include "download/ClipRange.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

// The end of a clip that runs to the end of the video. yt-dlp cuts it down
// to the video's length when the page gives one, and FFmpeg stops at the end
// of the stream when it does not. ("inf", which yt-dlp also reads, reaches
// FFmpeg as "-t inf" in yt-dlp releases before mid-2023, which FFmpeg
// refuses, for every page whose length is not known.)
constexpr qint64 far_end_seconds = 1000 * 3600;

// The text with every decimal digit of any script as its ASCII digit, and
// without the spaces around it.
QString ascii_digits(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text.trimmed()) {
        const int digit = c.digitValue();
        result.append(digit >= 0 && c.category() == QChar::Number_DecimalDigit ? QChar(u'0' + digit) : c);
    }
    return result;
}

// A run of ASCII digits, at most `max_digits` long; -1 otherwise.
qint64 number(const QString &part, qsizetype max_digits)
{
    if (part.isEmpty() || part.size() > max_digits)
        return -1;
    qint64 value = 0;
    for (const QChar c : part) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// A time as the file name carries it: "0.01.05".
QString name_clock(qint64 seconds)
{
    return ClipRange::clock(seconds).replace(u':', u'.');
}

} // namespace

std::optional<qint64> ClipRange::parse_time(const QString &text, bool *negative)
{
    if (negative)
        *negative = false;
    QString digits = ascii_digits(text);
    bool minus = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'\u2212')) {
        minus = true;
        digits = digits.mid(1).trimmed();
    }
    const QStringList parts = digits.split(u':');
    qint64 seconds = -1;
    if (parts.size() == 1) {
        seconds = number(parts[0], 7);
    } else if (parts.size() <= 3) {
        // The first part is free (hours, or minutes without hours); the others are 0 to 59.
        seconds = number(parts[0], 5);
        for (qsizetype i = 1; i < parts.size() && seconds >= 0; ++i) {
            const qint64 part = number(parts[i], 2);
            seconds = part < 0 || part > 59 ? -1 : seconds * 60 + part;
        }
    }
    if (seconds < 0 || seconds > max_seconds)
        return std::nullopt;
    if (minus) {
        if (negative)
            *negative = true;
        return -seconds;
    }
    return seconds;
}

ClipRange::Checked ClipRange::check(const QString &from_text, const QString &to_text, double duration)
{
    Checked checked;
    checked.duration = duration > 0 ? duration : 0;
    const bool has_from = !from_text.trimmed().isEmpty();
    const bool has_to = !to_text.trimmed().isEmpty();
    bool from_negative = false;
    bool to_negative = false;
    const std::optional<qint64> from = has_from ? parse_time(from_text, &from_negative) : std::optional<qint64>(0);
    const std::optional<qint64> to = has_to ? parse_time(to_text, &to_negative) : std::nullopt;

    if (!from) {
        checked.problem = Problem::FromUnreadable;
        return checked;
    }
    if (has_to && !to) {
        checked.problem = Problem::ToUnreadable;
        return checked;
    }
    // Kept also when refused below: the messages name the times.
    checked.range.from = *from;
    checked.range.to = to;
    if (from_negative || to_negative)
        checked.problem = Problem::Negative;
    else if (to && *from >= *to)
        checked.problem = Problem::FromNotBeforeTo;
    else if (checked.duration > 0 && double(*from) >= checked.duration)
        checked.problem = Problem::FromBeyondEnd;
    else if (checked.duration > 0 && to && double(*to) > std::ceil(checked.duration))
        checked.problem = Problem::ToBeyondEnd;
    return checked;
}

QString ClipRange::problem_message(const Checked &checked)
{
    const auto forms = [](const char *key) {
        return TextFormat::fill(orvex::tr(key), {{QStringLiteral("hms"), TextFormat::isolate(QStringLiteral("H:MM:SS"))},
                                                 {QStringLiteral("ms"), TextFormat::isolate(QStringLiteral("M:SS"))}});
    };
    const auto beyond = [&checked](const char *key, const QString &time) {
        return TextFormat::fill(
            orvex::tr(key),
            {{QStringLiteral("time"), TextFormat::isolate(time.trimmed())},
             {QStringLiteral("duration"), TextFormat::isolate(clock(qint64(std::floor(checked.duration))))}});
    };
    switch (checked.problem) {
    case Problem::None: return {};
    case Problem::FromUnreadable: return forms("clip_from_unreadable");
    case Problem::ToUnreadable: return forms("clip_to_unreadable");
    case Problem::Negative: return orvex::tr("clip_negative");
    case Problem::FromNotBeforeTo: return orvex::tr("clip_from_not_before_to");
    case Problem::FromBeyondEnd: return beyond("clip_from_beyond_end", clock(checked.range.from));
    case Problem::ToBeyondEnd: return beyond("clip_to_beyond_end", clock(checked.range.to.value_or(0)));
    }
    return {};
}

QString ClipRange::clock(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ClipRange::display_text() const
{
    return clock(from) + u'\u2013' + (to ? clock(*to) : orvex::tr("clip_end"));
}

QString ClipRange::sections_argument() const
{
    return QStringLiteral("*%1-%2").arg(from).arg(to.value_or(far_end_seconds));
}

QString ClipRange::file_suffix() const
{
    return QStringLiteral(" [") + name_clock(from) + u'-' + (to ? name_clock(*to) : QStringLiteral("end")) + u']';
}

ordered_json ClipRange::to_json() const
{
    ordered_json value = ordered_json::object();
    value["from"] = from;
    if (to)
        value["to"] = *to;
    else
        value["to"] = nullptr;
    return value;
}

std::optional<ClipRange> ClipRange::from_json(const ordered_json &value)
{
    if (!value.is_object() || value.size() != 2)
        return std::nullopt;
    const auto from = value.find("from");
    const auto to = value.find("to");
    if (from == value.end() || !from->is_number_integer() || to == value.end()
        || !(to->is_null() || to->is_number_integer()))
        return std::nullopt;
    // Read as unsigned: a number beyond the signed range is refused rather than wrapped.
    const auto seconds = [](const ordered_json &number) -> qint64 {
        if (number.is_number_unsigned())
            return number.get<quint64>() > quint64(max_seconds) ? -1 : qint64(number.get<quint64>());
        return number.get<qint64>();
    };
    ClipRange range;
    range.from = seconds(*from);
    if (!to->is_null())
        range.to = seconds(*to);
    const auto usable = [](qint64 time) { return time >= 0 && time <= max_seconds; };
    if (!usable(range.from) || (range.to && (!usable(*range.to) || *range.to <= range.from)) || range.whole())
        return std::nullopt;
    return range;
}

} // namespace orvex
