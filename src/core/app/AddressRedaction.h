#pragma once

#include <QString>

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
};

} // namespace orvex
