#include "desktop/InstanceServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace orvex {

namespace {

// A message longer than this is not one of ours.
constexpr qint64 max_message_size = 64 * 1024;
// A peer that connects and says nothing is dropped after this long.
constexpr int silent_peer_ms = 5000;

} // namespace

QString InstanceServer::socket_path(const QString &data_dir)
{
    const QString canonical = QFileInfo(data_dir).canonicalFilePath();
    const QByteArray key = (canonical.isEmpty() ? QFileInfo(data_dir).absoluteFilePath() : canonical).toUtf8();
    const QString name = QStringLiteral("orvex-")
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16))
        + QStringLiteral(".socket");
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(name);
}

QStringList InstanceServer::usable_addresses(const QStringList &arguments)
{
    QStringList addresses;
    for (const QString &argument : arguments) {
        const QString text = argument.trimmed();
        if (text.isEmpty() || text.size() > 8192)
            continue;
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            || url.host().isEmpty())
            continue;
        // One address is one token: text with spaces or line breaks is not one.
        if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
            continue;
        addresses << text;
    }
    return addresses;
}

QByteArray InstanceServer::message(const QStringList &addresses)
{
    QJsonObject object;
    object.insert(QStringLiteral("addresses"), QJsonArray::fromStringList(addresses));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QStringList InstanceServer::read_message(const QByteArray &line, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed(), &error);
    const bool good = error.error == QJsonParseError::NoError && document.isObject()
        && document.object().value(QStringLiteral("addresses")).isArray();
    if (ok)
        *ok = good;
    if (!good)
        return {};
    QStringList texts;
    const QJsonArray array = document.object().value(QStringLiteral("addresses")).toArray();
    for (const QJsonValue &value : array)
        if (value.isString())
            texts << value.toString();
    return usable_addresses(texts);
}

InstanceServer::InstanceServer(const QString &path, QObject *parent)
    : QObject(parent), path_(path), server_(new QLocalServer(this))
{
    // Only this user may connect (the folder is the user's own as well).
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer()
{
    server_->close();
}

bool InstanceServer::listen()
{
    if (server_->isListening())
        return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (server_->listen(path_))
        return true;
    if (server_->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(path_);
    return server_->listen(path_);
}

bool InstanceServer::listening() const
{
    return server_->isListening();
}

QString InstanceServer::error_text() const
{
    return server_->errorString();
}

void InstanceServer::accept()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read_from(socket); });
        QTimer::singleShot(silent_peer_ms, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            read_from(socket);
    }
}

void InstanceServer::read_from(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > max_message_size)
            socket->abort();
        return;
    }
    bool ok = false;
    const QStringList addresses = read_message(socket->readLine(max_message_size), &ok);
    if (!ok) {
        socket->abort();
        return;
    }
    socket->write("ok\n");
    socket->disconnectFromServer();
    Q_EMIT addresses_received(addresses);
}

} // namespace orvex
