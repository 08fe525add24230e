#pragma once

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace orvex {

class YouTubeDownloaderApp;

// The batch sub-tab: a list of page addresses, one a line, downloaded in one
// yt-dlp run with one type and one quality for all. The run reports on the
// Download tab and on this tab's status line.
class BatchDownloadTab : public QWidget
{
    Q_OBJECT

public:
    explicit BatchDownloadTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    void start_batch_download();
    // Adds the clipboard's addresses to the list, joining addresses broken
    // over two lines and keeping each once.
    void paste_batch_links();
    void clear_batch_links();
    // "video" or "audio".
    QString batch_type() const;
    // The quality labels in the language now in use (the choice stays).
    void update_texts();

    QLabel *links_label = nullptr;
    QPlainTextEdit *batch_links_text = nullptr;
    QLabel *type_label = nullptr;
    QRadioButton *video_audio_radio = nullptr;
    QRadioButton *audio_only_radio = nullptr;
    QLabel *quality_label = nullptr;
    QComboBox *batch_quality_combo = nullptr;
    QPushButton *start_button = nullptr;
    QPushButton *paste_button = nullptr;
    QPushButton *clear_button = nullptr;
    QLabel *batch_status_label = nullptr;

private:
    YouTubeDownloaderApp &app_;
};

} // namespace orvex
