#include "FileBytes.h"
#include "TestEnvironment.h"

#include "app/AddressRedaction.h"
#include "app/JsonFile.h"
#include "i18n/LanguageManager.h"
#include "net/NetworkProxy.h"
#include "options/CookieFileCopies.h"
#include "options/DownloadOptions.h"
#include "options/DownloadSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>

using orvex::AddressRedaction;
using orvex::CookieFileCopies;
using orvex::DownloadOptions;
using orvex::DownloadSettings;
using orvex::JsonFile;
using orvex::LanguageManager;
using orvex::NetworkProxy;
using orvex::ordered_json;
using orvex::test::FileBytes;
using orvex::test::TestEnvironment;
using Cookies = orvex::DownloadOptions::Cookies;

Q_DECLARE_METATYPE(orvex::DownloadOptions)

namespace {

constexpr QFileDevice::Permissions group_or_others =
    QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
    | QFileDevice::WriteOther | QFileDevice::ExeOther;

const QByteArray cookies_text = "# Netscape HTTP Cookie File\n"
                                "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tabc123\n";

} // namespace

class TestDownloadOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void field_checks_data();
    void field_checks();
    void cookies_check_data();
    void cookies_check();
    void yt_dlp_arguments_data();
    void yt_dlp_arguments();
    void settings_object_round_trip();
    void settings_object_from_the_file_data();
    void settings_object_from_the_file();

    void cookie_copies_are_private_and_separate();
    void console_command_hides_the_proxy_password();

    void settings_file_keeps_the_object_and_a_password_private();
    void applying_puts_the_options_and_the_proxy_in_force();

private:
    QTemporaryDir dir_;
    QString cookies_file_;
};

void TestDownloadOptions::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(dir_.isValid());
    cookies_file_ = dir_.filePath(QStringLiteral("cookies.txt"));
    FileBytes::write(cookies_file_, cookies_text);
}

void TestDownloadOptions::cleanup()
{
    DownloadOptions::put_in_force(DownloadOptions::none());
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void TestDownloadOptions::field_checks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem");

    const QString proxy_invalid = QStringLiteral("options_proxy_invalid");
    QTest::newRow("proxy: none") << "proxy" << "" << "";
    QTest::newRow("proxy: http with port") << "proxy" << "http://127.0.0.1:3128" << "";
    QTest::newRow("proxy: https with user and password") << "proxy" << "https://me:p%40ss@proxy.example:8443" << "";
    QTest::newRow("proxy: socks5") << "proxy" << "socks5://localhost:1080" << "";
    QTest::newRow("proxy: socks5h, trailing slash") << "proxy" << "socks5h://proxy.example:1080/" << "";
    QTest::newRow("proxy: no scheme") << "proxy" << "127.0.0.1:3128" << proxy_invalid;
    QTest::newRow("proxy: ftp") << "proxy" << "ftp://proxy.example:21" << proxy_invalid;
    QTest::newRow("proxy: socks4") << "proxy" << "socks4://proxy.example:1080" << proxy_invalid;
    QTest::newRow("proxy: no host") << "proxy" << "http://:3128" << proxy_invalid;
    QTest::newRow("proxy: a path") << "proxy" << "http://proxy.example:3128/proxy.pac" << proxy_invalid;
    QTest::newRow("proxy: a query") << "proxy" << "http://proxy.example:3128?x=1" << proxy_invalid;
    QTest::newRow("proxy: a space") << "proxy" << "http://proxy.example :3128" << proxy_invalid;
    QTest::newRow("proxy: an option") << "proxy" << "--exec" << proxy_invalid;

    const QString limit_invalid = QStringLiteral("options_speed_limit_invalid");
    QTest::newRow("limit: none") << "limit" << "" << "";
    QTest::newRow("limit: bytes") << "limit" << "80000" << "";
    QTest::newRow("limit: K") << "limit" << "500K" << "";
    QTest::newRow("limit: fraction of M") << "limit" << "1.5M" << "";
    QTest::newRow("limit: lower-case g") << "limit" << "1g" << "";
    QTest::newRow("limit: zero") << "limit" << "0" << limit_invalid;
    QTest::newRow("limit: zero K") << "limit" << "0.0K" << limit_invalid;
    QTest::newRow("limit: negative") << "limit" << "-5K" << limit_invalid;
    QTest::newRow("limit: unit only") << "limit" << "K" << limit_invalid;
    QTest::newRow("limit: spelled unit") << "limit" << "500KB/s" << limit_invalid;
    QTest::newRow("limit: space") << "limit" << "500 K" << limit_invalid;

    const QString path = QStringLiteral("options_template_path");
    const QString needs_ext = QStringLiteral("options_template_needs_ext");
    QTest::newRow("name: none") << "name" << "" << "";
    QTest::newRow("name: default") << "name" << "%(title)s.%(ext)s" << "";
    QTest::newRow("name: uploader and id") << "name" << "%(uploader)s - %(title)s [%(id)s].%(ext)s" << "";
    QTest::newRow("name: Arabic words") << "name" << "مقطع %(title)s.%(ext)s" << "";
    QTest::newRow("name: a folder") << "name" << "%(uploader)s/%(title)s.%(ext)s" << path;
    QTest::newRow("name: a Windows folder") << "name" << "%(uploader)s\\%(title)s.%(ext)s" << path;
    QTest::newRow("name: climbing out") << "name" << "..%(title)s.%(ext)s" << path;
    QTest::newRow("name: a drive") << "name" << "C:%(title)s.%(ext)s" << path;
    QTest::newRow("name: a line break") << "name" << "%(title)s\n.%(ext)s" << path;
    QTest::newRow("name: no extension") << "name" << "%(title)s" << needs_ext;
    QTest::newRow("name: extension not at the end") << "name" << "%(ext)s-%(title)s" << needs_ext;
    QTest::newRow("name: extension without its dot") << "name" << "%(title)s%(ext)s" << needs_ext;
    QTest::newRow("name: extension alone") << "name" << ".%(ext)s" << needs_ext;
}

