#include "playback/PlayerFinder.h"

#include "app/Console.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace orvex {

namespace {

struct Candidate
{
    const char *path;   // Windows name; relative ones lie in the program folder
    const char *kind;
};

// The player table, in the order it is searched.
constexpr Candidate player_candidates[] = {
    {"ffmpeg/bin/ffplay.exe", "ffplay"},
    {"ffplay.exe", "ffplay"},
    {"ffmpeg/bin/mpv.exe", "mpv"},
    {"mpv.exe", "mpv"},
    {R"(C:\Program Files\mpv\mpv.exe)", "mpv"},
    {R"(C:\Program Files (x86)\mpv\mpv.exe)", "mpv"},
    {"ffmpeg/bin/vlc.exe", "vlc"},
    {"ffmpeg/bin/VLCPortable.exe", "vlc"},
    {"ffmpeg/bin/App/vlc/vlc.exe", "vlc"},
    {R"(C:\Program Files\VideoLAN\VLC\vlc.exe)", "vlc"},
    {R"(C:\Program Files (x86)\VideoLAN\VLC\vlc.exe)", "vlc"},
};

// Where the VLC launcher looks first, before the VLC rows of the player table.
constexpr const char *vlc_candidates[] = {
    "VLCPortable/App/vlc/vlc.exe",
    "ffmpeg/bin/App/vlc/vlc.exe",
    "ffmpeg/bin/VLCPortable.exe",
    "vlc.exe",
    R"(C:\Program Files\VideoLAN\VLC\vlc.exe)",
    R"(C:\Program Files (x86)\VideoLAN\VLC\vlc.exe)",
};

bool is_windows_install_path(const QString &name)
{
    return name.startsWith(QLatin1String("C:\\"));
}

// The file a candidate names on this system, or empty when it does not apply
// here. The install places under "C:\" exist on Windows only; elsewhere the
// program folder's names lose ".exe".
QString resolve(const char *candidate, const QString &program_folder, Os os)
{
    const QString name = QString::fromUtf8(candidate);
    if (is_windows_install_path(name)) {
        // Looked at only where such a path is a real absolute path.
        if (os != Os::Windows || !QDir::isAbsolutePath(name))
            return QString();
        return name;
    }
    if (program_folder.isEmpty())
        return QString();
    QString relative = name;
    if (os != Os::Windows && relative.endsWith(QLatin1String(".exe")))
        relative.chop(4);
    return QDir(program_folder).filePath(relative);
}

bool present(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString on_path(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace

PlayerFinder::Found PlayerFinder::find_player(const QString &program_folder, Os os)
{
    Found found;
    for (const Candidate &candidate : player_candidates) {
        const QString path = resolve(candidate.path, program_folder, os);
        if (present(path)) {
            found = {path, QString::fromLatin1(candidate.kind)};
            break;
        }
    }
    if (!found.found()) {
        for (const char *kind : {"ffplay", "mpv", "vlc"}) {
            const QString path = on_path(QString::fromLatin1(kind));
            if (!path.isEmpty()) {
                found = {path, QString::fromLatin1(kind)};
                break;
            }
        }
    }
    if (found.found())
        Console::line(QStringLiteral("✅ Found ") + found.kind + QStringLiteral(": ") + found.path);
    return found;
}

QString PlayerFinder::find_mpv(const QString &program_folder, Os os)
{
    QString found;
    for (const Candidate &candidate : player_candidates) {
        if (qstrcmp(candidate.kind, "mpv") != 0)
            continue;
        const QString path = resolve(candidate.path, program_folder, os);
        if (present(path)) {
            found = path;
            break;
        }
    }
    if (found.isEmpty())
        found = on_path(QStringLiteral("mpv"));
    Console::line(found.isEmpty() ? QStringLiteral("❌ mpv not found") : QStringLiteral("✅ Found mpv: ") + found);
    return found;
}

QString PlayerFinder::find_vlc(const QString &program_folder, Os os)
{
    // Its own list first, then every VLC of the player table, so that a VLC the
    // player search settled on is always one this search finds too.
    QList<const char *> names(std::begin(vlc_candidates), std::end(vlc_candidates));
    for (const Candidate &candidate : player_candidates) {
        const bool listed = std::any_of(names.cbegin(), names.cend(),
                                        [&](const char *name) { return qstrcmp(name, candidate.path) == 0; });
        if (qstrcmp(candidate.kind, "vlc") == 0 && !listed)
            names.append(candidate.path);
    }
    QString found;
    for (const char *name : names) {
        const QString path = resolve(name, program_folder, os);
        if (present(path)) {
            found = path;
            break;
        }
    }
    if (found.isEmpty())
        found = on_path(QStringLiteral("vlc"));
    Console::line(found.isEmpty() ? QStringLiteral("❌ VLC not found") : QStringLiteral("✅ Found VLC at: ") + found);
    return found;
}

} // namespace orvex
