/*
 * Tests a thumbnail loader: how it shrinks pictures into a 120 by 80 box, which bytes it agrees to
 * decode, and how its loads behave over HTTP. One scripted server is set up before the first test
 * and shared by them all, while each test that loads builds its own queue, so limits and counters
 * do not carry over. Test pictures are drawn red on the left and blue on the right, encoded in
 * memory and served from routes. A load reports success only by calling its callback; failure
 * shows as no call, so the tests wait for the idle signal and then count calls.
 */
#include "MediaFixture.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "search/ThumbnailQueue.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

using orvex::ThumbnailQueue;
using orvex::test::MediaFixture;
using orvex::test::ScriptedReply;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;

namespace {

// A picture with a different colour in its left and right halves, so that a
// decode that mixes up the sides shows.
QImage halves(int width, int height)
{
    // A QImage made this way starts with undefined pixels, so the two rectangles below must cover
    // it completely.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // Taking the rest instead of another width / 2 covers odd widths: for 5, the left gets 2
    // columns and the right gets 3.
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

// Yields an empty array when Qt cannot write the format, so a caller gets no error, only bytes
// that do not decode.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 90 still lets JPEG and WebP shift colours a little, which is why the colour checks
    // use ranges and not exact values.
    if (!image.save(&buffer, format, 90))
        return {};
    return bytes;
}

// Pure red (255, 0, 0) passes with room to spare, while an even mix of the two halves, about (128,
// 0, 128), is neither reddish nor bluish.
bool reddish(QRgb pixel)
{
    return qRed(pixel) > 180 && qBlue(pixel) < 80;
}

bool bluish(QRgb pixel)
{
    return qBlue(pixel) > 180 && qRed(pixel) < 80;
}

// Both directions are needed: the writer makes the test picture and the reader decodes it in the
// queue.
bool has_webp()
{
    return QImageReader::supportedImageFormats().contains("webp")
           && QImageWriter::supportedImageFormats().contains("webp");
}

// Sets only body, type and delay; callers change the status, chunking or length header on the
// returned reply before adding it as a route.
ScriptedReply picture_reply(const QByteArray &bytes, const QByteArray &type, int delay_ms = 0)
{
    ScriptedReply reply;
    reply.body = bytes;
    reply.content_type = type;
    reply.delay_ms = delay_ms;
    return reply;
}

// What arrived for one receiver.
struct Delivery
{
    // A count and not a flag, so that a second delivery of the same picture fails a test as well.
    int calls = 0;
    QImage image;
    // Written only by the callback, so it means something only once calls is above zero.
    bool on_queue_thread = true;
};

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each test the rows of
// its _data partner. init() runs before every row, not just once per test.
class TestThumbnailQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void fit_data();
    void fit();
    void decode_refuses_what_is_no_thumbnail_data();
    void decode_refuses_what_is_no_thumbnail();

    void loads_data();
    void loads();
    void stalled_transfer_ends_after_five_seconds();
    void trickling_transfer_ends_at_its_deadline();
    void loads_at_most_the_limit_at_once();
    void waiting_loads_start_in_order();
    void gone_receiver_gets_nothing_data();
    void gone_receiver_gets_nothing();
    void clear_drops_every_load();

private:
    QUrl url(const QString &path) const { return server_->url(path); }
    // Loads one picture and waits until the queue is idle.
    Delivery load_one(ThumbnailQueue &queue, const QUrl &address, int wait_ms = 15000);
    // Runs the event loop until the only load queued is being decoded.
    static bool wait_until_decoding(ThumbnailQueue &queue, QSignalSpy &idle);

    // Created in initTestCase(). Routes added by one test remain for the next, so tests use paths
    // of their own.
    std::unique_ptr<TestHttpServer> server_;
};

