#include "app/AddressRedaction.h"

#include <QUrl>

namespace orvex {

QString AddressRedaction::address(const QString &address)
{
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.password().isEmpty())
        return address;
    return url.toString(QUrl::RemovePassword);
}

QString AddressRedaction::scrub(const QString &text, const QString &address)
{
    const QUrl url(address.trimmed());
    if (!url.isValid() || url.password().isEmpty())
        return text;
    QString scrubbed = text;
    // The credentials as typed, and as a tool may print them again (encoded or decoded).
    for (const QUrl::ComponentFormattingOptions format : {QUrl::FullyEncoded, QUrl::PrettyDecoded, QUrl::FullyDecoded}) {
        const QString user = url.userName(format);
        const QString password = url.password(format);
        scrubbed.replace(user + u':' + password + u'@', user + u'@');
    }
    return scrubbed;
}

} // namespace orvex
