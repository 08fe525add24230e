#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using orvex::test::ScriptedReply;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;

namespace {

constexpr int reply_timeout_ms = 20000;

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QUrl final_url;
    QList<QNetworkReply::RawHeaderPair> headers;
    int ready_reads = 0;
    bool finished = false;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    bool has_header(const QByteArray &name) const
    {
        for (const auto &pair : headers) {
            if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

// Runs one request through a QNetworkAccessManager and waits for its end.
Fetched fetch(QNetworkAccessManager &manager, const QNetworkRequest &request, const QByteArray &method = "GET",
              const QByteArray &body = {})
{
    Fetched result;
    QNetworkReply *reply = nullptr;
    if (method == "GET")
        reply = manager.get(request);
    else if (method == "HEAD")
        reply = manager.head(request);
    else if (method == "POST")
        reply = manager.post(request, body);
    else if (method == "PUT")
        reply = manager.put(request, body);
    else
        reply = manager.sendCustomRequest(request, method, body);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&result, reply] {
        ++result.ready_reads;
        result.body += reply->readAll();
    });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    result.finished = reply->isFinished() || finished.wait(reply_timeout_ms);
    result.body += reply->readAll();
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.final_url = reply->url();
    result.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    return result;
}

Fetched get(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &range = {})
{
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    return fetch(manager, request);
}

// Sends raw bytes on a fresh connection and reads until the server closes it
// (the test thread blocks meanwhile: the server runs in its own thread).
QByteArray raw_exchange(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(reply_timeout_ms))
        return {};
    socket.write(bytes);
    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < reply_timeout_ms) {
        socket.waitForReadyRead(1000);
        received += socket.readAll();
    }
    received += socket.readAll();
    return received;
}

QByteArray pattern_bytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

ScriptedReply reply_with(const QByteArray &body)
{
    ScriptedReply reply;
    reply.body = body;
    reply.content_type = "text/plain";
    return reply;
}

} // namespace

class TestTestHttpServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void routes_deliver_their_body_data();
    void routes_deliver_their_body();
    void unknown_path_is_404();
    void slow_body_arrives_in_pieces();
    void cut_body_is_an_error_data();
    void cut_body_is_an_error();
    void redirect_is_followed_data();
    void redirect_is_followed();
    void range_requests_data();
    void range_requests();
    void directory_content_types_data();
    void directory_content_types();
    void climbing_out_gets_no_file_data();
    void climbing_out_gets_no_file();
    void post_body_query_and_headers_are_recorded();
    void handler_computes_reply();
    void keep_alive_serves_pipelined_requests();
    void many_parallel_requests();
    void large_file_is_streamed_whole();

private:
    QTemporaryDir dir_;
    std::unique_ptr<TestHttpServer> server_;
    QNetworkAccessManager manager_;
    QByteArray file_bytes_;
};

void TestTestHttpServer::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(dir_.isValid());
    server_ = std::make_unique<TestHttpServer>();
    QVERIFY(server_->port() != 0);
    QCOMPARE(server_->url(QStringLiteral("/a/b.mp4")).toString(),
             QStringLiteral("http://127.0.0.1:%1/a/b.mp4").arg(server_->port()));

    // public/ is served, secret.txt next to it must stay out of reach.
    const QString pub = dir_.filePath(QStringLiteral("public"));
    QVERIFY(QDir().mkpath(pub + QStringLiteral("/sub")));
    file_bytes_ = pattern_bytes(10000);
    QVERIFY(write_file(pub + QStringLiteral("/data.bin"), file_bytes_));
    QVERIFY(write_file(pub + QStringLiteral("/sub/inside.txt"), "inside\n"));
    QVERIFY(write_file(dir_.filePath(QStringLiteral("secret.txt")), "TOP-SECRET\n"));
    QVERIFY(QFile::link(dir_.filePath(QStringLiteral("secret.txt")), pub + QStringLiteral("/link.txt")));
    for (const QString &name : {QStringLiteral("a.mp4"), QStringLiteral("a.mpd"), QStringLiteral("a.m3u8"),
                                QStringLiteral("a.m4s"), QStringLiteral("a.ts"), QStringLiteral("a.html"),
                                QStringLiteral("a.xml"), QStringLiteral("a.rss"), QStringLiteral("a.json"),
                                QStringLiteral("a.jpg"), QStringLiteral("a.png"), QStringLiteral("a.bin")})
        QVERIFY(write_file(pub + u'/' + name, "0123456789"));
    server_->serve_directory(QStringLiteral("/files/"), pub);
}

