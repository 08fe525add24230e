// The program as a user gets it: `cmake --install` of this build folder, the
// Debian package cpack makes of it, and the packaged program started from the
// unpacked package. The build folder comes from ORVEX_BUILD_DIR.
#include "TestEnvironment.h"
#include "ToolRun.h"

#include "app/Endpoints.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using test::ToolRun;

namespace {

const QString app_id = QStringLiteral("org.orvex.DownloaderPro");
const QList<int> icon_sizes{16, 22, 24, 32, 48, 64, 128, 256};
const QColor program_blue(52, 152, 219);

QString png_icon(int size)
{
    return QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + app_id + QStringLiteral(".png");
}

// Every file an installation holds, relative to its prefix: nothing of the
// tests, tools or benchmarks.
QStringList expected_files()
{
    QStringList files{QStringLiteral("bin/OrvexDownloaderPro"),
                      QStringLiteral("share/applications/") + app_id + QStringLiteral(".desktop"),
                      QStringLiteral("share/metainfo/") + app_id + QStringLiteral(".metainfo.xml"),
                      QStringLiteral("share/icons/hicolor/scalable/apps/") + app_id + QStringLiteral(".svg")};
    for (int size : icon_sizes)
        files << png_icon(size);
    files.sort();
    return files;
}

QStringList files_below(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys of the [Desktop Entry] group of a desktop file.
QHash<QString, QString> desktop_entry(const QString &path)
{
    QHash<QString, QString> keys;
    bool in_group = false;
    const QStringList lines = QString::fromUtf8(read_all(path)).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            in_group = line == QStringLiteral("[Desktop Entry]");
        else if (in_group && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// The package names of a Depends field, alternatives included, without versions.
QStringList package_names(const QString &depends)
{
    QStringList names;
    static const QRegularExpression separators(QStringLiteral("[,|]"));
    for (const QString &part : depends.split(separators, Qt::SkipEmptyParts))
        names << part.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
    return names;
}

bool is_colour(const QImage &image, QPoint at, const QColor &colour)
{
    const QColor pixel = image.pixelColor(at);
    return pixel.alpha() == 255 && qAbs(pixel.red() - colour.red()) <= 2 && qAbs(pixel.green() - colour.green()) <= 2
           && qAbs(pixel.blue() - colour.blue()) <= 2;
}

// The blue square with the white arrow: white inside the arrow's shaft, the
// program's blue beside it, nothing in the rounded-off corner.
void check_icon_image(const QImage &image, int size)
{
    QCOMPARE(image.size(), QSize(size, size));
    const auto at = [size](int x, int y) { return QPoint(x * size / 256, y * size / 256); };
    QVERIFY2(is_colour(image, at(128, 80), Qt::white), qPrintable(QStringLiteral("no white arrow at %1 px").arg(size)));
    QVERIFY2(is_colour(image, at(32, 128), program_blue), qPrintable(QStringLiteral("no blue square at %1 px").arg(size)));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

// What one installation below `prefix` must hold.
void check_installation(const QString &prefix)
{
    QCOMPARE(files_below(prefix), expected_files());
    QVERIFY(QFileInfo(QDir(prefix).filePath(QStringLiteral("bin/OrvexDownloaderPro"))).isExecutable());
    for (int size : icon_sizes) {
        check_icon_image(QImage(QDir(prefix).filePath(png_icon(size))), size);
        if (QTest::currentTestFailed())
            return;
    }
    // The scalable icon is the one the running program draws.
    QCOMPARE(read_all(QDir(prefix).filePath(QStringLiteral("share/icons/hicolor/scalable/apps/") + app_id
                                            + QStringLiteral(".svg"))),
             read_all(QStringLiteral(":/icons/") + app_id + QStringLiteral(".svg")));

    // The desktop entry starts the installed program with an address and names the installed icon.
    const QHash<QString, QString> entry
        = desktop_entry(QDir(prefix).filePath(QStringLiteral("share/applications/") + app_id + QStringLiteral(".desktop")));
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("OrvexDownloaderPro %u"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), app_id);
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Orvex Downloader Pro"));
    QVERIFY(!entry.value(QStringLiteral("Name[ar]")).isEmpty());
    // X11 puts the application name the program sets into the class of WM_CLASS.
    QCOMPARE(entry.value(QStringLiteral("StartupWMClass")), QStringLiteral("Orvex Downloader Pro"));
}

} // namespace

class TestInstallPackage : public QObject
{
    Q_OBJECT

private:
    QString build_dir_;
    QTemporaryDir work_;
    QString prefix_;       // cmake --install went there
    QString install_error_;
    QString package_;      // the .deb cpack made
    QString package_root_; // the .deb unpacked
    QString package_error_;

    // Installs the build folder once into a temporary prefix.
    QString installed_prefix()
    {
        if (!prefix_.isEmpty() || !install_error_.isEmpty())
            return prefix_;
        const QString prefix = QDir(work_.path()).filePath(QStringLiteral("prefix"));
        const ToolRun::Result result = ToolRun::run(
            QStringLiteral("cmake"), {QStringLiteral("--install"), build_dir_, QStringLiteral("--prefix"), prefix});
        if (result.exit_code == 0)
            prefix_ = prefix;
        else
            install_error_ = result.describe();
        return prefix_;
    }

    // Makes the Debian package once and unpacks it.
    bool make_package()
    {
        if (!package_.isEmpty() || !package_error_.isEmpty())
            return !package_.isEmpty();
        const QString out = QDir(work_.path()).filePath(QStringLiteral("cpack"));
        ToolRun::Options options;
        options.working_dir = work_.path();
        options.merged_channels = true;
        ToolRun::Result made = ToolRun::run(QStringLiteral("cpack"),
                                            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                             QDir(build_dir_).filePath(QStringLiteral("CPackConfig.cmake")),
                                             QStringLiteral("-B"), out},
                                            options);
        if (made.exit_code != 0) {
            package_error_ = QStringLiteral("cpack: ") + made.describe();
            return false;
        }
        const ToolRun::Result arch = ToolRun::run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        const QString name = QStringLiteral("orvex-downloader-pro_0.1.0_") + QString::fromUtf8(arch.out.trimmed())
                             + QStringLiteral(".deb");
        const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
        if (debs != QStringList{name}) {
            package_error_ = QStringLiteral("expected %1 from cpack, found: %2").arg(name, debs.join(QStringLiteral(", ")));
            return false;
        }
        const QString deb = QDir(out).filePath(name);
        const QString root = QDir(work_.path()).filePath(QStringLiteral("root"));
        const ToolRun::Result unpacked = ToolRun::run(QStringLiteral("dpkg"), {QStringLiteral("-x"), deb, root});
        if (unpacked.exit_code != 0) {
            package_error_ = QStringLiteral("dpkg -x: ") + unpacked.describe();
            return false;
        }
        package_ = deb;
        package_root_ = root;
        return true;
    }

    QString control_field(const QString &field)
    {
        const ToolRun::Result result = ToolRun::run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), package_, field});
        return result.exit_code == 0 ? QString::fromUtf8(result.out.trimmed()) : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        build_dir_ = qEnvironmentVariable("ORVEX_BUILD_DIR");
        if (build_dir_.isEmpty())
            QSKIP("ORVEX_BUILD_DIR does not name the build folder (run through ctest)");
        QVERIFY(work_.isValid());
        for (const char *tool : {"cmake", "cpack", "dpkg", "dpkg-deb", "desktop-file-validate", "appstreamcli", "readelf"})
            QVERIFY2(!ToolRun::find(QString::fromLatin1(tool)).isEmpty(), tool);
    }

    void install_puts_every_file_in_place()
    {
        const QString prefix = installed_prefix();
        QVERIFY2(!prefix.isEmpty(), qPrintable(install_error_));
        check_installation(prefix);
    }

    void desktop_entry_and_appstream_file_pass_their_validators()
    {
        const QString prefix = installed_prefix();
        QVERIFY2(!prefix.isEmpty(), qPrintable(install_error_));
        ToolRun::Options options;
        options.merged_channels = true;

        const ToolRun::Result desktop = ToolRun::run(
            QStringLiteral("desktop-file-validate"),
            {QDir(prefix).filePath(QStringLiteral("share/applications/") + app_id + QStringLiteral(".desktop"))}, options);
        QVERIFY2(desktop.exit_code == 0 && desktop.out.isEmpty(), qPrintable(desktop.describe()));

        // Errors, warnings and remarks all count; only pedantic notes (the
        // capitals of the reverse-domain id) are let through.
        static const QRegularExpression remark(QStringLiteral("^\\s*[EWI]: "), QRegularExpression::MultilineOption);
        const ToolRun::Result metainfo = ToolRun::run(
            QStringLiteral("appstreamcli"),
            {QStringLiteral("validate"), QStringLiteral("--no-net"),
             QDir(prefix).filePath(QStringLiteral("share/metainfo/") + app_id + QStringLiteral(".metainfo.xml"))},
            options);
        QVERIFY2(metainfo.exit_code == 0 && !QString::fromUtf8(metainfo.out).contains(remark), qPrintable(metainfo.describe()));
        // The installed tree as a whole: the AppStream file's launchable is the installed desktop entry.
        const ToolRun::Result tree = ToolRun::run(
            QStringLiteral("appstreamcli"), {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), prefix}, options);
        QVERIFY2(tree.exit_code == 0 && !QString::fromUtf8(tree.out).contains(remark), qPrintable(tree.describe()));
    }

    void running_program_draws_its_icon_from_the_resource()
    {
        // As the program uses it: through Qt's SVG icon engine.
        const QIcon icon(QStringLiteral(":/icons/") + app_id + QStringLiteral(".svg"));
        QVERIFY(!icon.isNull());
        check_icon_image(icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32), 64);
    }

    void debian_package_holds_the_program_files()
    {
        QVERIFY2(make_package(), qPrintable(package_error_));
        QCOMPARE(QDir(package_root_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("usr")});
        check_installation(QDir(package_root_).filePath(QStringLiteral("usr")));
        if (QTest::currentTestFailed())
            return;
        // The packaged program is stripped: no symbol table, no debugging sections.
        const ToolRun::Result sections = ToolRun::run(
            QStringLiteral("readelf"),
            {QStringLiteral("-S"), QStringLiteral("-W"), QDir(package_root_).filePath(QStringLiteral("usr/bin/OrvexDownloaderPro"))});
        QCOMPARE(sections.exit_code, 0);
        QVERIFY2(!sections.out.contains(".symtab") && !sections.out.contains(".debug_info"), sections.out.constData());
    }

    void debian_package_names_what_the_program_needs()
    {
        QVERIFY2(make_package(), qPrintable(package_error_));
        QCOMPARE(control_field(QStringLiteral("Package")), QStringLiteral("orvex-downloader-pro"));
        QCOMPARE(control_field(QStringLiteral("Version")), QStringLiteral("0.1.0"));
        QCOMPARE(control_field(QStringLiteral("Section")), QStringLiteral("video"));
        QVERIFY(control_field(QStringLiteral("Maintainer")).contains(QLatin1Char('@')));
        QVERIFY(!control_field(QStringLiteral("Description")).isEmpty());

        const QString depends = control_field(QStringLiteral("Depends"));
        const QStringList names = package_names(depends);
        // What it starts or loads at run time, and the libraries it links
        // (these found by dpkg-shlibdeps).
        for (const char *needed : {"yt-dlp", "ffmpeg", "espeak-ng", "qt6-qpa-plugins", "libqt6svg6",
                                   "qt6-translations-l10n", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                                   "libqt6network6", "libarchive13", "libsdl2-mixer-2.0-0"})
            QVERIFY2(names.contains(QString::fromLatin1(needed)),
                     qPrintable(QString::fromLatin1(needed) + QStringLiteral(" is missing from: ") + depends));
    }

    // Installed, the program keeps everything in the user's folders: its data
    // folder in the per-user data location and its downloads in the user's
    // download folder; nothing beside the program, nothing in the working folder.
    void packaged_program_keeps_its_data_with_the_user()
    {
        QVERIFY2(make_package(), qPrintable(package_error_));
        const QStringList package_files = files_below(package_root_);

        QTemporaryDir user;
        QVERIFY(user.isValid());
        const QDir base(user.path());
        for (const char *folder : {"home", "config", "data", "cache", "runtime", "work"})
            QVERIFY(base.mkdir(QString::fromLatin1(folder)));
        QFile::setPermissions(base.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), base.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), base.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), base.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), base.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), base.filePath(QStringLiteral("runtime")));
        // Every web host of the program is a closed port here.
        for (const char *name : Endpoints::names())
            env.insert(QStringLiteral("ORVEX_") + QString::fromLatin1(name).toUpper(), QStringLiteral("http://127.0.0.1:9"));

        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(base.filePath(QStringLiteral("work")));
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(QDir(package_root_).filePath(QStringLiteral("usr/bin/OrvexDownloaderPro")), {});
        QVERIFY(program.waitForStarted());
        const QDir data(base.filePath(QStringLiteral("data/Orvex/Orvex Downloader Pro/ffmpeg/bin")));
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += program.readAll()).contains("Application created successfully")
                                     || program.state() != QProcess::Running,
                                 60000);
        QVERIFY2(program.state() == QProcess::Running, output.constData());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data.filePath(QStringLiteral("translation_history.json"))), 20000);
        program.terminate();
        QVERIFY(program.waitForFinished(20000));
        output += program.readAll();

        // The console says which folder holds the data.
        QVERIFY2(output.contains(data.path().toUtf8()), output.constData());
        for (const char *file : {"config.json", "download_history.json", "schedule.json", "translation_history.json"})
            QVERIFY2(QFileInfo::exists(data.filePath(QString::fromLatin1(file))), file);
        // Downloads start in the user's download folder, made at the first start.
        QVERIFY(QFileInfo(base.filePath(QStringLiteral("home/Downloads"))).isDir());
        QCOMPARE(files_below(package_root_), package_files);
        QVERIFY(QDir(base.filePath(QStringLiteral("work"))).isEmpty());
    }
};

QTEST_MAIN(TestInstallPackage)
#include "tst_install_package.moc"
