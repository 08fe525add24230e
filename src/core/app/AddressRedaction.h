#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// Keeps the password an address may carry ("https://user:secret@host/...")
// out of the console: the address as it may be shown, and a tool's output
// with the password taken out wherever the address's credentials stand in it.
class AddressRedaction
{
public:
    // The address without its password; any other text comes back unchanged.
    static QString address(const QString &address);
    // `text` with every "user:password@" of `address` shortened to "user@".
    static QString scrub(const QString &text, const QString &address);
    // A command as it would be typed, for the console: each argument quoted
    // where needed, the address (the last argument) and the proxy (the value
    // after "--proxy") without their passwords.
    static QString command_line(const QString &program, const QStringList &arguments);
};

} // namespace orvex