void TestTestHttpServer::routes_deliver_their_body_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("expect_length_header");

    const QByteArray text = "hello from the loopback server\n";
    ScriptedReply with_length = reply_with(text);
    QTest::newRow("content-length") << with_length << true;

    ScriptedReply without_length = reply_with(text);
    without_length.send_content_length = false;
    QTest::newRow("no content-length, ends by closing") << without_length << false;

    ScriptedReply chunked = reply_with(pattern_bytes(5000));
    chunked.chunk_size = 777;
    QTest::newRow("chunks without delay") << chunked << true;

    ScriptedReply empty = reply_with({});
    QTest::newRow("empty body") << empty << true;

    ScriptedReply failure = reply_with("broken\n");
    failure.status = 500;
    QTest::newRow("status 500 with body") << failure << true;
}

void TestTestHttpServer::routes_deliver_their_body()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, expect_length_header);
    const QString path = QStringLiteral("/route/") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    reply.add_header("X-Orvex-Test", "yes");
    server_->add_route(path, reply);

    const Fetched fetched = get(manager_, server_->url(path));
    QVERIFY(fetched.finished);
    QCOMPARE(fetched.status, reply.status);
    if (reply.status == 200)
        QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.body, reply.body);
    QCOMPARE(fetched.header("Content-Type"), reply.content_type);
    QCOMPARE(fetched.header("X-Orvex-Test"), QByteArray("yes"));
    QCOMPARE(fetched.has_header("Content-Length"), expect_length_header);
    if (expect_length_header)
        QCOMPARE(fetched.header("Content-Length").toLongLong(), reply.body.size());
    QCOMPARE(server_->request_count(path), 1);
}

void TestTestHttpServer::unknown_path_is_404()
{
    const Fetched fetched = get(manager_, server_->url(QStringLiteral("/nothing/here")));
    QVERIFY(fetched.finished);
    QCOMPARE(fetched.status, 404);
    QCOMPARE(fetched.error, QNetworkReply::ContentNotFoundError);
    QCOMPARE(server_->request_count(QStringLiteral("/nothing/here")), 1);

    const Fetched missing = get(manager_, server_->url(QStringLiteral("/files/missing.bin")));
    QCOMPARE(missing.status, 404);
}

void TestTestHttpServer::slow_body_arrives_in_pieces()
{
    ScriptedReply reply = reply_with(pattern_bytes(1000));
    reply.chunk_size = 100;
    reply.chunk_delay_ms = 60;
    server_->add_route(QStringLiteral("/slow"), reply);

    QElapsedTimer timer;
    timer.start();
    const Fetched fetched = get(manager_, server_->url(QStringLiteral("/slow")));
    const qint64 elapsed = timer.elapsed();
    QVERIFY(fetched.finished);
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.body, reply.body);
    // Nine pauses of 60 ms between ten chunks.
    QVERIFY2(elapsed >= 9 * 60 - 20, qPrintable(QStringLiteral("took only %1 ms").arg(elapsed)));
    QVERIFY2(fetched.ready_reads >= 3, qPrintable(QStringLiteral("%1 readyRead").arg(fetched.ready_reads)));
}

