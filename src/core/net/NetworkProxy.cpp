/*
 * Turns a proxy address into a QNetworkProxy and installs it for the application; an empty address
 * counts as supported and clears an earlier proxy, while an unknown scheme clears it too but
 * reports false.
 */
#include "net/NetworkProxy.h"

#include <QUrl>

namespace orvex {

QNetworkProxy NetworkProxy::from_address(const QString &address, bool *supported)
{
    if (supported)
        *supported = true;
    if (address.isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QNetworkProxy proxy;
    if (scheme == u"http") {
        proxy.setType(QNetworkProxy::HttpProxy);
        // 80 applies only when the address names no port, as 1080 does for SOCKS.
        proxy.setPort(quint16(url.port(80)));
    } else if (scheme == u"socks5" || scheme == u"socks5h") {
        proxy.setType(QNetworkProxy::Socks5Proxy);
        proxy.setPort(quint16(url.port(1080)));
    } else {
        if (supported)
            *supported = false;
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
    proxy.setHostName(url.host());
    // FullyDecoded undoes percent escapes, so p%40ss becomes p@ss.
    proxy.setUser(url.userName(QUrl::FullyDecoded));
    proxy.setPassword(url.password(QUrl::FullyDecoded));
    return proxy;
}

bool NetworkProxy::apply(const QString &address)
{
    bool supported = true;
    QNetworkProxy::setApplicationProxy(from_address(address, &supported));
    return supported;
}

} // namespace orvex
