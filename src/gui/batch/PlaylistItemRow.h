#pragma once

#include "batch/PlaylistItem.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvex {

// One entry of the playlist tab: its check box, its number, title and
// information line, and a preview button.
class PlaylistItemRow : public QFrame
{
    Q_OBJECT

public:
    PlaylistItemRow(const PlaylistItem &item, QWidget *parent = nullptr);

    QCheckBox *check_box = nullptr;
    QLabel *index_label = nullptr;
    QLabel *title_label = nullptr;
    QLabel *info_label = nullptr;
    QPushButton *preview_button = nullptr;

Q_SIGNALS:
    void toggled(bool selected);
    void preview_requested();
};

} // namespace orvex
