/*
 * Takes a subtitle file's text apart for translation and names the files that result. split()
 * makes the lines, text_starts() gives a parallel list of offsets saying where each line's
 * translatable text begins, and join() puts the lines back together. kept() judges a line by its
 * neighbours as well, so it needs the whole list. The path functions work on names alone and do
 * not touch the disk.
 */
#include "extras/SubtitleLines.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace orvex {

// Blank lines inside the text stay as empty entries, since text_starts() relies on them to see
// where a block ends: "a\n\nb\n" gives "a", "", "b".
QStringList SubtitleLines::split(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.mid(start, i - start));
        // Steps over the "\n" of a "\r\n" pair, which would otherwise add an empty line after each
        // line.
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
    // Looks one line ahead, so in a file without blank lines between cues the line just above a
    // timing line counts as its identifier.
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

QList<qsizetype> SubtitleLines::text_starts(const QStringList &lines)
{
    // Each line stays as it is unless a branch below gives it an offset.
    QList<qsizetype> starts(lines.size(), -1);
    const auto first_line = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
        return !line.trimmed().isEmpty();
    });
    const QString first = first_line == lines.cend() ? QString() : first_line->trimmed();
    if (first.compare(QLatin1String("[Script Info]"), Qt::CaseInsensitive) == 0) {
        // SubStation: only the text of a Dialogue line, the field after the
        // ninth comma, is spoken; everything else describes the file.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (!line.startsWith(QLatin1String("Dialogue:")))
                continue;
            qsizetype at = 0;
            int commas = 0;
            // `at` moves just past each comma found. In "Dialogue:
            // 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi, you" it stops at 50, the "H"; the comma
            // inside the text is not reached. A line with fewer than nine commas leaves the loop
            // with `at` at -1 and is skipped.
            while (commas < 9 && (at = line.indexOf(u',', at)) >= 0) {
                ++commas;
                ++at;
            }
            if (commas == 9 && !line.mid(at).trimmed().isEmpty())
                starts[i] = at;
        }
        return starts;
    }
    const bool webvtt = index_is_webvtt_header(lines);
    bool in_block = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed_line = lines.at(i).trimmed();
        if (trimmed_line.isEmpty()) {
            in_block = false;
            continue;
        }
        // WebVTT's STYLE, NOTE and REGION blocks are not cue text.
        const bool block_start = webvtt && i > 0 && lines.at(i - 1).trimmed().isEmpty()
                                 && (trimmed_line == QLatin1String("STYLE") || trimmed_line == QLatin1String("REGION")
                                     || trimmed_line == QLatin1String("NOTE")
                                     || trimmed_line.startsWith(QLatin1String("NOTE "))
                                     || trimmed_line.startsWith(QLatin1String("NOTE\t")));
        if (block_start)
            in_block = true;
        if (!in_block && !kept(lines, i))
            starts[i] = 0;
    }
    return starts;
}

bool SubtitleLines::index_is_webvtt_header(const QStringList &lines)
{
    return !lines.isEmpty() && kept(lines, 0) && lines.first().trimmed().startsWith(QLatin1String("WEBVTT"));
}

QString SubtitleLines::output_path(const QString &input_path, const QString &target)
{
    // Without a slash lastIndexOf() gives -1, so the name starts at 0 and the folder is empty.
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
        // A WebVTT or SubStation file stays one: their headers, cue settings
        // and styles mean nothing to SubRip readers.
        for (const QLatin1String extension : {QLatin1String(".vtt"), QLatin1String(".ass"), QLatin1String(".ssa")}) {
            // The length test leaves out a name that is nothing but an extension, such as ".vtt";
            // it gets the general suffix below.
            if (name.endsWith(extension, Qt::CaseInsensitive) && name.size() > 4)
                return folder + name.chopped(4) + u'_' + code + name.right(4);
        }
        return input_path + QStringLiteral("_translated.srt");
    }
    name.replace(QLatin1String(".srt"), QString(u'_' + code + QStringLiteral(".srt")));
    return folder + name;
}

// After split() this turns "\r\n" into "\n" and drops one final line break: "a\r\n" comes back as
// "a".
QString SubtitleLines::join(const QStringList &lines)
{
    return lines.join(u'\n');
}

QString SubtitleLines::language_of(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype last_dot = name.lastIndexOf(QLatin1Char('.'));
    // Rejects names without an extension and names whose one dot comes first. It also keeps
    // `last_dot - 1` from being -1, which lastIndexOf() would take as the end of the name.
    if (last_dot <= 0)
        return {};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'), last_dot - 1);
    if (dot < 0)
        return {};
    // For "Talk.en.vtt" the dots are at 4 and 7, so this takes 2 characters from 5, "en". A middle
    // part such as "2024" fails the shape below and gives an empty code.
    const QString code = name.mid(dot + 1, last_dot - dot - 1);
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$"));
    return shape.match(code).hasMatch() ? code : QString();
}

QString SubtitleLines::translated_copy_path(const QString &path, const QString &target)
{
    // Case is ignored, so "pt-BR" and "pt-br" are one language, but "en" and "en-US" are two and a
    // copy is named.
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
