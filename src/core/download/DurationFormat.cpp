#include "download/DurationFormat.h"

#include "i18n/LanguageManager.h"

#include <cmath>
#include <limits>
#include <optional>

namespace orvex {

namespace {

std::optional<qint64> whole_seconds(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = std::trunc(value.toDouble());
        // Beyond this the conversion to a whole number is not defined.
        if (!std::isfinite(number) || std::fabs(number) >= 9.2e18)
            return std::nullopt;
        return qint64(number);
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

// Whole division that rounds down, also for negative values.
std::pair<qint64, qint64> floor_divmod(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    qint64 remainder = value % divisor;
    if (remainder < 0) {
        --quotient;
        remainder += divisor;
    }
    return {quotient, remainder};
}

QString two_digits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString DurationFormat::format_duration_hms(const QVariant &seconds)
{
    const std::optional<qint64> total = whole_seconds(seconds);
    if (!total)
        return orvex::tr("unknown");
    const auto [all_minutes, secs] = floor_divmod(*total, 60);
    const auto [hours, minutes] = floor_divmod(all_minutes, 60);
    if (hours > 0)
        return two_digits(hours) + u':' + two_digits(minutes) + u':' + two_digits(secs);
    return two_digits(minutes) + u':' + two_digits(secs);
}

} // namespace orvex
