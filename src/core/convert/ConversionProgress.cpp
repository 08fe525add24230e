/*
 * Reads times out of ffmpeg's text output and turns them into a percentage that only rises. The
 * parsing helpers are static and keep no state; `feed` combines them with the duration and the
 * last value shown, so lines must be fed in the order they were read.
 */
#include "convert/ConversionProgress.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace orvex {

namespace {

double seconds_of(const QRegularExpressionMatch &match)
{
    // For "01:02:03.50" this gives 3600 + 120 + 3.5 = 3723.5 seconds.
    return match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 + match.captured(3).toDouble();
}

} // namespace

ConversionProgress::ConversionProgress(std::optional<double> duration_seconds)
    : duration_(duration_seconds)
{
}

std::optional<double> ConversionProgress::time_position(const QString &line)
{
    static const QRegularExpression time(QStringLiteral("time=(\\d{2}):(\\d{2}):(\\d{2}\\.\\d+)"));
    const QRegularExpressionMatch match = time.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return seconds_of(match);
}

std::optional<double> ConversionProgress::parse_duration(const QString &probe_output)
{
    static const QRegularExpression duration(QStringLiteral("Duration: (\\d{2}):(\\d{2}):(\\d{2}\\.\\d+)"));
    const QStringList lines = probe_output.split(QRegularExpression(QStringLiteral("[\r\n]")));
    for (const QString &line : lines) {
        if (!line.contains(QStringLiteral("Duration")))
            continue;
        const QRegularExpressionMatch match = duration.match(line);
        if (!match.hasMatch())
            continue;
        const double seconds = seconds_of(match);
        if (seconds > 0)
            return seconds;
        // The first line that parses decides: a zero duration counts as unknown and ends the
        // search, while a line such as "Duration: N/A" is merely passed over.
        return std::nullopt;
    }
    return std::nullopt;
}

bool ConversionProgress::is_summary(const QString &line)
{
    return line.contains(QStringLiteral("video:")) && line.contains(QStringLiteral("audio:"));
}

QString ConversionProgress::percent_text(double percent)
{
    return QString::number(percent, 'f', 1) + u'%';
}

std::optional<double> ConversionProgress::feed(const QString &raw_line, double elapsed_seconds)
{
    const QString line = raw_line.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    double percent = -1;
    if (const std::optional<double> position = time_position(line)) {
        // Position 30 of 120 seconds gives 25.0. Without a duration, 3 seconds elapsed give 30,
        // and from 9.5 seconds on it stays at 95.
        if (duration_ && *duration_ > 0)
            percent = std::clamp(*position / *duration_ * 100.0, 0.0, 99.9);
        else
            percent = std::min(10.0 * std::max(elapsed_seconds, 0.0), 95.0);
    } else if (is_summary(line)) {
        percent = 99.9;
    }
    // Lines with neither a time nor a summary still hold -1 and end here, as does a repeated
    // value. Since `shown_` starts at 0, a percentage of 0 is not reported.
    if (percent <= shown_)
        return std::nullopt;
    shown_ = percent;
    return percent;
}

} // namespace orvex
