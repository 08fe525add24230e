#include "download/ProgressParser.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QRegularExpression>

namespace orvex {

namespace {

// "[download]", blanks, the percentage ("45.3", "100" or "N/A") and "%", then the rest.
const QRegularExpression &progress_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\[download\\]\\s+([\\d.]+|N/A)%(\\s.*)?$"));
    return pattern;
}

const QRegularExpression &destination_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\[download\\] Destination: (.+)$"));
    return pattern;
}

const QRegularExpression &existing_pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\[download\\] (.+) has already been downloaded(?: and merged)?$"));
    return pattern;
}

const QRegularExpression &merger_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\[Merger\\] Merging formats into \"(.+)\"$"));
    return pattern;
}

// FFmpeg's status line: it opens with "frame=" or "size=" and carries "time=H:MM:SS.cc".
const QRegularExpression &ffmpeg_status_pattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:frame|size)=.*\\stime=(\\d+):(\\d{2}):(\\d{2}(?:\\.\\d+)?)\\s"));
    return pattern;
}

const QRegularExpression &percent_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+\\.\\d+)$"));
    return pattern;
}

const QRegularExpression &speed_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("at\\s+([\\d\\.]+)\\s*(B|KB|MB|GB|KiB|MiB|GiB)/s"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &size_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("of\\s+([\\d\\.]+)\\s*(B|KB|MB|GB|KiB|MiB|GiB)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &eta_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("ETA\\s+([\\d:]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString or_dashes(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("--") : text;
}

} // namespace

ProgressParser::Update ProgressParser::parse_line(const QString &raw_line)
{
    Update update;
    const QString line = raw_line.trimmed();
    if (line.isEmpty())
        return update;

    // The lines that name a file come first: a file name may hold anything,
    // a percentage or "of 3MiB at 1MiB/s" included.
    if (const QRegularExpressionMatch match = destination_pattern().match(line); match.hasMatch()) {
        update.file = match.captured(1);
        update.file_role = FileRole::Destination;
        return update;
    }
    if (const QRegularExpressionMatch match = existing_pattern().match(line); match.hasMatch()) {
        update.file = match.captured(1);
        update.file_role = FileRole::Existing;
        update.already_downloaded = true;
        return update;
    }
    if (const QRegularExpressionMatch match = merger_pattern().match(line); match.hasMatch()) {
        update.file = match.captured(1);
        update.file_role = FileRole::Merged;
        return update;
    }

    const QRegularExpressionMatch progress = progress_pattern().match(line);
    if (!progress.hasMatch())
        return update;
    const QString percent_text = progress.captured(1);
    const QString rest = progress.captured(2);
    if (percent_pattern().match(percent_text).hasMatch()) {
        bool ok = false;
        const double value = percent_text.toDouble(&ok);
        if (ok)
            update.percent = value;
    }
    if (const QRegularExpressionMatch match = speed_pattern().match(rest); match.hasMatch())
        update.speed = match.captured(1) + u' ' + match.captured(2) + QLatin1String("/s");
    if (const QRegularExpressionMatch match = size_pattern().match(rest); match.hasMatch())
        update.size = match.captured(1) + u' ' + match.captured(2);
    if (const QRegularExpressionMatch match = eta_pattern().match(rest); match.hasMatch())
        update.eta = match.captured(1);
    // yt-dlp's own line at the end of a file: "[download] 100% of 10.00MiB in 00:00:03".
    update.complete = percent_text == QLatin1String("100");
    return update;
}

std::optional<double> ProgressParser::ffmpeg_output_time(const QString &line)
{
    const QRegularExpressionMatch match = ffmpeg_status_pattern().match(line.trimmed() + u' ');
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 + match.captured(3).toDouble();
}

QString ProgressParser::status_text(const QString &speed, const QString &size, const QString &eta)
{
    return QStringLiteral("⏳ ") + orvex::tr("downloading") + QStringLiteral("... | ") + orvex::tr("speed") +
           QStringLiteral(": ") + TextFormat::isolate(or_dashes(speed)) + QStringLiteral(" | ") + orvex::tr("total") +
           QStringLiteral(": ") + TextFormat::isolate(or_dashes(size)) + QStringLiteral(" | ") + orvex::tr("ETA") +
           QStringLiteral(": ") + TextFormat::isolate(or_dashes(eta));
}

} // namespace orvex
