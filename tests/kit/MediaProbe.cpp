#include "MediaProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvex::test {

namespace {

QString size_text(const MediaProbe::Stream &stream)
{
    return QStringLiteral(":%1x%2").arg(stream.width).arg(stream.height);
}

} // namespace

MediaProbe::Result MediaProbe::probe(const QString &input)
{
    Result result;
    result.run = ToolRun::run(ToolRun::find(QStringLiteral("ffprobe")),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                               QStringLiteral("stream=codec_type,codec_name,width,height:format=duration"),
                               QStringLiteral("-of"), QStringLiteral("json"), input});
    if (!result.run.finished || result.run.exit_code != 0)
        qWarning("ffprobe %s: %s", qPrintable(input), qPrintable(result.run.describe()));

    const QJsonObject root = QJsonDocument::fromJson(result.run.out).object();
    for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject object = value.toObject();
        Stream stream;
        stream.type = object.value(QStringLiteral("codec_type")).toString();
        stream.codec = object.value(QStringLiteral("codec_name")).toString();
        stream.width = object.value(QStringLiteral("width")).toInt();
        stream.height = object.value(QStringLiteral("height")).toInt();
        result.streams.append(stream);
    }
    result.duration =
        root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    return result;
}

QStringList MediaProbe::Result::types() const
{
    QStringList types;
    for (const Stream &stream : streams)
        types.append(stream.type);
    types.sort();
    return types;
}

QStringList MediaProbe::Result::sizes() const
{
    QStringList sizes;
    for (const Stream &stream : streams)
        sizes.append(stream.width > 0 ? stream.type + size_text(stream) : stream.type);
    sizes.sort();
    return sizes;
}

QStringList MediaProbe::Result::summaries() const
{
    QStringList summaries;
    for (const Stream &stream : streams) {
        QString text = stream.type + u':' + stream.codec;
        if (stream.type == QStringLiteral("video"))
            text += size_text(stream);
        summaries.append(text);
    }
    summaries.sort();
    return summaries;
}

QStringList MediaProbe::stream_types(const QString &input)
{
    return probe(input).types();
}

QStringList MediaProbe::stream_summaries(const QString &input)
{
    return probe(input).summaries();
}

} // namespace orvex::test
