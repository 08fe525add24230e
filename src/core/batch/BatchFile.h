#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryFile;

namespace orvex {

// The address list a playlist or batch run hands to yt-dlp, in the folder
// "Orvex_Downloader" of the system's temporary folder. Each file gets a name
// of its own ("playlist_20261215_193005_Ab3xYz.txt"), is created new with
// mode 0600, so no other user can have prepared or read it, and is removed
// when this object goes (at the end of the run, whatever its outcome). When
// that folder belongs to another user, a private folder is used instead.
class BatchFile
{
public:
    // `prefix`: "playlist" or "batch". Empty on failure, with the reason in `error`.
    static std::unique_ptr<BatchFile> create(const QString &prefix, const QByteArray &contents, QString *error);
    ~BatchFile();

    QString path() const;
    // The folder batch files go to (made when missing); empty when none can be used.
    static QString folder(QString *error = nullptr);

private:
    BatchFile() = default;
    std::unique_ptr<QTemporaryFile> file_;
};

} // namespace orvex
