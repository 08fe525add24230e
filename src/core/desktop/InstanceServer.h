#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace orvex {

// The running copy's end of the hand-off between copies of the program: a
// local socket, reachable only by this user, named after the data folder the
// copy owns. A later start on the same folder sends it the address it was
// given instead of running a second copy over the same files.
//
// A message is one line of JSON, {"addresses": ["https://…"]}, and is answered
// "ok\n" once read. Only http(s) addresses are passed on; an empty list asks
// the window to come forward.
class InstanceServer : public QObject
{
    Q_OBJECT

public:
    // The socket's path for a data folder: in the user's runtime folder, or
    // the temporary folder when the user has none.
    static QString socket_path(const QString &data_dir);
    // The addresses of `arguments` worth handing to a window: trimmed
    // http(s) addresses with a host; anything else is dropped.
    static QStringList usable_addresses(const QStringList &arguments);
    // The line a later start sends.
    static QByteArray message(const QStringList &addresses);
    // The usable addresses a line carries; an empty list, with `ok` set to
    // false, when the line is not a message.
    static QStringList read_message(const QByteArray &line, bool *ok = nullptr);

    explicit InstanceServer(const QString &path, QObject *parent = nullptr);
    ~InstanceServer() override;

    // Starts listening. A socket file left by a copy that ended without
    // closing it is replaced: whoever calls this owns the data folder's lock,
    // so no running copy can be behind it. False when the socket cannot be made.
    bool listen();
    bool listening() const;
    QString path() const { return path_; }
    QString error_text() const;

Q_SIGNALS:
    // A later start handed these over (possibly none: just show the window).
    void addresses_received(const QStringList &addresses);

private:
    void accept();
    void read_from(QLocalSocket *socket);

    QString path_;
    QLocalServer *server_ = nullptr;
};

} // namespace orvex
