#include "tools/FfmpegFetcher.h"

#include "app/Console.h"
#include "app/Endpoints.h"
#include "net/FileFetcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>
#include <system_error>

namespace orvex {

namespace {

const QFile::Permissions mode_755 = Platform::executable_permissions();

std::filesystem::path fs_path(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Files below `dir`, top-down: a folder's files (by name) before its subfolders
// (by name). Links to files are taken only when they lead to a file inside `root`;
// linked folders are not entered.
void walk(const QString &dir, const QString &root, QStringList &files)
{
    const QDir folder(dir);
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (info.isSymLink()) {
            const QString target = info.canonicalFilePath();
            if (target.isEmpty() || !target.startsWith(root + QLatin1Char('/')) || !QFileInfo(target).isFile())
                continue;
        }
        files.append(info.absoluteFilePath());
    }
    for (const QFileInfo &info :
         folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name))
        walk(info.absoluteFilePath(), root, files);
}

// Copies `source` to `destination` through a temporary file in the same
// folder that replaces the destination only once complete, with the source's
// times and the given permission bits.
QString copy_program(const QString &source, const QString &destination, QFile::Permissions permissions)
{
    const QFileInfo source_info(source);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + source + QStringLiteral(": ") + in.errorString();

    const QFileInfo destination_info(destination);
    QTemporaryFile out(destination_info.absolutePath() + QStringLiteral("/.") + destination_info.fileName()
                       + QStringLiteral(".part-XXXXXX"));
    if (!out.open())
        return QStringLiteral("cannot write in ") + destination_info.absolutePath() + QStringLiteral(": ")
               + out.errorString();
    while (!in.atEnd()) {
        const QByteArray block = in.read(256 * 1024);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return QStringLiteral("cannot read ") + source + QStringLiteral(": ") + in.errorString();
        if (out.write(block) != block.size())
            return QStringLiteral("cannot write ") + destination + QStringLiteral(": ") + out.errorString();
    }
    if (!out.flush())
        return QStringLiteral("cannot write ") + destination + QStringLiteral(": ") + out.errorString();
    if (!out.setPermissions(permissions))
        return QStringLiteral("cannot set the permissions of ") + destination;
    out.setFileTime(source_info.lastRead(), QFileDevice::FileAccessTime);
    if (!out.setFileTime(source_info.lastModified(), QFileDevice::FileModificationTime))
        return QStringLiteral("cannot set the times of ") + destination;
    out.close();

    std::error_code error;
    std::filesystem::rename(fs_path(out.fileName()), fs_path(destination), error);
    if (error)
        return QStringLiteral("cannot replace ") + destination + QStringLiteral(": ")
               + QString::fromLocal8Bit(error.message());
    out.setAutoRemove(false);
    return QString();
}

bool is_program(const QString &name, Os os)
{
    if (os == Os::Windows) {
        const QString lower = name.toLower();
        return lower == QLatin1String("ffmpeg.exe") || lower == QLatin1String("ffplay.exe")
               || lower == QLatin1String("ffprobe.exe");
    }
    return name == QLatin1String("ffmpeg") || name == QLatin1String("ffplay") || name == QLatin1String("ffprobe");
}

} // namespace

FfmpegFetcher::FfmpegFetcher(QObject *parent)
    : QObject(parent),
      fetcher_(new FileFetcher(this))
{
    connect(fetcher_, &FileFetcher::progress, this, [this](qint64 received, qint64 total) {
        if (total > 0)
            Q_EMIT progress(double(received) / double(total) * 100.0);
    });
    connect(fetcher_, &FileFetcher::finished, this, &FfmpegFetcher::on_downloaded);
}

// A running unpack owns its temporary folder and finishes on its own.
FfmpegFetcher::~FfmpegFetcher() = default;

FfmpegFetcher::BuildArchive FfmpegFetcher::build_archive(Os os)
{
    switch (os) {
    case Os::Windows:
        return {Endpoints::ffmpeg_windows_host, QStringLiteral("/ffmpeg/builds/ffmpeg-release-essentials.zip"),
                QStringLiteral("ffmpeg-release-essentials.zip"), ArchiveExtractor::Kind::Zip};
    case Os::Mac:
        return {Endpoints::ffmpeg_mac_host, QStringLiteral("/ffmpeg/ffmpeg.zip"), QStringLiteral("ffmpeg.zip"),
                ArchiveExtractor::Kind::Zip};
    case Os::Linux:
    case Os::Other:
        break;
    }
    return {Endpoints::ffmpeg_linux_host, QStringLiteral("/ffmpeg/releases/ffmpeg-release-amd64-static.tar.xz"),
            QStringLiteral("ffmpeg.tar.xz"), ArchiveExtractor::Kind::TarXz};
}

