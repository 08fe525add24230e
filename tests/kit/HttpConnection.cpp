/*
 * Serves HTTP/1.x requests on one socket. Incoming bytes collect in a buffer; once a whole request
 * is there it is cut off, recorded, matched to a route or a mounted folder and answered, with the
 * body written in pieces as the socket drains. busy_ marks a reply in progress and holds back the
 * next request, waiting_ marks a pause between pieces, and closing_ ends the reading of requests.
 * Everything runs from socket signals and timers without blocking, and a finished reply sends the
 * connection back to its buffer.
 */
#include "HttpConnection.h"

#include "HttpServerState.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <atomic>

namespace orvex::test {

namespace {

// Tested only while the blank line that ends the headers has not been found; bodies do not count
// towards it.
constexpr qint64 max_header_bytes = 64 * 1024;
constexpr qint64 piece_bytes = 64 * 1024;           // one write of an unchunked body
constexpr qint64 high_water_bytes = 512 * 1024;     // pause writing above this much unsent data
// Both markers are negative, so they cannot be confused with an offset into the buffer.
constexpr qint64 chunked_incomplete = -1;
constexpr qint64 chunked_malformed = -2;

QByteArray reason_phrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 410: return "Gone";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool status_has_body(int status)
{
    // HTTP allows no body with these statuses, so send_reply() also leaves out the content type
    // and length for them.
    return !(status < 200 || status == 204 || status == 304);
}

bool header_has_token(const QByteArray &value, const QByteArray &token)
{
    // Whole list items are compared: "keep-alive, Upgrade" contains "keep-alive", but "closed"
    // does not match "close".
    const QList<QByteArray> tokens = value.split(',');
    return std::any_of(tokens.cbegin(), tokens.cend(), [&](const QByteArray &item) {
        return item.trimmed().compare(token, Qt::CaseInsensitive) == 0;
    });
}

enum class RangeResult { none, satisfiable, unsatisfiable };

// A single "bytes=" range against a body of size bytes. Several ranges or a
// malformed header count as no range (the whole body is sent).
RangeResult parse_range(const QByteArray &value, qint64 size, qint64 *first, qint64 *last)
{
    const QByteArray trimmed = value.trimmed();
    if (!trimmed.startsWith("bytes="))
        return RangeResult::none;
    const QByteArray byte_range = trimmed.mid(6).trimmed();
    const qsizetype dash = byte_range.indexOf('-');
    if (byte_range.contains(',') || dash < 0)
        return RangeResult::none;
    const QByteArray from = byte_range.left(dash).trimmed();
    const QByteArray to = byte_range.mid(dash + 1).trimmed();
    bool ok = false;
    // An empty start asks for the end of the body. With 200 bytes, "-50" gives 150 to 199, and
    // "-500" is held at 0 to 199.
    if (from.isEmpty()) {
        const qint64 suffix = to.toLongLong(&ok);
        if (!ok || suffix < 0)
            return RangeResult::none;
        if (suffix == 0 || size == 0)
            return RangeResult::unsatisfiable;
        *first = std::max<qint64>(0, size - suffix);
        *last = size - 1;
        return RangeResult::satisfiable;
    }
    *first = from.toLongLong(&ok);
    // `first` has been written by now even when the header is rejected, so the caller must reset
    // it after a result of none.
    if (!ok || *first < 0)
        return RangeResult::none;
    if (to.isEmpty()) {
        *last = size - 1;
    } else {
        *last = to.toLongLong(&ok);
        if (!ok || *last < *first)
            return RangeResult::none;
    }
    // Offsets count from 0, so a 100-byte body ends at 99 and "100-" cannot be met. An empty body
    // always ends here, before its last offset of -1 could be used.
    if (*first >= size)
        return RangeResult::unsatisfiable;
    *last = std::min(*last, size - 1);
    return RangeResult::satisfiable;
}

// Decodes a chunked body starting at start; returns the offset after it,
// chunked_incomplete or chunked_malformed.
qint64 decode_chunked(const QByteArray &buffer, qint64 start, QByteArray *body)
{
    // Decoding begins anew at `start` whenever more data has come in. The output goes to `body`
    // only once the final chunk is complete, so a partial body is never handed out.
    qint64 pos = start;
    QByteArray out;
    for (;;) {
        const qint64 line_end = buffer.indexOf("\r\n", pos);
        if (line_end < 0)
            return chunked_incomplete;
        QByteArray size_line = buffer.mid(pos, line_end - pos);
        // Anything after a semicolon is a chunk extension and is dropped: "1a;x=y" is read as
        // hexadecimal 1a, which is 26 bytes.
        const qsizetype extension = size_line.indexOf(';');
        if (extension >= 0)
            size_line.truncate(extension);
        bool ok = false;
        const qint64 size = size_line.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return chunked_malformed;
        pos = line_end + 2;
        if (size == 0) {
            for (;;) {   // trailers up to an empty line
                const qint64 end = buffer.indexOf("\r\n", pos);
                if (end < 0)
                    return chunked_incomplete;
                const bool empty = end == pos;
                pos = end + 2;
                if (empty)
                    break;
            }
            *body = out;
            return pos;
        }
        // The data is followed by its own line end: a chunk of 5 bytes needs 7 in the buffer after
        // its size line.
        if (buffer.size() < pos + size + 2)
            return chunked_incomplete;
        out += buffer.mid(pos, size);
        pos += size + 2;
    }
}

QByteArray http_date()
{
    // The C locale keeps day and month names in English, as HTTP dates require, whatever the
    // machine's language.
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

ScriptedReply plain_reply(int status, const QByteArray &text)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = text;
    reply.content_type = "text/plain";
    return reply;
}

bool tracing()
{
    // The environment is read once, so setting the variable after the first call has no effect.
    static const bool enabled = qEnvironmentVariableIsSet("ORVEX_TEST_HTTP_TRACE");
    return enabled;
}

} // namespace

// The socket is the parent, so the connection is destroyed with it and needs no other owner.
HttpConnection::HttpConnection(QTcpSocket *socket, std::shared_ptr<HttpServerState> state)
    : QObject(socket), socket_(socket), state_(std::move(state))
{
    delay_timer_.setSingleShot(true);
    connect(&delay_timer_, &QTimer::timeout, this, [this] {
        waiting_ = false;
        pump();
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] {
        buffer_ += socket_->readAll();
        process_buffer();
    });
    if (tracing()) {
        static std::atomic<int> next_id{0};
        id_ = ++next_id;
        qDebug("http %d: connected", id_);
        connect(socket_, &QTcpSocket::disconnected, this, [this] { qDebug("http %d: disconnected", id_); });
    }
    // Each drain of the socket's queue lets a body that stopped at the high-water mark go on.
    connect(socket_, &QTcpSocket::bytesWritten, this, [this] {
        if (busy_)
            pump();
    });
    // Data that came in before the signal was connected raises no new readyRead by itself. It is
    // processed through the event loop, after construction has ended.
    if (socket_->bytesAvailable() > 0) {
        buffer_ += socket_->readAll();
        QMetaObject::invokeMethod(this, &HttpConnection::process_buffer, Qt::QueuedConnection);
    }
}

void HttpConnection::process_buffer()
{
    // A short reply can finish within respond(), which clears busy_ and lets the loop go straight
    // on to the next pipelined request. A longer or delayed one leaves busy_ set and ends the
    // loop.
    while (!busy_ && !closing_ && socket_->state() == QAbstractSocket::ConnectedState) {
        bool keep_alive = true;
        const std::optional<TestHttpServer::Request> request = take_request(&keep_alive);
        if (!request)
            return;
        respond(*request, keep_alive);
    }
}

// An empty result means either that more data is needed, with the partial request left in the
// buffer to be parsed again, or that the request was rejected and closing_ is set.
std::optional<TestHttpServer::Request> HttpConnection::take_request(bool *keep_alive)
{
    // Tolerate empty lines between requests.
    while (buffer_.startsWith("\r\n"))
        buffer_.remove(0, 2);
    const qint64 header_end = buffer_.indexOf("\r\n\r\n");
    if (header_end < 0) {
        if (buffer_.size() > max_header_bytes)
            send_error_and_close(431);
        return std::nullopt;
    }

    // Splitting at the line feed leaves a carriage return on each line, which the later trimmed()
    // calls remove.
    const QList<QByteArray> lines = buffer_.left(header_end).split('\n');
    const QList<QByteArray> request_line = lines.first().trimmed().split(' ');
    if (request_line.size() != 3 || !request_line[2].startsWith("HTTP/1.")) {
        send_error_and_close(400);
        return std::nullopt;
    }

    TestHttpServer::Request request;
    request.method = request_line[0];
    request.target = request_line[1];
    QByteArray target = request_line[1];
    // Only what follows the host is kept, or "/" when nothing does. The recorded target stays as
    // it was sent.
    if (target.startsWith("http://") || target.startsWith("https://")) {   // absolute form
        const qsizetype path_start = target.indexOf('/', target.indexOf("//") + 2);
        target = path_start < 0 ? QByteArray("/") : target.mid(path_start);
    }
    const qsizetype fragment = target.indexOf('#');
    if (fragment >= 0)
        target.truncate(fragment);
    // The query is split off before the path is decoded, so an encoded question mark stays part of
    // the path. The query itself is stored still encoded.
    const qsizetype question = target.indexOf('?');
    if (question >= 0) {
        request.query = QString::fromLatin1(target.mid(question + 1));
        target.truncate(question);
    }
    request.path = QUrl::fromPercentEncoding(target);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines without a colon or with an empty name are passed over rather than rejected.
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    qint64 consumed = header_end + 4;
    // Chunked encoding is looked at first; a Content-Length beside it is ignored.
    if (header_has_token(request.header("transfer-encoding"), "chunked")) {
        const qint64 end = decode_chunked(buffer_, consumed, &request.body);
        if (end == chunked_malformed) {
            send_error_and_close(400);
            return std::nullopt;
        }
        if (end == chunked_incomplete) {
            // Such a client holds its body back until told to continue. This function runs again
            // with every arrival of data, so the flag keeps the interim answer to one per request.
            if (!continue_sent_ && request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
                socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
                continue_sent_ = true;
            }
            return std::nullopt;
        }
        consumed = end;
    } else {
        const QByteArray length_header = request.header("content-length");
        bool ok = true;
        // No length header means no body, while a value that is negative or no number is answered
        // with 400.
        const qint64 length = length_header.isEmpty() ? 0 : length_header.toLongLong(&ok);
        if (!ok || length < 0) {
            send_error_and_close(400);
            return std::nullopt;
        }
        if (buffer_.size() < consumed + length) {
            if (!continue_sent_ && request.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
                socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
                continue_sent_ = true;
            }
            return std::nullopt;
        }
        request.body = buffer_.mid(consumed, length);
        consumed += length;
    }
    // The buffer is cut only now that the request is complete; what remains belongs to the next
    // one.
    buffer_.remove(0, consumed);
    continue_sent_ = false;

    const QByteArray connection = request.header("connection");
    // HTTP/1.0 closes unless keep-alive is asked for, and later versions stay open unless close
    // is.
    if (request_line[2] == "HTTP/1.0")
        *keep_alive = header_has_token(connection, "keep-alive");
    else
        *keep_alive = !header_has_token(connection, "close");
    return request;
}

HttpConnection::Resolved HttpConnection::resolve(const TestHttpServer::Request &request) const
{
    // Routes come before mounted folders, and within a route a handler comes before the fixed
    // reply and file.
    if (const std::optional<HttpServerState::Route> route = state_->find_route(request.path)) {
        if (route->handler)
            return {route->handler(request), {}};
        return {route->reply, route->file};
    }

    const std::optional<HttpServerState::Mount> mount = state_->find_mount(request.path);
    if (!mount)
        return {plain_reply(404, "not found\n"), {}};
    if (request.method != "GET" && request.method != "HEAD")
        return {plain_reply(405, "method not allowed\n"), {}};
    // The path is already decoded, so an encoded ".." is caught too. Whole segments are compared,
    // which lets a name such as "a..b" through.
    const QStringList segments = mount->relative.split(u'/');
    if (segments.contains(QStringLiteral("..")))
        return {plain_reply(403, "forbidden\n"), {}};
    const QFileInfo info(mount->folder + u'/' + mount->relative);
    if (mount->relative.isEmpty() || !info.isFile())
        return {plain_reply(404, "not found\n"), {}};
    // Links are resolved on both sides before comparing. The added slash keeps a sibling such as
    // "data2" from passing as part of "data".
    const QString root = QFileInfo(mount->folder).canonicalFilePath();
    if (!info.canonicalFilePath().startsWith(root + u'/'))   // a link pointing outside
        return {plain_reply(403, "forbidden\n"), {}};

    ScriptedReply reply;
    reply.content_type = TestHttpServer::content_type_for(info.fileName());
    return {reply, info.filePath()};
}

void HttpConnection::respond(const TestHttpServer::Request &request, bool keep_alive)
{
    state_->record(request);
    const Resolved resolved = resolve(request);
    busy_ = true;   // holds back pipelined requests while waiting
    // The longer delay counts, not the sum: 200 ms for the server and 500 ms for the reply make
    // 500 ms.
    const int delay = std::max(state_->response_delay_ms(), resolved.reply.delay_ms);
    if (delay <= 0) {
        send_reply(request, resolved, keep_alive);
        return;
    }
    // The request and reply are captured by value because the caller's copies are gone when the
    // timer fires. With this object as context, the call is dropped if the connection has been
    // destroyed.
    QTimer::singleShot(delay, this, [this, request, resolved, keep_alive] {
        if (socket_->state() == QAbstractSocket::ConnectedState)
            send_reply(request, resolved, keep_alive);
        else
            busy_ = false;
    });
}

void HttpConnection::send_reply(const TestHttpServer::Request &request, Resolved resolved, bool keep_alive)
{
    ScriptedReply &reply = resolved.reply;

    body_.clear();
    file_.reset();
    qint64 full_size = 0;
    // A file takes the place of the scripted body. If it cannot be opened, the whole reply,
    // headers included, becomes a plain 404.
    if (!resolved.file.isEmpty()) {
        file_ = std::make_unique<QFile>(resolved.file);
        if (!file_->open(QIODevice::ReadOnly)) {
            file_.reset();
            reply = plain_reply(404, "not found\n");
        } else {
            full_size = file_->size();
        }
    }
    if (!file_) {
        body_ = reply.body;
        full_size = body_.size();
    }

    int status = reply.status;
    qint64 first = 0;
    // `length` is what the headers announce, and to_send below is what is really written; the two
    // differ for HEAD and for cut replies.
    qint64 length = status_has_body(status) ? full_size : 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    const QByteArray range = request.header("range");
    // Ranges apply to plain 200 replies only, so a scripted error keeps its status and body.
    if (status == 200 && reply.accept_ranges && !range.isEmpty()) {
        qint64 last = 0;
        switch (parse_range(range, full_size, &first, &last)) {
        case RangeResult::none:
            first = 0;
            break;
        case RangeResult::satisfiable:
            status = 206;
            // Both ends are included: bytes 0 to 99 of 1000 make a length of 100 and the header
            // "bytes 0-99/1000".
            length = last - first + 1;
            headers.append({"Content-Range", "bytes " + QByteArray::number(first) + '-' +
                                                 QByteArray::number(last) + '/' + QByteArray::number(full_size)});
            break;
        case RangeResult::unsatisfiable:
            status = 416;
            first = 0;
            length = 0;
            headers.append({"Content-Range", "bytes */" + QByteArray::number(full_size)});
            break;
        }
    }

    // Without a Content-Length the client can recognise the end of the body only by the connection
    // closing.
    close_after_ = !keep_alive || !reply.send_content_length;
    qint64 to_send = length;
    if (reply.cut_after >= 0) {
        // The announced length is kept: with 100 bytes and a cut after 5, the client is promised
        // 100, gets 5 and sees the connection end.
        to_send = std::min(length, reply.cut_after);
        close_after_ = true;
    }
    if (request.method == "HEAD")
        to_send = 0;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason_phrase(status) + "\r\n";
    head += "Server: orvex-test\r\nDate: " + http_date() + "\r\n";
    if (!reply.content_type.isEmpty() && status_has_body(status))
        head += "Content-Type: " + reply.content_type + "\r\n";
    if (reply.send_content_length && status_has_body(status))
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (reply.accept_ranges && (status == 200 || status == 206))
        head += "Accept-Ranges: bytes\r\n";
    head += close_after_ ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    for (const auto &[name, value] : std::as_const(headers))
        head += name + ": " + value + "\r\n";
    // These are added to the headers above and do not replace them, so a repeated name is sent
    // twice.
    for (const auto &[name, value] : std::as_const(reply.headers))
        head += name + ": " + value + "\r\n";
    head += "\r\n";

    if (tracing()) {
        qDebug("http %d: %s %s -> %d, %lld of %lld bytes%s", id_, request.method.constData(),
               qPrintable(request.path), status, to_send, length, close_after_ ? ", then close" : "");
    }
    busy_ = true;
    socket_->write(head);
    // A file is read from its current position, so it has to be moved to the start of the range; a
    // body in memory uses offset_ instead.
    if (file_ && !file_->seek(first))
        to_send = 0;
    offset_ = first;
    remaining_ = to_send;
    chunk_size_ = reply.chunk_size;
    chunk_delay_ms_ = reply.chunk_delay_ms;
    waiting_ = false;
    pump();
}

void HttpConnection::send_error_and_close(int status)
{
    // With this set, process_buffer() takes no further request, so the rejected bytes can stay in
    // the buffer.
    closing_ = true;
    const QByteArray text = reason_phrase(status) + '\n';
    socket_->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason_phrase(status) +
                   "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(text.size()) +
                   "\r\nConnection: close\r\n\r\n" + text);
    socket_->disconnectFromHost();
}