void TestDownloadOptions::field_checks()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    DownloadOptions options = DownloadOptions::none();
    if (field == u"proxy") {
        QCOMPARE(DownloadOptions::check_proxy(value), problem);
        options.proxy = value;
    } else if (field == u"limit") {
        QCOMPARE(DownloadOptions::check_speed_limit(value), problem);
        options.speed_limit = value;
    } else {
        QCOMPARE(DownloadOptions::check_template(value), problem);
        options.file_name_template = value;
    }
    // The whole set reports the same problem.
    QCOMPARE(options.check(), problem);
}

void TestDownloadOptions::cookies_check_data()
{
    QTest::addColumn<int>("cookies");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("problem");

    const QString missing = QStringLiteral("options_cookies_file_missing");
    QTest::newRow("none, whatever the fields hold") << int(Cookies::None) << "/no/such/file" << "netscape" << "";
    QTest::newRow("a readable file") << int(Cookies::File) << cookies_file_ << "" << "";
    QTest::newRow("a missing file") << int(Cookies::File) << dir_.filePath(QStringLiteral("gone.txt")) << "" << missing;
    QTest::newRow("no file named") << int(Cookies::File) << "" << "" << missing;
    QTest::newRow("a folder") << int(Cookies::File) << dir_.path() << "" << missing;
    QTest::newRow("firefox") << int(Cookies::Browser) << "" << "firefox" << "";
    QTest::newRow("a browser yt-dlp lacks") << int(Cookies::Browser) << "" << "netscape" << "options_cookies_browser_unknown";
    QTest::newRow("no browser named") << int(Cookies::Browser) << "" << "" << "options_cookies_browser_unknown";
}

void TestDownloadOptions::cookies_check()
{
    QFETCH(int, cookies);
    QFETCH(QString, file);
    QFETCH(QString, browser);
    QFETCH(QString, problem);
    DownloadOptions options = DownloadOptions::none();
    options.cookies = Cookies(cookies);
    options.cookies_file = file;
    options.cookies_browser = browser;
    QCOMPARE(options.check_cookies(), problem);
    QCOMPARE(options.check(), problem);
}

