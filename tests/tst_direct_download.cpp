#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "download/DirectDownload.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using orvex::DirectDownload;
using orvex::test::ScriptedReply;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;

namespace {

constexpr qint64 fixed_now = 1700000000;

QByteArray random_bytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QStringList entries_of(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contents_of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Transfer
{
    bool ok = false;
    QString text;   // the target, or the error message
    QList<double> progress;
};

// A download folder inside a parent of its own, so that anything written
// beside or above the download folder shows.
struct Folders
{
    Folders() { valid = root.isValid() && QDir(root.path()).mkdir(QStringLiteral("downloads")); }
    QString downloads() const { return QDir(root.path()).filePath(QStringLiteral("downloads")); }
    // Only the download folder in the parent.
    bool parent_untouched() const { return entries_of(root.path()) == QStringList{QStringLiteral("downloads")}; }

    QTemporaryDir root;
    bool valid = false;
};

} // namespace

class TestDirectDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void safe_file_name_data();
    void safe_file_name();
    void unique_target_data();
    void unique_target();

    void body_is_saved_data();
    void body_is_saved();
    void failed_transfer_leaves_nothing_data();
    void failed_transfer_leaves_nothing();
    void taken_name_gets_a_number();
    void address_without_a_name_data();
    void address_without_a_name();
    void names_stay_inside_the_folder_data();
    void names_stay_inside_the_folder();
    void missing_folder_is_reported();

private:
    Transfer download(const QUrl &url, const QString &folder);
    // The server's address with a path written with its escapes.
    QUrl encoded_url(const QString &path) const;

    std::unique_ptr<TestHttpServer> server_;
};

void TestDirectDownload::initTestCase()
{
    TestEnvironment::isolate();
    server_ = std::make_unique<TestHttpServer>();
}

Transfer TestDirectDownload::download(const QUrl &url, const QString &folder)
{
    DirectDownload direct;
    QSignalSpy progress(&direct, &DirectDownload::progress);
    QSignalSpy finished(&direct, &DirectDownload::finished);
    direct.start(url, folder);
    Transfer transfer;
    if (!finished.wait(60000)) {
        transfer.text = QStringLiteral("(no end within the time)");
        return transfer;
    }
    transfer.ok = finished.first().at(0).toBool();
    transfer.text = finished.first().at(1).toString();
    for (const QList<QVariant> &arguments : progress)
        transfer.progress.append(arguments.first().toDouble());
    if (finished.size() != 1)
        transfer.ok = false;
    return transfer;
}

QUrl TestDirectDownload::encoded_url(const QString &path) const
{
    QUrl url = server_->url(QString());
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

// ---------------------------------------------------------------------------
// Names

void TestDirectDownload::safe_file_name_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    const QString stamped = QStringLiteral("downloaded_file_%1").arg(fixed_now);
    QTest::newRow("escaped space") << QStringLiteral("https://h.test/docs/my%20file(1).pdf")
                                   << QStringLiteral("my file(1).pdf");
    QTest::newRow("query and fragment ignored") << QStringLiteral("https://h.test/a/report.pdf?x=1&y=/z#part")
                                                << QStringLiteral("report.pdf");
    QTest::newRow("trailing slash") << QStringLiteral("https://h.test/docs/") << stamped;
    QTest::newRow("no path") << QStringLiteral("https://h.test") << stamped;
    QTest::newRow("arabic name") << QStringLiteral("https://h.test/%D9%85%D9%84%D9%81") << QString();
    QTest::newRow("arabic name, latin extension") << QStringLiteral("https://h.test/%D9%85%D9%84%D9%81.pdf")
                                                  << QStringLiteral(".pdf");
    QTest::newRow("mixed letters") << QStringLiteral("https://h.test/caf%C3%A9-%D9%85_2.txt")
                                   << QStringLiteral("caf-_2.txt");
    QTest::newRow("dot") << QStringLiteral("https://h.test/a/.") << QString();
    QTest::newRow("dot dot") << QStringLiteral("https://h.test/a/..") << QString();
    QTest::newRow("escaped dot dot") << QStringLiteral("https://h.test/a/%2E%2E") << QString();
    QTest::newRow("three dots") << QStringLiteral("https://h.test/a/...") << QString();
    QTest::newRow("dots left after dropping") << QStringLiteral("https://h.test/a/.%D9%85.") << QString();
    QTest::newRow("escaped slashes") << QStringLiteral("https://h.test/a/%2F..%2Fescape.txt")
                                     << QStringLiteral("escape.txt");
    QTest::newRow("escaped slashes to nothing") << QStringLiteral("https://h.test/a/..%2F..%2F") << stamped;
    QTest::newRow("escaped backslashes") << QStringLiteral("https://h.test/a/x%5C..%5Cevil.txt")
                                         << QStringLiteral("evil.txt");
    QTest::newRow("escaped backslash at the end") << QStringLiteral("https://h.test/a/%2E%2E%5C") << stamped;
    QTest::newRow("reserved characters dropped") << QStringLiteral("https://h.test/a/na%3Ame%2A%3C%3E%7C%22.txt")
                                                 << QStringLiteral("name.txt");
    QTest::newRow("control characters dropped") << QStringLiteral("https://h.test/a/%00fi%0Ale%09.txt")
                                                << QStringLiteral("file.txt");
    QTest::newRow("other punctuation dropped") << QStringLiteral("https://h.test/a/~t+p,c;$!'.txt")
                                               << QStringLiteral("tpc.txt");
    QTest::newRow("spaces kept") << QStringLiteral("https://h.test/a/%20my%20file%20") << QStringLiteral(" my file ");
}

