#pragma once

#include <QByteArray>
#include <QString>

namespace orvex {

// Unpacks a ZIP or an xz-compressed tar into a folder, keeping permission bits
// and times. Nothing is ever written outside the target folder: a member whose
// path is absolute or climbs out of the target, a link that points outside it,
// or a member that would be written through a link, stops the extraction with
// an error that names the member. Members extracted before the refused one stay
// in the target.
//
// The unpacked size is capped, so that a small archive cannot fill the disk (a
// "bomb"). What counts is the size of every member as it lands on disk: the
// size its header declares or, where more arrives than declared, what arrives
// (a header can lie), holes of sparse members included. An archive beyond the
// cap is refused before the member that crosses it is written further, and
// everything this extraction put into the target is removed again: the target
// folder itself when the extraction created it, otherwise the files it wrote
// (also those that replaced a file of the same name) and the folders it created.
class ArchiveExtractor
{
public:
    enum class Kind { Detect, Zip, TarXz, Unknown };

    // Far above any real FFmpeg build (a few hundred MB unpacked).
    static constexpr qint64 default_max_unpacked_bytes = qint64(2) * 1024 * 1024 * 1024;

    struct Result
    {
        bool ok = false;
        QString error;       // empty on success
        int entries = 0;     // members written into the target
        bool too_large = false;   // refused for the unpacked-size cap
    };

    // The kind of an archive from its first bytes (Unknown when neither).
    static Kind detect_kind(const QByteArray &head);
    // The kind of the archive file at `path` (Unknown when unreadable).
    static Kind detect_file_kind(const QString &path);

    // Extracts the whole archive into `target_dir` (created when missing).
    // `kind` Detect looks at the file's content. More than `max_unpacked_bytes`
    // in all refuses the archive (see above).
    static Result extract(const QString &archive_path, const QString &target_dir, Kind kind = Kind::Detect,
                          qint64 max_unpacked_bytes = default_max_unpacked_bytes);

    // Why a member path may not be extracted, or empty when it may. Both '/'
    // and '\' count as separators, so a name that is harmless on one system
    // cannot climb out on another.
    static QString member_path_problem(const QString &member);
    // Why a symbolic link member `member` with the link text `link_target` may
    // not be extracted, or empty when it may. A link may lead up ("..") only
    // through the member's own folders and must stay inside the target.
    static QString symlink_problem(const QString &member, const QString &link_target);
};

} // namespace orvex
