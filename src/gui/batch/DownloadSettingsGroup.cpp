/*
 * Lays out a row for the type and a row for the quality, and leaves the quality box empty for the
 * tab that creates the group to fill.
 */
#include "batch/DownloadSettingsGroup.h"

#include "app/WidgetFactory.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvex {

DownloadSettingsGroup::DownloadSettingsGroup(const QString &prefix, int combo_chars, bool combo_fills_row,
                                             QWidget *parent)
    : QGroupBox(parent)
{
    // With the prefix "batch" the suffix "_quality_combo" gives "batch_quality_combo". Each call
    // returns a temporary byte array, so constData() may be used only within the same statement.
    const auto name = [&prefix](const char *suffix) { return (prefix + QLatin1String(suffix)).toLatin1(); };
    WidgetFactory::named(this, name("_settings_group").constData(), "download_settings");
    const QString label_style = QStringLiteral("QLabel { font: 10pt 'Arial'; }");
    rows = new QVBoxLayout(this);
    auto *type_row = new QHBoxLayout();
    type_label = WidgetFactory::make_label(this, name("_type_label").constData(), "type", label_style);
    video_audio_radio = WidgetFactory::named(new QRadioButton(this), name("_video_radio").constData(), "video_audio");
    audio_only_radio = WidgetFactory::named(new QRadioButton(this), name("_audio_radio").constData(), "audio_only");
    // Radio buttons with one parent exclude each other in Qt, so checking one here means a type is
    // chosen from the start.
    video_audio_radio->setChecked(true);
    type_row->addWidget(type_label);
    type_row->addWidget(video_audio_radio);
    type_row->addWidget(audio_only_radio);
    type_row->addStretch(1);
    rows->addLayout(type_row);

    auto *quality_row = new QHBoxLayout();
    quality_label = WidgetFactory::make_label(this, name("_quality_label").constData(), "video_quality", label_style);
    quality_combo = WidgetFactory::named(new QComboBox(this), name("_quality_combo").constData(), "video_quality");
    quality_combo->setMinimumContentsLength(combo_chars);
    // The width follows combo_chars and not the longest entry, so refilling the box in another
    // language does not resize it.
    quality_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    quality_label->setBuddy(quality_combo);
    quality_row->addWidget(quality_label);
    quality_row->addWidget(quality_combo, combo_fills_row ? 1 : 0);
    if (!combo_fills_row)
        quality_row->addStretch(1);
    rows->addLayout(quality_row);
}

} // namespace orvex
