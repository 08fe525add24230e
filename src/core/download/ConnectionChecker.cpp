#include "download/ConnectionChecker.h"

#include "app/Endpoints.h"

#include <QTcpSocket>
#include <QTimer>

namespace orvex {

ConnectionChecker::ConnectionChecker(QObject *parent)
    : QObject(parent)
{
}

QString ConnectionChecker::default_host()
{
    return Endpoints::value(Endpoints::dns_resolver_host);
}

void ConnectionChecker::check(const QString &host, quint16 port, int timeout_ms)
{
    auto *socket = new QTcpSocket(this);
    auto *timer = new QTimer(socket);
    timer->setSingleShot(true);

    // Whichever comes first answers; the socket goes away with it.
    auto answer = [this, socket](bool connected) {
        if (socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        Q_EMIT result(connected);
    };
    connect(socket, &QTcpSocket::connected, this, [answer] { answer(true); });
    connect(socket, &QTcpSocket::errorOccurred, this, [answer] { answer(false); });
    connect(timer, &QTimer::timeout, this, [answer] { answer(false); });

    timer->start(std::max(0, timeout_ms));
    socket->connectToHost(host, port);
}

} // namespace orvex
