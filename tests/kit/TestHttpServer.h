#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

class QThread;
class QTcpServer;

namespace orvex::test {

class HttpServerState;

// What a route answers. The slow and cut options apply to the bytes of the
// body actually sent (after a Range request: to the requested slice).
struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray content_type = "application/octet-stream";
    QList<std::pair<QByteArray, QByteArray>> headers;   // extra headers
    bool send_content_length = true;   // false: no content-length, body ends by closing the connection
    qint64 chunk_size = 0;             // >0: send the body in chunks of this size ...
    int chunk_delay_ms = 0;            // ... with this delay between chunks (a slow body)
    qint64 cut_after = -1;             // >=0: close the connection after this many body bytes (content-length still announces the full size)
    bool accept_ranges = true;         // false: ignore Range headers and always answer with the whole body
    int delay_ms = 0;                  // wait this long before the status line (a slow server; at least the server's response delay)

    // headers.append({"Name", "value"}) is ambiguous for QList; this is not.
    void add_header(const QByteArray &name, const QByteArray &value) { headers.append({name, value}); }
};

// An HTTP/1.1 server on 127.0.0.1 (ephemeral port) that runs in its own
// thread, so it keeps serving while the test thread blocks or while child
// processes (yt-dlp, ffmpeg) make many requests.
//
// Connections are kept alive between requests unless the client asks for
// "Connection: close", speaks HTTP/1.0 without asking for keep-alive, or the
// reply has no content-length or is cut.
//
// Lookup order: exact routes (add_route, serve_file, add_redirect, add_handler;
// the path without the query string), then the longest served directory prefix,
// then 404. Every method of the public interface is thread-safe.
// ORVEX_TEST_HTTP_TRACE=1 in the environment logs connections and replies (qDebug).
class TestHttpServer
{
public:
    struct Request {
        QByteArray method;
        // The request line's target as sent: "/path?query", or the absolute
        // form "http://host:port/path" that clients send to a proxy. A server
        // used as an HTTP proxy answers absolute-form requests from its own
        // routes by their path, so a second server serving the same files
        // stands in for a proxy that records every request.
        QByteArray target;
        QString path;    // percent-decoded, without the query string
        QString query;   // as sent (still percent-encoded), without the '?'
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The value of the first header with this name (case-insensitive); empty if absent.
        QByteArray header(const QByteArray &name) const;
    };
    // Runs in the server thread; must not touch objects of the test thread.
    using Handler = std::function<ScriptedReply(const Request &request)>;

    TestHttpServer();   // listening when the constructor returns
    ~TestHttpServer();  // stops the thread cleanly
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    quint16 port() const;
    QUrl url(const QString &path) const;   // http://127.0.0.1:<port><path>

    // GET/HEAD of the files below folder, with Range support and a content type
    // by extension; paths climbing out of the folder get 403, missing files 404.
    void serve_directory(const QString &url_prefix, const QString &folder);
    // One file at a path, streamed from disk with the options applied to its
    // bytes. The content type comes from the extension unless options names
    // one other than application/octet-stream.
    void serve_file(const QString &path, const QString &file, ScriptedReply options = {});
    void add_route(const QString &path, const ScriptedReply &reply);
    void add_redirect(const QString &path, const QString &location, int status = 302);
    void add_handler(const QString &path, Handler handler);
    void remove_route(const QString &path);

    // Every reply waits this long before its status line, like a real network
    // does. Qt 6.4's QNetworkAccessManager misbehaves with answers that come
    // back within microseconds on loopback: it sometimes sends a request twice
    // or takes a body cut short for complete. 0 answers at once.
    static constexpr int default_response_delay_ms = 2;
    void set_response_delay(int milliseconds);

    QList<Request> requests() const;           // thread-safe copy of what was received
    int request_count(const QString &path) const;
    void clear_requests();

    // The content type served for a file name (by extension).
    static QByteArray content_type_for(const QString &file_name);

private:
    std::shared_ptr<HttpServerState> state_;
    QThread *thread_ = nullptr;
    QTcpServer *listener_ = nullptr;   // lives in thread_
    quint16 port_ = 0;
};

} // namespace orvex::test

// Usable in QTest _data tables.
Q_DECLARE_METATYPE(orvex::test::ScriptedReply)
