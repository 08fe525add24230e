#pragma once

#include "tools/FfmpegFetcher.h"
#include "tools/TempCleaner.h"
#include "tools/UpdateCheck.h"
#include "tools/YtdlpFetcher.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace orvex {

class TempCleanupJob;
class YouTubeDownloaderApp;

// Main notebook tab 4: which yt-dlp and FFmpeg are in use, their update and
// fetch, the release check, the clean-up of temporary files and the self-test.
class ToolsTab : public QWidget
{
    Q_OBJECT

public:
    explicit ToolsTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    // Refreshes the two information lines (asks both tools for their versions, without blocking).
    void update_tools_info();

    void update_ytdlp_gui();
    void finish_update(bool success, const QString &message, const QString &destination_path);
    void download_ffmpeg_gui();
    void finish_ffmpeg_download(bool success, const QString &message);
    void manual_check_updates();
    void cleanup_temp_files();
    void test_all_features();

    // The start-up check's offer: a yes/no question; "Yes" starts the update.
    void show_update_notice(const QString &installed, const QString &latest);

    // The system facts line, as written when the tab is built.
    static QString system_info_text(const QString &program_dir, const QString &download_dir);

    QLabel *tools_title_label = nullptr;
    QGroupBox *ytdlp_frame = nullptr;
    QGroupBox *ffmpeg_frame = nullptr;
    QGroupBox *cleanup_frame = nullptr;
    QGroupBox *system_frame = nullptr;
    QLabel *ytdlp_info_label = nullptr;
    QLabel *ffmpeg_tools_info_label = nullptr;
    QLabel *system_info_label = nullptr;
    QPushButton *update_ytdlp_button = nullptr;
    QPushButton *check_updates_button = nullptr;
    QPushButton *download_ffmpeg_button = nullptr;
    QPushButton *cleanup_button = nullptr;
    QPushButton *test_button = nullptr;
    // Opens the download settings, as the Download tab's button does.
    QPushButton *tools_download_options_button = nullptr;
    // Whether Arabic lays the window out right to left.
    QCheckBox *mirror_layout_check = nullptr;

    UpdateCheck *update_check() const { return update_check_; }

Q_SIGNALS:
    // The information lines were refreshed.
    void tools_info_updated();
    // A clean-up ended (after its message box).
    void cleanup_finished(const orvex::TempCleaner::Result &result);

private:
    void set_ffmpeg_button(const QString &text, const char *colour, bool enabled);
    void start_indeterminate_progress();
    void stop_progress();
    void on_cleanup_finished(const TempCleaner::Result &result);

    YouTubeDownloaderApp &app_;
    UpdateCheck *update_check_;
    QPointer<YtdlpFetcher> ytdlp_fetcher_;
    QPointer<FfmpegFetcher> ffmpeg_fetcher_;
    TempCleanupJob *cleanup_job_;
    int info_generation_ = 0;
};

} // namespace orvex