void TestTestHttpServer::cut_body_is_an_error_data()
{
    QTest::addColumn<qint64>("cut_after");
    QTest::addColumn<qint64>("chunk_size");
    QTest::newRow("after 1000 bytes") << qint64(1000) << qint64(0);
    QTest::newRow("after 1000 bytes in chunks") << qint64(1000) << qint64(300);
    QTest::newRow("after 300000 bytes") << qint64(300000) << qint64(0);
}

void TestTestHttpServer::cut_body_is_an_error()
{
    QFETCH(qint64, cut_after);
    QFETCH(qint64, chunk_size);
    ScriptedReply reply = reply_with(pattern_bytes(1000000));
    reply.cut_after = cut_after;
    reply.chunk_size = chunk_size;
    const QString path = QStringLiteral("/cut/%1/%2").arg(cut_after).arg(chunk_size);
    server_->add_route(path, reply);

    const Fetched fetched = get(manager_, server_->url(path));
    QVERIFY(fetched.finished);
    QVERIFY2(fetched.error != QNetworkReply::NoError, "a cut body must not look complete");
    QCOMPARE(fetched.header("Content-Length").toLongLong(), reply.body.size());
    QVERIFY(fetched.body.size() <= cut_after);
    QVERIFY(reply.body.startsWith(fetched.body));

    // On the wire: the full size announced, exactly cut_after bytes, then the end.
    const QByteArray raw = raw_exchange(server_->port(), "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const qsizetype header_end = raw.indexOf("\r\n\r\n");
    QVERIFY(header_end > 0);
    QVERIFY(raw.left(header_end).contains("Content-Length: 1000000"));
    QCOMPARE(raw.mid(header_end + 4), reply.body.left(cut_after));
}

void TestTestHttpServer::redirect_is_followed_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("status");
    QTest::newRow("302 to a path") << QStringLiteral("/redirect/target") << 302;
    QTest::newRow("301 to a path") << QStringLiteral("/redirect/target") << 301;
    QTest::newRow("307 to a path") << QStringLiteral("/redirect/target") << 307;
    QTest::newRow("302 to an absolute url") << QStringLiteral("absolute") << 302;
}

void TestTestHttpServer::redirect_is_followed()
{
    QFETCH(QString, location);
    QFETCH(int, status);
    if (location == QStringLiteral("absolute"))
        location = server_->url(QStringLiteral("/redirect/target")).toString();
    server_->add_route(QStringLiteral("/redirect/target"), reply_with("arrived\n"));
    server_->add_redirect(QStringLiteral("/redirect/start"), location, status);
    server_->clear_requests();

    const Fetched fetched = get(manager_, server_->url(QStringLiteral("/redirect/start")));
    QVERIFY(fetched.finished);
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.body, QByteArray("arrived\n"));
    QCOMPARE(fetched.final_url, server_->url(QStringLiteral("/redirect/target")));
    // Qt 6.4 now and then sends the first request twice around a redirect,
    // so only "at least once" is certain.
    QVERIFY(server_->request_count(QStringLiteral("/redirect/start")) >= 1);
    QCOMPARE(server_->request_count(QStringLiteral("/redirect/target")), 1);
}