void TestDownloadOptions::yt_dlp_arguments_data()
{
    QTest::addColumn<DownloadOptions>("options");
    QTest::addColumn<bool>("ffmpeg_known");
    QTest::addColumn<QStringList>("network");
    QTest::addColumn<QStringList>("download");

    const QString copy = QStringLiteral("/tmp/orvex-cookies-x/cookies-1.txt");
    const QStringList embed{QStringLiteral("--embed-metadata"), QStringLiteral("--embed-chapters")};

    QTest::newRow("nothing in force") << DownloadOptions::none() << true << QStringList() << QStringList();
    QTest::newRow("the defaults embed, with FFmpeg") << DownloadOptions() << true << QStringList() << embed;
    QTest::newRow("the defaults embed nothing without FFmpeg") << DownloadOptions() << false << QStringList()
                                                                << QStringList();

    DownloadOptions all;
    all.proxy = QStringLiteral("http://me:secret@127.0.0.1:3128");
    all.speed_limit = QStringLiteral("200K");
    all.cookies = Cookies::File;
    all.cookies_file = cookies_file_;
    all.cookies_browser = QStringLiteral("firefox");   // not the choice: ignored
    QTest::newRow("proxy, limit, the copy of the cookies file")
        << all << true
        << QStringList{QStringLiteral("--proxy"), all.proxy, QStringLiteral("--cookies"), copy}
        << QStringList{QStringLiteral("--limit-rate"), QStringLiteral("200K")} + embed;

    DownloadOptions browser = DownloadOptions::none();
    browser.cookies = Cookies::Browser;
    browser.cookies_browser = QStringLiteral("chromium");
    browser.cookies_file = cookies_file_;   // not the choice: ignored
    QTest::newRow("a browser's cookies")
        << browser << true << QStringList{QStringLiteral("--cookies-from-browser"), QStringLiteral("chromium")}
        << QStringList();
}

void TestDownloadOptions::yt_dlp_arguments()
{
    QFETCH(DownloadOptions, options);
    QFETCH(bool, ffmpeg_known);
    QFETCH(QStringList, network);
    QFETCH(QStringList, download);
    QCOMPARE(options.network_arguments(QStringLiteral("/tmp/orvex-cookies-x/cookies-1.txt")), network);
    QCOMPARE(options.download_arguments(ffmpeg_known), download);
    // The user's own cookies file is never handed over.
    QVERIFY(!options.network_arguments(QStringLiteral("/tmp/c")).contains(cookies_file_));
}

void TestDownloadOptions::settings_object_round_trip()
{
    DownloadOptions options;
    options.proxy = QStringLiteral("socks5h://user:pw@127.0.0.1:1080");
    options.speed_limit = QStringLiteral("1.5M");
    options.cookies = Cookies::File;
    options.cookies_file = cookies_file_;
    options.cookies_browser = QStringLiteral("firefox");
    options.embed_metadata = false;
    options.file_name_template = QStringLiteral("%(uploader)s - %(title)s.%(ext)s");
    const ordered_json value = options.to_json();
    // Every field is written, under these names.
    QCOMPARE(QString::fromStdString(value.dump()),
             QStringLiteral(R"({"proxy":"socks5h://user:pw@127.0.0.1:1080","speed_limit":"1.5M","cookies":"file",)"
                            R"("cookies_file":"%1","cookies_browser":"firefox","embed_metadata":false,)"
                            R"("file_name_template":"%(uploader)s - %(title)s.%(ext)s"})")
                 .arg(cookies_file_));
    QCOMPARE(DownloadOptions::from_json(value), options);

    // The default pattern is written out, and read back as "no choice".
    const DownloadOptions defaults;
    QCOMPARE(QString::fromStdString(defaults.to_json()["file_name_template"].get<std::string>()),
             DownloadOptions::default_template());
    QCOMPARE(DownloadOptions::from_json(defaults.to_json()), defaults);
}

