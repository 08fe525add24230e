#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;

namespace orvex {

class TextToSpeechManager;
class TranslationHistoryWindow;
class TranslationManager;
class YouTubeDownloaderApp;

// The translation sub-tab: a text, a subtitle file or the loaded video's title
// translated through the translation manager, the history of translations, and
// the speech controls that read either box aloud. Every translation and speech
// runs in the background; the tab only starts them and shows their outcome.
class TranslationTab : public QWidget
{
    Q_OBJECT

public:
    TranslationTab(YouTubeDownloaderApp &app, TranslationManager &translator, TextToSpeechManager &speech,
                   QWidget *parent = nullptr);

    void setup_translation_ui();
    void setup_tts_controls(QWidget *parent_frame);

    void translate_text_action();
    void swap_languages();
    void clear_translation_text();
    void translate_subtitle_file_action();
    // Translates the subtitle file at `path` (the file chooser's answer).
    void translate_subtitle_file(const QString &path);
    void translate_video_title_action();
    void show_translation_history();
    void speak_translation();
    void speak_original();
    void stop_speech();

    // The language code of a language box entry ("ar - Arabic" → "ar").
    static QString entry_code(const QString &entry);
    // The provider code of the display name the provider box shows ("google" when none).
    QString chosen_provider() const;
    // The language a box's text is spoken in: the chosen code, or a guess from the text.
    static QString speech_language(const QString &code, const QString &text);

    QComboBox *translation_provider_combo = nullptr;
    QComboBox *source_lang_combo = nullptr;
    QComboBox *target_lang_combo = nullptr;
    QCheckBox *save_history_check = nullptr;
    QCheckBox *auto_detect_check = nullptr;
    QPlainTextEdit *source_text = nullptr;
    QPlainTextEdit *target_text = nullptr;
    QPushButton *translate_btn = nullptr;
    QPushButton *swap_btn = nullptr;
    QPushButton *clear_btn = nullptr;
    QPushButton *translate_subtitle_btn = nullptr;
    QPushButton *translate_title_btn = nullptr;
    QPushButton *history_btn = nullptr;
    QLabel *translation_status_label = nullptr;

    QSlider *volume_slider = nullptr;
    QSlider *speed_slider = nullptr;
    QPushButton *speak_translation_btn = nullptr;
    QPushButton *speak_original_btn = nullptr;
    QPushButton *stop_speech_btn = nullptr;
    QLabel *tts_status_label = nullptr;

    // The progress window of the subtitle translation under way, if any.
    QPointer<QDialog> subtitle_progress_window;
    QPointer<TranslationHistoryWindow> history_window;

Q_SIGNALS:
    // A translation's outcome is on screen (text, title, or a subtitle file's box).
    void translation_shown();
    // A speech's status line changed.
    void speech_status_changed(const QString &text);

private:
    enum class SpeechBox { Translation, Original };

    bool eventFilter(QObject *watched, QEvent *event) override;
    void on_source_chosen(int index);
    void on_target_chosen(int index);
    void select_language(QComboBox *box, const QString &code);
    void set_busy(bool busy);
    void speak(SpeechBox box);
    void set_speech_status(const QString &text, const char *colour);

    YouTubeDownloaderApp &app_;
    TranslationManager &translator_;
    TextToSpeechManager &speech_;
};

} // namespace orvex
