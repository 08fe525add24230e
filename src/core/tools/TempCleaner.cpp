#include "tools/TempCleaner.h"

#include "app/AppPaths.h"
#include "app/Console.h"
#include "app/Platform.h"
#include "download/ByteFormat.h"
#include "tools/OpenFileSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace orvex {

namespace {

using Scope = TempFileRules::Scope;

// Paths compare without regard to case where the usual file systems do.
QString path_key(const QString &path)
{
    if constexpr (IS_WINDOWS || IS_MAC)
        return path.toCaseFolded();
    return path;
}

// True when `key` names `folder_key` or something below it.
bool is_inside(const QString &key, const QString &folder_key)
{
    if (key == folder_key)
        return true;
    if (folder_key.endsWith(QLatin1Char('/')))
        return key.startsWith(folder_key);
    return key.size() > folder_key.size() && key.startsWith(folder_key) && key.at(folder_key.size()) == QLatin1Char('/');
}

bool is_link(const QFileInfo &info)
{
    return info.isSymLink() || info.isJunction();
}

QString join(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool usable_base(const QString &folder)
{
    return !folder.isEmpty() && !QDir::isRelativePath(folder);
}

QString canonical_folder(const QString &folder)
{
    if (!usable_base(folder))
        return QString();
    const QFileInfo info(folder);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

// The real path of `name` inside `base`, when that is a folder and not a link.
QString canonical_subfolder(const QString &base, const QString &name)
{
    const QString real_base = canonical_folder(base);
    if (real_base.isEmpty())
        return QString();
    const QString candidate = join(real_base, name);
    const QFileInfo info(candidate);
    if (is_link(info) || !info.isDir())
        return QString();
    return candidate;
}

// Which folders decide the scope of a path: the deepest one that holds it.
class ScopeMap
{
public:
    // The program's own folder is the only own one: the `temp` folders of the program and
    // download folders are the user's (the program never makes nor writes them), so they
    // share the scope of the folder they lie in.
    explicit ScopeMap(const TempCleaner::Folders &folders)
    {
        add(canonical_subfolder(folders.system_temp, TempCleaner::own_temp_folder_name()), Scope::Own);
        for (const QString &base : {folders.system_temp, folders.program_dir, folders.download_dir})
            add(canonical_folder(base), Scope::Shared);
    }

    Scope scope_of(const QString &path) const
    {
        const QString key = path_key(path);
        qsizetype best = -1;
        Scope scope = Scope::Shared;
        for (const auto &[folder_key, folder_scope] : markers_) {
            if (!is_inside(key, folder_key))
                continue;
            if (folder_key.size() > best) {
                best = folder_key.size();
                scope = folder_scope;
            } else if (folder_key.size() == best && folder_scope == Scope::Shared) {
                scope = Scope::Shared;
            }
        }
        return scope;
    }

private:
    void add(const QString &folder, Scope scope)
    {
        if (!folder.isEmpty())
            markers_.append({path_key(folder), scope});
    }

    QList<std::pair<QString, Scope>> markers_;
};

const QDir::Filters listing = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;

// Calls `on_file` for every regular file below `root`. Links are passed over, never
// followed; folders whose key is in `skipped` are not entered.
template<typename OnFile>
void walk_files(const QString &root, const QSet<QString> &skipped, OnFile on_file)
{
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString folder = pending.takeLast();
        const QFileInfoList entries = QDir(folder).entryInfoList(listing, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            if (is_link(entry))
                continue;
            if (entry.isDir()) {
                if (!skipped.contains(path_key(entry.filePath())))
                    pending.append(entry.filePath());
            } else if (entry.isFile()) {
                on_file(entry);
            }
        }
    }
}

void say(TempCleaner::Result &result, const QString &line)
{
    Console::line(line);
    result.console_lines.append(line);
}

// Removes, deepest first, every folder below `folder` that lies in the own temporary
// folder and is empty when its turn comes. `folder` itself stays.
void remove_empty_below(const QString &folder, const ScopeMap &scopes, TempCleaner::Result &result)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (is_link(entry) || !entry.isDir())
            continue;
        const QString path = entry.filePath();
        remove_empty_below(path, scopes, result);
        // rmdir removes only an empty folder, so nothing that arrived meanwhile is lost.
        if (scopes.scope_of(path) == Scope::Own && QDir().rmdir(path)) {
            ++result.folders_removed;
            say(result, QStringLiteral("🗑️ Deleted empty folder: ") + path);
        }
    }
}

} // namespace

TempCleaner::Folders TempCleaner::current_folders(const QString &download_dir)
{
    // An installed program's folder is the system's (/usr/bin): nothing of
    // the program's runs or downloads is ever left there, so it is not searched.
    const QString program_dir = AppPaths::installed() ? QString() : AppPaths::get_script_dir();
    return Folders{QDir::tempPath(), program_dir, download_dir, {}};
}