void TestDownloadOptions::settings_object_from_the_file_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<DownloadOptions>("expected");

    const DownloadOptions defaults;
    QTest::newRow("not an object") << QByteArray("[1, 2]") << defaults;
    QTest::newRow("empty object: the defaults, metadata embedded") << QByteArray("{}") << defaults;
    QTest::newRow("fields of the wrong type")
        << QByteArray(R"({"proxy": 5, "speed_limit": true, "cookies": 1, "embed_metadata": "no",
                          "file_name_template": ["%(id)s.%(ext)s"]})")
        << defaults;
    QTest::newRow("values that fail their checks")
        << QByteArray(R"({"proxy": "ftp://x:21", "speed_limit": "fast", "file_name_template": "../%(title)s.%(ext)s"})")
        << defaults;

    DownloadOptions browser;
    browser.cookies = Cookies::Browser;
    browser.cookies_browser = QStringLiteral("firefox");
    QTest::newRow("a browser") << QByteArray(R"({"cookies": "browser", "cookies_browser": "firefox"})") << browser;

    DownloadOptions unknown;
    unknown.cookies_browser = QStringLiteral("netscape");
    QTest::newRow("a browser yt-dlp lacks is no choice")
        << QByteArray(R"({"cookies": "browser", "cookies_browser": "netscape"})") << unknown;

    // A cookies file that has gone stays chosen: the next run says it is
    // missing instead of going on without the login.
    DownloadOptions gone;
    gone.cookies = Cookies::File;
    gone.cookies_file = QStringLiteral("/no/such/cookies.txt");
    QTest::newRow("a cookies file that has gone")
        << QByteArray(R"({"cookies": "file", "cookies_file": "/no/such/cookies.txt"})") << gone;

    DownloadOptions unknown_kind;
    QTest::newRow("an unknown kind of cookies") << QByteArray(R"({"cookies": "jar"})") << unknown_kind;

    DownloadOptions off;
    off.embed_metadata = false;
    off.speed_limit = QStringLiteral("500K");
    QTest::newRow("embedding off, a limit") << QByteArray(R"({"embed_metadata": false, "speed_limit": "500K"})")
                                            << off;
}

void TestDownloadOptions::settings_object_from_the_file()
{
    QFETCH(QByteArray, json);
    QFETCH(DownloadOptions, expected);
    const DownloadOptions read = DownloadOptions::from_json(ordered_json::parse(json.toStdString()));
    QCOMPARE(read, expected);
}

void TestDownloadOptions::cookie_copies_are_private_and_separate()
{
    const QString first = CookieFileCopies::copy(cookies_file_);
    const QString second = CookieFileCopies::copy(cookies_file_);
    QVERIFY(!first.isEmpty());
    QVERIFY(!second.isEmpty());
    QVERIFY(first != second);
    QVERIFY(first != cookies_file_);
    // In a folder of the temporary folder made for this process, for its owner only.
    const QString folder = CookieFileCopies::folder();
    QCOMPARE(QFileInfo(first).absolutePath(), folder);
    QCOMPARE(QFileInfo(second).absolutePath(), folder);
    QVERIFY(folder.startsWith(QDir::tempPath()));
    QCOMPARE(QFileInfo(folder).permissions() & group_or_others, QFileDevice::Permissions());
    for (const QString &copy : {first, second}) {
        QCOMPARE(FileBytes::read_all(copy), cookies_text);
        QCOMPARE(QFileInfo(copy).permissions() & group_or_others, QFileDevice::Permissions());
    }
    // What a run writes into its copy reaches neither the user's file nor another copy.
    FileBytes::write(first, "rewritten by yt-dlp");
    QCOMPARE(FileBytes::read_all(cookies_file_), cookies_text);
    QCOMPARE(FileBytes::read_all(second), cookies_text);

    QCOMPARE(CookieFileCopies::copy(dir_.filePath(QStringLiteral("gone.txt"))), QString());
    QCOMPARE(CookieFileCopies::copy(dir_.path()), QString());
    QCOMPARE(CookieFileCopies::copy(QString()), QString());
}