void TestTestHttpServer::range_requests_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QByteArray>("content_range");

    const QString dir_file = QStringLiteral("/files/data.bin");
    const QString one_file = QStringLiteral("/single/data.bin");
    const QString memory = QStringLiteral("/memory/data.bin");
    const QString no_ranges = QStringLiteral("/memory/no-ranges.bin");
    QTest::newRow("no range") << dir_file << QByteArray() << 200 << qint64(0) << qint64(10000) << QByteArray();
    QTest::newRow("first 100") << dir_file << QByteArray("bytes=0-99") << 206 << qint64(0) << qint64(100)
                               << QByteArray("bytes 0-99/10000");
    QTest::newRow("middle") << dir_file << QByteArray("bytes=1234-5677") << 206 << qint64(1234) << qint64(4444)
                            << QByteArray("bytes 1234-5677/10000");
    QTest::newRow("open end") << dir_file << QByteArray("bytes=9990-") << 206 << qint64(9990) << qint64(10)
                              << QByteArray("bytes 9990-9999/10000");
    QTest::newRow("suffix") << dir_file << QByteArray("bytes=-5") << 206 << qint64(9995) << qint64(5)
                            << QByteArray("bytes 9995-9999/10000");
    QTest::newRow("end past size") << dir_file << QByteArray("bytes=9000-20000") << 206 << qint64(9000)
                                   << qint64(1000) << QByteArray("bytes 9000-9999/10000");
    QTest::newRow("start past size") << dir_file << QByteArray("bytes=10000-") << 416 << qint64(0) << qint64(0)
                                     << QByteArray("bytes */10000");
    QTest::newRow("served file") << one_file << QByteArray("bytes=100-199") << 206 << qint64(100) << qint64(100)
                                 << QByteArray("bytes 100-199/10000");
    QTest::newRow("memory route") << memory << QByteArray("bytes=5000-") << 206 << qint64(5000) << qint64(5000)
                                  << QByteArray("bytes 5000-9999/10000");
    QTest::newRow("route refusing ranges") << no_ranges << QByteArray("bytes=5000-") << 200 << qint64(0)
                                           << qint64(10000) << QByteArray();
}

void TestTestHttpServer::range_requests()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    QFETCH(QByteArray, content_range);
    server_->serve_file(QStringLiteral("/single/data.bin"), dir_.filePath(QStringLiteral("public/data.bin")));
    server_->add_route(QStringLiteral("/memory/data.bin"), reply_with(file_bytes_));
    ScriptedReply no_ranges = reply_with(file_bytes_);
    no_ranges.accept_ranges = false;
    server_->add_route(QStringLiteral("/memory/no-ranges.bin"), no_ranges);

    const Fetched fetched = get(manager_, server_->url(path), range);
    QVERIFY(fetched.finished);
    QCOMPARE(fetched.status, status);
    QCOMPARE(fetched.header("Content-Range"), content_range);
    if (status != 416) {
        QCOMPARE(fetched.error, QNetworkReply::NoError);
        QCOMPARE(fetched.body, file_bytes_.mid(first, length));
    }
}

void TestTestHttpServer::directory_content_types_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("mp4") << QStringLiteral("a.mp4") << QByteArray("video/mp4");
    QTest::newRow("mpd") << QStringLiteral("a.mpd") << QByteArray("application/dash+xml");
    QTest::newRow("m3u8") << QStringLiteral("a.m3u8") << QByteArray("application/vnd.apple.mpegurl");
    QTest::newRow("m4s") << QStringLiteral("a.m4s") << QByteArray("video/iso.segment");
    QTest::newRow("ts") << QStringLiteral("a.ts") << QByteArray("video/mp2t");
    QTest::newRow("html") << QStringLiteral("a.html") << QByteArray("text/html");
    QTest::newRow("xml") << QStringLiteral("a.xml") << QByteArray("application/rss+xml");
    QTest::newRow("rss") << QStringLiteral("a.rss") << QByteArray("application/rss+xml");
    QTest::newRow("json") << QStringLiteral("a.json") << QByteArray("application/json");
    QTest::newRow("jpg") << QStringLiteral("a.jpg") << QByteArray("image/jpeg");
    QTest::newRow("png") << QStringLiteral("a.png") << QByteArray("image/png");
    QTest::newRow("other") << QStringLiteral("a.bin") << QByteArray("application/octet-stream");
}

