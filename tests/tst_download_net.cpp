#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "download/ConnectionChecker.h"
#include "download/ThumbnailLoader.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using orvex::ConnectionChecker;
using orvex::ThumbnailLoader;
using orvex::test::ScriptedReply;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;

namespace {

// A picture with a different colour in each quarter, so a decode is checkable.
QImage quarters(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::yellow);
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A port on 127.0.0.1 that nothing listens on.
quint16 closed_port()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

bool close_to(QRgb pixel, Qt::GlobalColor colour)
{
    const QColor expected(colour);
    return qAbs(qRed(pixel) - expected.red()) < 40 && qAbs(qGreen(pixel) - expected.green()) < 40 &&
           qAbs(qBlue(pixel) - expected.blue()) < 40;
}

} // namespace

class TestDownloadNet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void listening_port_is_connected();
    void closed_port_is_disconnected_quickly();
    void checks_run_side_by_side();
    void default_host_is_the_setting();

    void thumbnail_is_loaded_and_scaled_data();
    void thumbnail_is_loaded_and_scaled();
    void thumbnail_failures_data();
    void thumbnail_failures();
    void thumbnail_with_another_status_reports_nothing();
    void newer_load_replaces_the_running_one();
    void scaling_keeps_a_null_image_null();

private:
    std::unique_ptr<TestHttpServer> server_;
};

void TestDownloadNet::initTestCase()
{
    TestEnvironment::isolate();
    server_ = std::make_unique<TestHttpServer>();
}

// ---------------------------------------------------------------------------
// Connection check

void TestDownloadNet::listening_port_is_connected()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    ConnectionChecker checker;
    QSignalSpy result(&checker, &ConnectionChecker::result);
    QElapsedTimer timer;
    timer.start();
    checker.check(QStringLiteral("127.0.0.1"), listener.serverPort());
    QVERIFY(timer.elapsed() < 100);   // asynchronous
    QVERIFY(result.isEmpty());
    QVERIFY(result.wait(5000));
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.first().first().toBool(), true);
}

void TestDownloadNet::closed_port_is_disconnected_quickly()
{
    ConnectionChecker checker;
    QSignalSpy result(&checker, &ConnectionChecker::result);
    QElapsedTimer timer;
    timer.start();
    checker.check(QStringLiteral("127.0.0.1"), closed_port());
    QVERIFY(result.wait(5000));
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.first().first().toBool(), false);
    // Exactly one answer: the time-out that follows a refusal says nothing more.
    QVERIFY(!result.wait(2300));
}

void TestDownloadNet::checks_run_side_by_side()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    ConnectionChecker checker;
    QSignalSpy result(&checker, &ConnectionChecker::result);
    checker.check(QStringLiteral("127.0.0.1"), closed_port());
    checker.check(QStringLiteral("127.0.0.1"), listener.serverPort());
    QTRY_COMPARE_WITH_TIMEOUT(result.size(), 2, 5000);
    QList<bool> answers{result.at(0).first().toBool(), result.at(1).first().toBool()};
    std::sort(answers.begin(), answers.end());
    QCOMPARE(answers, (QList<bool>{false, true}));
}

void TestDownloadNet::default_host_is_the_setting()
{
    // The test environment points the resolver at this machine.
    QCOMPARE(ConnectionChecker::default_host(), QStringLiteral("127.0.0.1"));
}

// ---------------------------------------------------------------------------
// Thumbnails

void TestDownloadNet::thumbnail_is_loaded_and_scaled_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("JPEG 16:9") << QByteArray("jpg") << 1280 << 720;
    QTest::newRow("PNG square") << QByteArray("png") << 300 << 300;
    QTest::newRow("PNG smaller than the box") << QByteArray("png") << 40 << 90;
    if (QImageWriter::supportedImageFormats().contains("webp"))
        QTest::newRow("WebP 4:3") << QByteArray("webp") << 640 << 480;
}

void TestDownloadNet::thumbnail_is_loaded_and_scaled()
{
    QFETCH(QByteArray, format);
    QFETCH(int, width);
    QFETCH(int, height);

    ScriptedReply reply;
    reply.body = encoded(quarters(width, height), format.constData());
    QVERIFY(!reply.body.isEmpty());
    reply.content_type = "image/" + format;
    const QString path = QStringLiteral("/thumbs/%1x%2.%3").arg(width).arg(height).arg(QString::fromLatin1(format));
    server_->add_route(path, reply);

    ThumbnailLoader loader;
    QSignalSpy loaded(&loader, &ThumbnailLoader::loaded);
    QSignalSpy failed(&loader, &ThumbnailLoader::failed);
    QSignalSpy done(&loader, &ThumbnailLoader::done);
    loader.load(server_->url(path));
    QVERIFY(loader.is_loading());
    QVERIFY(done.wait(10000));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(loaded.size(), 1);
    const QImage image = loaded.first().first().value<QImage>();
    QCOMPARE(image.size(), QSize(width, height));

    const QImage thumbnail = ThumbnailLoader::scale_to_thumbnail(image);
    QCOMPARE(thumbnail.size(), QSize(200, 100));
    // Stretched, not cropped: each quarter of the picture is a quarter of the thumbnail.
    QVERIFY(close_to(thumbnail.pixel(25, 25), Qt::red));
    QVERIFY(close_to(thumbnail.pixel(175, 25), Qt::green));
    QVERIFY(close_to(thumbnail.pixel(25, 75), Qt::blue));
    QVERIFY(close_to(thumbnail.pixel(175, 75), Qt::yellow));
}

