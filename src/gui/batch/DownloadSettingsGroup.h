#pragma once

#include <QGroupBox>

class QComboBox;
class QLabel;
class QRadioButton;
class QVBoxLayout;

namespace orvex {

// "Download Settings" of the playlist and batch tabs: the type (video and
// audio, or audio only) and a quality box, at least `combo_chars` characters
// wide, that fills its row or not.
// Widget names begin with `prefix` ("playlist", "batch").
class DownloadSettingsGroup : public QGroupBox
{
    Q_OBJECT

public:
    DownloadSettingsGroup(const QString &prefix, int combo_chars, bool combo_fills_row, QWidget *parent = nullptr);

    QLabel *type_label = nullptr;
    QRadioButton *video_audio_radio = nullptr;
    QRadioButton *audio_only_radio = nullptr;
    QLabel *quality_label = nullptr;
    QComboBox *quality_combo = nullptr;
    // For what a tab adds below the two rows.
    QVBoxLayout *rows = nullptr;
};

} // namespace orvex