void TestTestHttpServer::directory_content_types()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, type);
    const QUrl url = server_->url(QStringLiteral("/files/") + name);

    const Fetched got = get(manager_, url);
    QCOMPARE(got.status, 200);
    QCOMPARE(got.header("Content-Type"), type);
    QCOMPARE(got.body, QByteArray("0123456789"));
    QCOMPARE(got.header("Accept-Ranges"), QByteArray("bytes"));

    const Fetched head = fetch(manager_, QNetworkRequest(url), "HEAD");
    QCOMPARE(head.status, 200);
    QCOMPARE(head.header("Content-Type"), type);
    QCOMPARE(head.header("Content-Length"), QByteArray("10"));
    QVERIFY(head.body.isEmpty());
}

void TestTestHttpServer::climbing_out_gets_no_file_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("inside (control)") << QByteArray("/files/sub/inside.txt") << true;
    QTest::newRow("dot dot") << QByteArray("/files/../secret.txt") << false;
    QTest::newRow("encoded dot dot") << QByteArray("/files/%2e%2e/secret.txt") << false;
    QTest::newRow("encoded slash") << QByteArray("/files/..%2fsecret.txt") << false;
    QTest::newRow("deeper") << QByteArray("/files/sub/../../secret.txt") << false;
    QTest::newRow("link pointing out") << QByteArray("/files/link.txt") << false;
    QTest::newRow("absolute form") << QByteArray("http://127.0.0.1/files/../secret.txt") << false;
}

void TestTestHttpServer::climbing_out_gets_no_file()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, allowed);
    const QByteArray response =
        raw_exchange(server_->port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QVERIFY2(response.startsWith("HTTP/1.1 "), response.constData());
    const int status = response.mid(9, 3).toInt();
    if (allowed) {
        QCOMPARE(status, 200);
        QVERIFY(response.endsWith("\r\n\r\ninside\n"));
    } else {
        QVERIFY2(status == 403 || status == 404, response.constData());
        QVERIFY(!response.contains("TOP-SECRET"));
    }
}

