#include "tools/YtdlpLocator.h"

#include "app/AppPaths.h"
#include "app/Console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvex {

QStringList YtdlpLocator::candidate_names(Os os)
{
    const QString ext = Platform::executable_extension(os);
    return {QStringLiteral("yt-dlp") + ext, QStringLiteral("ytdlp") + ext, QStringLiteral("yt_dlp") + ext};
}

QStringList YtdlpLocator::candidate_folders(const QString &program_dir)
{
    const QDir dir(program_dir);
    return {dir.path(), dir.filePath(QStringLiteral("ffmpeg")), dir.filePath(QStringLiteral("ffmpeg/bin")),
            dir.filePath(QStringLiteral("bin")), dir.filePath(QStringLiteral("tools"))};
}

QStringList YtdlpLocator::candidates(const QString &program_dir, Os os)
{
    QStringList paths;
    const QStringList names = candidate_names(os);
    for (const QString &folder : candidate_folders(program_dir)) {
        for (const QString &name : names)
            paths.append(QDir(folder).filePath(name));
    }
    return paths;
}

QString YtdlpLocator::find_ytdlp_executable(bool silent, const QString &program_dir, const QStringList &search_paths)
{
    const QString base = program_dir.isEmpty() ? AppPaths::get_script_dir() : program_dir;
    QStringList paths = candidates(base);
    // With a read-only program folder, a fetched copy lives in the per-user data folder.
    if (program_dir.isEmpty() && AppPaths::using_fallback())
        paths.append(QDir(AppPaths::get_ffmpeg_bin_dir()).filePath(candidate_names().first()));
    for (const QString &path : std::as_const(paths)) {
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        if constexpr (!IS_WINDOWS) {
            // A copy that lost its execute bits (unpacked from an archive, say) still works after this.
            Platform::make_executable(path);
        }
        if (!silent)
            Console::line(QStringLiteral("✅ Found yt-dlp at: ") + path);
        return path;
    }

    const QString on_path = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"), search_paths);
    if (!on_path.isEmpty() && QFileInfo(on_path).isFile()) {
        if (!silent)
            Console::line(QStringLiteral("✅ Found yt-dlp in System PATH: ") + on_path);
        return on_path;
    }

    if (!silent)
        Console::line(QStringLiteral("❌ yt-dlp not found"));
    return QString();
}

} // namespace orvex