void TestDirectDownload::safe_file_name()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(DirectDownload::safe_file_name(QUrl(url), fixed_now), name);
}

void TestDirectDownload::unique_target_data()
{
    QTest::addColumn<QStringList>("files");     // files already in the folder
    QTest::addColumn<QStringList>("folders");   // subfolders already in the folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList() << QStringList() << QStringLiteral("report.pdf")
                          << QStringLiteral("report.pdf");
    QTest::newRow("taken") << QStringList{QStringLiteral("report.pdf")} << QStringList() << QStringLiteral("report.pdf")
                           << QStringLiteral("report_1.pdf");
    QTest::newRow("taken twice") << QStringList{QStringLiteral("report.pdf"), QStringLiteral("report_1.pdf")}
                                 << QStringList() << QStringLiteral("report.pdf") << QStringLiteral("report_2.pdf");
    QTest::newRow("taken by a folder") << QStringList() << QStringList{QStringLiteral("data")} << QStringLiteral("data")
                                       << QStringLiteral("data_1");
    QTest::newRow("last extension only") << QStringList{QStringLiteral("a.tar.gz")} << QStringList()
                                         << QStringLiteral("a.tar.gz") << QStringLiteral("a.tar_1.gz");
    QTest::newRow("hidden name has no extension") << QStringList{QStringLiteral(".profile")} << QStringList()
                                                  << QStringLiteral(".profile") << QStringLiteral(".profile_1");
    QTest::newRow("trailing dot") << QStringList{QStringLiteral("archive.")} << QStringList()
                                  << QStringLiteral("archive.") << QStringLiteral("archive_1.");
    QTest::newRow("empty name") << QStringList() << QStringList() << QString() << QStringLiteral("_1");
    QTest::newRow("empty name, _1 taken") << QStringList{QStringLiteral("_1")} << QStringList() << QString()
                                          << QStringLiteral("_2");
    QTest::newRow("dot") << QStringList() << QStringList() << QStringLiteral(".") << QStringLiteral("_1");
    QTest::newRow("dot dot") << QStringList() << QStringList() << QStringLiteral("..") << QStringLiteral("_1");
    QTest::newRow("a path is no name") << QStringList() << QStringList() << QStringLiteral("../x")
                                       << QStringLiteral("_1");
}

void TestDirectDownload::unique_target()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &file : files) {
        QFile created(folder.filePath(file));
        QVERIFY(created.open(QIODevice::WriteOnly));
    }
    for (const QString &sub : folders)
        QVERIFY(QDir(folder.path()).mkdir(sub));

    const QString target = DirectDownload::unique_target(folder.path(), name);
    QCOMPARE(target, QDir(folder.path()).filePath(expected));
    QCOMPARE(QFileInfo(target).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    QVERIFY(!QFileInfo::exists(target));
}

