#pragma once

#include "download/DownloadRunner.h"
#include "download/FormatListing.h"
#include "download/FormatPrefetch.h"
#include "downloads/DownloadQueue.h"

#include <QObject>
#include <QPointer>

namespace orvex {

class DownloadTab;
class YouTubeDownloaderApp;

// The jobs of the Download tab: routing a pasted address, the format listing,
// and the downloads started here. Each download is a row of the downloads
// list; the tab follows the one started last with its bar, status line and
// boxes, and its cancel button cancels that one. Starting another never waits
// for the first.
class DownloadJobs : public QObject
{
    Q_OBJECT

public:
    DownloadJobs(YouTubeDownloaderApp &app, DownloadTab &tab, QObject *parent = nullptr);

    // The get-formats button: classifies the address and sends it on its road.
    void get_formats();
    void download_selected_format();
    void cancel_download();
    void download_direct_file(const QString &url);

    // The download this tab follows waits or runs: a yt-dlp one, a direct one.
    bool download_running() const;
    bool direct_download_running() const;
    bool listing_running() const
    {
        return (listing_ && listing_->is_running()) || (prefetch_ && prefetch_->is_claimed());
    }
    // Lists a pasted page address ahead of the get-formats button.
    FormatPrefetch *prefetch() const { return prefetch_; }
    // A playlist or batch run, which also reports on this tab.
    bool multi_item_running() const;
    // The row of the downloads list this tab follows (0: none yet).
    quint64 followed_download() const { return followed_; }

Q_SIGNALS:
    // A yt-dlp download or a direct download ended (after its report).
    void download_finished(bool ok);
    void listing_finished(bool ok);

private:
    // A listing's answer, shown on the tab.
    void show_listing(bool ok, const QString &message, const ListingResult &result);
    // Adds the row and follows it.
    void start_download(const DownloadRecord &record);
    const DownloadRecord *followed() const;
    void on_row_changed(int row);
    void on_ended(quint64 id, const DownloadQueue::Ending &ending);
    void on_media_ended(const DownloadQueue::Ending &ending);
    void on_direct_ended(const DownloadQueue::Ending &ending);

    YouTubeDownloaderApp &app_;
    DownloadTab &tab_;
    DownloadQueue &queue_;
    FormatListing *listing_;
    FormatPrefetch *prefetch_;
    quint64 followed_ = 0;
    bool background_ = false;
};

} // namespace orvex
