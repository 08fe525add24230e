#pragma once

#include "app/Platform.h"
#include "tools/ArchiveExtractor.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QTemporaryDir;

namespace orvex {

class FileFetcher;

// Fetches an FFmpeg build archive for the platform and puts its programs into
// the data folder (ffmpeg/bin inside the folder given). The download streams
// into a fresh temporary folder; unpacking and copying run on a worker thread;
// the temporary folder is removed afterwards, whatever the outcome.
class FfmpegFetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *success_prefix = "FFmpeg installed successfully in ";
    static constexpr const char *error_prefix = "Error: ";

    // The build archive of a platform: where it lives and how it is unpacked.
    struct BuildArchive
    {
        const char *host_setting = nullptr;   // an Endpoints name
        QString path;                         // the archive's path on that host
        QString file_name;                    // the local file name
        ArchiveExtractor::Kind kind = ArchiveExtractor::Kind::Unknown;
    };

    struct UnpackResult
    {
        bool ok = false;
        QString error;
        QStringList installed;   // paths placed in the data folder (Windows, Linux: the programs)
    };

    explicit FfmpegFetcher(QObject *parent = nullptr);
    ~FfmpegFetcher() override;

    static BuildArchive build_archive(Os os = Platform::current());
    static QUrl archive_url(Os os = Platform::current());
    // ffmpeg/bin inside `destination_dir`.
    static QString data_dir_for(const QString &destination_dir);

    // Unpacks `archive_path` for a platform. Windows: extracts into `work_dir`
    // and copies every ffmpeg.exe, ffplay.exe and ffprobe.exe (any case) found
    // at any depth into `data_dir` with times and permission bits; macOS:
    // extracts straight into `data_dir`; Linux and others: extracts into
    // `work_dir` and copies the files named ffmpeg, ffplay and ffprobe with the
    // permission bits 755. A program is never visible under its final name
    // before it is complete. An archive without the programs is a success.
    // Blocking: run it off the UI thread.
    static UnpackResult unpack(const QString &archive_path, const QString &work_dir, const QString &data_dir, Os os);

    // Starts the fetch; `finished` follows exactly once with the result pair.
    // `os` chooses the archive and the unpacking (the running system by default).
    void download_ffmpeg_executable(const QString &destination_dir, Os os = Platform::current());
    bool is_running() const { return running_; }

Q_SIGNALS:
    // Percent done (0 to 100, not rounded), only when the server announced the length.
    void progress(double percent);
    void finished(bool ok, const QString &message);

private:
    void on_downloaded(bool ok, const QString &error);
    void finish(bool ok, const QString &message);

    FileFetcher *fetcher_;
    std::unique_ptr<QTemporaryDir> temp_dir_;
    QString archive_path_;
    QString data_dir_;
    Os os_ = Platform::current();
    bool running_ = false;
};

} // namespace orvex
