#pragma once

#include <QNetworkProxy>
#include <QString>

namespace orvex {

// The proxy of the program's own web requests (tool fetches, update checks,
// thumbnails, direct file links, translation and speech), which every
// QNetworkAccessManager of the process follows: the same proxy address the
// user gave yt-dlp.
class NetworkProxy
{
public:
    // The Qt proxy of an address: http:// → an HTTP proxy, socks5:// and
    // socks5h:// → SOCKS 5, "" → none. Qt cannot speak TLS to a proxy, so an
    // https:// proxy gives nothing (`supported` is then false).
    static QNetworkProxy from_address(const QString &address, bool *supported = nullptr);
    // Makes it the application's proxy. Returns false, and leaves the
    // program's requests without a proxy, for an address Qt cannot use.
    static bool apply(const QString &address);
};

} // namespace orvex
