#include "tools/ArchiveExtractor.h"

#include "download/ByteFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace orvex {

namespace {

struct ReadDeleter
{
    void operator()(archive *a) const { archive_read_free(a); }
};
struct WriteDeleter
{
    void operator()(archive *a) const { archive_write_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadDeleter>;
using WriteArchive = std::unique_ptr<archive, WriteDeleter>;

// Path components without empty and "." ones; '\' separates as '/' does.
QStringList components(const QString &path)
{
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString &part : unified.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return parts;
}

bool is_absolute(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')) || drive.match(path).hasMatch();
}

QString libarchive_error(archive *a)
{
    const char *text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

QString entry_pathname(archive_entry *entry)
{
#ifdef Q_OS_WIN
    if (const wchar_t *wide = archive_entry_pathname_w(entry))
        return QString::fromWCharArray(wide);
#endif
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry))
        return QFile::decodeName(raw);
    return QString();
}

QString entry_symlink(archive_entry *entry)
{
#ifdef Q_OS_WIN
    if (const wchar_t *wide = archive_entry_symlink_w(entry))
        return QString::fromWCharArray(wide);
#endif
    if (const char *utf8 = archive_entry_symlink_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_symlink(entry))
        return QFile::decodeName(raw);
    return QString();
}

// The hard link's target member, or a null string when the entry is no hard link.
QString entry_hardlink(archive_entry *entry)
{
#ifdef Q_OS_WIN
    if (const wchar_t *wide = archive_entry_hardlink_w(entry))
        return QString::fromWCharArray(wide);
#endif
    if (const char *utf8 = archive_entry_hardlink_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_hardlink(entry))
        return QFile::decodeName(raw);
    return QString();
}

void set_entry_pathname(archive_entry *entry, const QString &path)
{
#ifdef Q_OS_WIN
    archive_entry_copy_pathname_w(entry, QDir::toNativeSeparators(path).toStdWString().c_str());
#else
    archive_entry_copy_pathname(entry, QFile::encodeName(path).constData());
#endif
}

void set_entry_hardlink(archive_entry *entry, const QString &path)
{
#ifdef Q_OS_WIN
    archive_entry_copy_hardlink_w(entry, QDir::toNativeSeparators(path).toStdWString().c_str());
#else
    archive_entry_copy_hardlink(entry, QFile::encodeName(path).constData());
#endif
}

ArchiveExtractor::Result failure(const QString &error, int entries = 0)
{
    ArchiveExtractor::Result result;
    result.error = error;
    result.entries = entries;
    return result;
}

QString refused(const QString &member, const QString &problem)
{
    return QStringLiteral("refused archive member \"") + member + QStringLiteral("\": ") + problem;
}

// The first folder of `path` (itself or one above it) that does not exist yet: the one that
// making the path creates. Empty when the path exists.
QString first_missing_folder(const QString &path)
{
    QString missing;
    for (QFileInfo info(QFileInfo(path).absoluteFilePath()); !info.exists() && !info.isSymLink();
         info = QFileInfo(info.absolutePath())) {
        missing = info.absoluteFilePath();
        if (info.isRoot())
            break;
    }
    return missing;
}

// What one extraction puts into a target folder that existed before, so that a refused
// archive can be taken out again: the files (and links) it writes and the folders it creates.
class Unpacked
{
public:
    explicit Unpacked(const QString &root) : root_(root) {}

    // Before the member at `parts` below the root is written.
    void note(const QStringList &parts, bool is_folder)
    {
        QString path = root_;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            path += QLatin1Char('/') + parts.at(i);
            const QFileInfo info(path);
            const bool created = !info.exists() && !info.isSymLink();
            if (i + 1 < parts.size() || is_folder) {
                if (created)
                    folders_.append(path);   // the writer makes the folders a member needs
            } else {
                files_.append(path);
            }
        }
    }

