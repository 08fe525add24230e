#include "ShownCaption.h"

namespace orvex::test {

QString shown_caption(const QString &caption)
{
    // The isolate that orders a caption as a whole is invisible.
    QStringView marked(caption);
    if (marked.size() >= 2 && marked.front() == QChar(0x2068) && marked.back() == QChar(0x2069))
        marked = marked.mid(1, marked.size() - 2);
    QString text;
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked.at(i) == u'&' && i + 1 < marked.size())
            ++i;
        text += marked.at(i);
    }
    return text;
}

} // namespace orvex::test
