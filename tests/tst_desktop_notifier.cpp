// Desktop notifications of the downloads list: the request the notification
// service gets when a real download ends (its texts in both languages, the
// program's name, icon and desktop entry), the click that opens the folder,
// and what happens on a bus without the service. Every bus here is a private
// one started by the test, with a stand-in service where one is wanted.

#include "MediaFixture.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "desktop/DesktopNotifier.h"
#include "downloads/DownloadQueue.h"
#include "downloads/DownloadRecord.h"
#include "i18n/LanguageManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using State = DownloadRecord::State;
using test::TestHttpServer;

namespace {

constexpr int download_timeout_ms = 90 * 1000;

// A message bus of the test's own. Its configuration names no service
// folders, so no notification program of the machine is ever started on it.
class PrivateBus
{
public:
    PrivateBus()
    {
        if (!folder_.isValid())
            return;
        const QString config = folder_.filePath(u"bus.conf"_s);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QByteArrayLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n  <type>session</type>\n  <listen>unix:dir=")
                   + QFile::encodeName(folder_.path())
                   + QByteArrayLiteral("</listen>\n  <auth>EXTERNAL</auth>\n"
                                       "  <policy context=\"default\">\n"
                                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                       "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                                       "  </policy>\n</busconfig>\n"));
        file.close();
        daemon_.setProgram(u"dbus-daemon"_s);
        daemon_.setArguments({u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
        daemon_.setProcessChannelMode(QProcess::SeparateChannels);
        daemon_.start();
    }
    ~PrivateBus()
    {
        for (const QString &name : std::as_const(connections_))
            QDBusConnection::disconnectFromBus(name);
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }

    // The bus's address, once the daemon printed it (empty when it did not start).
    QString address()
    {
        if (!address_.isEmpty())
            return address_;
        QSignalSpy printed(&daemon_, &QProcess::readyReadStandardOutput);
        while (!daemon_.canReadLine() && daemon_.state() != QProcess::NotRunning && printed.wait(5000)) {
        }
        if (address_.isEmpty() && daemon_.canReadLine())
            address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
        return address_;
    }

    // A connection of its own to the bus, under `name`.
    QDBusConnection connect(const QString &name)
    {
        connections_.append(name);
        return QDBusConnection::connectToBus(address(), name);
    }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

} // namespace

// What a desktop's notification service offers, as far as the program uses
// it; it keeps every request it gets.
class NotificationsStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Request
    {
        QString app_name;
        uint replaces_id = 0;
        QString app_icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expire_timeout = 0;
        uint id = 0;
    };
    QList<Request> requests;
    QStringList capabilities{u"body"_s, u"actions"_s};

public Q_SLOTS:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout)
    {
        const uint id = 100 + uint(requests.size());
        requests.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
        return id;
    }
    QStringList GetCapabilities() { return capabilities; }
    void CloseNotification(uint id) { Q_EMIT NotificationClosed(id, 3); }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &action_key);
    void NotificationClosed(uint id, uint reason);
};

// Takes the folder openings that QDesktopServices would hand to the system.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    OpenedUrls() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> server_;
    QString ytdlp_;

    std::unique_ptr<DownloadQueue> make_queue() const
    {
        auto queue = std::make_unique<DownloadQueue>(QString());
        const QString ytdlp = ytdlp_;
        queue->set_tools_source([ytdlp] { return DownloadQueue::Tools{ytdlp, {}}; });
        return queue;
    }

    static DownloadRecord record(const QString &url, const QString &folder, const QString &title)
    {
        DownloadRecord row;
        row.url = url;
        row.title = title;
        row.folder = folder;
        row.format = u"best"_s;
        row.origin = u"download"_s;
        return row;
    }

