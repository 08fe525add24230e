#pragma once

#include "TestHttpServer.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

class QTcpSocket;

namespace orvex::test {

class HttpServerState;

// One client connection of a TestHttpServer, living in the server thread as a
// child of its socket. Parses requests one after the other (keep-alive and
// pipelining), answers them from the shared state and streams the bodies
// without blocking: memory or file bytes go out as the socket drains, in
// timed chunks for slow replies.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    HttpConnection(QTcpSocket *socket, std::shared_ptr<HttpServerState> state);

private:
    struct Resolved {
        ScriptedReply reply;
        QString file;   // not empty: the body is this file
    };

    void process_buffer();
    // Takes one whole request out of buffer_; nullopt while incomplete.
    std::optional<TestHttpServer::Request> take_request(bool *keep_alive);
    Resolved resolve(const TestHttpServer::Request &request) const;
    // Records the request and answers it after the response delay.
    void respond(const TestHttpServer::Request &request, bool keep_alive);
    void send_reply(const TestHttpServer::Request &request, Resolved resolved, bool keep_alive);
    void send_error_and_close(int status);
    void pump();
    void finish_reply();

    QTcpSocket *socket_;
    std::shared_ptr<HttpServerState> state_;
    QByteArray buffer_;
    bool busy_ = false;        // a reply is being sent
    bool closing_ = false;     // no more requests on this connection
    bool continue_sent_ = false;

    // The body in flight.
    QByteArray body_;
    std::unique_ptr<QFile> file_;
    qint64 offset_ = 0;        // next byte of body_ to send
    qint64 remaining_ = 0;     // bytes still to send
    qint64 chunk_size_ = 0;
    int chunk_delay_ms_ = 0;
    bool close_after_ = false;
    bool waiting_ = false;     // between two chunks of a slow body
    QTimer delay_timer_;
    int id_ = 0;               // for the ORVEX_TEST_HTTP_TRACE lines
};

} // namespace orvex::test
