#pragma once

// Writes ZIP and xz-compressed tar archives at test time with libarchive's
// writer, so archive tests need no files checked in and no outside tools.

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

namespace orvex::test {

struct ArchiveMember
{
    enum class Type { File, Folder, Symlink, Hardlink };

    Type type = Type::File;
    QString path;          // written exactly as given: "../x" and "/abs" stay as they are
    QByteArray data;       // files only
    int mode = 0644;
    QString link;          // link text (Symlink) or linked member (Hardlink)
    qint64 mtime = 1600000000;

    static ArchiveMember file(const QString &path, const QByteArray &data, int mode = 0644,
                              qint64 mtime = 1600000000)
    {
        ArchiveMember member;
        member.path = path;
        member.data = data;
        member.mode = mode;
        member.mtime = mtime;
        return member;
    }
    static ArchiveMember folder(const QString &path, int mode = 0755)
    {
        ArchiveMember member;
        member.type = Type::Folder;
        member.path = path;
        member.mode = mode;
        return member;
    }
    static ArchiveMember symlink(const QString &path, const QString &target)
    {
        ArchiveMember member;
        member.type = Type::Symlink;
        member.path = path;
        member.link = target;
        member.mode = 0777;
        return member;
    }
    static ArchiveMember hardlink(const QString &path, const QString &target)
    {
        ArchiveMember member;
        member.type = Type::Hardlink;
        member.path = path;
        member.link = target;
        return member;
    }
};

enum class ArchiveFormat { Zip, TarXz };

// Writes `members` in order into a new archive at `path`; false on any error.
inline bool write_archive(const QString &path, ArchiveFormat format, const QList<ArchiveMember> &members)
{
    archive *out = archive_write_new();
    if (format == ArchiveFormat::Zip) {
        archive_write_set_format_zip(out);
    } else {
        archive_write_set_format_pax_restricted(out);
        archive_write_add_filter_xz(out);
    }
    bool ok = archive_write_open_filename(out, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const ArchiveMember &member : members) {
        if (!ok)
            break;
        archive_entry *entry = archive_entry_new();
        archive_entry_copy_pathname(entry, member.path.toUtf8().constData());
        archive_entry_set_mtime(entry, member.mtime, 0);
        archive_entry_set_atime(entry, member.mtime, 0);
        archive_entry_set_perm(entry, member.mode);
        switch (member.type) {
        case ArchiveMember::Type::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, member.data.size());
            break;
        case ArchiveMember::Type::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_size(entry, 0);
            break;
        case ArchiveMember::Type::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_copy_symlink(entry, member.link.toUtf8().constData());
            archive_entry_set_size(entry, 0);
            break;
        case ArchiveMember::Type::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_copy_hardlink(entry, member.link.toUtf8().constData());
            archive_entry_set_size(entry, 0);
            break;
        }
        ok = archive_write_header(out, entry) == ARCHIVE_OK;
        if (ok && member.type == ArchiveMember::Type::File && !member.data.isEmpty())
            ok = archive_write_data(out, member.data.constData(), size_t(member.data.size()))
                 == la_ssize_t(member.data.size());
        archive_entry_free(entry);
    }
    if (archive_write_close(out) != ARCHIVE_OK)
        ok = false;
    archive_write_free(out);
    return ok;
}

// A ZIP of one stored (uncompressed) member whose headers declare
// `declared_size` bytes while `data.size()` bytes follow: a header that lies.
inline bool write_lying_zip(const QString &path, const QString &member, const QByteArray &data, quint32 declared_size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    const QByteArray name = member.toUtf8();
    QByteArray bytes;
    const auto u16 = [&bytes](quint16 value) {
        bytes.append(char(value & 0xFF));
        bytes.append(char(value >> 8));
    };
    const auto u32 = [&u16](quint32 value) {
        u16(quint16(value & 0xFFFF));
        u16(quint16(value >> 16));
    };
    // The fields both headers share: version 2.0 needed, no flags, stored, no time, the
    // sizes, the name's length and no extra field.
    const auto shared_fields = [&] {
        u16(20);
        u16(0);
        u16(0);
        u16(0);
        u16(0x21);
        u32(crc);
        u32(quint32(data.size()));   // compressed: what really follows
        u32(declared_size);          // uncompressed: the lie
        u16(quint16(name.size()));
        u16(0);
    };
    // Local file header.
    u32(0x04034b50);
    shared_fields();
    bytes.append(name);
    bytes.append(data);
    const quint32 directory_offset = quint32(bytes.size());
    // Central directory entry: made by Unix 2.0, no comment, disk 0, no internal attributes,
    // a plain 0644 file, its local header at the start.
    u32(0x02014b50);
    u16(0x0314);
    shared_fields();
    u16(0);
    u16(0);
    u16(0);
    u32(quint32(0100644) << 16);
    u32(0);
    bytes.append(name);
    const quint32 directory_size = quint32(bytes.size()) - directory_offset;
    // End of central directory.
    u32(0x06054b50);
    u16(0);
    u16(0);
    u16(1);
    u16(1);
    u32(directory_size);
    u32(directory_offset);
    u16(0);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace orvex::test
