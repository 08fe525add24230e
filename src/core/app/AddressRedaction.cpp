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

namespace {

QString quoted(const QString &argument)
{
    if (!argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'"'))
        return argument;
    QString escaped = argument;
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

} // namespace

QString AddressRedaction::command_line(const QString &program, const QStringList &arguments)
{
    QStringList shown{quoted(program)};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const bool last = i == arguments.size() - 1;
        // The value of --proxy is an address too, with the proxy's password in it.
        const bool proxy = i > 0 && arguments.at(i - 1) == u"--proxy";
        shown << quoted(last || proxy ? address(arguments.at(i)) : arguments.at(i));
    }
    return shown.join(u' ');
}

} // namespace orvex
