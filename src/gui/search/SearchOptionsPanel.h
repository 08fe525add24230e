#pragma once

#include "search/SearchFormatChoices.h"
#include "search/SearchFormatSelection.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace orvex {

// The options of one search result, shown in its card once its qualities are
// listed: the download type, the video and audio boxes, and the download,
// play and copy buttons. The type is one choice for all cards (the search
// actions keep the panels in step); each card's boxes and chosen ids are its
// own, so a card always downloads what its boxes show.
class SearchOptionsPanel : public QWidget
{
    Q_OBJECT

public:
    SearchOptionsPanel(const SearchFormatChoices &choices, const QString &download_type, QWidget *parent = nullptr);

    // "video_and_audio" or "audio_only".
    QString download_type() const;
    // Shows the type without reporting it (another card's radio button moved).
    void set_download_type(const QString &type);
    // What the boxes hold now, for the format choice.
    SearchFormatSelection::Boxes boxes() const;
    // The buttons that start something; off while a download or a player starts.
    void set_actions_enabled(bool enabled);

    // The chosen ids; they follow the boxes.
    QString selected_video_id() const { return selected_video_id_; }
    QString selected_audio_id() const { return selected_audio_id_; }

    QLabel *type_label = nullptr;
    QRadioButton *video_audio_radio = nullptr;
    QRadioButton *audio_only_radio = nullptr;
    QLabel *video_quality_label = nullptr;
    QComboBox *video_combo = nullptr;   // nothing when there are no video choices
    QLabel *audio_quality_label = nullptr;
    QComboBox *audio_combo = nullptr;   // nothing when there are no audio choices
    QPushButton *download_button = nullptr;
    QPushButton *play_audio_button = nullptr;
    QPushButton *play_video_button = nullptr;
    QPushButton *copy_button = nullptr;

Q_SIGNALS:
    // The user picked a type with this panel's radio buttons.
    void type_chosen(const QString &type);
    // A box's choice changed: its display text.
    void video_chosen(const QString &display_text);
    void audio_chosen(const QString &display_text);
    void download_clicked();
    void play_audio_clicked();
    void play_video_clicked();
    void copy_clicked();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QComboBox *make_box(const QList<SearchFormatChoice> &choices, QMap<QString, QString> &map, const char *name,
                        const char *key);
    void follow_boxes();
    void apply_type();

    QMap<QString, QString> video_map_;
    QMap<QString, QString> audio_map_;
    QString selected_video_id_;
    QString selected_audio_id_;
};

} // namespace orvex
