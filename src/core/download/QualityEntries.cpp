#include "download/QualityEntries.h"

#include "download/ByteFormat.h"
#include "download/FormatTableParser.h"
#include "i18n/LanguageManager.h"

#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace orvex {

namespace {

QString size_value(const FormatRecord &record, const QMap<QString, QString> &format_sizes)
{
    if (!record.filesize_text.isEmpty())
        return record.filesize_text;
    // A size past what qint64 holds ("99999999999 GiB") is no size: converting
    // it would be undefined and, in practice, show as negative.
    constexpr double size_limit = 9223372036854775808.0; // 2^63
    if (record.filesize_bytes && *record.filesize_bytes >= 0 && *record.filesize_bytes < size_limit)
        return ByteFormat::format_bytes(qint64(*record.filesize_bytes));
    if (const auto it = format_sizes.constFind(record.format_id); it != format_sizes.constEnd())
        return it.value();
    return orvex::tr("unknown");
}

} // namespace

const QStringList &QualityEntries::video_only_markers()
{
    static const QStringList markers{QStringLiteral("فيديو فقط"), QStringLiteral("🎥"),
                                     QStringLiteral("[فيديو فقط]"), QStringLiteral("hls"),
                                     QStringLiteral("dash"),       QStringLiteral("DASH"),
                                     QStringLiteral("HLS"),        QStringLiteral("video only"),
                                     QStringLiteral("Video only")};
    return markers;
}

bool QualityEntries::is_video_only(const QString &display_text)
{
    for (const QString &marker : video_only_markers()) {
        if (display_text.contains(marker))
            return true;
    }
    return false;
}

QString QualityEntries::display_text(const FormatRecord &record, const QMap<QString, QString> &format_sizes)
{
    QString label;
    QString middle;
    if (record.type == QLatin1String("image")) {
        label = orvex::tr("quality_entry_image");
        middle = record.resolution;
    } else if (record.type == QLatin1String("audio_only")) {
        label = orvex::tr("audio_only_type");
        middle = (record.abr && *record.abr != 0.0) ? FormatTableParser::decimal_text(*record.abr) + QStringLiteral("kbps")
                                                     : orvex::tr("bitrate_not_available");
    } else if (record.type == QLatin1String("video_only")) {
        label = orvex::tr("video_only_type");
        middle = record.resolution + QStringLiteral(" [") + record.protocol.toUpper() + u']';
    } else {
        label = orvex::tr("video_audio_type");
        middle = record.resolution;
    }
    QString text = QStringLiteral("[ID: ") + record.format_id + QStringLiteral("] ") + label + QStringLiteral(" | ")
                 + middle + QStringLiteral(" | ") + record.ext.toUpper();
    const QString size = size_value(record, format_sizes);
    if (!size.isEmpty() && size != orvex::tr("unknown"))
        text += QStringLiteral(" | ") + orvex::tr("size") + QStringLiteral(": ") + size;
    return text;
}

double QualityEntries::size_number(const QString &display_text)
{
    static const QRegularExpression english(QStringLiteral(R"(Size:\s*([\d.]+)\s*(\w+))"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression arabic(QStringLiteral(R"(الحجم:\s*([\d.]+)\s*(\w+))"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QRegularExpressionMatch match = english.match(display_text);
    if (!match.hasMatch())
        match = arabic.match(display_text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const double number = match.captured(1).toDouble(&ok);
    if (!ok) // "1.2.3" is no number
        return 0;
    const QString unit = match.captured(2);
    if (unit == QLatin1String("KB"))
        return number * 1024;
    if (unit == QLatin1String("MB"))
        return number * 1024 * 1024;
    if (unit == QLatin1String("GB"))
        return number * 1024 * 1024 * 1024;
    return number;
}

QualityEntries::Lists QualityEntries::build(const ListingResult &result)
{
    Lists lists;
    for (const FormatRecord &record : result.formats) {
        const QString text = display_text(record, result.format_sizes);
        if (record.type == QLatin1String("audio_only")) {
            lists.audio.append(text);
            lists.audio_entries.append({text, record.format_id});
        } else {
            lists.video.append(text);
            lists.video_ids.insert(text, record.format_id);
        }
    }

    const auto video_key = [](const QString &text) {
        return std::make_tuple(text.contains(QStringLiteral("✅")), size_number(text),
                               text.contains(QStringLiteral("🎥")), text.contains(QStringLiteral("🖼️")));
    };
    std::stable_sort(lists.video.begin(), lists.video.end(),
                     [&](const QString &a, const QString &b) { return video_key(a) > video_key(b); });
    std::stable_sort(lists.audio.begin(), lists.audio.end(),
                     [](const QString &a, const QString &b) { return size_number(a) > size_number(b); });
    return lists;
}

} // namespace orvex
