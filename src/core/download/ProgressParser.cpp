#include "download/ProgressParser.h"

#include "i18n/LanguageManager.h"

#include <QRegularExpression>

namespace orvex {

namespace {

const QRegularExpression &percent_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("(\\d+\\.\\d+)%"));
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

    if (line.contains(QLatin1String("has already been downloaded")) ||
        line.contains(QLatin1String("already been downloaded")))
        update.already_downloaded = true;

    if (const QRegularExpressionMatch match = percent_pattern().match(line); match.hasMatch()) {
        bool ok = false;
        const double value = match.captured(1).toDouble(&ok);
        if (ok)
            update.percent = value;
    }
    if (const QRegularExpressionMatch match = speed_pattern().match(line); match.hasMatch())
        update.speed = match.captured(1) + u' ' + match.captured(2) + QLatin1String("/s");
    if (const QRegularExpressionMatch match = size_pattern().match(line); match.hasMatch())
        update.size = match.captured(1) + u' ' + match.captured(2);
    if (const QRegularExpressionMatch match = eta_pattern().match(line); match.hasMatch())
        update.eta = match.captured(1);

    update.complete = line.contains(QLatin1String("100%")) || line.contains(QLatin1String("Downloaded")) ||
                      line.contains(QLatin1String("already downloaded"));
    return update;
}

QString ProgressParser::status_text(const QString &speed, const QString &size, const QString &eta)
{
    return QStringLiteral("⏳ ") + orvex::tr("downloading") + QStringLiteral("... | ") + orvex::tr("speed") +
           QStringLiteral(": ") + or_dashes(speed) + QStringLiteral(" | ") + orvex::tr("total") + QStringLiteral(": ") +
           or_dashes(size) + QStringLiteral(" | ") + orvex::tr("ETA") + QStringLiteral(": ") + or_dashes(eta);
}

} // namespace orvex