void TestThumbnailQueue::initTestCase()
{
    TestEnvironment::isolate();
    const MediaFixture &fixture = MediaFixture::instance();
    // A failure here returns before the server exists; Qt Test then runs none of the tests, so
    // they never meet a null server_.
    QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
    server_ = std::make_unique<TestHttpServer>();
    fixture.serve(*server_);

    server_->add_route(QStringLiteral("/wide.png"), picture_reply(encoded(halves(300, 100), "PNG"), "image/png"));
    server_->add_route(QStringLiteral("/small.png"), picture_reply(encoded(halves(100, 50), "PNG"), "image/png"));
    // Without the plugins the encoded body would be empty; loads() skips its WebP row under the
    // same condition.
    if (has_webp())
        server_->add_route(QStringLiteral("/tall.webp"), picture_reply(encoded(halves(100, 400), "WEBP"), "image/webp"));
    // Large enough that its decoding takes a while.
    server_->add_route(QStringLiteral("/big.jpg"), picture_reply(encoded(halves(4000, 3000), "JPEG"), "image/jpeg"));
    // The type claims a JPEG, so only looking at the bytes shows that there is no picture.
    server_->add_route(QStringLiteral("/text.jpg"), picture_reply("<html>not a picture</html>", "image/jpeg"));
    server_->add_redirect(QStringLiteral("/moved.jpg"), MediaFixture::url_path(QStringLiteral("thumbnail.jpg")));

    // The body decodes on its own, so a queue that ignored the status would deliver a 40 by 40
    // picture and fail the test.
    ScriptedReply missing = picture_reply(encoded(halves(40, 40), "PNG"), "image/png");
    missing.status = 404; // a picture, but with an error status
    server_->add_route(QStringLiteral("/missing.png"), missing);
    ScriptedReply server_error = picture_reply(encoded(halves(40, 40), "PNG"), "image/png");
    server_error.status = 500;
    server_->add_route(QStringLiteral("/error.png"), server_error);

    // A real picture padded past the size limit: announced, and not announced.
    QByteArray huge = encoded(halves(60, 40), "PNG");
    // Brings the total to exactly max_bytes + 1, the smallest size over the limit, with the real
    // picture still at the front.
    huge.append(QByteArray(ThumbnailQueue::max_bytes + 1 - huge.size(), '\0'));
    server_->add_route(QStringLiteral("/huge.png"), picture_reply(huge, "image/png"));
    ScriptedReply huge_unannounced = picture_reply(huge, "image/png");
    // With no length in the header, the excess can only be noticed by counting bytes as they
    // arrive.
    huge_unannounced.send_content_length = false;
    server_->add_route(QStringLiteral("/huge-unannounced.png"), huge_unannounced);
}

void TestThumbnailQueue::init()
{
    // Request counts therefore start at zero for each row, while the routes stay.
    server_->clear_requests();
}

// Returns what arrived, with calls at 0 if nothing did. A timeout or wrong counter is recorded as
// a test failure, but the function still returns, so callers go on to their own checks.
Delivery TestThumbnailQueue::load_one(ThumbnailQueue &queue, const QUrl &address, int wait_ms)
{
    Delivery delivery;
    QObject receiver;
    QSignalSpy idle(&queue, &ThumbnailQueue::idle);
    QThread *const thread = queue.thread();
    // The callback refers to locals of this function. If the wait times out, the receiver dies on
    // return, and the queue must not call back for a dead receiver.
    queue.load(address, &receiver, [&delivery, thread](const QImage &image) {
        ++delivery.calls;
        delivery.image = image;
        delivery.on_queue_thread = QThread::currentThread() == thread;
    });
    // On failure the QCOMPARE and QVERIFY macros execute a plain return, which does not compile in
    // a function returning a Delivery. The void lambda gives them something to return from.
    [&] {
        QCOMPARE(idle.count(), 0); // never idle inside the call
        // The spy waits for a new signal, so an idle sent from inside load() would be missed here.
        // Even an address refused at once has to report idle later, from the event loop.
        QVERIFY(idle.wait(wait_ms));
        QCOMPARE(queue.in_flight(), 0);
        QCOMPARE(queue.waiting(), 0);
    }();
    return delivery;
}

