#include "download/PageInformation.h"

#include "download/ByteFormat.h"
#include "i18n/LanguageManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace orvex {

QVariantMap PageInformation::default_info()
{
    const QString unknown = orvex::tr("unknown");
    return {
        {QStringLiteral("title"), unknown},
        {QStringLiteral("duration"), 0},
        {QStringLiteral("view_count"), 0},
        {QStringLiteral("uploader"), unknown},
        {QStringLiteral("thumbnail"), QString()},
        {QStringLiteral("upload_date"), QString()},
        {QStringLiteral("description"), QString()},
        {QStringLiteral("channel"), unknown},
        {QStringLiteral("like_count"), 0},
        {QStringLiteral("format_sizes"), QVariantMap()},
    };
}

PageInformation::Reading PageInformation::read(const QByteArray &json)
{
    Reading reading;
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.trimmed(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        reading.error = parse_error.errorString();
        return reading;
    }
    if (!document.isObject()) {
        reading.error = QStringLiteral("the page information is not a JSON object");
        return reading;
    }
    QJsonObject object = document.object();
    const QJsonArray formats = object.take(QStringLiteral("formats")).toArray();
    for (const QJsonValue &entry : formats) {
        const QJsonObject format = entry.toObject();
        const QJsonValue id = format.value(QStringLiteral("format_id"));
        if (id.isUndefined() || id.isNull())
            continue;
        const QString format_id = id.isString() ? id.toString() : id.toVariant().toString();
        const double filesize = format.value(QStringLiteral("filesize")).toDouble(0);
        const bool known = filesize > 0 && filesize < 9.0e18;
        reading.format_sizes.insert(format_id, known ? ByteFormat::format_bytes(qint64(filesize))
                                                            : orvex::tr("unknown"));
    }
    reading.fields = object.toVariantMap();
    reading.ok = true;
    return reading;
}

void PageInformation::merge_into(QVariantMap &info, const QVariantMap &fields)
{
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        info.insert(it.key(), it.value());
}

} // namespace orvex
