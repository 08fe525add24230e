#include "tools/FfmpegLocator.h"

#include "app/AppPaths.h"
#include "app/Console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvex {

QStringList FfmpegLocator::candidates(const QString &program_dir, Os os)
{
    const QString name = QStringLiteral("ffmpeg") + Platform::executable_extension(os);
    QString bare = name;
    bare.remove(QStringLiteral(".exe"));
    const QDir base(program_dir);
    QStringList paths;
    for (const QString &folder : {base.filePath(QStringLiteral("ffmpeg/bin")), base.path(),
                                  base.filePath(QStringLiteral("bin")), base.filePath(QStringLiteral("tools")),
                                  base.filePath(QStringLiteral("ffmpeg"))}) {
        const QDir dir(folder);
        paths.append(dir.filePath(name));
        paths.append(dir.filePath(bare));
    }
    return paths;
}

QString FfmpegLocator::find_ffmpeg_executable(const QString &program_dir, const QStringList &search_paths)
{
    const QString base = program_dir.isEmpty() ? AppPaths::get_script_dir() : program_dir;
    QStringList paths = candidates(base);
    // With a read-only program folder, fetched programs live in the per-user data folder.
    if (program_dir.isEmpty() && AppPaths::using_fallback())
        paths.append(QDir(AppPaths::get_ffmpeg_bin_dir()).filePath(QStringLiteral("ffmpeg") + Platform::executable_extension()));
    for (const QString &path : std::as_const(paths)) {
        if (!QFileInfo(path).isFile())
            continue;
        if constexpr (!IS_WINDOWS) {
            // Unpacked copies may lack their execute bits; a failure here is not fatal.
            Platform::make_executable(path);
        }
        Console::line(QStringLiteral("✅ Found FFmpeg at: ") + path);
        return path;
    }

    const QString on_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"), search_paths);
    if (!on_path.isEmpty()) {
        Console::line(QStringLiteral("✅ Found FFmpeg in PATH: ") + on_path);
        return on_path;
    }

    Console::line(QStringLiteral("❌ FFmpeg not found"));
    return QString();
}

QString FfmpegLocator::ffmpeg_folder(const QString &ffmpeg_path)
{
    if (ffmpeg_path.isEmpty())
        return QString();
    return QFileInfo(ffmpeg_path).path();
}

QString FfmpegLocator::ffplay_path(const QString &ffmpeg_path, Os os)
{
    if (ffmpeg_path.isEmpty())
        return QString();
    return QDir(ffmpeg_folder(ffmpeg_path)).filePath(QStringLiteral("ffplay") + Platform::executable_extension(os));
}

} // namespace orvex
