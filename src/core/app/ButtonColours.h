#pragma once

#include <QColor>
#include <QString>

namespace orvex {

// The colours a button takes in each scheme, decided by its current text:
// the first rule whose words or emojis the text holds. The words are English,
// so in Arabic only the emojis decide.
class ButtonColours
{
public:
    struct Colours
    {
        QColor background;
        QColor text;
        // The rule that decided, counted from 1; the last rule is "anything else".
        int rule = 0;
    };

    static Colours for_text(const QString &text, bool dark);
};

} // namespace orvex
