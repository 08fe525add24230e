#include "TestEnvironment.h"

#include "app/Console.h"
#include "app/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace orvex::test {

namespace {

QMutex environment_mutex;

QTemporaryDir &process_dir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orvex-test-XXXXXX"));
    if (!dir.isValid())
        qFatal("TestEnvironment cannot make a temporary folder: %s", qPrintable(dir.errorString()));
    return dir;
}

// The temporary folder of the machine, before isolate() redirects TMPDIR.
QString &system_temp()
{
    static QString path;
    return path;
}

QString make_folder(const QString &path)
{
    if (!QDir().mkpath(path))
        qFatal("TestEnvironment cannot make %s", qPrintable(path));
    return path;
}

} // namespace

QString TestEnvironment::root()
{
    QMutexLocker locker(&environment_mutex);
    return process_dir().path();
}

void TestEnvironment::isolate()
{
    static bool done = false;
    const QString base = root();
    QMutexLocker locker(&environment_mutex);
    if (done)
        return;
    done = true;
    system_temp() = QDir::tempPath();

    const QString home = make_folder(base + QStringLiteral("/home"));
    const QString runtime = make_folder(base + QStringLiteral("/runtime"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(make_folder(base + QStringLiteral("/config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(make_folder(base + QStringLiteral("/data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(make_folder(base + QStringLiteral("/cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    // No session bus: a program under test tells the user's desktop nothing
    // (no notification pops up there). A test that needs a bus starts its own.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName(QStringLiteral("unix:path=") + runtime + QStringLiteral("/no-session-bus")));
    // Nothing a test starts may leave the machine through a proxy.
    for (const char *name : {"http_proxy", "https_proxy", "all_proxy", "ftp_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "ALL_PROXY", "FTP_PROXY"})
        qunsetenv(name);
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // The system temporary folder of a test is its own, so that nothing a test
    // runs (a clean-up walk, say) reaches the machine's.
    qputenv("TMPDIR", QFile::encodeName(make_folder(base + QStringLiteral("/tmp"))));
    // No web host is reached unless a test points it at its loopback server:
    // by default every one is a closed port on this machine.
    for (const char *name : orvex::Endpoints::names())
        orvex::Endpoints::set(name, QStringLiteral("http://127.0.0.1:9"));
    orvex::Endpoints::set(orvex::Endpoints::dns_resolver_host, QStringLiteral("127.0.0.1"));
    QStandardPaths::setTestModeEnabled(true);
    if (!qEnvironmentVariableIsSet("ORVEX_TEST_VERBOSE"))
        orvex::Console::set_quiet(true);
}

QString TestEnvironment::system_temp_path()
{
    QMutexLocker locker(&environment_mutex);
    return system_temp().isEmpty() ? QDir::tempPath() : system_temp();
}

QString TestEnvironment::make_program_dir()
{
    const QString programs = make_folder(root() + QStringLiteral("/programs"));
    QTemporaryDir dir(programs + QStringLiteral("/program-XXXXXX"));
    if (!dir.isValid())
        qFatal("TestEnvironment cannot make a program folder: %s", qPrintable(dir.errorString()));
    dir.setAutoRemove(false);   // removed with the process folder
    return dir.path();
}

} // namespace orvex::test
