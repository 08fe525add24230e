#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// The text side of reading aloud: the pieces the speech service is sent, the
// language of a text and the offline voice of a language.
class SpeechText
{
public:
    // The service reads at most this many characters (UTF-16 units) per request.
    static constexpr int max_chunk_length = 200;

    // `text` cut into pieces of at most `max_length` units, in order, each
    // without surrounding white space, empty pieces left out. A cut falls at
    // the end of a sentence when one ends in the second half of the piece,
    // else at the last white space, else after the last punctuation mark, and
    // only a word longer than a piece is cut inside, never between the two
    // halves of a surrogate pair.
    static QStringList chunks(const QString &text, int max_length = max_chunk_length);

    // "ar" when more than half of the letters of `text` are of the Arabic
    // script, else "en" (also for a text without letters).
    static QString guess_language(const QString &text);

    // The language a speech is in: `lang` as given, or the guess from `text`
    // when `lang` is "auto" or empty.
    static QString resolve_language(const QString &lang, const QString &text);

    // The espeak-ng voice of a language code ("zh-cn" → "cmn", "iw" → "he");
    // a code made of anything but letters, digits and '-' gives "en".
    static QString espeak_voice(const QString &lang);
};

} // namespace orvex
