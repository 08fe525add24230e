#pragma once

#include "extras/SubtitleManager.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace orvex {

class YouTubeDownloaderApp;

// The subtitles sub-tab: the languages a page offers, and its subtitle files
// (one language, or all) saved into the download folder without the video;
// with "Embed subtitles in video" they also go into the page's video when it
// is in the download folder.
class SubtitlesTab : public QWidget
{
    Q_OBJECT

public:
    explicit SubtitlesTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    void search_available_subtitles();
    // The language of the selected row (its subtitles, or its automatic
    // captions on a row marked so), or the chosen language button when no
    // language row is selected.
    void download_selected_subtitles();
    void download_all_subtitles();
    // The code of the chosen language button ("ar", "en", ..., "all").
    QString subtitle_lang() const;
    // The subtitle language codes listed (not the "no subtitles" row).
    QStringList listed_languages() const;
    // The automatic caption codes listed, on rows of their own after the subtitles.
    QStringList listed_automatic_captions() const;

    QLabel *url_label = nullptr;
    QLineEdit *subtitle_url_entry = nullptr;
    QPushButton *paste_button = nullptr;
    QLabel *languages_label = nullptr;
    QButtonGroup *language_group = nullptr;
    QCheckBox *embed_subs_check = nullptr;
    QCheckBox *auto_translate_check = nullptr;
    QPushButton *search_button = nullptr;
    QListWidget *subtitles_listbox = nullptr;
    QPushButton *download_selected_button = nullptr;
    QPushButton *download_all_button = nullptr;
    QLabel *subtitle_status_label = nullptr;

Q_SIGNALS:
    // Subtitle files were saved (for whoever works on them further).
    void subtitles_written(const QStringList &files);
    // A translated copy of a downloaded subtitle file was written.
    void subtitle_translated(const QString &path);
    // A download and everything after it (translation, embedding) has ended.
    void download_finished(bool success);

private:
    bool url_given(QString *url);
    void show_listing(const SubtitleManager::Listing &found);
    void start_download(const QString &url, const QString &language, bool automatic);
    void embed_next(QStringList files, QString status, QString embedded_into);
    // With "Auto translate": a translated copy of each file, one after the
    // other, into the translation tab's target language; then `then`.
    void translate_next(QStringList files, QString status, std::function<void(const QString &)> then);

    YouTubeDownloaderApp &app_;
    QStringList languages_;
    QStringList automatic_captions_;
};

} // namespace orvex
