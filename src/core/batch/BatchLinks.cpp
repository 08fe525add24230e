#include "batch/BatchLinks.h"

#include <QSet>

namespace orvex {

namespace {

bool starts_address(const QString &line)
{
    return line.startsWith(QLatin1String("http://")) || line.startsWith(QLatin1String("https://"))
           || line.startsWith(QLatin1String("www."));
}

} // namespace

QStringList BatchLinks::after_paste(const QString &present, const QString &clipboard)
{
    QStringList pasted;
    QString current;
    for (const QString &raw : clipboard.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (starts_address(line)) {
            if (!current.isEmpty())
                pasted.append(current);
            current = line;
        } else {
            current += line;
        }
    }
    if (!current.isEmpty())
        pasted.append(current);

    QStringList lines;
    QSet<QString> seen;
    const QString kept = present.trimmed();
    const QStringList present_lines = kept.isEmpty() ? QStringList() : kept.split(u'\n');
    for (const QString &raw : present_lines + pasted) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || seen.contains(line))
            continue;
        seen.insert(line);
        lines.append(line);
    }
    return lines;
}

QStringList BatchLinks::addresses(const QString &text)
{
    QStringList found;
    for (const QString &raw : text.trimmed().split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.isEmpty())
            found.append(line);
    }
    return found;
}

QString BatchLinks::selector(bool audio, const QString &quality_label)
{
    if (audio)
        return QStringLiteral("bestaudio");
    // An Arabic label opens with its Latin selector word behind a direction mark.
    QString label = quality_label;
    label.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
    return label.trimmed().section(u' ', 0, 0);
}

} // namespace orvex