// ---------------------------------------------------------------------------
// Transfers

void TestDirectDownload::body_is_saved_data()
{
    QTest::addColumn<bool>("content_length");
    QTest::newRow("with content-length") << true;
    QTest::newRow("without content-length") << false;
}

void TestDirectDownload::body_is_saved()
{
    QFETCH(bool, content_length);
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = random_bytes(200 * 1024 + 17);
    reply.send_content_length = content_length;
    reply.chunk_size = 16 * 1024;
    reply.chunk_delay_ms = 5;
    const QString path = content_length ? QStringLiteral("/files/sized.bin") : QStringLiteral("/files/unsized.bin");
    server_->add_route(path, reply);

    const Transfer transfer = download(server_->url(path), folders.downloads());
    QVERIFY2(transfer.ok, qPrintable(transfer.text));
    const QString expected = QDir(folders.downloads()).filePath(path.section(u'/', -1));
    QCOMPARE(transfer.text, expected);
    QCOMPARE(contents_of(expected), reply.body);
    QCOMPARE(entries_of(folders.downloads()), QStringList{QFileInfo(expected).fileName()});
    QVERIFY(folders.parent_untouched());

    if (content_length) {
        QVERIFY(transfer.progress.size() >= 2);
        for (qsizetype i = 1; i < transfer.progress.size(); ++i)
            QVERIFY(transfer.progress.at(i) > transfer.progress.at(i - 1));
        QVERIFY(transfer.progress.first() > 0);
        QCOMPARE(transfer.progress.constLast(), 100.0);
    } else {
        QVERIFY(transfer.progress.isEmpty());
    }
}

void TestDirectDownload::failed_transfer_leaves_nothing_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("error_part");

    ScriptedReply missing;
    missing.status = 404;
    missing.body = "not here\n";
    QTest::newRow("404") << missing << QStringLiteral("404");
    ScriptedReply server_error;
    server_error.status = 500;
    server_error.body = "broken\n";
    QTest::newRow("500") << server_error << QStringLiteral("500");
    ScriptedReply cut;
    cut.body = random_bytes(120 * 1024);
    cut.chunk_size = 8 * 1024;
    cut.cut_after = 40 * 1024;
    QTest::newRow("cut off part-way") << cut << QString();
}

void TestDirectDownload::failed_transfer_leaves_nothing()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, error_part);
    Folders folders;
    QVERIFY(folders.valid);
    const QString path = QStringLiteral("/failing/report.pdf");
    server_->add_route(path, reply);

    const Transfer transfer = download(server_->url(path), folders.downloads());
    QVERIFY(!transfer.ok);
    QVERIFY2(transfer.text.startsWith(QStringLiteral("فشل تنزيل الملف: ")), qPrintable(transfer.text));
    QVERIFY2(transfer.text.contains(error_part), qPrintable(transfer.text));
    // Neither the file under its name nor a temporary one.
    QCOMPARE(entries_of(folders.downloads()), QStringList());
    QVERIFY(folders.parent_untouched());
}

void TestDirectDownload::taken_name_gets_a_number()
{
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply first;
    first.body = "first body";
    server_->add_route(QStringLiteral("/docs/my file(1).pdf"), first);
    const QUrl url = encoded_url(QStringLiteral("/docs/my%20file(1).pdf"));
    const QString folder = folders.downloads();

    const Transfer one = download(url, folder);
    QVERIFY2(one.ok, qPrintable(one.text));
    QCOMPARE(one.text, QDir(folder).filePath(QStringLiteral("my file(1).pdf")));

    ScriptedReply second;
    second.body = "second body";
    server_->add_route(QStringLiteral("/docs/my file(1).pdf"), second);
    const Transfer two = download(url, folder);
    QVERIFY2(two.ok, qPrintable(two.text));
    QCOMPARE(two.text, QDir(folder).filePath(QStringLiteral("my file(1)_1.pdf")));

    // The first file is kept as it was.
    QCOMPARE(contents_of(one.text), QByteArray("first body"));
    QCOMPARE(contents_of(two.text), QByteArray("second body"));
    QCOMPARE(entries_of(folder), (QStringList{QStringLiteral("my file(1).pdf"), QStringLiteral("my file(1)_1.pdf")}));
}

