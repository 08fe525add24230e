#include "i18n/TextFormat.h"

#include <QRegularExpression>

namespace orvex {

QString TextFormat::fill(const QString &text, std::initializer_list<std::pair<QString, QVariant>> values)
{
    static const QRegularExpression placeholder(QStringLiteral(R"(\{([A-Za-z_][A-Za-z0-9_]*)(?::\.(\d+)f)?\})"));
    QString result;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        last = match.capturedEnd();
        const QString name = match.captured(1);
        const QVariant *value = nullptr;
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
        if (match.capturedLength(2) > 0)
            result += QString::number(value->toDouble(), 'f', match.captured(2).toInt());
        else
            result += value->toString();
    }
    result += QStringView(text).mid(last);
    return result;
}

} // namespace orvex
