#pragma once

#include <QObject>
#include <QString>

namespace orvex {

// Tells whether the network is reachable by opening a TCP connection (to
// the DNS port of a public resolver by default) and dropping it at once.
// Asynchronous: check() returns at once, `result` follows exactly once per
// check. Several checks may run side by side.
class ConnectionChecker : public QObject
{
    Q_OBJECT

public:
    explicit ConnectionChecker(QObject *parent = nullptr);

    // The resolver host of the settings (Endpoints::dns_resolver_host).
    static QString default_host();

    void check(const QString &host, quint16 port = 53, int timeout_ms = 2000);
    // check() with default_host().
    void check_default() { check(default_host()); }

Q_SIGNALS:
    void result(bool connected);
};

} // namespace orvex
