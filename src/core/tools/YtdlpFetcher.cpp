#include "tools/YtdlpFetcher.h"

#include "app/AppPaths.h"
#include "app/Console.h"
#include "app/Endpoints.h"
#include "net/FileFetcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvex {

YtdlpFetcher::YtdlpFetcher(QObject *parent)
    : QObject(parent),
      fetcher_(new FileFetcher(this))
{
    connect(fetcher_, &FileFetcher::progress, this, [this](qint64 received, qint64 total) {
        if (total > 0)
            Q_EMIT progress(double(received) / double(total) * 100.0);
    });
    connect(fetcher_, &FileFetcher::finished, this, [this](bool ok, const QString &error) {
        QString failure = error;
        if (ok && !IS_WINDOWS) {
            const bool made_executable = Platform::make_executable(destination_);
            if (made_executable)
                Console::line(QStringLiteral("🔑 Executable permissions granted"));
            else
                failure = QStringLiteral("cannot make ") + destination_ + QStringLiteral(" executable");
        }
        if (ok && failure.isEmpty()) {
            Console::line(QStringLiteral("✅ yt-dlp downloaded successfully: ") + destination_);
            Q_EMIT finished(true, QString::fromLatin1(success_message));
            return;
        }
        Console::line(QStringLiteral("❌ Failed to download yt-dlp: ") + failure);
        Q_EMIT finished(false, QStringLiteral("Failed to download yt-dlp: ") + failure);
    });
}

QString YtdlpFetcher::release_path(Os os)
{
    switch (os) {
    case Os::Windows:
        return QStringLiteral("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp.exe");
    case Os::Mac:
        return QStringLiteral("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_macos");
    case Os::Linux:
    case Os::Other:
        break;
    }
    return QStringLiteral("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp");
}

QUrl YtdlpFetcher::release_url(Os os)
{
    return Endpoints::url(Endpoints::ytdlp_release_host, release_path(os));
}

QString YtdlpFetcher::effective_destination(const QString &destination_path, Os os)
{
    if (os == Os::Windows)
        return destination_path;
    QString path = destination_path;
    path.remove(QStringLiteral(".exe"));
    return path;
}

QString YtdlpFetcher::fetch_destination()
{
    return QDir(AppPaths::get_ffmpeg_bin_dir()).filePath(QStringLiteral("yt-dlp") + Platform::executable_extension());
}

bool YtdlpFetcher::is_running() const
{
    return fetcher_->is_running();
}

void YtdlpFetcher::download_ytdlp_executable(const QString &destination_path)
{
    destination_ = effective_destination(destination_path);
    const QUrl url = release_url();
    Console::line(QStringLiteral("⬇️ Downloading yt-dlp from: ") + url.toString());
    Console::line(QStringLiteral("📁 Saving to: ") + destination_);
    QDir().mkpath(QFileInfo(destination_).absolutePath());
    FileFetcher::Options options;
    options.user_agent = user_agent;
    options.timeout_ms = 60000;
    options.chunk_size = 8192;
    fetcher_->start(url, destination_, options);
}

} // namespace orvex