void TestThumbnailQueue::fit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("fitted");

    // The smaller factor wins: 120/320 is 0.375 and 80/240 is 0.333, so the width becomes 106.67,
    // cut to 106 and not rounded to 107.
    QTest::newRow("4:3 fills the height") << QSize(320, 240) << QSize(106, 80);
    QTest::newRow("smaller stays as it is") << QSize(100, 50) << QSize(100, 50);
    QTest::newRow("exactly the box") << QSize(120, 80) << QSize(120, 80);
    QTest::newRow("wide fills the width") << QSize(1000, 100) << QSize(120, 12);
    QTest::newRow("tall fills the height") << QSize(100, 400) << QSize(20, 80);
    // The height already fits, but the width has to halve, and the height follows from 20 to 10.
    QTest::newRow("only too wide") << QSize(240, 20) << QSize(120, 10);
    // In proportion the height would be 2 * 120 / 10000 = 0.024, which cuts to 0 and would give an
    // empty picture, so 1 is the minimum.
    QTest::newRow("a line keeps a pixel") << QSize(10000, 2) << QSize(120, 1);
}

void TestThumbnailQueue::fit()
{
    QFETCH(QSize, size);
    QFETCH(QSize, fitted);
    const QImage result = ThumbnailQueue::fit(halves(size.width(), size.height()));
    QCOMPARE(result.size(), fitted);
    // The outermost columns lie far from the border between the colours, where smooth scaling
    // mixes them. In a picture under 4 pixels wide they could be mixed too.
    if (fitted.width() >= 4) {
        QVERIFY(reddish(result.pixel(0, result.height() / 2)));
        QVERIFY(bluish(result.pixel(result.width() - 1, result.height() / 2)));
    }
    // A null picture has no size to scale by and must come back null.
    QVERIFY(ThumbnailQueue::fit(QImage()).isNull());
}

void TestThumbnailQueue::decode_refuses_what_is_no_thumbnail_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decoded");

    QTest::newRow("JPEG") << encoded(halves(320, 240), "JPEG") << true;
    QTest::newRow("PNG") << encoded(halves(320, 240), "PNG") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("<html><body>404</body></html>") << false;
    // The first 40 bytes still begin like a JPEG, so recognising the format is not enough; the
    // decode itself has to fail.
    QTest::newRow("cut JPEG header") << encoded(halves(320, 240), "JPEG").left(40) << false;
    // Other picture formats are no thumbnails of a video site.
    QTest::newRow("BMP") << encoded(halves(320, 240), "BMP") << false;
}

void TestThumbnailQueue::decode_refuses_what_is_no_thumbnail()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decoded);
    const QImage image = ThumbnailQueue::decode_and_fit(bytes);
    // Refusal is reported as a null image.
    QCOMPARE(!image.isNull(), decoded);
    if (decoded)
        QCOMPARE(image.size(), QSize(106, 80));
}

void TestThumbnailQueue::loads_data()
{
    QTest::addColumn<QString>("address"); // a path on the server, or a whole address
    QTest::addColumn<QSize>("size");      // empty: no picture arrives

    QTest::newRow("fixture JPEG") << MediaFixture::url_path(QStringLiteral("thumbnail.jpg")) << QSize(106, 80);
    QTest::newRow("PNG") << QStringLiteral("/wide.png") << QSize(120, 40);
    QTest::newRow("small PNG not enlarged") << QStringLiteral("/small.png") << QSize(100, 50);
    QTest::newRow("WebP") << QStringLiteral("/tall.webp") << QSize(20, 80);
    QTest::newRow("redirect followed") << QStringLiteral("/moved.jpg") << QSize(106, 80);
    // A default QSize is -1 by -1 and so not valid, which is how loads() recognises the rows where
    // nothing may arrive.
    QTest::newRow("404") << QStringLiteral("/missing.png") << QSize();
    QTest::newRow("500") << QStringLiteral("/error.png") << QSize();
    QTest::newRow("no route") << QStringLiteral("/nothing/here.jpg") << QSize();
    QTest::newRow("no picture") << QStringLiteral("/text.jpg") << QSize();
    QTest::newRow("over the size limit") << QStringLiteral("/huge.png") << QSize();
    QTest::newRow("over the size limit, no length") << QStringLiteral("/huge-unannounced.png") << QSize();
    // Points at the fixture's own JPEG on disk, so the refusal comes from the kind of address and
    // not from missing picture data.
    QTest::newRow("local file") << QStringLiteral("file://") + MediaFixture::instance().thumbnail_jpg() << QSize();
    QTest::newRow("no address") << QString() << QSize();
}

