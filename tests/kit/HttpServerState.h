#pragma once

#include "TestHttpServer.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <optional>

namespace orvex::test {

// The routes and the request log of a TestHttpServer, shared between the
// test thread (which configures and inspects) and the server thread (which
// looks up and records). Every member is guarded by one mutex.
class HttpServerState
{
public:
    struct Route {
        ScriptedReply reply;              // the reply, or the options of a file route
        QString file;                     // not empty: stream this file as the body
        TestHttpServer::Handler handler;  // set: computes the reply per request
    };
    struct Mount {
        QString folder;     // absolute, clean
        QString relative;   // the request path below the prefix (decoded)
    };

    void set_route(const QString &path, Route route);
    void remove_route(const QString &path);
    void add_mount(const QString &url_prefix, const QString &folder);

    std::optional<Route> find_route(const QString &path) const;
    std::optional<Mount> find_mount(const QString &path) const;

    void set_response_delay_ms(int milliseconds);
    int response_delay_ms() const;

    void record(const TestHttpServer::Request &request);
    QList<TestHttpServer::Request> requests() const;
    int request_count(const QString &path) const;
    void clear_requests();

private:
    mutable QMutex mutex_;
    QHash<QString, Route> routes_;
    QList<std::pair<QString, QString>> mounts_;   // prefix (ends with '/'), folder
    QList<TestHttpServer::Request> requests_;
    std::atomic<int> response_delay_ms_{TestHttpServer::default_response_delay_ms};
};

} // namespace orvex::test
