#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

namespace orvex {

// Fills the named placeholders of a catalogue text: "{count}" takes the
// value's text; "{p:.1f}" takes a number with one decimal. Placeholders
// without a value stay as they are.
class TextFormat
{
public:
    static QString fill(const QString &text, std::initializer_list<std::pair<QString, QVariant>> values);
};

} // namespace orvex
