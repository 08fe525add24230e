#include "download/FormatTableParser.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace orvex {

namespace {

const QString &unknown_resolution()
{
    static const QString text = QStringLiteral("غير معروف");
    return text;
}

bool is_one_of(const QString &value, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (value == QLatin1String(name))
            return true;
    }
    return false;
}

// A number text as a decimal, or nothing ("12", "12.5", " 44 ", "-3", "1e3").
std::optional<double> read_number(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString FormatTableParser::decimal_text(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QList<FormatRecord> FormatTableParser::parse_formats_output(const QString &output)
{
    static const QRegularExpression line_break(QStringLiteral("\r\n|\n|\r"));
    static const QRegularExpression row_start(QStringLiteral(R"(^\s*\d+\s+\w+)"));
    static const QRegularExpression whitespace(QStringLiteral(R"(\s+)"));
    static const QRegularExpression size_pattern(QStringLiteral(R"((\d+(?:\.\d+)?)\s*(B|KB|MB|GiB|MiB))"),
                                                 QRegularExpression::CaseInsensitiveOption);

    const QStringList lines = output.trimmed().split(line_break);

    qsizetype first_row = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).contains(QLatin1String("ID")) && lines.at(i).contains(QLatin1String("EXT"))) {
            first_row = i + 1;
            break;
        }
    }
    if (first_row < 0) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (row_start.match(lines.at(i)).hasMatch()) {
                first_row = i;
                break;
            }
        }
    }
    if (first_row < 0)
        return {};

    QList<FormatRecord> records;
    for (qsizetype i = first_row; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.contains(QLatin1String("---")))
            continue;
        const QStringList tokens = line.split(whitespace, Qt::SkipEmptyParts);
        if (tokens.size() < 2)
            continue;

        FormatRecord record;
        record.format_id = tokens.at(0);
        record.ext = tokens.at(1);

        if (const auto match = size_pattern.match(line); match.hasMatch()) {
            const double number = match.captured(1).toDouble();
            const QString unit = match.captured(2).toUpper();
            double bytes = number;
            if (unit == QLatin1String("KB"))
                bytes = number * 1024;
            else if (unit == QLatin1String("MB") || unit == QLatin1String("MIB"))
                bytes = number * 1024 * 1024;
            else if (unit == QLatin1String("GIB"))
                bytes = number * 1024 * 1024 * 1024;
            record.filesize_bytes = bytes;
            record.filesize_str = decimal_text(number) + u' ' + unit;
        }

        const QString lower = line.toLower();
        const bool audio_only = lower.contains(QLatin1String("audio only"))
                             || is_one_of(record.ext, {"mp3", "m4a", "aac", "ogg", "wav", "flac", "opus"});
        const bool video_only = lower.contains(QLatin1String("video only")) || lower.contains(QLatin1String("hls"))
                             || lower.contains(QLatin1String("dash")) || lower.contains(QLatin1String("webm"));
        const bool image = is_one_of(record.ext, {"jpg", "png", "gif", "mhtml", "webp"});

        record.resolution = unknown_resolution();
        for (qsizetype t = 2; t < tokens.size(); ++t) {
            const QString &token = tokens.at(t);
            if (token.contains(u'x') || token.endsWith(u'p') || token.endsWith(u's')) {
                record.resolution = token;
                break;
            }
        }

        if (audio_only || lower.contains(QLatin1String("audio"))) {
            for (const QString &token : tokens) {
                if (!token.contains(u'k'))
                    continue;
                QString number = token;
                number.remove(u'k');
                if (const auto value = read_number(number))
                    record.abr = value;
            }
        }

        record.vcodec = (audio_only || image) ? QStringLiteral("none") : QStringLiteral("h264");
        record.acodec = (video_only || image) ? QStringLiteral("none") : QStringLiteral("aac");
        record.format_note = record.resolution;
        if (lower.contains(QLatin1String("dash")))
            record.protocol = QStringLiteral("dash");
        else if (lower.contains(QLatin1String("hls")))
            record.protocol = QStringLiteral("hls");
        else
            record.protocol = QStringLiteral("https");

        if (image)
            record.type = QStringLiteral("image");
        else if (audio_only)
            record.type = QStringLiteral("audio_only");
        else if (video_only)
            record.type = QStringLiteral("video_only");
        else
            record.type = QStringLiteral("both");

        records.append(record);
    }
    return records;
}

QString FormatTableParser::error_message(const QString &error_text)
{
    const QString text = error_text.trimmed().isEmpty() ? QStringLiteral("Unknown error") : error_text;
    if (text.contains(QLatin1String("HTTP Error 404")) || text.contains(QLatin1String("Video unavailable")))
        return QStringLiteral("Video unavailable or removed.");
    if (text.contains(QLatin1String("Private video")))
        return QStringLiteral("Video is private and cannot be accessed.");
    if (text.contains(QLatin1String("Sign in")) || text.toLower().contains(QLatin1String("login")))
        return QStringLiteral("Login required to view this video.");
    if (text.contains(QLatin1String("Unsupported URL")))
        return QStringLiteral("URL not supported or invalid.");
    if (text.contains(QLatin1String("This video is not available")))
        return QStringLiteral("This video is not available in your region.");
    return QStringLiteral("URL error: ") + text.left(100);
}

} // namespace orvex
