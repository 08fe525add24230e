#include "batch/PlaylistListing.h"

#include "download/DurationFormat.h"
#include "i18n/LanguageManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

namespace orvex {

namespace {

constexpr qsizetype row_title_length = 80;
constexpr qsizetype tab_title_length = 30;

// A text value of the entry; nothing when the key is missing or null.
std::optional<QString> text_of(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

// The watch page of an entry that has only an id: <host>/watch?v=<id>.
QString watch_page(const QString &watch_host, const QString &id)
{
    QUrl url(watch_host);
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/watch"));
    QUrlQuery query;
    if (id.isEmpty()) {
        // QUrlQuery writes an empty value as a bare "v"; the page reads "v=".
        url.setQuery(QStringLiteral("v="));
    } else {
        // Encoded here, so that "&", "#" or "+" in an id stay part of it.
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("v"), QString::fromUtf8(QUrl::toPercentEncoding(id)));
        url.setQuery(query);
    }
    return url.toString(QUrl::FullyEncoded);
}

// Seconds; 0 when the key is missing, no value when it is null or no number.
std::optional<double> duration_of(const QJsonObject &entry)
{
    const QJsonValue value = entry.value(QStringLiteral("duration"));
    if (value.isUndefined())
        return 0.0;
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double seconds = value.toString().trimmed().toDouble(&ok);
        if (ok)
            return seconds;
    }
    return std::nullopt;
}

// The first `length` characters of `text` (whole characters: a pair of
// surrogates is never split), and "..." when there was more.
QString cut(const QString &text, qsizetype length)
{
    qsizetype position = 0;
    qsizetype characters = 0;
    while (position < text.size() && characters < length) {
        const bool pair = text.at(position).isHighSurrogate() && position + 1 < text.size()
                          && text.at(position + 1).isLowSurrogate();
        position += pair ? 2 : 1;
        ++characters;
    }
    if (position >= text.size())
        return text;
    return text.left(position) + QStringLiteral("...");
}

} // namespace

PlaylistListing::Result PlaylistListing::parse(const QByteArray &json, const QString &watch_host)
{
    Result result;
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(json.trimmed(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        result.error = orvex::tr("cannot_parse_playlist");
        return result;
    }
    const QJsonObject record = document.object();
    result.title = text_of(record, QStringLiteral("title")).value_or(QStringLiteral("Playlist"));

    const QJsonArray entries = record.value(QStringLiteral("entries")).toArray();
    int index = 0;
    for (const QJsonValue &value : entries) {
        ++index;
        const QJsonObject entry = value.toObject();
        if (entry.isEmpty())
            continue;
        PlaylistItem item;
        item.index = index;
        const std::optional<QString> id = text_of(entry, QStringLiteral("id"));
        item.id = id.value_or(QStringLiteral("video_%1").arg(index));
        item.title = text_of(entry, QStringLiteral("title")).value_or(QStringLiteral("Video %1").arg(index));
        for (const QString &key : {QStringLiteral("url"), QStringLiteral("webpage_url")}) {
            const QString address = text_of(entry, key).value_or(QString());
            if (!address.isEmpty()) {
                item.url = address;
                break;
            }
        }
        if (item.url.isEmpty())
            item.url = watch_page(watch_host, id.value_or(QString()));
        item.duration = duration_of(entry);
        item.uploader = text_of(entry, QStringLiteral("uploader")).value_or(QStringLiteral("Unknown"));
        item.selected = true;
        result.items.append(item);
    }
    if (result.items.isEmpty()) {
        result.error = orvex::tr("no_videos_in_playlist");
        return result;
    }
    result.ok = true;
    return result;
}

QString PlaylistListing::index_text(int index)
{
    return QStringLiteral("%1").arg(index, 3, 10, QLatin1Char('0'));
}

QString PlaylistListing::row_title(const QString &title)
{
    return cut(title, row_title_length);
}

QString PlaylistListing::info_line(const PlaylistItem &item)
{
    // The catalogue's texts bring their own leading space and colon (" Duration:").
    const QVariant seconds = item.duration ? QVariant(*item.duration) : QVariant();
    const QString duration = DurationFormat::format_duration_hms(seconds);
    return QStringLiteral("⏱️") + orvex::tr("duration") + u' ' + duration
           + QStringLiteral(" | 👤") + orvex::tr("uploader") + u' ' + item.uploader;
}

QString PlaylistListing::tab_title(const QString &playlist_title)
{
    return QStringLiteral("📋 ") + cut(playlist_title, tab_title_length);
}

} // namespace orvex
