#pragma once

#include <QImage>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvex {

class ThumbnailPreview;
class YouTubeDownloaderApp;

// The thumbnails sub-tab: a preview of a page's thumbnail, and the picture
// saved into the download folder (PNG, JPG or as the site sends it); with
// "Embed thumbnail in video" it also becomes the cover of the page's video
// when that is in the download folder, and without "Save as separate file"
// only the embedded copy is kept.
class ThumbnailsTab : public QWidget
{
    Q_OBJECT

public:
    explicit ThumbnailsTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    void preview_thumbnail();
    void download_thumbnail();
    // "max", "jpg" or "normal".
    QString thumbnail_quality() const;
    // The picture shown, null while the placeholder shows.
    QImage preview_image() const { return preview_image_; }
    ThumbnailPreview *preview() const { return preview_; }

    QLabel *url_label = nullptr;
    QLineEdit *thumbnail_url_entry = nullptr;
    QPushButton *paste_button = nullptr;
    QButtonGroup *quality_group = nullptr;
    QCheckBox *save_separate_check = nullptr;
    QCheckBox *embed_thumbnail_check = nullptr;
    QLabel *thumbnail_preview_label = nullptr;
    QPushButton *download_button = nullptr;
    QPushButton *preview_button = nullptr;
    QLabel *thumbnail_status_label = nullptr;

Q_SIGNALS:
    void preview_finished(bool success);
    // A download and everything after it (embedding) has ended.
    void download_finished(bool success);

private:
    bool url_given(QString *url);

    YouTubeDownloaderApp &app_;
    ThumbnailPreview *preview_ = nullptr;
    QImage preview_image_;
};

} // namespace orvex