void TestThumbnailQueue::loads()
{
    QFETCH(QString, address);
    QFETCH(QSize, size);
    if (address.endsWith(QLatin1String(".webp")) && !has_webp())
        QSKIP("Qt's WebP image plugin is not installed (Debian: qt6-image-formats-plugins)");

    ThumbnailQueue queue;
    // Paths get the server's address in front; the file address and the empty one do not start
    // with a slash and are used as written.
    const QUrl target = address.startsWith(u'/') ? url(address) : QUrl(address);
    const Delivery delivery = load_one(queue, target);
    if (!size.isValid()) {
        // load_one() has already checked that the queue became idle, so a failed load is silent
        // but does not block the queue.
        QCOMPARE(delivery.calls, 0);
        return;
    }
    QCOMPARE(delivery.calls, 1);
    QVERIFY(delivery.on_queue_thread);
    QCOMPARE(delivery.image.size(), size);
    // These two addresses give the fixture's JPEG, which is not drawn by halves(), so its colours
    // are not checked.
    if (address != MediaFixture::url_path(QStringLiteral("thumbnail.jpg")) && address != QLatin1String("/moved.jpg")) {
        // The drawn halves: left red, right blue.
        QVERIFY(reddish(delivery.image.pixel(1, size.height() / 2)));
        QVERIFY(bluish(delivery.image.pixel(size.width() - 2, size.height() / 2)));
    }
}

void TestThumbnailQueue::stalled_transfer_ends_after_five_seconds()
{
    // The reply is held back 4 s past the timeout, but the wait below allows only 3 s past it.
    // Idle can therefore only come from the queue giving up, not from the server answering.
    server_->add_route(QStringLiteral("/stalled.png"),
                       picture_reply(encoded(halves(60, 40), "PNG"), "image/png", ThumbnailQueue::timeout_ms + 4000));
    ThumbnailQueue queue;
    QElapsedTimer clock;
    clock.start();
    const Delivery delivery = load_one(queue, url(QStringLiteral("/stalled.png")), ThumbnailQueue::timeout_ms + 3000);
    QCOMPARE(delivery.calls, 0);
    // The lower bound catches a load that failed at once for another reason, which would also end
    // with no calls.
    QVERIFY2(clock.elapsed() >= ThumbnailQueue::timeout_ms - 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < ThumbnailQueue::timeout_ms + 2500, qPrintable(QString::number(clock.elapsed())));
}

void TestThumbnailQueue::trickling_transfer_ends_at_its_deadline()
{
    // A few bytes every 100 ms: never quiet for long, and whole only after some 20 s.
    ScriptedReply trickle = picture_reply(encoded(halves(60, 40), "PNG") + QByteArray(3000, '\0'), "image/png");
    // The 3000 bytes of padding alone make about 188 chunks of 16, or 18.8 s at 100 ms each. Since
    // data keeps coming, a limit on silence never strikes; only one on the whole request does.
    trickle.chunk_size = 16;
    trickle.chunk_delay_ms = 100;
    server_->add_route(QStringLiteral("/trickle.png"), trickle);
    ThumbnailQueue queue;
    QCOMPARE(queue.request_deadline_ms(), ThumbnailQueue::default_request_deadline_ms);
    const int deadline_ms = 1500;
    queue.set_request_deadline_ms(deadline_ms);
    QElapsedTimer clock;
    clock.start();
    // Waits 4.5 s at most, far less than the full transfer needs, so idle in time proves that the
    // deadline cut it off.
    const Delivery delivery = load_one(queue, url(QStringLiteral("/trickle.png")), deadline_ms + 3000);
    // The card keeps its placeholder.
    QCOMPARE(delivery.calls, 0);
    QVERIFY2(clock.elapsed() >= deadline_ms - 100, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < deadline_ms + 2500, qPrintable(QString::number(clock.elapsed())));

    // The next picture still comes.
    QCOMPARE(load_one(queue, url(QStringLiteral("/wide.png"))).calls, 1);
}