    // A call to the service from the named connection, answered: every
    // message sent before it in either direction has been delivered.
    static bool round_trip(const QString &connection)
    {
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QString::fromLatin1(DesktopNotifier::service), QString::fromLatin1(DesktopNotifier::path),
            QString::fromLatin1(DesktopNotifier::interface_name), u"GetCapabilities"_s);
        QDBusPendingCall call = QDBusConnection(connection).asyncCall(ping);
        QDBusPendingCallWatcher watcher(call);
        QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
        if (!call.isFinished() && !answered.wait(10000))
            return false;
        QCoreApplication::processEvents();
        return !call.isError();
    }

    // Registers a stand-in service on its own connection to the bus.
    static bool serve(QDBusConnection &connection, NotificationsStandIn &stand_in)
    {
        return connection.isConnected()
               && connection.registerObject(QString::fromLatin1(DesktopNotifier::path), &stand_in,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
               && connection.registerService(QString::fromLatin1(DesktopNotifier::service));
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        ORVEX_REQUIRE_TOOL("dbus-daemon");
        ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
        const test::MediaFixture &fixture = test::MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        server_ = std::make_unique<TestHttpServer>();
        fixture.serve(*server_);
        test::ScriptedReply missing;
        missing.status = 404;
        server_->add_route(u"/gone/clip.mp4"_s, missing);
        test::ScriptedReply slow;
        slow.chunk_size = 4096;
        slow.chunk_delay_ms = 200;
        server_->serve_file(u"/slow/clip.mp4"_s, fixture.progressive_mp4(), slow);
    }

    void cleanup() { lang().set_current_language(u"en"_s); }

    // A real download that completes or fails: one request to the service,
    // in the language in use, naming the program, its icon and desktop entry,
    // with a default action. Its click opens the file's folder; a click on
    // someone else's notification, or on one already closed, opens nothing.
    void a_row_that_ends_is_announced_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("fails");
        QTest::newRow("completed, English") << u"en"_s << false;
        QTest::newRow("completed, Arabic") << u"ar"_s << false;
        QTest::newRow("failed, English") << u"en"_s << true;
        QTest::newRow("failed, Arabic") << u"ar"_s << true;
    }
    void a_row_that_ends_is_announced()
    {
        QFETCH(QString, language);
        QFETCH(bool, fails);
        lang().set_current_language(language);
        PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon gave no address");
        QDBusConnection service_side = bus.connect(u"service"_s);
        NotificationsStandIn stand_in;
        QVERIFY(serve(service_side, stand_in));
        OpenedUrls opened;

        QTemporaryDir folder;
        auto queue = make_queue();
        DesktopNotifier notifier(*queue, bus.connect(u"program"_s));
        QSignalSpy sent(&notifier, &DesktopNotifier::sent);
        QSignalSpy fell_back(&notifier, &DesktopNotifier::fell_back);
        QSignalSpy ended(queue.get(), &DownloadQueue::ended);

        const QString title = u"Harbour at dusk"_s;
        const QString path = fails ? u"/gone/clip.mp4"_s : u"/media/progressive.mp4"_s;
        const quint64 id = queue->add(record(server_->url(path).toString(), folder.path(), title));
        QVERIFY(ended.wait(download_timeout_ms));
        QCOMPARE(queue->find(id)->state, fails ? State::Failed : State::Completed);
        QVERIFY(sent.wait(10000));
        QCOMPARE(fell_back.size(), 0);

        QCOMPARE(stand_in.requests.size(), 1);
        const NotificationsStandIn::Request request = stand_in.requests.first();
        QCOMPARE(request.app_name, u"Orvex Downloader Pro"_s);
        QCOMPARE(request.app_icon, u"org.orvex.DownloaderPro"_s);
        QCOMPARE(request.hints.value(u"desktop-entry"_s).toString(), u"org.orvex.DownloaderPro"_s);
        QCOMPARE(request.replaces_id, 0u);
        QCOMPARE(request.actions.value(0), u"default"_s);
        QCOMPARE(request.actions.value(1), lang().get("notify_open_folder"));
        QCOMPARE(request.summary, lang().get(fails ? "notify_download_failed" : "notify_download_complete"));
        QVERIFY2(request.body.startsWith(title), qPrintable(request.body));
        if (fails) {
            const QString reason = queue->find(id)->error;
            QVERIFY2(reason.contains(u"404"_s), qPrintable(reason));
            QVERIFY2(request.body.contains(reason), qPrintable(request.body));
        } else {
            QVERIFY(QFile::exists(queue->find(id)->file));
        }
        QCOMPARE(sent.first().at(0).toUInt(), request.id);

        // Another program's notification is clicked: none of ours.
        QSignalSpy folder_opened(&notifier, &DesktopNotifier::folder_opened);
        Q_EMIT stand_in.ActionInvoked(request.id + 50, u"default"_s);
        // Ours: its folder opens.
        Q_EMIT stand_in.ActionInvoked(request.id, u"default"_s);
        QVERIFY(folder_opened.wait(5000));
        QCOMPARE(opened.urls, QList<QUrl>{QUrl::fromLocalFile(folder.path())});

        // A closed notification is forgotten: a late click opens nothing.
        Q_EMIT stand_in.NotificationClosed(request.id, 2);
        QVERIFY(round_trip(u"program"_s));
        Q_EMIT stand_in.ActionInvoked(request.id, u"default"_s);
        QVERIFY(round_trip(u"program"_s));
        QCOMPARE(stand_in.requests.size(), 1);
        QCOMPARE(opened.urls.size(), 1);
        QCOMPARE(folder_opened.size(), 1);
    }

    // Rows that end without completing or failing say nothing: one cancelled
    // while it runs, one taken off the list while it runs.
    void cancelled_and_removed_rows_say_nothing()
    {
        PrivateBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon gave no address");
        QDBusConnection service_side = bus.connect(u"service"_s);
        NotificationsStandIn stand_in;
        QVERIFY(serve(service_side, stand_in));
        QTemporaryDir folder;
        auto queue = make_queue();
        DesktopNotifier notifier(*queue, bus.connect(u"program"_s));
        QSignalSpy fell_back(&notifier, &DesktopNotifier::fell_back);
        QSignalSpy ended(queue.get(), &DownloadQueue::ended);

        const QString url = server_->url(u"/slow/clip.mp4"_s).toString();
        QTemporaryDir other_folder;
        const quint64 cancelled = queue->add(record(url, folder.path(), u"Cancelled"_s));
        const quint64 removed = queue->add(record(url, other_folder.path(), u"Removed"_s));
        QTRY_VERIFY_WITH_TIMEOUT(queue->find(cancelled)->running() && queue->find(removed)->running(),
                                 download_timeout_ms);
        queue->cancel(cancelled);
        queue->remove(removed);
        QVERIFY(ended.wait(download_timeout_ms));
        QCOMPARE(queue->find(cancelled)->state, State::Cancelled);
        QTRY_COMPARE_WITH_TIMEOUT(queue->process_id(removed), 0, download_timeout_ms);
        QVERIFY(round_trip(u"program"_s));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(stand_in.requests.size(), 0);
        QCOMPARE(fell_back.size(), 0);
    }

    // A service that reads the body as markup gets a title's "&" and "<" as
    // entities, so that the title shows as it is; one that reads plain text
    // gets them as they are.
    void titles_are_written_for_the_service_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        QTest::newRow("markup") << true << u"Tom &amp; Jerry &lt;live&gt;"_s;
        QTest::newRow("plain text") << false << u"Tom & Jerry <live>"_s;
    }
    void titles_are_written_for_the_service()
    {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QDBusConnection service_side = bus.connect(u"service"_s);
        NotificationsStandIn stand_in;
        if (markup)
            stand_in.capabilities << u"body-markup"_s;
        QVERIFY(serve(service_side, stand_in));
        DownloadQueue queue{QString()};
        DesktopNotifier notifier(queue, bus.connect(u"program"_s));
        // The service's capabilities are asked once, at the start: the answer is in once a later call's is.
        QVERIFY(round_trip(u"program"_s));

        QSignalSpy sent(&notifier, &DesktopNotifier::sent);
        notifier.notify({lang().get("notify_download_complete"), u"Tom & Jerry <live>"_s, u"/tmp"_s, false});
        QVERIFY(sent.wait(10000));
        QCOMPARE(stand_in.requests.size(), 1);
        QCOMPARE(stand_in.requests.first().body, body);
    }

    // Without a notification service on the bus, or without a bus, the
    // notice goes to the fallback (the tray's message), or, without one, to
    // the console; nothing waits and nothing breaks.
    void without_a_service_the_notice_falls_back_data()
    {
        QTest::addColumn<bool>("bus_up");
        QTest::addColumn<bool>("with_fallback");
        QTest::newRow("bus without the service, fallback") << true << true;
        QTest::newRow("bus without the service, no fallback") << true << false;
        QTest::newRow("no bus, fallback") << false << true;
        QTest::newRow("no bus, no fallback") << false << false;
    }
    void without_a_service_the_notice_falls_back()
    {
        QFETCH(bool, bus_up);
        QFETCH(bool, with_fallback);
        PrivateBus bus;
        QDBusConnection connection = bus_up ? bus.connect(u"program"_s) : QDBusConnection(u"never connected"_s);
        QCOMPARE(connection.isConnected(), bus_up);
        DownloadQueue queue{QString()};
        DesktopNotifier notifier(queue, connection);
        QList<DesktopNotifier::Notice> shown;
        if (with_fallback) {
            notifier.set_fallback([&shown](const DesktopNotifier::Notice &notice) {
                shown.append(notice);
                return true;
            });
        }
        QSignalSpy fell_back(&notifier, &DesktopNotifier::fell_back);
        QSignalSpy sent(&notifier, &DesktopNotifier::sent);
        const DesktopNotifier::Notice notice{lang().get("notify_download_failed"), u"Clip\nHTTP Error 404"_s,
                                             u"/tmp"_s, true};
        notifier.notify(notice);
        QTRY_COMPARE_WITH_TIMEOUT(fell_back.size(), 1, 10000);
        QCOMPARE(fell_back.first().at(1).toBool(), with_fallback);
        QCOMPARE(sent.size(), 0);
        QCOMPARE(shown.size(), with_fallback ? 1 : 0);
        if (with_fallback) {
            QCOMPARE(shown.first().summary, notice.summary);
            QCOMPARE(shown.first().body, notice.body);
            QCOMPARE(shown.first().folder, notice.folder);
        }
    }
};

QTEST_MAIN(TestDesktopNotifier)
#include "tst_desktop_notifier.moc"
