#include "StdoutCapture.h"
#include "TestEnvironment.h"

#include "app/AppPaths.h"
#include "app/ConfigFiles.h"
#include "i18n/LanguageManager.h"
#include "tools/TempCleaner.h"
#include "tools/YtdlpLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace orvex;

namespace {

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Makes a folder read-only for as long as it lives. Tests run as root here,
// and root writes through permission bits; so the calling thread also gives up
// its override of them (CAP_DAC_OVERRIDE) while the folder is read-only.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString &path) : path_(path)
    {
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                         | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        set_override(false);
    }
    ~ReadOnlyFolder()
    {
        set_override(true);
        QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether this thread really cannot create a file in the folder.
    bool effective() const
    {
        QFile probe(QDir(path_).filePath(QStringLiteral("probe")));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.remove();
        return false;
    }

private:
    void set_override(bool on)
    {
#ifdef Q_OS_LINUX
        if (::geteuid() != 0)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        if (on)
            data[0].effective |= data[0].permitted & (1u << CAP_DAC_OVERRIDE);
        else
            data[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        ::syscall(SYS_capset, &header, data);
#else
        Q_UNUSED(on);
#endif
    }

    QString path_;
};

} // namespace

class TestAppPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }

    void data_folder_is_created_inside_the_program_folder()
    {
        const QString program = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program);
        QCOMPARE(AppPaths::get_script_dir(), program);
        const QString data = AppPaths::get_ffmpeg_bin_dir();
        QCOMPARE(data, QDir(program).filePath(QStringLiteral("ffmpeg/bin")));
        QVERIFY(QFileInfo(data).isDir());
        QVERIFY(!AppPaths::using_fallback());
        QCOMPARE(AppPaths::get_config_file_path(QStringLiteral("config.json")),
                 QDir(data).filePath(QStringLiteral("config.json")));

        // Removed while running: the next call makes it again.
        QVERIFY(QDir(QDir(program).filePath(QStringLiteral("ffmpeg"))).removeRecursively());
        QVERIFY(QFileInfo(AppPaths::get_ffmpeg_bin_dir()).isDir());
        // Nothing but the data folder is left behind (no probe files).
        QCOMPARE(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void working_folder_does_not_matter()
    {
        const QString program = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program);
        const QString before = QDir::currentPath();
        QTemporaryDir elsewhere;
        QDir::setCurrent(elsewhere.path());
        const QString data = AppPaths::get_ffmpeg_bin_dir();
        QDir::setCurrent(before);
        QVERIFY(data.startsWith(program));
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void unusable_program_folder_falls_back_to_user_data()
    {
        const QString program = test::TestEnvironment::make_program_dir();
        // A file where the data folder's parent should be: the folder cannot be made there.
        write_file(QDir(program).filePath(QStringLiteral("ffmpeg")), "not a folder");
        AppPaths::set_script_dir(program);
        const QString data = AppPaths::get_ffmpeg_bin_dir();
        QVERIFY(AppPaths::using_fallback());
        QCOMPARE(data, AppPaths::fallback_data_dir());
        QVERIFY(QFileInfo(data).isDir());
        QVERIFY(!data.startsWith(program));
        QVERIFY(ConfigFiles::create_missing(data));
        QVERIFY(QFileInfo::exists(QDir(data).filePath(QStringLiteral("schedule.json"))));

        // A yt-dlp fetched into that folder is found again at the next start.
        const QString fetched = QDir(data).filePath(QStringLiteral("yt-dlp"));
        write_file(fetched, "#!/bin/sh\n");
        QTemporaryDir empty_path;
        QCOMPARE(YtdlpLocator::find_ytdlp_executable(true, QString(), {empty_path.path()}), fetched);
        AppPaths::set_script_dir(QString());
    }

    void read_only_data_folder_carries_the_state_over()
    {
        const QString fallback = AppPaths::fallback_data_dir();
        QVERIFY(QDir(fallback).removeRecursively());
        const QString program = test::TestEnvironment::make_program_dir();
        const QString primary = QDir(program).filePath(QStringLiteral("ffmpeg/bin"));
        QVERIFY(QDir().mkpath(primary));
        const QList<std::pair<QString, QByteArray>> state{
            {QStringLiteral("config.json"), "{\n    \"lang\": \"en\"\n}"},
            {QStringLiteral("download_history.json"),
             "{\n  \"completed\": [\n    {\n      \"title\": \"كليب\"\n    }\n  ],\n  \"failed\": []\n}"},
            {QStringLiteral("schedule.json"), "[\n  {\n    \"url\": \"https://example.org/v\"\n  }\n]"},
            // Carried over as it is, even when it is not JSON: loading it later keeps it as .bad.
            {QStringLiteral("translation_history.json"), "[broken"},
        };
        for (const auto &[name, bytes] : state)
            write_file(QDir(primary).filePath(name), bytes);
        const QString tool = QDir(primary).filePath(QStringLiteral("yt-dlp"));
        write_file(tool, "#!/bin/sh\n");

        ReadOnlyFolder read_only(primary);
        if (!read_only.effective())
            QSKIP("this process writes into read-only folders");

        AppPaths::set_script_dir(program);
        QCOMPARE(AppPaths::get_ffmpeg_bin_dir(), fallback);
        QVERIFY(AppPaths::using_fallback());
        for (const auto &[name, bytes] : state)
            QCOMPARE(read_all(QDir(fallback).filePath(name)), bytes);
        // Tools are not copied: the locator finds them in the program folder.
        QVERIFY(!QFileInfo::exists(QDir(fallback).filePath(QStringLiteral("yt-dlp"))));
        QTemporaryDir empty_path;
        QCOMPARE(YtdlpLocator::find_ytdlp_executable(true, QString(), {empty_path.path()}), tool);
        // The saved language is the one in use.
        QCOMPARE(LanguageManager().current_language(), QStringLiteral("en"));
        // Nothing else was left in the per-user folder (no temporary files).
        QCOMPARE(QDir(fallback).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 state.size());

        // The next start finds the per-user files and leaves them as they are now.
        const QByteArray changed_config("{\n    \"lang\": \"ar\"\n}");
        write_file(QDir(fallback).filePath(QStringLiteral("config.json")), changed_config);
        write_file(QDir(fallback).filePath(QStringLiteral("schedule.json")), "[]");
        AppPaths::set_script_dir(QString());
        AppPaths::set_script_dir(program);
        QCOMPARE(AppPaths::get_ffmpeg_bin_dir(), fallback);
        QCOMPARE(read_all(QDir(fallback).filePath(QStringLiteral("config.json"))), changed_config);
        QCOMPARE(read_all(QDir(fallback).filePath(QStringLiteral("schedule.json"))), QByteArray("[]"));
        QCOMPARE(LanguageManager().current_language(), QStringLiteral("ar"));
        AppPaths::set_script_dir(QString());
    }

    // An installation prefix in a temporary folder: `program` below it, and
    // the files of `share_files` under its share folder. The program folder is
    // writable in every row; only an installed program still keeps its data
    // and its downloads in the user's folders.
    void installed_program_keeps_data_and_downloads_with_the_user_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("share_files");
        QTest::addColumn<bool>("installed");
        const QString entry = QStringLiteral("applications/org.orvex.DownloaderPro.desktop");
        const QString metainfo = QStringLiteral("metainfo/org.orvex.DownloaderPro.metainfo.xml");
        QTest::newRow("bin with the desktop entry") << QStringLiteral("bin") << QStringList{entry} << true;
        QTest::newRow("bin with the AppStream file") << QStringLiteral("bin") << QStringList{metainfo} << true;
        QTest::newRow("bin with both") << QStringLiteral("bin") << QStringList{entry, metainfo} << true;
        QTest::newRow("bin alone") << QStringLiteral("bin") << QStringList{} << false;
        QTest::newRow("bin beside another program's entry")
            << QStringLiteral("bin") << QStringList{QStringLiteral("applications/org.example.Viewer.desktop")} << false;
        QTest::newRow("not a bin folder") << QStringLiteral("opt") << QStringList{entry, metainfo} << false;
    }

    void installed_program_keeps_data_and_downloads_with_the_user()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, share_files);
        QFETCH(bool, installed);
        const QString prefix = test::TestEnvironment::make_program_dir();
        for (const QString &file : std::as_const(share_files)) {
            const QString path = QDir(prefix).filePath(QStringLiteral("share/") + file);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            write_file(path, "[Desktop Entry]\n");
        }
        const QString folder = QDir(prefix).filePath(program);
        QVERIFY(QDir().mkpath(folder));
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(!downloads.isEmpty());
        QVERIFY(QDir(downloads).removeRecursively());

        AppPaths::set_script_dir(folder);
        test::StdoutCapture console;
        QCOMPARE(AppPaths::installed(), installed);
        const QString data = AppPaths::get_ffmpeg_bin_dir();
        const QString said = console.text();
        if (installed) {
            QCOMPARE(data, AppPaths::fallback_data_dir());
            QVERIFY(AppPaths::using_fallback());
            QVERIFY(QFileInfo(data).isDir());
            // Said once, with the folder in use.
            QVERIFY2(said.contains(data), qPrintable(said));
            // Nothing was made beside the program although it could have been.
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            QCOMPARE(AppPaths::default_download_dir(), downloads);
            QVERIFY(QFileInfo(downloads).isDir());
            // The clean-up of temporary files keeps out of the system's program folder.
            QVERIFY(TempCleaner::current_folders(downloads).program_dir.isEmpty());
        } else {
            QCOMPARE(data, QDir(folder).filePath(QStringLiteral("ffmpeg/bin")));
            QVERIFY(!AppPaths::using_fallback());
            QCOMPARE(AppPaths::default_download_dir(), folder);
            QVERIFY(!QFileInfo::exists(downloads));
            QCOMPARE(TempCleaner::current_folders(folder).program_dir, folder);
        }
        AppPaths::set_script_dir(QString());
    }

    // A portable copy whose folder cannot hold the data folder downloads into
    // the user's download folder too: the one the user's XDG settings name
    // (made when missing), not the folder it cannot write.
    void fallback_data_folder_downloads_to_the_user_download_folder()
    {
        const QString home = QDir::homePath();
        const QString named = QDir(home).filePath(QStringLiteral("التنزيلات"));
        // Qt reads the user folders from the XDG configuration folder, and
        // only outside its test mode: HOME and XDG_* are this test's own anyway.
        QStandardPaths::setTestModeEnabled(false);
        const QString user_dirs = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs"));
        write_file(user_dirs, QStringLiteral("XDG_DOWNLOAD_DIR=\"$HOME/التنزيلات\"\n").toUtf8());
        const auto restore = qScopeGuard([user_dirs] {
            QFile::remove(user_dirs);
            QStandardPaths::setTestModeEnabled(true);
            AppPaths::set_script_dir(QString());
        });
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), named);
        QVERIFY(!QFileInfo::exists(named));

        const QString program = test::TestEnvironment::make_program_dir();
        write_file(QDir(program).filePath(QStringLiteral("ffmpeg")), "not a folder");
        AppPaths::set_script_dir(program);
        QVERIFY(!AppPaths::installed());
        QVERIFY(AppPaths::using_fallback());
        QCOMPARE(AppPaths::default_download_dir(), named);
        QVERIFY(QFileInfo(named).isDir());
    }

    void first_run_files_have_exact_bytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("history") << QStringLiteral("download_history.json")
                                 << QByteArray("{\n  \"completed\": [],\n  \"failed\": []\n}");
        QTest::newRow("schedule") << QStringLiteral("schedule.json") << QByteArray("[]");
        QTest::newRow("translations") << QStringLiteral("translation_history.json") << QByteArray("[]");
    }

    void first_run_files_have_exact_bytes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString data = QDir(dir.path()).filePath(QStringLiteral("ffmpeg/bin"));
        QString error;
        QVERIFY2(ConfigFiles::create_missing(data, &error), qPrintable(error));
        QCOMPARE(read_all(QDir(data).filePath(name)), bytes);
    }

    void existing_files_are_never_touched()
    {
        QTemporaryDir dir;
        const QString history = QDir(dir.path()).filePath(QStringLiteral("download_history.json"));
        // Whatever it holds, even something that is not JSON, stays as it is.
        write_file(history, "{\"completed\": [{\"title\": \"كليب\"}], broken");
        QVERIFY(ConfigFiles::create_missing(dir.path()));
        QCOMPARE(read_all(history), QByteArray("{\"completed\": [{\"title\": \"كليب\"}], broken"));
        QCOMPARE(read_all(QDir(dir.path()).filePath(QStringLiteral("schedule.json"))), QByteArray("[]"));
        QCOMPARE(read_all(QDir(dir.path()).filePath(QStringLiteral("translation_history.json"))), QByteArray("[]"));
    }

    void a_file_that_cannot_be_created_is_reported()
    {
        QTemporaryDir dir;
        // A folder in the way of schedule.json.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("schedule.json")));
        QString error;
        QVERIFY(!ConfigFiles::create_missing(dir.path(), &error));
        QVERIFY2(error.contains(QStringLiteral("schedule.json")), qPrintable(error));
        // The one before it was still made; nothing half-written is left.
        QCOMPARE(read_all(QDir(dir.path()).filePath(QStringLiteral("download_history.json"))),
                 ConfigFiles::initial_content(QStringLiteral("download_history.json")));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
