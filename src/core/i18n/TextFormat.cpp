/*
 * Prepares strings for display by filling named placeholders, doubling ampersands and adding or
 * stripping invisible direction marks. The functions share no changing state and return new
 * strings, so they can be chained. Whether a mark is needed is decided from the Unicode direction
 * of the characters, not from the interface language.
 */
#include "i18n/TextFormat.h"

#include <QRegularExpression>

namespace orvex {

namespace {

// The text is a single first-strong isolate from its first character to its last.
bool is_one_isolate_of_text_format(const QString &text)
{
    if (text.size() < 2 || text.front() != QChar(TextFormat::first_strong_isolate)
        || text.back() != QChar(TextFormat::pop_directional_isolate))
        return false;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == TextFormat::first_strong_isolate || c == TextFormat::left_to_right_isolate
            || c == TextFormat::right_to_left_isolate)
            ++depth;
        else if (c == TextFormat::pop_directional_isolate && --depth == 0)
            return i == text.size() - 1;
    }
    return false;
}

} // namespace

QString TextFormat::fill(const QString &text, std::initializer_list<std::pair<QString, QVariant>> values)
{
    static const QRegularExpression placeholder(QStringLiteral(R"(\{([A-Za-z_][A-Za-z0-9_]*)(?::\.(\d+)f)?\})"));
    QString result;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Only the input text is scanned, so a filled-in value that itself contains "{name}" is
        // not expanded again.
        result += QStringView(text).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString name = match.captured(1);
        const QVariant *value = nullptr;
        // If a name is given twice, the first pair wins.
        for (const auto &pair : values) {
            if (pair.first == name) {
                value = &pair.second;
                break;
            }
        }
        if (!value) {
            result += match.captured(0);
            continue;
        }
        // With "{p:.1f}", 12.34 becomes "12.3"; a value that cannot be read as a number prints as
        // "0.0".
        if (match.capturedLength(2) > 0)
            result += QString::number(value->toDouble(), 'f', match.captured(2).toInt());
        else
            result += value->toString();
    }
    result += QStringView(text).mid(last);
    return result;
}

QString TextFormat::caption(const QString &text)
{
    return ordered(escaped(text));
}

QString TextFormat::escaped(const QString &text)
{
    QString result = text;
    // Apply once per text: a second pass would turn "&&" into "&&&&".
    result.replace(u'&', QStringLiteral("&&"));
    return result;
}

QString TextFormat::ordered(const QString &text)
{
    // Makes repeated calls harmless: text already wrapped does not gain a second pair of marks.
    if (is_one_isolate_of_text_format(text))
        return text;
    for (const char32_t c : text.toUcs4()) {
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return QChar(first_strong_isolate) + text + QChar(pop_directional_isolate);
    }
    return text;
}

QString TextFormat::plain(const QString &text)
{
    QString result = text;
    // Marks already present in the original text go as well, not only those added here.
    result.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u == first_strong_isolate || u == left_to_right_isolate || u == pop_directional_isolate
               || u == right_to_left_isolate || u == right_to_left_mark;
    });
    return result;
}

QString TextFormat::isolate(const QString &run)
{
    // Wrapping nothing would give two invisible characters, and the result would no longer test as
    // empty.
    if (run.isEmpty())
        return run;
    return QChar(first_strong_isolate) + run + QChar(pop_directional_isolate);
}

QString TextFormat::right_to_left(const QString &text)
{
    bool opens_left_to_right = false;
    bool seen_strong = false;
    // By code point: an emoji is one character of its own, not two halves.
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirL:
            // Only the first strong character counts; digits, spaces and punctuation before it are
            // skipped. A text already starting with the right-to-left mark counts as
            // right-to-left, so no second mark is added.
            if (!seen_strong)
                opens_left_to_right = true;
            seen_strong = true;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            return opens_left_to_right ? QChar(right_to_left_mark) + text : text;
        default:
            break;
        }
    }
    return text;
}

QString TextFormat::isolate_ltr(const QString &run)
{
    if (run.isEmpty())
        return run;
    return QChar(left_to_right_isolate) + run + QChar(pop_directional_isolate);
}

} // namespace orvex
