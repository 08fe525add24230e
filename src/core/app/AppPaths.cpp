#include "app/AppPaths.h"

#include "app/ConfigFiles.h"
#include "app/Console.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace orvex {

namespace {

QMutex paths_mutex;
QString script_dir_override;
// The data folder chosen for the current program folder, once decided.
QString resolved_for_script_dir;
QString resolved_data_dir;
bool resolved_is_fallback = false;

bool ensure_writable_dir(const QString &path)
{
    QDir dir(path);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return false;
    // Existence is not enough: a read-only mount or missing rights show only on a write.
    QTemporaryFile probe(dir.filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

QString script_dir_locked()
{
    if (!script_dir_override.isEmpty())
        return script_dir_override;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

bool installed_in(const QString &script_dir)
{
    const QDir bin(script_dir);
    if (bin.dirName() != QStringLiteral("bin"))
        return false;
    const QString share = QDir::cleanPath(bin.filePath(QStringLiteral("../share")));
    return QFileInfo::exists(share + QStringLiteral("/applications/org.orvex.DownloaderPro.desktop"))
           || QFileInfo::exists(share + QStringLiteral("/metainfo/org.orvex.DownloaderPro.metainfo.xml"));
}

// A data folder that exists but cannot be written still holds the user's
// language and histories: the per-user folder starts from them. Fetched tools
// stay where they are; the locators look in the program folder too.
void carry_over_state(const QString &from, const QString &to)
{
    QStringList problems;
    const QStringList copied = ConfigFiles::carry_over(from, to, &problems);
    if (!copied.isEmpty())
        Console::line(QStringLiteral("📌 Carried over ") + copied.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                      + from + QStringLiteral(" to ") + to);
    for (const QString &problem : std::as_const(problems))
        Console::line(QStringLiteral("⚠️ Cannot carry over ") + problem);
}

} // namespace

QString AppPaths::get_script_dir()
{
    QMutexLocker locker(&paths_mutex);
    return script_dir_locked();
}

void AppPaths::set_script_dir(const QString &path)
{
    QMutexLocker locker(&paths_mutex);
    script_dir_override = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    resolved_for_script_dir.clear();
    resolved_data_dir.clear();
    resolved_is_fallback = false;
}

QString AppPaths::primary_data_dir()
{
    return QDir(get_script_dir()).filePath(QStringLiteral("ffmpeg/bin"));
}

QString AppPaths::fallback_data_dir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".orvex-downloader-pro"));
    return QDir(base).filePath(QStringLiteral("ffmpeg/bin"));
}

QString AppPaths::get_ffmpeg_bin_dir()
{
    QMutexLocker locker(&paths_mutex);
    const QString script_dir = script_dir_locked();
    if (resolved_for_script_dir == script_dir && !resolved_data_dir.isEmpty()) {
        // Decided before: only recreate the folder if it went away meanwhile.
        QDir().mkpath(resolved_data_dir);
        return resolved_data_dir;
    }

    const QString primary = QDir(script_dir).filePath(QStringLiteral("ffmpeg/bin"));
    QString chosen = primary;
    bool fallback = false;
    if (installed_in(script_dir)) {
        // Nothing of the user's belongs beside an installed program, writable or not.
        chosen = fallback_data_dir();
        fallback = true;
        if (ensure_writable_dir(chosen))
            Console::line(QStringLiteral("📌 Installed program: settings and tools are kept in: ") + chosen);
        else
            Console::line(QStringLiteral("❌ Cannot create the data folder ") + chosen
                          + QStringLiteral("; settings will not be saved"));
    } else if (!ensure_writable_dir(primary)) {
        const QString alternative = fallback_data_dir();
        if (ensure_writable_dir(alternative)) {
            chosen = alternative;
            fallback = true;
            Console::line(QStringLiteral("⚠️ The program folder is not writable (") + primary
                          + QStringLiteral("); settings and tools are kept in: ") + alternative);
            carry_over_state(primary, alternative);
        } else {
            Console::line(QStringLiteral("❌ Cannot create a data folder in ") + primary + QStringLiteral(" or ")
                          + alternative + QStringLiteral("; settings will not be saved"));
        }
    }
    resolved_for_script_dir = script_dir;
    resolved_data_dir = chosen;
    resolved_is_fallback = fallback;
    return chosen;
}

QString AppPaths::get_config_file_path(const QString &filename)
{
    return QDir(get_ffmpeg_bin_dir()).filePath(filename);
}

bool AppPaths::using_fallback()
{
    get_ffmpeg_bin_dir();
    QMutexLocker locker(&paths_mutex);
    return resolved_is_fallback;
}

bool AppPaths::installed()
{
    return installed_in(get_script_dir());
}

QString AppPaths::default_download_dir()
{
    if (!using_fallback())
        return get_script_dir();
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && QDir().mkpath(downloads))
        return downloads;
    return QDir::homePath();
}

} // namespace orvex