QList<TempCleaner::SearchFolder> TempCleaner::search_folders(const Folders &folders)
{
    struct Candidate
    {
        QString base;
        QString name; // empty: the base folder itself
        Scope scope;  // where nothing else decides
    };
    const Candidate candidates[] = {
        {folders.system_temp, own_temp_folder_name(), Scope::Own},
        {folders.program_dir, QStringLiteral("temp"), Scope::Shared},
        {folders.download_dir, QStringLiteral("temp"), Scope::Shared},
        {folders.system_temp, QString(), Scope::Shared},
        {folders.program_dir, QString(), Scope::Shared},
    };

    const ScopeMap scopes(folders);
    QList<SearchFolder> list;
    QSet<QString> seen;
    for (const Candidate &candidate : candidates) {
        if (!usable_base(candidate.base))
            continue;
        const QString base = QDir::cleanPath(candidate.base);
        SearchFolder folder;
        folder.scope = candidate.scope;
        if (candidate.name.isEmpty()) {
            folder.path = base;
            folder.canonical = canonical_folder(base);
        } else {
            folder.path = join(base, candidate.name);
            folder.canonical = canonical_subfolder(base, candidate.name);
        }
        if (folder.exists())
            folder.scope = scopes.scope_of(folder.canonical);
        const QString key = path_key(folder.exists() ? folder.canonical : folder.path);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        list.append(folder);
    }
    return list;
}

TempCleaner::Plan TempCleaner::plan(const Folders &folders, const QDateTime &now)
{
    const ScopeMap scopes(folders);
    Plan plan;
    QList<NotedFile> candidates;
    QSet<QString> walked; // roots already walked: later walks do not enter them again
    QSet<QString> noted;
    for (const SearchFolder &folder : search_folders(folders)) {
        if (!folder.exists())
            continue;
        plan.searched.append(folder);
        walk_files(folder.canonical, walked, [&](const QFileInfo &file) {
            const QString path = file.filePath();
            const QString key = path_key(path);
            if (noted.contains(key))
                return;
            const Scope scope = scopes.scope_of(path);
            if (!TempFileRules::is_temporary(file.fileName(), scope, file.lastModified(), now))
                return;
            noted.insert(key);
            candidates.append(NotedFile{path, file.fileName(), file.size(), scope});
        });
        walked.insert(path_key(folder.canonical));
    }

    // The kept prefixes as the walks write paths: the folder part by its real path.
    QStringList kept;
    for (const QString &prefix : folders.kept_prefixes) {
        const QFileInfo info(prefix);
        const QString folder = QFileInfo(info.path()).canonicalFilePath();
        if (!folder.isEmpty() && !info.fileName().isEmpty())
            kept.append(QDir(folder).filePath(info.fileName()));
    }
    const auto is_kept = [&kept](const QString &path) {
        return std::any_of(kept.begin(), kept.end(), [&path](const QString &prefix) { return path.startsWith(prefix); });
    };

    // Taken after the walks, so the picture of open files is as fresh as it can be when
    // the deletions start.
    const OpenFileSet open_files = OpenFileSet::scan();
    for (const NotedFile &file : std::as_const(candidates)) {
        if (is_kept(file.path))
            continue;
        if (open_files.in_use(file.path))
            plan.in_use.append(file.path);
        else
            plan.files.append(file);
    }
    return plan;
}

TempCleaner::Result TempCleaner::run(const Folders &folders, const QDateTime &now)
{
    Result result;
    const Plan noted = plan(folders, now);
    result.files_in_use = int(noted.in_use.size());
    for (const SearchFolder &folder : noted.searched)
        say(result, QStringLiteral("🔍 البحث في: ") + folder.path);

    for (const NotedFile &file : noted.files) {
        const QFileInfo now_info(file.path);
        // Gone since the walk, or replaced by something that is not a plain file: leave it.
        if (is_link(now_info) || !now_info.isFile())
            continue;
        QFile doomed(file.path);
        if (doomed.remove()) {
            ++result.files_deleted;
            result.bytes_freed += file.size;
            say(result, QStringLiteral("🗑️ تم الحذف: ") + file.name + QStringLiteral(" (")
                            + ByteFormat::format_bytes(file.size) + QLatin1Char(')'));
        } else if (QFileInfo::exists(file.path)) {
            ++result.errors;
            say(result, QStringLiteral("⚠️ لا يمكن حذف ") + file.path + QStringLiteral(": ") + doomed.errorString());
        }
    }

    // Empty folders go only inside the own temporary folder. It is cleared below itself,
    // and as it lies inside another search folder (the system's temporary folder) it goes
    // too once it is empty, as the program makes it again whenever it needs it.
    const ScopeMap scopes(folders);
    QList<SearchFolder> nested;
    for (const SearchFolder &folder : noted.searched) {
        if (folder.scope != Scope::Own)
            continue;
        remove_empty_below(folder.canonical, scopes, result);
        const QString key = path_key(folder.canonical);
        const bool inside_another = std::any_of(noted.searched.cbegin(), noted.searched.cend(), [&](const SearchFolder &outer) {
            const QString outer_key = path_key(outer.canonical);
            return outer_key != key && is_inside(key, outer_key);
        });
        if (inside_another)
            nested.append(folder);
    }
    std::sort(nested.begin(), nested.end(),
              [](const SearchFolder &a, const SearchFolder &b) { return a.canonical.size() > b.canonical.size(); });
    for (const SearchFolder &folder : std::as_const(nested)) {
        if (QDir().rmdir(folder.canonical)) {
            ++result.folders_removed;
            say(result, QStringLiteral("🗑️ Deleted empty folder: ") + folder.canonical);
        }
    }
    return result;
}

} // namespace orvex
