#include "TestHttpServer.h"

#include "HttpConnection.h"
#include "HttpServerState.h"

#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace orvex::test {

QByteArray TestHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

TestHttpServer::TestHttpServer() : state_(std::make_shared<HttpServerState>())
{
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("TestHttpServer"));
    thread_->start();

    listener_ = new QTcpServer;
    listener_->moveToThread(thread_);
    QTcpServer *listener = listener_;
    std::shared_ptr<HttpServerState> state = state_;
    QObject::connect(listener_, &QTcpServer::newConnection, listener_, [listener, state] {
        while (QTcpSocket *socket = listener->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            new HttpConnection(socket, state);
        }
    });

    bool listening = false;
    QString error;
    QMetaObject::invokeMethod(
        listener_,
        [&] {
            listening = listener->listen(QHostAddress::LocalHost, 0);
            error = listener->errorString();
            port_ = listener->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (!listening)
        qFatal("TestHttpServer cannot listen on 127.0.0.1: %s", qPrintable(error));
}

TestHttpServer::~TestHttpServer()
{
    // Closing and deleting the listener in its thread also deletes the open
    // sockets (its children) and their connections.
    QMetaObject::invokeMethod(
        listener_,
        [listener = listener_] {
            listener->close();
            delete listener;
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

quint16 TestHttpServer::port() const
{
    return port_;
}

QUrl TestHttpServer::url(const QString &path) const
{
    QUrl result;
    result.setScheme(QStringLiteral("http"));
    result.setHost(QStringLiteral("127.0.0.1"));
    result.setPort(port_);
    const qsizetype question = path.indexOf(u'?');
    if (question < 0) {
        result.setPath(path);
    } else {
        result.setPath(path.left(question));
        result.setQuery(path.mid(question + 1));
    }
    return result;
}

void TestHttpServer::serve_directory(const QString &url_prefix, const QString &folder)
{
    state_->add_mount(url_prefix, folder);
}

void TestHttpServer::serve_file(const QString &path, const QString &file, ScriptedReply options)
{
    if (options.content_type.isEmpty() || options.content_type == "application/octet-stream")
        options.content_type = content_type_for(file);
    options.body.clear();
    state_->set_route(path, {options, QFileInfo(file).absoluteFilePath(), {}});
}

void TestHttpServer::add_route(const QString &path, const ScriptedReply &reply)
{
    state_->set_route(path, {reply, {}, {}});
}

void TestHttpServer::add_redirect(const QString &path, const QString &location, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.content_type = "text/plain";
    reply.body = "redirect\n";
    reply.add_header("Location", location.toUtf8());
    reply.accept_ranges = false;
    state_->set_route(path, {reply, {}, {}});
}

void TestHttpServer::add_handler(const QString &path, Handler handler)
{
    state_->set_route(path, {{}, {}, std::move(handler)});
}

void TestHttpServer::remove_route(const QString &path)
{
    state_->remove_route(path);
}

void TestHttpServer::set_response_delay(int milliseconds)
{
    state_->set_response_delay_ms(milliseconds);
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    return state_->requests();
}

int TestHttpServer::request_count(const QString &path) const
{
    return state_->request_count(path);
}

void TestHttpServer::clear_requests()
{
    state_->clear_requests();
}

QByteArray TestHttpServer::content_type_for(const QString &file_name)
{
    static const QHash<QString, QByteArray> types = {
        {QStringLiteral("mp4"), "video/mp4"},
        {QStringLiteral("m4v"), "video/mp4"},
        {QStringLiteral("m4a"), "audio/mp4"},
        {QStringLiteral("webm"), "video/webm"},
        {QStringLiteral("mkv"), "video/x-matroska"},
        {QStringLiteral("mp3"), "audio/mpeg"},
        {QStringLiteral("mpd"), "application/dash+xml"},
        {QStringLiteral("m3u8"), "application/vnd.apple.mpegurl"},
        {QStringLiteral("m4s"), "video/iso.segment"},
        {QStringLiteral("ts"), "video/mp2t"},
        {QStringLiteral("html"), "text/html"},
        {QStringLiteral("htm"), "text/html"},
        {QStringLiteral("xml"), "application/rss+xml"},
        {QStringLiteral("rss"), "application/rss+xml"},
        {QStringLiteral("json"), "application/json"},
        {QStringLiteral("jpg"), "image/jpeg"},
        {QStringLiteral("jpeg"), "image/jpeg"},
        {QStringLiteral("png"), "image/png"},
        {QStringLiteral("webp"), "image/webp"},
        {QStringLiteral("txt"), "text/plain"},
        {QStringLiteral("vtt"), "text/vtt"},
        {QStringLiteral("srt"), "application/x-subrip"},
        {QStringLiteral("zip"), "application/zip"},
    };
    return types.value(QFileInfo(file_name).suffix().toLower(), "application/octet-stream");
}

} // namespace orvex::test
