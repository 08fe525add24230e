#include "FileBytes.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/Endpoints.h"
#include "tools/YtdlpFetcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using test::ScriptedReply;
using test::TestHttpServer;
using orvex::test::FileBytes;

namespace {

QByteArray release_body()
{
    QByteArray body("#!/bin/sh\necho 2099.01.01\n");
    body.append(QByteArray(100 * 1024, 'x'));
    return body;
}

struct FetchResult
{
    bool ok = false;
    QString message;
    QList<double> progress;
};

FetchResult fetch(const QString &destination)
{
    YtdlpFetcher fetcher;
    QSignalSpy progress(&fetcher, &YtdlpFetcher::progress);
    QSignalSpy finished(&fetcher, &YtdlpFetcher::finished);
    fetcher.download_ytdlp_executable(destination);
    FetchResult result;
    if (!finished.wait(30000) || finished.size() != 1)
        return result;
    result.ok = finished.first().at(0).toBool();
    result.message = finished.first().at(1).toString();
    for (const auto &args : progress)
        result.progress.append(args.at(0).toDouble());
    return result;
}

} // namespace

class TestYtdlpFetcher : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    const QString release_path_ = YtdlpFetcher::release_path();

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        Endpoints::set(Endpoints::ytdlp_release_host, QStringLiteral("http://127.0.0.1:%1").arg(server_.port()));
    }

    void release_file_per_platform_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("path");
        QTest::newRow("windows") << int(Os::Windows) << "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp.exe";
        QTest::newRow("mac") << int(Os::Mac) << "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_macos";
        QTest::newRow("linux") << int(Os::Linux) << "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp";
        QTest::newRow("other") << int(Os::Other) << "/yt-dlp/yt-dlp/releases/latest/download/yt-dlp";
    }

    void release_file_per_platform()
    {
        QFETCH(int, os);
        QFETCH(QString, path);
        QCOMPARE(YtdlpFetcher::release_path(Os(os)), path);
    }

    void windows_name_is_dropped_elsewhere_data()
    {
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("written");
        QTest::newRow("linux") << int(Os::Linux) << "/d/yt-dlp.exe" << "/d/yt-dlp";
        QTest::newRow("mac") << int(Os::Mac) << "/d/yt-dlp.exe" << "/d/yt-dlp";
        QTest::newRow("windows keeps it") << int(Os::Windows) << "/d/yt-dlp.exe" << "/d/yt-dlp.exe";
    }

    void windows_name_is_dropped_elsewhere()
    {
        QFETCH(int, os);
        QFETCH(QString, given);
        QFETCH(QString, written);
        QCOMPARE(YtdlpFetcher::effective_destination(given, Os(os)), written);
    }

    void fetch_with_known_length_reports_progress()
    {
        ScriptedReply reply;
        reply.body = release_body();
        reply.chunk_size = 16 * 1024;
        server_.add_route(release_path_, reply);
        QTemporaryDir dir;
        const QString destination = QDir(dir.path()).filePath(QStringLiteral("yt-dlp"));

        const FetchResult result = fetch(destination + Platform::executable_extension(Os::Windows));
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.message, QStringLiteral("yt-dlp downloaded/updated successfully."));
        QCOMPARE(FileBytes::read_all(destination), release_body());
        QVERIFY(result.progress.size() >= 2);
        QVERIFY(std::is_sorted(result.progress.begin(), result.progress.end()));
        QCOMPARE(result.progress.last(), 100.0);
        QVERIFY(QFileInfo(destination).isExecutable());

        const auto requests = server_.requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.last().header("User-Agent"),
                 QByteArray("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"));
    }

    void fetch_without_length_gives_no_progress()
    {
        ScriptedReply reply;
        reply.body = release_body();
        reply.send_content_length = false;
        server_.add_route(release_path_, reply);
        QTemporaryDir dir;
        const QString destination = QDir(dir.path()).filePath(QStringLiteral("yt-dlp"));
        const FetchResult result = fetch(destination);
        QVERIFY2(result.ok, qPrintable(result.message));
        QVERIFY(result.progress.isEmpty());
        QCOMPARE(FileBytes::read_all(destination), release_body());
    }

    void redirects_are_followed()
    {
        ScriptedReply reply;
        reply.body = release_body();
        server_.add_route(QStringLiteral("/assets/real-file"), reply);
        server_.add_redirect(release_path_, QStringLiteral("/assets/real-file"));
        QTemporaryDir dir;
        const QString destination = QDir(dir.path()).filePath(QStringLiteral("yt-dlp"));
        const FetchResult result = fetch(destination);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(FileBytes::read_all(destination), release_body());
    }

    // A failed fetch never leaves a truncated file where a working copy was.
    void failures_keep_the_previous_copy_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("cut_after");
        QTest::addColumn<bool>("send_length");
        QTest::newRow("not found") << 404 << qint64(-1) << true;
        QTest::newRow("server error") << 500 << qint64(-1) << true;
        QTest::newRow("cut off part-way") << 200 << qint64(40 * 1024) << true;
    }

    void failures_keep_the_previous_copy()
    {
        QFETCH(int, status);
        QFETCH(qint64, cut_after);
        QFETCH(bool, send_length);
        ScriptedReply reply;
        reply.status = status;
        reply.body = status == 200 ? release_body() : QByteArray("<html>error page</html>");
        reply.cut_after = cut_after;
        reply.send_content_length = send_length;
        server_.add_route(release_path_, reply);

        QTemporaryDir dir;
        const QString destination = QDir(dir.path()).filePath(QStringLiteral("yt-dlp"));
        QFile previous(destination);
        QVERIFY(previous.open(QIODevice::WriteOnly));
        previous.write("working copy");
        previous.close();

        const FetchResult result = fetch(destination);
        QVERIFY(!result.ok);
        QVERIFY2(result.message.startsWith(QStringLiteral("Failed to download yt-dlp: ")), qPrintable(result.message));
        QVERIFY(result.message.size() > QStringLiteral("Failed to download yt-dlp: ").size());
        QCOMPARE(FileBytes::read_all(destination), QByteArray("working copy"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("yt-dlp")});
    }

    void unreachable_host_fails_cleanly()
    {
        // A port nobody listens on.
        quint16 closed_port = 0;
        {
            TestHttpServer gone;
            closed_port = gone.port();
        }
        Endpoints::set(Endpoints::ytdlp_release_host, QStringLiteral("http://127.0.0.1:%1").arg(closed_port));
        QTemporaryDir dir;
        const QString destination = QDir(dir.path()).filePath(QStringLiteral("yt-dlp"));
        const FetchResult result = fetch(destination);
        Endpoints::set(Endpoints::ytdlp_release_host, QStringLiteral("http://127.0.0.1:%1").arg(server_.port()));
        QVERIFY(!result.ok);
        QVERIFY(result.message.startsWith(QStringLiteral("Failed to download yt-dlp: ")));
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(QDir(dir.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestYtdlpFetcher)
#include "tst_ytdlp_fetcher.moc"
