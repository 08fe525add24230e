/*
 * Builds the choices and buttons for one result and turns what the user does with them into
 * signals, while the owner reads the outcome back through boxes() and download_type(). The
 * constructor makes the widgets first, then brings type and ids in step, then connects. The combo
 * pointers stay null when a kind has no choices, so the code here tests them before use. Picking
 * an entry runs follow_boxes() before the signal goes out, so a listener that calls boxes() at
 * once finds text and id in agreement.
 */
#include "search/SearchOptionsPanel.h"

#include "app/Captions.h"
#include "app/WidgetFactory.h"

#include <QAbstractScrollArea>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvex {

namespace {

// The one value that means audio alone: set_download_type() takes every other string as video and
// audio.
const QString audio_only_type = QStringLiteral("audio_only");

} // namespace

SearchOptionsPanel::SearchOptionsPanel(const SearchFormatChoices &choices, const QString &download_type,
                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("search_options_panel"));
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(3);

    // Type.
    auto *type_row = new QHBoxLayout();
    type_label = WidgetFactory::make_label(this, "type_label", "download_type", QString());
    video_audio_radio = WidgetFactory::named(new QRadioButton(this), "video_audio_radio", "video_audio");
    audio_only_radio = WidgetFactory::named(new QRadioButton(this), "audio_only_radio", "audio_only");
    auto *group = new QButtonGroup(this);
    group->addButton(video_audio_radio);
    group->addButton(audio_only_radio);
    type_row->addWidget(type_label);
    type_row->addWidget(video_audio_radio);
    type_row->addWidget(audio_only_radio);
    type_row->addStretch(1);
    rows->addLayout(type_row);

    // The two boxes, or a red note where a kind has no choices.
    auto *boxes = new QGridLayout();
    boxes->setColumnStretch(1, 1);
    video_quality_label = WidgetFactory::make_label(this, "video_quality_label", "video_quality", QString());
    audio_quality_label = WidgetFactory::make_label(this, "audio_quality_label", "audio_quality", QString());
    boxes->addWidget(video_quality_label, 0, 0);
    boxes->addWidget(audio_quality_label, 1, 0);
    const QString missing_style = QStringLiteral("QLabel { color: red; }");
    if (const QList<SearchFormatChoice> video = choices.video_choices(); !video.isEmpty())
        boxes->addWidget(video_combo = make_box(video, video_map_, "search_video_combo", "video_quality"), 0, 1);
    else
        boxes->addWidget(WidgetFactory::make_label(this, "no_video_formats", "no_video_formats", missing_style), 0, 1);
    if (!choices.audio.isEmpty())
        boxes->addWidget(audio_combo = make_box(choices.audio, audio_map_, "search_audio_combo", "audio_quality"), 1, 1);
    else
        boxes->addWidget(WidgetFactory::make_label(this, "no_audio_formats", "no_audio_formats", missing_style), 1, 1);
    rows->addLayout(boxes);

    // Actions, two by two so that every caption shows whole in both languages.
    auto *buttons = new QGridLayout();
    download_button = WidgetFactory::make_button(this, "download", "download", "#27ae60", 12, 10);
    play_audio_button = WidgetFactory::make_button(this, "play_audio", "play_audio", "#f39c12", 10, 10);
    play_video_button = WidgetFactory::make_button(this, "play_video", "play_video", "#2ecc71", 10, 10);
    copy_button = WidgetFactory::make_button(this, "copy_link", "copy_link", "#34495e", 10, 10);
    buttons->addWidget(download_button, 0, 0);
    buttons->addWidget(play_audio_button, 0, 1);
    buttons->addWidget(play_video_button, 1, 0);
    buttons->addWidget(copy_button, 1, 1);
    buttons->setColumnStretch(2, 1);
    rows->addLayout(buttons);

    // Both calls need the finished radio buttons and boxes. Without follow_boxes() the ids would
    // stay empty until the user picked an entry, although the first one already shows as chosen.
    set_download_type(download_type);
    follow_boxes();

    // clicked comes from the user and not from setChecked(), so a type set from outside raises no
    // type_chosen and cannot bounce between panels.
    connect(video_audio_radio, &QRadioButton::clicked, this, [this] {
        apply_type();
        Q_EMIT type_chosen(QStringLiteral("video_and_audio"));
    });
    connect(audio_only_radio, &QRadioButton::clicked, this, [this] {
        apply_type();
        Q_EMIT type_chosen(audio_only_type);
    });
    if (video_combo) {
        // activated fires for the user's pick only, even when the same entry is picked again. Code
        // that changes the entry has to call follow_boxes() itself.
        connect(video_combo, &QComboBox::activated, this, [this] {
            follow_boxes();
            Q_EMIT video_chosen(video_combo->currentText());
        });
    }
    if (audio_combo) {
        connect(audio_combo, &QComboBox::activated, this, [this] {
            follow_boxes();
            Q_EMIT audio_chosen(audio_combo->currentText());
        });
    }
    connect(download_button, &QPushButton::clicked, this, &SearchOptionsPanel::download_clicked);
    connect(play_audio_button, &QPushButton::clicked, this, &SearchOptionsPanel::play_audio_clicked);
    connect(play_video_button, &QPushButton::clicked, this, &SearchOptionsPanel::play_video_clicked);
    connect(copy_button, &QPushButton::clicked, this, &SearchOptionsPanel::copy_clicked);
}

