#include "extras/SubtitleLines.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace orvex {

QStringList SubtitleLines::split(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

bool SubtitleLines::kept(const QStringList &lines, qsizetype index)
{
    const QString trimmed_line = lines.at(index).trimmed();
    const auto timing = [](const QString &line) { return line.contains(QLatin1String("-->")); };
    if (trimmed_line.isEmpty() || timing(trimmed_line))
        return true;
    if (index + 1 < lines.size() && timing(lines.at(index + 1)))
        return true;
    if (std::all_of(trimmed_line.cbegin(), trimmed_line.cend(), [](QChar c) { return c.isDigit(); }))
        return true;
    // "WEBVTT", alone or followed by a space or tab and a title.
    if (index == 0 && trimmed_line.startsWith(QLatin1String("WEBVTT"))) {
        const QString rest = trimmed_line.mid(6);
        return rest.isEmpty() || rest.front() == u' ' || rest.front() == u'\t';
    }
    return false;
}

QString SubtitleLines::output_path(const QString &input_path, const QString &target)
{
    qsizetype name_start = input_path.lastIndexOf(u'/') + 1;
#ifdef Q_OS_WIN
    name_start = std::max(name_start, input_path.lastIndexOf(u'\\') + 1);
#endif
    const QString folder = input_path.left(name_start);
    QString name = input_path.mid(name_start);
    // A language code names no folder.
    QString code = target;
    code.replace(u'/', u'_').replace(u'\\', u'_');
    if (!name.contains(QLatin1String(".srt"))) {
        // A WebVTT file stays one: its header and cue settings mean nothing to SubRip readers.
        if (name.endsWith(QLatin1String(".vtt"), Qt::CaseInsensitive) && name.size() > 4)
            return folder + name.chopped(4) + u'_' + code + name.right(4);
        return input_path + QStringLiteral("_translated.srt");
    }
    name.replace(QLatin1String(".srt"), QString(u'_' + code + QStringLiteral(".srt")));
    return folder + name;
}

QString SubtitleLines::join(const QStringList &lines)
{
    return lines.join(u'\n');
}

QString SubtitleLines::language_of(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype last_dot = name.lastIndexOf(QLatin1Char('.'));
    if (last_dot <= 0)
        return {};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'), last_dot - 1);
    if (dot < 0)
        return {};
    const QString code = name.mid(dot + 1, last_dot - dot - 1);
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$"));
    return shape.match(code).hasMatch() ? code : QString();
}

QString SubtitleLines::translated_copy_path(const QString &path, const QString &target)
{
    if (target.isEmpty() || language_of(path).compare(target, Qt::CaseInsensitive) == 0)
        return {};
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString copy = dot <= 0 ? QString(name + QLatin1Char('.') + target)
                                  : QString(name.left(dot) + QLatin1Char('.') + target + name.mid(dot));
    return info.dir().filePath(copy);
}

} // namespace orvex
