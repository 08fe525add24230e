#pragma once

#include "download/DirectDownload.h"
#include "download/DownloadRunner.h"
#include "download/FormatListing.h"

#include <QObject>
#include <QPointer>

namespace orvex {

class DownloadTab;
class YouTubeDownloaderApp;

// The jobs of the Download tab: routing a pasted address, the format listing,
// the yt-dlp download with its progress and cancel, and the direct download.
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

    // The running yt-dlp download, if any.
    bool download_running() const { return runner_ && runner_->is_running(); }
    bool direct_download_running() const { return direct_ && direct_->is_running(); }
    bool listing_running() const { return listing_ && listing_->is_running(); }
    // A playlist or batch run, which also reports on this tab.
    bool multi_item_running() const;
    DownloadRunner *runner() const { return runner_; }

Q_SIGNALS:
    // A yt-dlp download or a direct download ended (after its report).
    void download_finished(bool ok);
    void listing_finished(bool ok);

private:
    void start_download_process(const DownloadRunner::Request &request);
    void on_download_finished(const DownloadRunner::Outcome &outcome);

    YouTubeDownloaderApp &app_;
    DownloadTab &tab_;
    FormatListing *listing_;
    DownloadRunner *runner_;
    QPointer<DirectDownload> direct_;
    bool background_ = false;
};

} // namespace orvex
