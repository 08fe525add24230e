#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace orvex {

// The translator that works without a network: a fixed table of 42 English
// words and their Arabic equivalents, each replaced where it stands as a whole
// word (never inside a longer word of any script). Pure; callable from any
// thread.
class OfflineTranslator
{
public:
    // English word (lower case) → Arabic word, in the order they are applied.
    static const QList<std::pair<QString, QString>> &word_table();

    // Toward "ar": every lower-case English word of the table that stands as a
    // whole word becomes its Arabic word, row after row, each row working on the result of the rows
    // before it. Toward any other language: every whole Arabic word becomes
    // its English word, in the same order (the two-word forms first, so
    // "إيقاف مؤقت" stays one).
    static QString translate(const QString &text, const QString &target);
};

} // namespace orvex
