#include "download/VideoInfoText.h"

#include "download/DurationFormat.h"
#include "download/FormatTableParser.h"
#include "i18n/LanguageManager.h"

#include <QDate>
#include <QStringList>

#include <cmath>
#include <optional>

namespace orvex {

namespace {

bool is_number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

bool is_whole(const QVariant &value)
{
    return value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float;
}

// Digits in groups of three, separated by commas ("-12345" → "-12,345").
QString group_thousands(const QString &digits)
{
    const bool negative = digits.startsWith(u'-');
    QString plain = negative ? digits.mid(1) : digits;
    for (qsizetype i = plain.size() - 3; i > 0; i -= 3)
        plain.insert(i, u',');
    return negative ? u'-' + plain : plain;
}

// A text field of the record; null (an extractor's "no value") reads as `fallback`.
QString text_field(const QVariantMap &info, const char *key, const QString &fallback)
{
    const QVariant value = info.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return fallback;
    return value.toString();
}

// The first `count` characters, counted as a reader does (a character
// outside the basic plane is one, not two halves); nothing when it is shorter.
std::optional<QString> first_characters(const QString &text, qsizetype count)
{
    qsizetype units = 0;
    for (qsizetype seen = 0; seen < count; ++seen) {
        if (units >= text.size())
            return std::nullopt;
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate())
                   ? 2
                   : 1;
    }
    if (units >= text.size())
        return std::nullopt;
    return text.left(units);
}

} // namespace

QString VideoInfoText::count_text(const QVariant &count, const QString &noun)
{
    if (!is_number(count))
        return orvex::tr("unknown");
    const double value = count.toDouble();
    if (value >= 1000000)
        return QString::number(value / 1000000, 'f', 1) + QStringLiteral("M ") + noun;
    if (value >= 1000)
        return QString::number(value / 1000, 'f', 1) + QStringLiteral("K ") + noun;
    if (is_whole(count))
        return group_thousands(QString::number(count.toLongLong())) + u' ' + noun;
    const QString text = FormatTableParser::decimal_text(value);
    const qsizetype point = text.indexOf(u'.');
    return group_thousands(text.left(point)) + text.mid(point) + u' ' + noun;
}

QString VideoInfoText::date_text(const QVariant &upload_date)
{
    const QString text = upload_date.isNull() ? QString() : upload_date.toString();
    if (text.isEmpty())
        return orvex::tr("unknown");
    const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    if (!date.isValid())
        return text;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString VideoInfoText::description_preview(const QVariant &description)
{
    const QString text = description.isNull() ? QString() : description.toString();
    if (const auto head = first_characters(text, 80))
        return *head + QStringLiteral("...");
    return text;
}

QString VideoInfoText::build(const QVariantMap &info)
{
    const QString unknown = orvex::tr("unknown");
    const QString title = text_field(info, "title", unknown);
    const QStringList lines{
        QStringLiteral("📹 ") + orvex::tr("video_title") + u' ' + first_characters(title, 150).value_or(title) + QStringLiteral("..."),
        QStringLiteral("⏱️ ") + orvex::tr("duration") + u' '
            + DurationFormat::format_duration_hms(info.value(QStringLiteral("duration"))),
        QStringLiteral("👀 ") + orvex::tr("views") + u' '
            + count_text(info.value(QStringLiteral("view_count")), orvex::tr("views_count_unit")),
        QStringLiteral("👍 ") + orvex::tr("likes") + u' '
            + count_text(info.value(QStringLiteral("like_count")), orvex::tr("likes_count_unit")),
        QStringLiteral("👤 ") + orvex::tr("uploader") + u' ' + text_field(info, "channel", unknown),
        QStringLiteral("📅 ") + orvex::tr("upload_date") + u' ' + date_text(info.value(QStringLiteral("upload_date"))),
        QStringLiteral("📝 ") + orvex::tr("description") + u' '
            + description_preview(info.value(QStringLiteral("description"))),
    };
    return lines.join(u'\n');
}

QString VideoInfoText::found_text(int video, int audio, int image, int total)
{
    return orvex::tr("found_formats") + QStringLiteral(": ") + QString::number(video) + u' ' + orvex::tr("video")
         + QStringLiteral(", ") + QString::number(audio) + u' ' + orvex::tr("audio") + QStringLiteral(", ")
         + QString::number(image) + u' ' + orvex::tr("image") + QStringLiteral(" (") + orvex::tr("total")
         + QStringLiteral(": ") + QString::number(total) + u')';
}

} // namespace orvex
