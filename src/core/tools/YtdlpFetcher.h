#pragma once

#include "app/Platform.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace orvex {

class FileFetcher;

// Fetches the latest yt-dlp release into a destination file. Used at start-up
// when no yt-dlp is found and by the Tools tab's update action.
class YtdlpFetcher : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
    static constexpr const char *success_message = "yt-dlp downloaded/updated successfully.";

    explicit YtdlpFetcher(QObject *parent = nullptr);

    // The release file's path on the release host for a platform.
    static QString release_path(Os os = Platform::current());
    static QUrl release_url(Os os = Platform::current());
    // Outside Windows every ".exe" is dropped from the destination.
    static QString effective_destination(const QString &destination_path, Os os = Platform::current());
    // Where fetched copies go: yt-dlp(.exe) in the data folder.
    static QString fetch_destination();

    // Starts the fetch; `finished` follows exactly once with the result pair.
    void download_ytdlp_executable(const QString &destination_path);
    bool is_running() const;

Q_SIGNALS:
    // Percent done (0 to 100, not rounded), only when the server announced the length.
    void progress(double percent);
    void finished(bool ok, const QString &message);

private:
    FileFetcher *fetcher_;
    QString destination_;
};

} // namespace orvex