void HttpConnection::pump()
{
    // Calls come from send_reply(), the delay timer and every bytesWritten; the waiting_ test
    // keeps the last of these from cutting a pause short.
    if (!busy_ || waiting_)
        return;
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        busy_ = false;
        return;
    }
    while (remaining_ > 0) {
        // Stopping here keeps a large file from being queued in memory as a whole when the client
        // reads slowly.
        if (socket_->bytesToWrite() > high_water_bytes)
            return;   // bytesWritten calls back
        // A scripted chunk size wins over the default, and the last piece is whatever is left: 150
        // KiB goes out as 64, 64 and 22.
        const qint64 piece = std::min(chunk_size_ > 0 ? chunk_size_ : piece_bytes, remaining_);
        const QByteArray data = file_ ? file_->read(piece) : body_.mid(offset_, piece);
        if (data.isEmpty()) {   // the file shrank or failed: end the reply by closing
            remaining_ = 0;
            close_after_ = true;
            break;
        }
        socket_->write(data);
        offset_ += data.size();
        remaining_ -= data.size();
        // No pause follows the last piece: three bytes sent singly at 100 ms take two pauses, 200
        // ms in all.
        if (chunk_size_ > 0 && chunk_delay_ms_ > 0 && remaining_ > 0) {
            waiting_ = true;
            delay_timer_.start(chunk_delay_ms_);
            return;
        }
    }
    finish_reply();
}

void HttpConnection::finish_reply()
{
    busy_ = false;
    body_.clear();
    file_.reset();
    if (close_after_) {
        closing_ = true;
        socket_->disconnectFromHost();   // after the pending bytes are written
        return;
    }
    // A request may already be waiting in the buffer with no readyRead to come for it. The call is
    // queued because this code can be running inside process_buffer(), and a direct call would
    // nest deeper with each pipelined request.
    QMetaObject::invokeMethod(this, &HttpConnection::process_buffer, Qt::QueuedConnection);
}

} // namespace orvex::test