void TestDownloadNet::thumbnail_failures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a picture") << QStringLiteral("garbage");
    QTest::newRow("cut off") << QStringLiteral("cut");
    QTest::newRow("nobody listening") << QStringLiteral("refused");
    QTest::newRow("time-out") << QStringLiteral("timeout");
}

void TestDownloadNet::thumbnail_failures()
{
    QFETCH(QString, kind);
    QUrl url;
    int timeout_ms = 10000;
    if (kind == QStringLiteral("refused")) {
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/thumb.jpg").arg(closed_port()));
    } else {
        ScriptedReply reply;
        reply.content_type = "image/jpeg";
        reply.body = encoded(quarters(640, 360), "jpg");
        if (kind == QStringLiteral("garbage")) {
            reply.body = QByteArray("<html>this is no picture</html>").repeated(20);
        } else if (kind == QStringLiteral("cut")) {
            reply.chunk_size = 1024;
            reply.cut_after = reply.body.size() / 2;
        } else {
            reply.delay_ms = 3000;
            timeout_ms = 300;
        }
        const QString path = QStringLiteral("/thumbs/failing-") + kind;
        server_->add_route(path, reply);
        url = server_->url(path);
    }

    ThumbnailLoader loader;
    QSignalSpy loaded(&loader, &ThumbnailLoader::loaded);
    QSignalSpy failed(&loader, &ThumbnailLoader::failed);
    QSignalSpy done(&loader, &ThumbnailLoader::done);
    QElapsedTimer timer;
    timer.start();
    loader.load(url, timeout_ms);
    QVERIFY(done.wait(10000));
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(failed.size(), 1);
    if (kind == QStringLiteral("timeout"))
        QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
}

void TestDownloadNet::thumbnail_with_another_status_reports_nothing()
{
    ScriptedReply reply;
    reply.status = 404;
    reply.body = encoded(quarters(64, 64), "png");   // even a picture in the body
    server_->add_route(QStringLiteral("/thumbs/missing.png"), reply);

    ThumbnailLoader loader;
    QSignalSpy loaded(&loader, &ThumbnailLoader::loaded);
    QSignalSpy failed(&loader, &ThumbnailLoader::failed);
    QSignalSpy done(&loader, &ThumbnailLoader::done);
    loader.load(server_->url(QStringLiteral("/thumbs/missing.png")));
    QVERIFY(done.wait(10000));
    QCOMPARE(loaded.size(), 0);
    QCOMPARE(failed.size(), 0);
    QVERIFY(!loader.is_loading());
}

void TestDownloadNet::newer_load_replaces_the_running_one()
{
    ScriptedReply slow;
    slow.body = encoded(quarters(64, 64), "png");
    slow.delay_ms = 1500;
    server_->add_route(QStringLiteral("/thumbs/slow.png"), slow);
    ScriptedReply fast;
    fast.body = encoded(quarters(32, 16), "png");
    server_->add_route(QStringLiteral("/thumbs/fast.png"), fast);

    ThumbnailLoader loader;
    QSignalSpy loaded(&loader, &ThumbnailLoader::loaded);
    QSignalSpy failed(&loader, &ThumbnailLoader::failed);
    QSignalSpy done(&loader, &ThumbnailLoader::done);
    loader.load(server_->url(QStringLiteral("/thumbs/slow.png")));
    loader.load(server_->url(QStringLiteral("/thumbs/fast.png")));
    QVERIFY(done.wait(10000));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().first().value<QImage>().size(), QSize(32, 16));
    // The dropped load says nothing, also when its answer would have come.
    QVERIFY(!done.wait(2000));
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(failed.size(), 0);
}

void TestDownloadNet::scaling_keeps_a_null_image_null()
{
    QVERIFY(ThumbnailLoader::scale_to_thumbnail(QImage()).isNull());
}

QTEST_GUILESS_MAIN(TestDownloadNet)
#include "tst_download_net.moc"