void TestThumbnailQueue::loads_at_most_the_limit_at_once()
{
    // Each reply takes a while, so that transfers overlap.
    const QByteArray bytes = encoded(halves(160, 120), "JPEG");
    for (int i = 0; i < 20; ++i)
        server_->add_route(QStringLiteral("/many/%1.jpg").arg(i), picture_reply(bytes, "image/jpeg", 60));

    ThumbnailQueue queue;
    QCOMPARE(queue.max_in_flight(), ThumbnailQueue::default_in_flight);
    queue.set_max_in_flight(3);
    QSignalSpy idle(&queue, &ThumbnailQueue::idle);
    QObject receiver;
    QList<int> delivered;
    for (int i = 0; i < 20; ++i) {
        queue.load(url(QStringLiteral("/many/%1.jpg").arg(i)), &receiver, [&delivered, i](const QImage &image) {
            // A picture of the wrong size is left out, and its number is then missing from the
            // final comparison.
            if (image.size() == QSize(106, 80))
                delivered.append(i);
        });
    }
    // The event loop has not run yet, so load() itself starts transfers up to the limit and queues
    // the rest: 20 - 3 = 17.
    QCOMPARE(queue.in_flight(), 3);
    QCOMPARE(queue.waiting(), 17);
    QVERIFY(idle.wait(30000));
    // Idle must come once at the very end, not each time a transfer finishes.
    QCOMPARE(idle.count(), 1);
    QCOMPARE(queue.peak_in_flight(), 3);
    // Three transfers overlap, so the order of arrival is not fixed. Sorting removes the order but
    // still shows a lost or doubled number.
    std::sort(delivered.begin(), delivered.end());
    QList<int> all;
    for (int i = 0; i < 20; ++i)
        all.append(i);
    QCOMPARE(delivered, all);
    // Exactly one request per address: nothing is fetched twice or retried.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(server_->request_count(QStringLiteral("/many/%1.jpg").arg(i)), 1);
}

void TestThumbnailQueue::waiting_loads_start_in_order()
{
    const QByteArray bytes = encoded(halves(40, 30), "PNG");
    for (int i = 0; i < 6; ++i)
        server_->add_route(QStringLiteral("/order/%1.png").arg(i), picture_reply(bytes, "image/png", 20));

    ThumbnailQueue queue;
    // With one slot, the order in which transfers start can be read from the server's request
    // list.
    queue.set_max_in_flight(1);
    QSignalSpy idle(&queue, &ThumbnailQueue::idle);
    QObject receiver;
    QList<int> delivered;
    for (int i = 0; i < 6; ++i)
        queue.load(url(QStringLiteral("/order/%1.png").arg(i)), &receiver, [&delivered, i](const QImage &) { delivered.append(i); });
    QVERIFY(idle.wait(15000));
    QCOMPARE(delivered, (QList<int>{0, 1, 2, 3, 4, 5}));
    QStringList paths;
    for (const TestHttpServer::Request &request : server_->requests())
        paths.append(request.path);
    // The delivered list shows the order of arrival; this one shows that the transfers also
    // started in that order.
    QCOMPARE(paths, (QStringList{QStringLiteral("/order/0.png"), QStringLiteral("/order/1.png"),
                                 QStringLiteral("/order/2.png"), QStringLiteral("/order/3.png"),
                                 QStringLiteral("/order/4.png"), QStringLiteral("/order/5.png")}));
}

void TestThumbnailQueue::gone_receiver_gets_nothing_data()
{
    QTest::addColumn<QString>("gone"); // when the receiver goes
    QTest::newRow("while its transfer runs") << QStringLiteral("transfer");
    QTest::newRow("while it waits its turn") << QStringLiteral("waiting");
    QTest::newRow("while its picture is decoded") << QStringLiteral("decoding");
}

