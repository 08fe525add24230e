#pragma once

#include "convert/ConversionPlan.h"
#include "convert/ConversionRun.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace orvex {

class YouTubeDownloaderApp;

// The Convert tab: one local audio or video file into another format with
// ffmpeg, with the choices of the converter's option lists, progress, and
// cancel. The tab reads the choices and shows results; ConversionRun does
// the work.
class ConvertTab : public QWidget
{
    Q_OBJECT

public:
    explicit ConvertTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    // Every combo box with its list in the current language, at its default position.
    void initialize_convert_defaults();
    void browse_file();
    // A file chosen to convert: shown, described, and the start button enabled
    // (also for a type the converter does not know, which can still be tried).
    void choose_file(const QString &filepath);
    void update_file_info(const QString &filepath);
    void browse_save_folder();
    void on_file_type_changed();
    void on_resolution_changed();
    void start_conversion();
    void update_convert_progress(double value);
    void conversion_completed(const QString &output_path);
    void conversion_failed(const QString &error_msg);
    void cancel_conversion();
    void enable_convert_buttons();
    // The combo boxes' labels in the language now in use; every choice stays.
    void update_texts();
    // Ends a running conversion with its child (the window is closing).
    void end_conversion();

    // "audio" or "video".
    QString file_type() const;
    void set_file_type(const QString &type);
    // The shown choices, by position.
    ConversionChoices choices() const;
    bool conversion_running() const;
    // The running conversion, if any.
    ConversionRun *convert_process() const { return convert_process_; }
    std::optional<double> conversion_duration() const { return conversion_duration_; }

    QLabel *title_label = nullptr;
    QGroupBox *select_file_group = nullptr;
    QLabel *file_path_label = nullptr;
    QLineEdit *file_path_entry = nullptr;
    QPushButton *browse_button = nullptr;
    QLabel *file_info_label = nullptr;
    QGroupBox *convert_settings_group = nullptr;
    QLabel *file_type_label = nullptr;
    QRadioButton *audio_file_radio = nullptr;
    QRadioButton *video_file_radio = nullptr;
    QWidget *audio_rows = nullptr;
    QComboBox *audio_format_combo = nullptr;
    QComboBox *audio_bitrate_combo = nullptr;
    QComboBox *audio_codec_combo = nullptr;
    QWidget *video_rows = nullptr;
    QComboBox *video_format_combo = nullptr;
    QComboBox *video_resolution_combo = nullptr;
    QWidget *custom_size_row = nullptr;
    QLineEdit *custom_width_entry = nullptr;
    QLineEdit *custom_height_entry = nullptr;
    QComboBox *video_codec_combo = nullptr;
    QComboBox *video_audio_codec_combo = nullptr;
    QGroupBox *save_folder_group = nullptr;
    QLabel *save_folder_label = nullptr;
    QLineEdit *save_path_entry = nullptr;
    QPushButton *save_browse_button = nullptr;
    QLabel *convert_status_label = nullptr;
    QProgressBar *convert_progress_bar = nullptr;
    QLabel *convert_progress_label = nullptr;
    QPushButton *convert_button = nullptr;
    QPushButton *cancel_convert_button = nullptr;

private:
    void build_convert_settings(QGroupBox *group);
    void fill_combo_boxes();
    void update_save_folder_label();
    QString codec_note(const QStringList &codecs, const QString &extension) const;

    YouTubeDownloaderApp &app_;
    QPointer<ConversionRun> convert_process_;
    std::optional<double> conversion_duration_;
    // The note on codecs replaced for the running conversion, for its summary.
    QString codec_note_;
    // Counts runs and cancels, so a late timer of an earlier run changes nothing.
    int run_generation_ = 0;
};

} // namespace orvex