    void remove() const
    {
        for (const QString &file : files_) {
            if (in_place(file))
                QFile::remove(file);   // a link goes, not what it points at
        }
        QStringList folders = folders_;
        std::sort(folders.begin(), folders.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (const QString &folder : std::as_const(folders)) {
            const QFileInfo info(folder);
            // Whatever is below a folder made here came from the archive; removeRecursively
            // takes links away without entering them.
            if (in_place(folder) && info.isDir() && !info.isSymLink())
                QDir(folder).removeRecursively();
        }
    }

private:
    // Still at the path where it was written: no folder on the way has become a link since.
    static bool in_place(const QString &path)
    {
        const QFileInfo info(path);
        return QFileInfo(info.absolutePath()).canonicalFilePath() == info.absolutePath();
    }

    QString root_;
    QStringList files_;
    QStringList folders_;
};

} // namespace

ArchiveExtractor::Kind ArchiveExtractor::detect_kind(const QByteArray &head)
{
    // Local file header, or the end record of an empty archive.
    if (head.startsWith(QByteArrayLiteral("PK\x03\x04")) || head.startsWith(QByteArrayLiteral("PK\x05\x06")))
        return Kind::Zip;
    if (head.startsWith(QByteArrayLiteral("\xFD" "7zXZ\x00")))
        return Kind::TarXz;
    return Kind::Unknown;
}

ArchiveExtractor::Kind ArchiveExtractor::detect_file_kind(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Kind::Unknown;
    return detect_kind(file.read(8));
}

QString ArchiveExtractor::member_path_problem(const QString &member)
{
    if (is_absolute(member))
        return QStringLiteral("it is an absolute path");
    int depth = 0;
    bool has_dot_dot = false;
    for (const QString &part : components(member)) {
        if (part == QLatin1String("..")) {
            has_dot_dot = true;
            if (--depth < 0)
                return QStringLiteral("it climbs out of the target folder");
        } else {
            ++depth;
        }
    }
    if (has_dot_dot)
        return QStringLiteral("it contains a \"..\" component");
    return QString();
}

QString ArchiveExtractor::symlink_problem(const QString &member, const QString &link_target)
{
    if (link_target.isEmpty())
        return QStringLiteral("it is a link without a target");
    if (is_absolute(link_target))
        return QStringLiteral("it is a link to an absolute path (") + link_target + QLatin1Char(')');
    // ".." is resolved by the system against what a name really is; after a
    // name that may itself be a link it could lead anywhere, so it may only
    // lead up through the link's own folders, which are real folders.
    const qsizetype folder_depth = components(member).size() - 1;
    qsizetype ups = 0;
    bool descending = false;
    for (const QString &part : components(link_target)) {
        if (part == QLatin1String("..")) {
            if (descending)
                return QStringLiteral("it is a link that leads up after entering a folder (") + link_target
                       + QLatin1Char(')');
            ++ups;
        } else {
            descending = true;
        }
    }
    if (ups > folder_depth)
        return QStringLiteral("it is a link pointing outside the target folder (") + link_target + QLatin1Char(')');
    return QString();
}

ArchiveExtractor::Result ArchiveExtractor::extract(const QString &archive_path, const QString &target_dir, Kind kind,
                                                   qint64 max_unpacked_bytes)
{
    if (!QFileInfo(archive_path).isFile())
        return failure(QStringLiteral("archive not found: ") + archive_path);
    if (kind == Kind::Detect)
        kind = detect_file_kind(archive_path);
    if (kind == Kind::Unknown)
        return failure(QStringLiteral("not a ZIP or xz-compressed tar archive: ") + archive_path);

    const QString missing_folder = first_missing_folder(target_dir);
    if (!QDir().mkpath(target_dir))
        return failure(QStringLiteral("cannot create folder ") + target_dir);
    // Without links in the target's own path, the link checks of the writer
    // below only ever concern what the archive itself puts there.
    const QString root = QFileInfo(target_dir).canonicalFilePath();
    if (root.isEmpty())
        return failure(QStringLiteral("cannot resolve folder ") + target_dir);
    const QString created_folder = missing_folder.isEmpty() ? QString() : QFileInfo(missing_folder).canonicalFilePath();
    Unpacked unpacked(root);

    ReadArchive in(archive_read_new());
    if (kind == Kind::Zip) {
        archive_read_support_format_zip(in.get());
    } else {
        archive_read_support_filter_xz(in.get());
        archive_read_support_format_tar(in.get());
    }
#ifdef Q_OS_WIN
    const int opened = archive_read_open_filename_w(
        in.get(), QDir::toNativeSeparators(archive_path).toStdWString().c_str(), 64 * 1024);
#else
    const int opened = archive_read_open_filename(in.get(), QFile::encodeName(archive_path).constData(), 64 * 1024);
#endif
    if (opened != ARCHIVE_OK)
        return failure(QStringLiteral("cannot open archive ") + archive_path + QStringLiteral(": ")
                       + libarchive_error(in.get()));

    // Every member is given an absolute path below `root` after the checks
    // here, so the writer's own refusal of absolute paths cannot be used (it
    // would need a change of the process-wide working folder); the checks of
    // member_path_problem take its place. The writer still refuses ".." and
    // writing through links, and replaces files under a temporary name.
    WriteArchive out(archive_write_disk_new());
    archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM
                                                  | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                  | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SAFE_WRITES);