void TestDownloadOptions::console_command_hides_the_proxy_password()
{
    const QString shown = AddressRedaction::command_line(
        QStringLiteral("yt-dlp"),
        {QStringLiteral("--ignore-config"), QStringLiteral("--proxy"), QStringLiteral("http://me:s3cret@127.0.0.1:3128"),
         QStringLiteral("--cookies"), QStringLiteral("/tmp/orvex-cookies-a/cookies-1.txt"), QStringLiteral("-f"),
         QStringLiteral("best"), QStringLiteral("--"), QStringLiteral("https://user:other@video.example/v")});
    QCOMPARE(shown, QStringLiteral("yt-dlp --ignore-config --proxy http://me@127.0.0.1:3128 --cookies "
                                   "/tmp/orvex-cookies-a/cookies-1.txt -f best -- https://user@video.example/v"));
    QVERIFY(!shown.contains(QStringLiteral("s3cret")));
    // A proxy without a password, and "--proxy" as some other option's value, stay as they are.
    QCOMPARE(AddressRedaction::command_line(QStringLiteral("yt-dlp"), {QStringLiteral("--proxy"),
                                                                       QStringLiteral("socks5://127.0.0.1:1080"),
                                                                       QStringLiteral("--"), QStringLiteral("u")}),
             QStringLiteral("yt-dlp --proxy socks5://127.0.0.1:1080 -- u"));
}

void TestDownloadOptions::settings_file_keeps_the_object_and_a_password_private()
{
    QTemporaryDir data;
    const QString config = data.filePath(QStringLiteral("config.json"));
    DownloadOptions options;
    options.proxy = QStringLiteral("http://me:s3cret@127.0.0.1:3128");
    options.speed_limit = QStringLiteral("2M");
    {
        LanguageManager manager(config);
        // A fresh file has no object, and is not private.
        QVERIFY(manager.download_options().is_null());
        QVERIFY(QFileInfo(config).permissions() & QFileDevice::ReadOther);
        manager.set_download_options(options.to_json(), DownloadSettings::holds_secret(options));
        QCOMPARE(QFileInfo(config).permissions() & group_or_others, QFileDevice::Permissions());
        // The language switch writes the whole file again, object included.
        manager.toggle_language();
    }
    const std::optional<ordered_json> written = JsonFile::read(config);
    QVERIFY(written);
    QCOMPARE(QString::fromStdString((*written)["lang"].get<std::string>()), QStringLiteral("en"));
    QCOMPARE(DownloadOptions::from_json((*written)["download_options"]), options);

    // Read at the next start; a later write keeps the password private.
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    LanguageManager restarted(config);
    QCOMPARE(DownloadOptions::from_json(restarted.download_options()), options);
    restarted.set_mirror_layout(false);
    QCOMPARE(QFileInfo(config).permissions() & group_or_others, QFileDevice::Permissions());
    QCOMPARE(DownloadOptions::from_json((*JsonFile::read(config))["download_options"]), options);

    // Fields the program does not know stay in the file as they were.
    ordered_json extra = options.to_json();
    extra["future_field"] = 7;
    restarted.set_download_options(extra, true);
    LanguageManager again(config);
    QCOMPARE(again.download_options()["future_field"].get<int>(), 7);
}

void TestDownloadOptions::applying_puts_the_options_and_the_proxy_in_force()
{
    QCOMPARE(DownloadOptions::in_force(), DownloadOptions::none());

    DownloadOptions options;
    options.proxy = QStringLiteral("http://me:s%40cret@127.0.0.1:3128");
    options.file_name_template = QStringLiteral("%(id)s.%(ext)s");
    QVERIFY(DownloadSettings::apply(options));
    QCOMPARE(DownloadOptions::in_force(), options);
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("127.0.0.1"));
    QCOMPARE(proxy.port(), quint16(3128));
    QCOMPARE(proxy.user(), QStringLiteral("me"));
    QCOMPARE(proxy.password(), QStringLiteral("s@cret"));

    options.proxy = QStringLiteral("socks5h://127.0.0.1");
    QVERIFY(DownloadSettings::apply(options));
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::Socks5Proxy);
    QCOMPARE(QNetworkProxy::applicationProxy().port(), quint16(1080));

    // Qt speaks no TLS to a proxy: the program's own requests go without one, yt-dlp still uses it.
    options.proxy = QStringLiteral("https://proxy.example:8443");
    QVERIFY(!DownloadSettings::apply(options));
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    QCOMPARE(DownloadOptions::in_force().proxy, options.proxy);

    options.proxy.clear();
    QVERIFY(DownloadSettings::apply(options));
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

QTEST_GUILESS_MAIN(TestDownloadOptions)
#include "tst_download_options.moc"
