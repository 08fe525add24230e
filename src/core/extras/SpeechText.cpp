/*
 * Prepares text for speech in three steps that keep no state between calls. chunks() cuts a text
 * into pieces short enough for one request, resolve_language() settles its language, asking
 * guess_language() when none is given, and espeak_voice() turns a language code into a voice name
 * for the offline path. The cutting works in UTF-16 units, while the guess counts whole code
 * points.
 */
#include "extras/SpeechText.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace orvex {

namespace {

bool ends_sentence(QChar c)
{
    switch (c.unicode()) {
    case u'.':
    case u'!':
    case u'?':
    case u';':
    case u'\x061F': // Arabic question mark
    case u'\x061B': // Arabic semicolon
    case u'\x06D4': // Arabic full stop
    case u'\x3002': // ideographic full stop
    case u'\xFF01': // fullwidth exclamation mark
    case u'\xFF1F': // fullwidth question mark
        return true;
    default:
        return false;
    }
}

} // namespace

QStringList SpeechText::chunks(const QString &text, int max_length)
{
    QStringList pieces;
    const qsizetype size = text.size();
    // At least 2, or the loop could stall: with a limit of 1 and a surrogate pair at `start`,
    // stepping the cut back would leave it equal to `start`.
    const qsizetype limit = std::max(2, max_length);
    qsizetype start = 0;
    const auto add = [&pieces](QStringView piece) {
        const QString trimmed = piece.trimmed().toString();
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    };
    while (start < size) {
        while (start < size && text.at(start).isSpace())
            ++start;
        if (start >= size)
            break;
        // Past this test `end` is below `size`, so text.at(i) in the scan and text.at(cut) further
        // down stay in range.
        if (size - start <= limit) {
            add(QStringView(text).mid(start));
            break;
        }
        // A cut at `cut` ends the piece just before text[cut].
        const qsizetype end = start + limit;
        qsizetype sentence = -1;
        qsizetype space = -1;
        qsizetype punctuation = -1;
        // `i` is a possible cut and `before` the last character the piece would then have. Later
        // finds overwrite earlier ones, so the last of each kind wins.
        for (qsizetype i = start + 1; i <= end; ++i) {
            const QChar before = text.at(i - 1);
            if (text.at(i).isSpace())
                space = i;
            // "3.5" is no sentence end; a full stop of Chinese or Japanese needs no space after it.
            if (ends_sentence(before) && (text.at(i).isSpace() || before.unicode() >= 0x3000))
                sentence = i;
            if (before.isPunct())
                punctuation = i;
        }
        qsizetype cut;
        // With a limit of 200, a sentence ending 150 units in is cut there; one ending after 40 is
        // passed over for the last white space, which avoids very short pieces.
        if (sentence > start + limit / 2)
            cut = sentence;
        else if (space > start)
            cut = space;
        else if (punctuation > start)
            cut = punctuation;
        else {
            cut = end;
            if (text.at(cut - 1).isHighSurrogate() && text.at(cut).isLowSurrogate())
                --cut;
        }
        add(QStringView(text).mid(start, cut - start));
        start = cut;
    }
    return pieces;
}

QString SpeechText::guess_language(const QString &text)
{
    int letters = 0;
    int arabic = 0;
    // Whole code points, so a letter stored as a surrogate pair counts once.
    const QList<uint> code_points = text.toUcs4();
    for (const uint c : code_points) {
        if (!QChar::isLetter(c))
            continue;
        ++letters;
        if (QChar::script(c) == QChar::Script_Arabic)
            ++arabic;
    }
    // Strictly more than half: 3 Arabic letters of 6 give 6 > 6, which is false, so "en"; 4 of 6
    // give "ar".
    return letters > 0 && arabic * 2 > letters ? QStringLiteral("ar") : QStringLiteral("en");
}

QString SpeechText::resolve_language(const QString &lang, const QString &text)
{
    const QString code = lang.trimmed();
    if (code.isEmpty() || code.compare(u"auto", Qt::CaseInsensitive) == 0)
        return guess_language(text);
    return code;
}

QString SpeechText::espeak_voice(const QString &lang)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    // The codes of the translation languages that espeak-ng names otherwise.
    static const QHash<QString, QString> renamed{
        {QStringLiteral("zh"), QStringLiteral("cmn")},    {QStringLiteral("zh-cn"), QStringLiteral("cmn")},
        {QStringLiteral("zh-tw"), QStringLiteral("cmn")}, {QStringLiteral("zh-hk"), QStringLiteral("yue")},
        {QStringLiteral("iw"), QStringLiteral("he")},     {QStringLiteral("no"), QStringLiteral("nb")},
    };
    // Normalised before the pattern and the table see it: "zh_TW" becomes "zh-tw" and gives "cmn",
    // while "pt_BR" becomes "pt-br", is not in the table and is returned so. An empty code fails
    // the pattern and gives "en".
    const QString code = lang.trimmed().toLower().replace(u'_', u'-');
    if (!plain.match(code).hasMatch())
        return QStringLiteral("en");
    return renamed.value(code, code);
}

} // namespace orvex
