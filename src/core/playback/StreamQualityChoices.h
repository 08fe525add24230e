#pragma once

#include <QList>
#include <QString>

namespace orvex {

// The qualities the stream dialog offers, in order, the first chosen: each a
// catalogue key for its label and the format selector yt-dlp is given.
class StreamQualityChoices
{
public:
    struct Choice
    {
        const char *key;
        const char *selector;
    };

    static const QList<Choice> &choices();
    // The selector of a label in the current language; any other text: "best".
    static QString selector_for(const QString &label);
};

} // namespace orvex
