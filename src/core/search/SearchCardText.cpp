#include "search/SearchCardText.h"

#include "download/DurationFormat.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QVariantList>

namespace orvex {

namespace {

// A value yt-dlp printed as JSON null.
bool is_null(const QVariant &value)
{
    return value.isNull() || value.typeId() == QMetaType::Nullptr;
}

// A value that is there and not null.
bool is_given(const QVariant &value)
{
    return value.isValid() && !is_null(value);
}

// The first `limit` characters of `text`, counted as Unicode code points, so
// that an emoji or any other character outside the basic plane is never cut
// in half. Whether more followed is told through `cut`.
QString first_characters(const QString &text, int limit, bool *cut = nullptr)
{
    qsizetype end = 0;
    int characters = 0;
    while (end < text.size() && characters < limit) {
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
        ++characters;
    }
    if (cut)
        *cut = end < text.size();
    return text.left(end);
}

QString text_of(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    return is_given(value) ? value.toString() : QString();
}

QString figure_or_dashes(const QString &figure)
{
    return figure.isEmpty() ? QStringLiteral("--") : figure;
}

} // namespace

bool SearchCardText::is_empty(const QVariantMap &entry)
{
    return entry.isEmpty();
}

QString SearchCardText::title(const QVariantMap &entry)
{
    const QVariant value = entry.value(QStringLiteral("title"));
    if (!is_given(value))
        return orvex::tr("unknown_file");
    bool cut = false;
    const QString shown = first_characters(value.toString(), title_limit, &cut);
    return cut ? shown + QStringLiteral("...") : shown;
}

QString SearchCardText::duration(const QVariantMap &entry)
{
    // Only a missing key counts as 0 s; one that is there but null (an invalid
    // or null value) is unknown, as is anything that is no number.
    const auto it = entry.constFind(QStringLiteral("duration"));
    if (it == entry.constEnd())
        return DurationFormat::format_duration_hms(0);
    return DurationFormat::format_duration_hms(*it);
}

QString SearchCardText::uploader(const QVariantMap &entry)
{
    const QVariant value = entry.value(QStringLiteral("uploader"));
    if (!is_given(value))
        return orvex::tr("unknown");
    return first_characters(value.toString(), uploader_limit);
}

QString SearchCardText::info_line(const QVariantMap &entry)
{
    return QStringLiteral("⏱️ ") + TextFormat::isolate(duration(entry)) + QStringLiteral(" | 👤 ")
           + TextFormat::isolate(uploader(entry));
}

QString SearchCardText::address(const QVariantMap &entry)
{
    const QString page = text_of(entry, QStringLiteral("webpage_url"));
    return page.isEmpty() ? text_of(entry, QStringLiteral("url")) : page;
}

QUrl SearchCardText::thumbnail_url(const QVariantMap &entry)
{
    const QString thumbnail = text_of(entry, QStringLiteral("thumbnail"));
    if (!thumbnail.isEmpty())
        return QUrl(thumbnail);
    const QVariantList thumbnails = entry.value(QStringLiteral("thumbnails")).toList();
    if (thumbnails.isEmpty())
        return QUrl();
    return QUrl(text_of(thumbnails.first().toMap(), QStringLiteral("url")));
}

QString SearchCardText::full_title(const QVariantMap &entry)
{
    return text_of(entry, QStringLiteral("title")).trimmed();
}

QString SearchCardText::download_status(const QString &speed, const QString &size, const QString &eta)
{
    return orvex::tr("downloading_status") + QStringLiteral(" | ") + orvex::tr("speed") + u' '
           + TextFormat::isolate(figure_or_dashes(speed)) + QStringLiteral(" | ") + orvex::tr("file_size") + u' '
           + TextFormat::isolate(figure_or_dashes(size)) + QStringLiteral(" | ") + orvex::tr("remaining") + u' '
           + TextFormat::isolate(figure_or_dashes(eta));
}

} // namespace orvex