    // Refuses the archive for its size, taking out everything it put into the target.
    const auto too_large = [&](const QString &member) {
        out.reset();   // the writer finishes the member it holds, which goes with the rest
        if (!created_folder.isEmpty())
            QDir(created_folder).removeRecursively();
        else
            unpacked.remove();
        Result result = failure(QStringLiteral("refused archive %1: it unpacks to more than %2, the limit for one "
                                               "archive (reached at member \"%3\")")
                                    .arg(QFileInfo(archive_path).fileName(),
                                         ByteFormat::format_bytes(max_unpacked_bytes), member));
        result.too_large = true;
        return result;
    };

    int written = 0;
    qint64 unpacked_bytes = 0;   // the members so far, as they lie on disk
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(in.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return failure(QStringLiteral("cannot read archive ") + archive_path + QStringLiteral(": ")
                               + libarchive_error(in.get()),
                           written);

        const QString member = entry_pathname(entry);
        if (member.isEmpty())
            return failure(QStringLiteral("archive member without a usable name in ") + archive_path, written);
        const QString problem = member_path_problem(member);
        if (!problem.isEmpty())
            return failure(refused(member, problem), written);
        const QStringList parts = components(member);
        if (parts.isEmpty()) {
            // "./": the target folder itself.
            archive_read_data_skip(in.get());
            continue;
        }

        const auto type = archive_entry_filetype(entry);
        const QString hardlink = entry_hardlink(entry);
        if (!hardlink.isNull()) {
            const QString link_problem = member_path_problem(hardlink);
            if (!link_problem.isEmpty() || components(hardlink).isEmpty())
                return failure(refused(member, QStringLiteral("it is a hard link to \"") + hardlink
                                                   + QStringLiteral("\", which is outside the target folder")),
                               written);
            set_entry_hardlink(entry, root + QLatin1Char('/') + components(hardlink).join(QLatin1Char('/')));
        } else if (type == AE_IFLNK) {
            const QString link_problem = symlink_problem(member, entry_symlink(entry));
            if (!link_problem.isEmpty())
                return failure(refused(member, link_problem), written);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            // Devices, pipes and sockets have no place in a program archive.
            archive_read_data_skip(in.get());
            continue;
        }

        set_entry_pathname(entry, root + QLatin1Char('/') + parts.join(QLatin1Char('/')));
        // No set-id bits; folders stay usable (and removable) by their owner, files readable.
        const auto permissions = archive_entry_perm(entry) & 0777;
        if (type == AE_IFDIR)
            archive_entry_set_perm(entry, permissions | 0700);
        else if (type == AE_IFREG)
            archive_entry_set_perm(entry, permissions | 0400);

        // Refused before anything of it is written when its header already says too much.
        const qint64 declared = archive_entry_size_is_set(entry) ? std::max<qint64>(archive_entry_size(entry), 0) : 0;
        if (declared > max_unpacked_bytes - unpacked_bytes)
            return too_large(member);
        unpacked.note(parts, type == AE_IFDIR);

        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN)
            return failure(QStringLiteral("cannot extract \"") + member + QStringLiteral("\": ")
                               + libarchive_error(out.get()),
                           written);
        qint64 extent = declared;   // how far the member reaches on disk
        for (;;) {
            const void *buffer = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int read = archive_read_data_block(in.get(), &buffer, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read < ARCHIVE_WARN)
                return failure(QStringLiteral("cannot read \"") + member + QStringLiteral("\": ")
                                   + libarchive_error(in.get()),
                               written);
            // More than the header declared: what arrives counts, before it is written.
            extent = std::max(extent, qint64(offset) + qint64(size));
            if (extent > max_unpacked_bytes - unpacked_bytes)
                return too_large(member);
            if (archive_write_data_block(out.get(), buffer, size, offset) < ARCHIVE_WARN)
                return failure(QStringLiteral("cannot write \"") + member + QStringLiteral("\": ")
                                   + libarchive_error(out.get()),
                               written);
        }
        if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
            return failure(QStringLiteral("cannot finish \"") + member + QStringLiteral("\": ")
                               + libarchive_error(out.get()),
                           written);
        unpacked_bytes += extent;
        ++written;
    }

    // Folder times and permissions are applied here, after their contents.
    if (archive_write_close(out.get()) < ARCHIVE_WARN)
        return failure(QStringLiteral("cannot finish extraction into ") + target_dir + QStringLiteral(": ")
                           + libarchive_error(out.get()),
                       written);
    Result result;
    result.ok = true;
    result.entries = written;
    return result;
}

} // namespace orvex