QUrl FfmpegFetcher::archive_url(Os os)
{
    const BuildArchive archive = build_archive(os);
    return Endpoints::url(archive.host_setting, archive.path);
}

QString FfmpegFetcher::data_dir_for(const QString &destination_dir)
{
    return QDir(destination_dir).filePath(QStringLiteral("ffmpeg/bin"));
}

FfmpegFetcher::UnpackResult FfmpegFetcher::unpack(const QString &archive_path, const QString &work_dir,
                                                  const QString &data_dir, Os os)
{
    UnpackResult result;
    if (!QDir().mkpath(data_dir)) {
        result.error = QStringLiteral("cannot create folder ") + data_dir;
        return result;
    }
    const ArchiveExtractor::Kind kind = build_archive(os).kind;

    if (os == Os::Mac) {
        const ArchiveExtractor::Result extracted = ArchiveExtractor::extract(archive_path, data_dir, kind);
        result.ok = extracted.ok;
        result.error = extracted.error;
        return result;
    }

    const ArchiveExtractor::Result extracted = ArchiveExtractor::extract(archive_path, work_dir, kind);
    if (!extracted.ok) {
        result.error = extracted.error;
        return result;
    }
    const QString root = QFileInfo(work_dir).canonicalFilePath();
    QStringList files;
    walk(root, root, files);
    for (const QString &file : files) {
        const QFileInfo info(file);
        if (!is_program(info.fileName(), os))
            continue;
        const QString destination = QDir(data_dir).filePath(info.fileName());
        const QString error = copy_program(file, destination, os == Os::Windows ? info.permissions() : mode_755);
        if (!error.isEmpty()) {
            result.error = error;
            return result;
        }
        result.installed.removeAll(destination);
        result.installed.append(destination);
    }
    result.ok = true;
    return result;
}

void FfmpegFetcher::download_ffmpeg_executable(const QString &destination_dir, Os os)
{
    const auto fail_later = [this](const QString &error) {
        QMetaObject::invokeMethod(
            this, [this, error] { finish(false, QString::fromLatin1(error_prefix) + error); }, Qt::QueuedConnection);
    };
    if (running_) {
        // The running fetch keeps its state; only this request is turned down.
        const QString error = QStringLiteral("an FFmpeg download is already running");
        QMetaObject::invokeMethod(
            this, [this, error] { Q_EMIT finished(false, QString::fromLatin1(error_prefix) + error); },
            Qt::QueuedConnection);
        return;
    }
    running_ = true;
    os_ = os;
    data_dir_ = data_dir_for(destination_dir);
    if (!QDir().mkpath(data_dir_))
        return fail_later(QStringLiteral("cannot create folder ") + data_dir_);

    temp_dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvex-ffmpeg-XXXXXX"));
    if (!temp_dir_->isValid()) {
        const QString error = QStringLiteral("cannot create a temporary folder: ") + temp_dir_->errorString();
        temp_dir_.reset();
        return fail_later(error);
    }
    const BuildArchive archive = build_archive(os);
    archive_path_ = temp_dir_->filePath(archive.file_name);

    FileFetcher::Options options;   // no user agent: no extra request headers
    options.timeout_ms = 60000;
    options.chunk_size = 8192;
    fetcher_->start(Endpoints::url(archive.host_setting, archive.path), archive_path_, options);
}

void FfmpegFetcher::on_downloaded(bool ok, const QString &error)
{
    if (!ok) {
        temp_dir_.reset();
        finish(false, QString::fromLatin1(error_prefix) + error);
        return;
    }

    // From here the worker owns the temporary folder and removes it when done.
    const QString temp_path = temp_dir_->path();
    temp_dir_->setAutoRemove(false);
    temp_dir_.reset();
    const QString archive_path = archive_path_;
    const QString work_dir = QDir(temp_path).filePath(QStringLiteral("unpacked"));
    const QString data_dir = data_dir_;
    const Os os = os_;

    auto *watcher = new QFutureWatcher<UnpackResult>(this);
    connect(watcher, &QFutureWatcher<UnpackResult>::finished, this, [this, watcher] {
        const UnpackResult result = watcher->result();
        watcher->deleteLater();
        if (!result.ok) {
            finish(false, QString::fromLatin1(error_prefix) + result.error);
            return;
        }
        Console::line(QStringLiteral("✅ FFmpeg organized in: ") + data_dir_);
        finish(true, QString::fromLatin1(success_prefix) + data_dir_);
    });
    watcher->setFuture(QtConcurrent::run([archive_path, work_dir, data_dir, os, temp_path] {
        const UnpackResult result = unpack(archive_path, work_dir, data_dir, os);
        QDir(temp_path).removeRecursively();
        return result;
    }));
}

void FfmpegFetcher::finish(bool ok, const QString &message)
{
    running_ = false;
    Q_EMIT finished(ok, message);
}

} // namespace orvex