// Fills the map from display text to format id along with the box, so the text is the key. Two
// choices sharing a text would both yield the id inserted last: with "720p" for ids a and b,
// either entry gives b.
QComboBox *SearchOptionsPanel::make_box(const QList<SearchFormatChoice> &choices, QMap<QString, QString> &map,
                                        const char *name, const char *key)
{
    auto *box = WidgetFactory::named(new QComboBox(this), name, key);
    box->setStyleSheet(QStringLiteral("QComboBox { font: 9pt 'Arial'; }"));
    // Sized for about 20 characters rather than for the longest entry, so a long format text
    // cannot widen the card.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(20);
    // The wheel scrolls the result list, not a box the pointer happens to cross.
    box->setFocusPolicy(Qt::StrongFocus);
    // Strong focus leaves out focus by wheel, but a box without focus would still change its entry
    // on a wheel turn; the filter catches that.
    box->installEventFilter(this);
    for (const SearchFormatChoice &choice : choices) {
        box->addItem(choice.display_text);
        map.insert(choice.display_text, choice.format_id);
    }
    box->setCurrentIndex(0);
    return box;
}

// Wheel events over a box without focus go to the viewport of the nearest scroll area above the
// panel. Returning true keeps the box from seeing them, also when no scroll area is found; a
// focused box still gets its wheel turns.
bool SearchOptionsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *box = qobject_cast<QComboBox *>(watched);
        if (box && !box->hasFocus()) {
            // Handed to the list the card scrolls in.
            for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
                if (auto *area = qobject_cast<QAbstractScrollArea *>(up)) {
                    QCoreApplication::sendEvent(area->viewport(), event);
                    break;
                }
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString SearchOptionsPanel::download_type() const
{
    return audio_only_radio->isChecked() ? audio_only_type : QStringLiteral("video_and_audio");
}

void SearchOptionsPanel::set_download_type(const QString &type)
{
    (type == audio_only_type ? audio_only_radio : video_audio_radio)->setChecked(true);
    apply_type();
}

// The box is only disabled: its entry and id stay, so going back to video and audio restores the
// earlier choice.
void SearchOptionsPanel::apply_type()
{
    if (video_combo)
        video_combo->setEnabled(download_type() != audio_only_type);
}

void SearchOptionsPanel::follow_boxes()
{
    if (video_combo)
        selected_video_id_ = video_map_.value(video_combo->currentText());
    if (audio_combo)
        selected_audio_id_ = audio_map_.value(audio_combo->currentText());
}

// A missing box is told by its flag, with text and id empty. The video fields are filled for an
// audio-only download too, since the disabled box keeps its entry, so the type has to be read from
// download_type().
SearchFormatSelection::Boxes SearchOptionsPanel::boxes() const
{
    SearchFormatSelection::Boxes boxes;
    boxes.has_video_box = video_combo != nullptr;
    boxes.video_text = video_combo ? video_combo->currentText() : QString();
    boxes.video_id = selected_video_id_;
    boxes.has_audio_box = audio_combo != nullptr;
    boxes.audio_text = audio_combo ? audio_combo->currentText() : QString();
    boxes.audio_id = selected_audio_id_;
    return boxes;
}

// Copying starts nothing, so its button is left out and stays usable.
void SearchOptionsPanel::set_actions_enabled(bool enabled)
{
    for (QPushButton *button : {download_button, play_audio_button, play_video_button})
        button->setEnabled(enabled);
}

} // namespace orvex