void TestThumbnailQueue::gone_receiver_gets_nothing()
{
    QFETCH(QString, gone);
    // The 300 ms delay keeps the first transfer open while the second load waits and the receiver
    // is destroyed.
    server_->add_route(QStringLiteral("/slow.png"), picture_reply(encoded(halves(60, 40), "PNG"), "image/png", 300));

    ThumbnailQueue queue;
    queue.set_max_in_flight(1);
    QSignalSpy idle(&queue, &ThumbnailQueue::idle);
    auto receiver = std::make_unique<QObject>();
    int gone_calls = 0;
    const auto count_gone = [&gone_calls](const QImage &) { ++gone_calls; };

    if (gone == QLatin1String("decoding")) {
        queue.load(url(QStringLiteral("/big.jpg")), receiver.get(), count_gone);
        // Without this check the row could pass without testing anything, for instance if decoding
        // was over before the receiver went.
        QVERIFY(wait_until_decoding(queue, idle));
        receiver.reset();
        QVERIFY(idle.wait(15000));
        QCOMPARE(gone_calls, 0);
        return;
    }

    QObject stays;
    int stays_calls = 0;
    const auto count_stays = [&stays_calls](const QImage &) { ++stays_calls; };
    // With a single slot, the load queued first gets the transfer. So the surviving receiver goes
    // first in the waiting row and second in the transfer row.
    if (gone == QLatin1String("waiting"))
        queue.load(url(QStringLiteral("/slow.png")), &stays, count_stays);
    queue.load(url(QStringLiteral("/slow.png")), receiver.get(), count_gone);
    if (gone == QLatin1String("transfer"))
        queue.load(url(QStringLiteral("/slow.png")), &stays, count_stays);
    QCOMPARE(queue.in_flight(), 1);
    QCOMPARE(queue.waiting(), 1);
    receiver.reset();

    QVERIFY(idle.wait(15000));
    QCOMPARE(gone_calls, 0);
    // The other receiver's load must survive, whether it ran before the dropped one or was waiting
    // behind it.
    QCOMPARE(stays_calls, 1);
    // A receiver gone before its turn costs no transfer at all.
    QCOMPARE(server_->request_count(QStringLiteral("/slow.png")), gone == QLatin1String("waiting") ? 1 : 2);
}

bool TestThumbnailQueue::wait_until_decoding(ThumbnailQueue &queue, QSignalSpy &idle)
{
    // The transfer has ended and the queue is not idle yet: the picture is on a worker.
    QElapsedTimer clock;
    clock.start();
    while (queue.in_flight() > 0 && clock.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // False if the transfer outlasted 15 s, or if idle has already come, since then the decoding
    // is over and the caller has missed its moment. The spy must exist before the event loop runs,
    // or that idle would go unseen.
    return queue.in_flight() == 0 && idle.isEmpty();
}

void TestThumbnailQueue::clear_drops_every_load()
{
    // The delay keeps the first two transfers open when the queue is cleared.
    server_->add_route(QStringLiteral("/later.png"), picture_reply(encoded(halves(60, 40), "PNG"), "image/png", 400));
    ThumbnailQueue queue;
    queue.set_max_in_flight(2);
    QObject receiver;
    int old_calls = 0;
    for (int i = 0; i < 5; ++i)
        queue.load(url(QStringLiteral("/later.png")), &receiver, [&old_calls](const QImage &) { ++old_calls; });
    // Only these two may have reached the server, hence the bound of 2 at the end; it is no exact
    // count, because clearing may come before a request goes out.
    QCOMPARE(queue.in_flight(), 2);
    QCOMPARE(queue.waiting(), 3);

    queue.clear();
    // Both counters drop inside clear() itself, without the event loop running.
    QCOMPARE(queue.in_flight(), 0);
    QCOMPARE(queue.waiting(), 0);

    // A picture being decoded when the queue is cleared is dropped too.
    queue.load(url(QStringLiteral("/big.jpg")), &receiver, [&old_calls](const QImage &) { ++old_calls; });
    QSignalSpy decoding_idle(&queue, &ThumbnailQueue::idle);
    QVERIFY(wait_until_decoding(queue, decoding_idle));
    // The worker may still finish the big picture during the wait below, and its late result must
    // not reach old_calls.
    queue.clear();

    // The next search's picture still comes, and only it.
    QSignalSpy idle(&queue, &ThumbnailQueue::idle);
    int new_calls = 0;
    queue.load(url(QStringLiteral("/wide.png")), &receiver, [&new_calls](const QImage &) { ++new_calls; });
    QVERIFY(idle.wait(15000));
    QCOMPARE(new_calls, 1);
    // Covers the five cleared loads and the big picture together, since all six callbacks share
    // this counter.
    QCOMPARE(old_calls, 0);
    // Nothing waiting was started after the clear.
    QVERIFY(server_->request_count(QStringLiteral("/later.png")) <= 2);
}

// Runs with a QCoreApplication, so no display is needed; QImage works without one. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestThumbnailQueue)
#include "tst_thumbnail_queue.moc"
