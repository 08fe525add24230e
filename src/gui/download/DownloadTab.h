#pragma once

#include "download/FormatRecord.h"
#include "download/QualityEntries.h"

#include <QImage>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTimer;

namespace orvex {

class ConnectionChecker;
class ThumbnailLoader;
class YouTubeDownloaderApp;

// Main notebook tab 0: from a pasted address to a file. Shows the video's
// information and thumbnail, holds the quality choices, the status line and
// progress, the download folder line, the tool line and the connection
// indicator. The jobs themselves are run by DownloadJobs.
class DownloadTab : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    // The language button names the language a press switches to.
    static QString language_button_text(const QString &current_language);

    // Shows a listing: information panel, thumbnail, quality boxes.
    void display_info(const ListingResult &result);
    void on_format_selected();
    void on_download_type_changed();
    void on_audio_format_selected();
    // "video_and_audio" or "audio_only".
    QString download_type() const;
    void set_download_type(const QString &type);

    void paste_from_clipboard();
    void load_thumbnail(const QString &url);
    void resize_thumbnail();
    // The thumbnail's screen-reader name: "video_thumbnail" while it shows a picture.
    void update_thumbnail_name();
    // The hints of the clip fields (what an empty field means, the forms of a
    // time) in the language in use.
    void update_clip_texts();

    void check_connection();
    void check_connection_now();
    // While offline the indicator checks again after this long (30 s; tests use less).
    void set_connection_recheck_interval(int milliseconds);

    void update_dir_label();
    void change_download_directory();
    void open_download_directory();

    // The error report and the reset of the tab after a job.
    void handle_error(const QString &message);
    void enable_buttons();
    // A download started here: the cancel button and a fresh bar; the
    // address, Get Formats and Start Download stay usable.
    void show_download_started();
    // The state while a job runs: download and get-formats off, cancel on, progress at zero.
    void disable_for_job();

    // Widgets, named as the rest of the program knows them.
    QLabel *url_label = nullptr;
    QLineEdit *url_entry = nullptr;
    QPushButton *paste_button = nullptr;
    QPushButton *get_formats_button = nullptr;
    QLabel *video_info_label = nullptr;
    QLabel *thumbnail_label = nullptr;
    QLabel *status_label = nullptr;
    QProgressBar *progress_bar = nullptr;
    QLabel *progress_label = nullptr;
    QFrame *playlist_info_frame = nullptr;
    QLabel *speed_label = nullptr;
    QLabel *size_label = nullptr;
    QLabel *downloaded_label = nullptr;
    QLabel *eta_label = nullptr;
    QGroupBox *quality_frame = nullptr;
    QLabel *type_label = nullptr;
    QRadioButton *video_audio_radio = nullptr;
    QRadioButton *audio_only_radio = nullptr;
    QLabel *video_quality_label = nullptr;
    QComboBox *format_combobox = nullptr;
    QLabel *audio_quality_label = nullptr;
    QComboBox *audio_format_combobox = nullptr;
    // The part of the video to download; both empty: the whole video.
    QLabel *clip_from_label = nullptr;
    QLineEdit *clip_from_entry = nullptr;
    QLabel *clip_to_label = nullptr;
    QLineEdit *clip_to_entry = nullptr;
    QPushButton *download_button = nullptr;
    QPushButton *new_player_button = nullptr;
    // Opens the download settings (proxy, speed limit, cookies, file names).
    QPushButton *download_options_button = nullptr;
    QPushButton *cancel_button = nullptr;
    QPushButton *change_dir_button = nullptr;
    QPushButton *play_button = nullptr;
    QPushButton *dark_mode_btn = nullptr;
    QPushButton *lang_btn = nullptr;
    QCheckBox *background_check = nullptr;
    QLabel *dir_label = nullptr;
    QLabel *ffmpeg_status_label = nullptr;
    QLabel *connection_status_label = nullptr;

    // The information record of the last listing.
    QVariantMap video_info;
    QString selected_format_id;
    QString selected_audio_id;
    QString selected_format_quality;
    QString selected_audio_quality;
    // Display text → format id; the audio entries in table order.
    QMap<QString, QString> available_formats_map;
    QList<std::pair<QString, QString>> available_audio_formats_map;
    QImage original_thumbnail;
    QImage thumbnail_photo;

Q_SIGNALS:
    void language_toggle_requested();
    void tools_tab_requested();
    void get_formats_requested();
    // The paste button put this text in the address field.
    void address_pasted(const QString &text);
    void download_requested();
    void cancel_requested();
    void dark_mode_requested();

private:
    void build_layout();
    void choose_first_audio_in_table_order();
    void arm_connection_recheck();

    YouTubeDownloaderApp &app_;
    QPointer<ThumbnailLoader> thumbnail_loader_;
    ConnectionChecker *connection_checker_ = nullptr;
    QTimer *connection_recheck_ = nullptr;
};

} // namespace orvex
