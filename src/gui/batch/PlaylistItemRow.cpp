/*
 * Builds the widget for one playlist entry and passes its clicks on as signals. The texts come
 * from PlaylistListing and are set once, in the constructor; the row keeps no copy of the item, so
 * a tick reaches the playlist data only through toggled.
 */
#include "batch/PlaylistItemRow.h"

#include "batch/PlaylistListing.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvex {

// The item is only read here, so it need not outlive the call.
PlaylistItemRow::PlaylistItemRow(const PlaylistItem &item, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("playlist_row_%1").arg(item.index));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    // Without this the frame would not paint the palette's window colour set below.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xf8, 0xf9, 0xfa));
    setPalette(background);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(5, 2, 5, 2);
    check_box = new QCheckBox(this);
    check_box->setObjectName(QStringLiteral("check_box"));
    // Set before the signals are connected at the end, so the starting state is not reported as a
    // user's tick.
    check_box->setChecked(item.selected);
    // A screen reader says which entry the box ticks.
    check_box->setAccessibleName(PlaylistListing::row_title(item.title));
    index_label = new QLabel(PlaylistListing::index_text(item.index), this);
    index_label->setObjectName(QStringLiteral("index_label"));
    QFont bold(QStringLiteral("Arial"), 10);
    bold.setBold(true);
    index_label->setFont(bold);
    // Room for about four characters, so short and longer numbers leave the titles aligned.
    index_label->setMinimumWidth(index_label->fontMetrics().averageCharWidth() * 4);

    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    title_label = new QLabel(PlaylistListing::row_title(item.title), this);
    title_label->setObjectName(QStringLiteral("title_label"));
    title_label->setFont(QFont(QStringLiteral("Arial"), 10));
    // Titles come from the listing; as plain text, a title such as "<b>x</b>" shows its tags
    // instead of turning bold.
    title_label->setTextFormat(Qt::PlainText);
    info_label = new QLabel(PlaylistListing::info_line(item), this);
    info_label->setObjectName(QStringLiteral("info_label"));
    info_label->setFont(QFont(QStringLiteral("Arial"), 8));
    info_label->setTextFormat(Qt::PlainText);
    QPalette grey = info_label->palette();
    grey.setColor(QPalette::WindowText, QColor(0x66, 0x66, 0x66));
    info_label->setPalette(grey);
    texts->addWidget(title_label);
    texts->addWidget(info_label);

    preview_button = new QPushButton(QStringLiteral("👁️"), this);
    preview_button->setObjectName(QStringLiteral("preview_button"));
    preview_button->setAccessibleDescription(PlaylistListing::row_title(item.title));
    preview_button->setToolTip(PlaylistListing::row_title(item.title));
    preview_button->setFixedWidth(preview_button->fontMetrics().averageCharWidth() * 3 + 24);

    row->addWidget(check_box);
    row->addWidget(index_label);
    row->addLayout(texts, 1);
    row->addWidget(preview_button);

    // Signal to signal: setChecked() from code is passed on as well, unless the box's signals are
    // blocked.
    connect(check_box, &QCheckBox::toggled, this, &PlaylistItemRow::toggled);
    connect(preview_button, &QPushButton::clicked, this, &PlaylistItemRow::preview_requested);
}

} // namespace orvex