void TestTestHttpServer::post_body_query_and_headers_are_recorded()
{
    server_->add_route(QStringLiteral("/api/items"), reply_with("{\"ok\":true}"));
    server_->clear_requests();
    const QByteArray payload = "{\"name\":\"\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\",\"n\":1}";
    QUrl url = server_->url(QStringLiteral("/api/items"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), QStringLiteral("a b"));
    query.addQueryItem(QStringLiteral("page"), QStringLiteral("2"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("X-Token", "abc123");

    const Fetched fetched = fetch(manager_, request, "POST", payload);
    QCOMPARE(fetched.error, QNetworkReply::NoError);
    QCOMPARE(fetched.body, QByteArray("{\"ok\":true}"));

    const QList<TestHttpServer::Request> requests = server_->requests();
    QCOMPARE(requests.size(), 1);
    const TestHttpServer::Request &received = requests.first();
    QCOMPARE(received.method, QByteArray("POST"));
    QCOMPARE(received.path, QStringLiteral("/api/items"));
    const QUrlQuery received_query(received.query);
    QCOMPARE(received_query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded), QStringLiteral("a b"));
    QCOMPARE(received_query.queryItemValue(QStringLiteral("page")), QStringLiteral("2"));
    QCOMPARE(received.body, payload);
    QCOMPARE(received.header("content-type"), QByteArray("application/json"));
    QCOMPARE(received.header("x-token"), QByteArray("abc123"));
    QVERIFY(received.header("no-such-header").isEmpty());
    QCOMPARE(server_->request_count(QStringLiteral("/api/items")), 1);
}

void TestTestHttpServer::handler_computes_reply()
{
    server_->add_handler(QStringLiteral("/echo"), [](const TestHttpServer::Request &request) {
        ScriptedReply reply;
        reply.status = request.method == "PUT" ? 201 : 200;
        reply.body = request.method + ' ' + request.query.toUtf8() + ' ' + request.body.toUpper();
        reply.content_type = "text/plain";
        return reply;
    });
    const Fetched put = fetch(manager_, QNetworkRequest(server_->url(QStringLiteral("/echo?x=1"))), "PUT", "abc");
    QCOMPARE(put.status, 201);
    QCOMPARE(put.body, QByteArray("PUT x=1 ABC"));
    const Fetched got = get(manager_, server_->url(QStringLiteral("/echo")));
    QCOMPARE(got.status, 200);
    QCOMPARE(got.body, QByteArray("GET  "));

    server_->remove_route(QStringLiteral("/echo"));
    QCOMPARE(get(manager_, server_->url(QStringLiteral("/echo"))).status, 404);
}

void TestTestHttpServer::keep_alive_serves_pipelined_requests()
{
    server_->add_route(QStringLiteral("/ka/one"), reply_with("first"));
    server_->add_route(QStringLiteral("/ka/two"), reply_with("second"));
    const QByteArray response = raw_exchange(server_->port(),
                                             "GET /ka/one HTTP/1.1\r\nHost: x\r\n\r\n"
                                             "POST /ka/two HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nbody"
                                             "GET /ka/one HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QCOMPARE(response.count("HTTP/1.1 200 OK"), 3);
    const qsizetype first = response.indexOf("\r\n\r\nfirst");
    const qsizetype second = response.indexOf("\r\n\r\nsecond");
    const qsizetype third = response.lastIndexOf("\r\n\r\nfirst");
    QVERIFY(first > 0 && first < second && second < third);
    QCOMPARE(response.count("Connection: keep-alive"), 2);
    QCOMPARE(response.count("Connection: close"), 1);
}

void TestTestHttpServer::many_parallel_requests()
{
    ScriptedReply reply = reply_with(pattern_bytes(20000));
    reply.chunk_size = 5000;
    reply.chunk_delay_ms = 5;
    server_->add_route(QStringLiteral("/parallel"), reply);
    server_->clear_requests();

    constexpr int count = 24;
    QList<QNetworkReply *> replies;
    for (int i = 0; i < count; ++i) {
        const QUrl url = server_->url(QStringLiteral("/parallel?i=%1").arg(i));
        replies.append(manager_.get(QNetworkRequest(url)));
    }
    for (QNetworkReply *pending : std::as_const(replies))
        QTRY_VERIFY_WITH_TIMEOUT(pending->isFinished(), reply_timeout_ms);
    for (QNetworkReply *done : std::as_const(replies)) {
        QCOMPARE(done->error(), QNetworkReply::NoError);
        QCOMPARE(done->readAll(), reply.body);
        done->deleteLater();
    }
    QCOMPARE(server_->request_count(QStringLiteral("/parallel")), count);
}

void TestTestHttpServer::large_file_is_streamed_whole()
{
    const QString path = dir_.filePath(QStringLiteral("large.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray block = pattern_bytes(1 << 20);
    QCryptographicHash expected(QCryptographicHash::Sha256);
    for (int i = 0; i < 24; ++i) {
        QByteArray piece = block;
        piece[0] = char(i);   // every megabyte differs
        QCOMPARE(file.write(piece), piece.size());
        expected.addData(piece);
    }
    file.close();
    server_->serve_file(QStringLiteral("/large.bin"), path);

    QNetworkReply *reply = manager_.get(QNetworkRequest(server_->url(QStringLiteral("/large.bin"))));
    QCryptographicHash received(QCryptographicHash::Sha256);
    qint64 size = 0;
    connect(reply, &QNetworkReply::readyRead, this, [&] {
        const QByteArray bytes = reply->readAll();
        size += bytes.size();
        received.addData(bytes);
    });
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    const QByteArray rest = reply->readAll();
    size += rest.size();
    received.addData(rest);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), QByteArray("application/octet-stream"));
    QCOMPARE(size, qint64(24) << 20);
    QCOMPARE(received.result(), expected.result());
    reply->deleteLater();
}

QTEST_GUILESS_MAIN(TestTestHttpServer)
#include "tst_test_http_server.moc"
