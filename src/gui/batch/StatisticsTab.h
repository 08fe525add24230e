#pragma once

#include "batch/DownloadStatistics.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace orvex {

class YouTubeDownloaderApp;

// The statistics sub-tab: totals over the download history and its most
// recent records, as they stood when the window was built, and the button
// that clears the history.
class StatisticsTab : public QWidget
{
    Q_OBJECT

public:
    explicit StatisticsTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    void clear_statistics();
    // The totals and the list's headings in the language now in use.
    void update_texts();

    QPushButton *clear_button = nullptr;
    QGroupBox *general_group = nullptr;
    QLabel *totals_label = nullptr;
    QGroupBox *recent_group = nullptr;
    QTreeWidget *stats_tree = nullptr;

private:
    YouTubeDownloaderApp &app_;
    DownloadStatistics statistics_;
};

} // namespace orvex