void TestDirectDownload::address_without_a_name_data()
{
    QTest::addColumn<QString>("url_path");
    QTest::addColumn<QString>("served_path");
    QTest::newRow("trailing slash") << QStringLiteral("/listing/") << QStringLiteral("/listing/");
    QTest::newRow("escaped slashes at the end") << QStringLiteral("/listing/..%2F") << QStringLiteral("/listing/../");
}

void TestDirectDownload::address_without_a_name()
{
    QFETCH(QString, url_path);
    QFETCH(QString, served_path);
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = "listing";
    server_->add_route(served_path, reply);

    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Transfer transfer = download(encoded_url(url_path), folders.downloads());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY2(transfer.ok, qPrintable(transfer.text));
    const QString name = QFileInfo(transfer.text).fileName();
    QVERIFY2(name.startsWith(QStringLiteral("downloaded_file_")), qPrintable(name));
    const qint64 stamp = name.mid(16).toLongLong();
    QVERIFY(stamp >= before && stamp <= after);
    QCOMPARE(entries_of(folders.downloads()), QStringList{name});
    QVERIFY(folders.parent_untouched());
}

void TestDirectDownload::names_stay_inside_the_folder_data()
{
    QTest::addColumn<QString>("url_path");
    QTest::addColumn<QString>("served_path");   // as the server sees it
    QTest::addColumn<QString>("expected");

    QTest::newRow("arabic name") << QStringLiteral("/docs/%D9%85%D9%84%D9%81") << QStringLiteral("/docs/ملف")
                                 << QStringLiteral("_1");
    // The request itself goes to "/" (the client resolves the dots); the name comes from the address.
    QTest::newRow("escaped dot dot") << QStringLiteral("/docs/%2E%2E") << QStringLiteral("/") << QStringLiteral("_1");
    QTest::newRow("dot dot") << QStringLiteral("/docs/..") << QStringLiteral("/") << QStringLiteral("_1");
    QTest::newRow("escaped slashes") << QStringLiteral("/docs/%2F..%2F..%2Fescape.txt")
                                     << QStringLiteral("/docs//../../escape.txt") << QStringLiteral("escape.txt");
    QTest::newRow("escaped backslashes") << QStringLiteral("/docs/%5C..%5C..%5Cescape.txt")
                                         << QStringLiteral("/docs/\\..\\..\\escape.txt") << QStringLiteral("escape.txt");
}

void TestDirectDownload::names_stay_inside_the_folder()
{
    QFETCH(QString, url_path);
    QFETCH(QString, served_path);
    QFETCH(QString, expected);
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = "inside";
    server_->add_route(served_path, reply);
    server_->clear_requests();

    const Transfer transfer = download(encoded_url(url_path), folders.downloads());
    QStringList seen;
    for (const TestHttpServer::Request &request : server_->requests())
        seen << request.path;
    QVERIFY2(transfer.ok, qPrintable(transfer.text + QStringLiteral(" / requested: ") + seen.join(u' ')));
    QCOMPARE(transfer.text, QDir(folders.downloads()).filePath(expected));
    QCOMPARE(entries_of(folders.downloads()), QStringList{expected});
    QCOMPARE(contents_of(transfer.text), QByteArray("inside"));
    QVERIFY(folders.parent_untouched());
}

void TestDirectDownload::missing_folder_is_reported()
{
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = "x";
    server_->add_route(QStringLiteral("/files/x.txt"), reply);
    const QString folder = QDir(folders.downloads()).filePath(QStringLiteral("not-there"));
    const Transfer transfer = download(server_->url(QStringLiteral("/files/x.txt")), folder);
    QVERIFY(!transfer.ok);
    QVERIFY2(transfer.text.startsWith(QStringLiteral("فشل تنزيل الملف: ")), qPrintable(transfer.text));
    QVERIFY(!QFileInfo::exists(folder));
}

QTEST_GUILESS_MAIN(TestDirectDownload)
#include "tst_direct_download.moc"
