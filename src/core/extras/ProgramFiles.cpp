#include "extras/ProgramFiles.h"

#include "app/AppIcon.h"
#include "app/AppPaths.h"
#include "app/Platform.h"
#include "tools/FfmpegLocator.h"
#include "tools/YtdlpLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace orvex {

namespace {

// One spelling per place: absolute, cleaned, links resolved where the place
// exists, and in one case where the system ignores case.
QString program_files_key(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    QString key = info.canonicalFilePath();
    if (key.isEmpty()) {
        // Not there (yet): its folder's spelling, and its own name.
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        key = folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : QDir(folder).filePath(info.fileName());
    }
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    key = key.toLower();
#endif
    return key;
}

bool program_files_inside(const QString &path, const QString &folder)
{
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/')
           || (folder.endsWith(u'/') && path.startsWith(folder));
}

// Shared libraries and the Qt set-up file that a deployed program keeps beside its executable.
bool program_files_library(const QString &name)
{
    static const QRegularExpression library(QStringLiteral(R"((\.dll|\.dylib|\.so(\.\d+)*)$|^qt\.conf$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return library.match(name).hasMatch();
}

} // namespace

ProgramFiles::ProgramFiles(const QString &executable, const QString &program_dir, const QStringList &data_dirs,
                           const QStringList &tools)
{
    const auto add_file = [this](const QString &path) {
        const QString key = program_files_key(path);
        if (!key.isEmpty() && !files_.contains(key))
            files_.append(key);
    };
    add_file(executable);
    executable_dir_ = executable.isEmpty() ? QString() : program_files_key(QFileInfo(executable).absolutePath());
    for (const QString &data_dir : data_dirs) {
        const QString key = program_files_key(data_dir);
        if (!key.isEmpty() && !folders_.contains(key))
            folders_.append(key);
    }
    QStringList programs = tools;
    if (!program_dir.isEmpty()) {
        programs += YtdlpLocator::candidates(program_dir);
        programs += FfmpegLocator::candidates(program_dir);
        // The icon files the window looks for, packaged or not.
        for (const bool packaged : {false, true}) {
            AppIcon::Places places;
            places.packaged = packaged;
            places.executable_dir = executable_dir_;
            places.program_dir = program_dir;
            for (const AppIcon::Source &source : AppIcon::plan(Platform::current(), places).sources) {
                if (source.kind == AppIcon::Source::Kind::File)
                    add_file(source.path);
            }
        }
    }
    const QString extension = Platform::executable_extension();
    for (const QString &program : std::as_const(programs)) {
        if (program.isEmpty())
            continue;
        add_file(program);
        // The players and the probe come with ffmpeg, in its folder.
        if (QFileInfo(program).fileName().startsWith(QLatin1String("ffmpeg"))) {
            const QDir folder = QFileInfo(program).dir();
            for (const char *name : {"ffplay", "ffprobe"}) {
                add_file(folder.filePath(QLatin1String(name)));
                if (!extension.isEmpty())
                    add_file(folder.filePath(QLatin1String(name) + extension));
            }
        }
    }
}

ProgramFiles ProgramFiles::of_this_program(const QString &ytdlp_path, const QString &ffmpeg_path)
{
    return ProgramFiles(QCoreApplication::applicationFilePath(), AppPaths::get_script_dir(),
                        {AppPaths::primary_data_dir(), AppPaths::get_ffmpeg_bin_dir()}, {ytdlp_path, ffmpeg_path});
}

bool ProgramFiles::owns(const QString &path) const
{
    const QString key = program_files_key(path);
    if (key.isEmpty())
        return false;
    if (files_.contains(key))
        return true;
    for (const QString &folder : folders_) {
        // The data folder, what it holds, and the folders on the way to it.
        if (program_files_inside(key, folder) || program_files_inside(folder, key))
            return true;
    }
    for (const QString &file : files_) {
        // A folder that holds one of the program's files.
        if (program_files_inside(file, key))
            return true;
    }
    const QFileInfo info(key);
    return !executable_dir_.isEmpty() && info.path() == executable_dir_ && program_files_library(info.fileName());
}

} // namespace orvex
