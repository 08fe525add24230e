/*
 * Lays out one search result and takes it through its states: fetch button, then options panel or
 * note, then download progress. The constructor builds what every result needs; the progress
 * widgets come later, from start_download_progress(), which the two setters call when nothing has
 * been built yet. fetch_button becomes null once the panel or the note is shown, and progress_bar
 * is null until the first download, so these pointers tell how far the card has come.
 */
#include "search/SearchResultCard.h"

#include "app/WidgetFactory.h"
#include "i18n/LanguageManager.h"
#include "search/SearchCardText.h"
#include "search/SearchOptionsPanel.h"
#include "search/ThumbnailQueue.h"

#include <QHBoxLayout>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvex {

SearchResultCard::SearchResultCard(const QVariantMap &entry, QWidget *parent)
    : QFrame(parent),
      entry_(entry),
      address_(SearchCardText::address(entry))
{
    setObjectName(QStringLiteral("search_result_card"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    // Fonts and colours are set directly: style sheets on the parts of every
    // card would make a search of 100 results slow to show.
    setAutoFillBackground(true);
    QPalette card_palette = palette();
    card_palette.setColor(QPalette::Window, QColor(0xf8, 0xf9, 0xfa));
    setPalette(card_palette);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(5, 2, 5, 2);

    // The details and the buttons row are layouts, not widgets of their own:
    // a search shows up to 100 cards, and every widget less shows faster.
    details_layout_ = new QVBoxLayout();
    details_layout_->setContentsMargins(0, 0, 0, 0);
    details_layout_->setSpacing(2);
    title_label = WidgetFactory::named(new QLabel(SearchCardText::title(entry), this), "title_label");
    QFont title_font(QStringLiteral("Arial"), 10);
    title_font.setBold(true);
    title_label->setFont(title_font);
    // The title's length must not set the card's width: with Ignored the label takes what the
    // layout leaves it.
    title_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info_label = WidgetFactory::named(new QLabel(SearchCardText::info_line(entry), this), "info_label");
    QFont info_font(QStringLiteral("Arial"), 9);
    info_font.setBold(true);
    info_label->setFont(info_font);
    QPalette info_palette = info_label->palette();
    info_palette.setColor(QPalette::WindowText, QColor(0x66, 0x66, 0x66));
    info_label->setPalette(info_palette);
    buttons_layout_ = new QHBoxLayout();
    buttons_layout_->setContentsMargins(0, 0, 0, 0);
    fetch_button = WidgetFactory::named(new QPushButton(this), "fetch_qualities", "fetch_qualities");
    WidgetFactory::paint_button(fetch_button, QColor(0x34, 0x98, 0xdb), 10);
    buttons_layout_->addWidget(fetch_button);
    buttons_layout_->addStretch(1);
    details_layout_->addWidget(title_label);
    details_layout_->addWidget(info_label);
    details_layout_->addLayout(buttons_layout_);
    row->addLayout(details_layout_, 1);

    const QSize box = ThumbnailQueue::box();
    image_label = WidgetFactory::named(new QLabel(this), "image_label");
    image_label->setFixedSize(box);
    image_label->setAlignment(Qt::AlignCenter);
    image_label->setAutoFillBackground(true);
    QPalette image_palette = image_label->palette();
    image_palette.setColor(QPalette::Window, QColor(0x2c, 0x3e, 0x50));
    image_palette.setColor(QPalette::WindowText, Qt::white);
    image_label->setPalette(image_palette);
    // The hourglass until the picture comes, drawn once for all cards: a
    // colour emoji laid out afresh on every card costs a search of 100
    // results a noticeable moment.
    image_label->setPixmap(hourglass(image_label->font(), image_label->devicePixelRatioF()));
    Captions::set_accessible_name(image_label, "loading_thumbnail");
    // Pinned to the top, so the picture stays beside the title when the panel and the progress
    // rows make the card taller.
    row->addWidget(image_label, 0, Qt::AlignTop);

    connect(fetch_button, &QPushButton::clicked, this, &SearchResultCard::fetch_requested);
}

// Draws once per device pixel ratio, so screens of different scale each get a sharp picture. The
// font is not part of the key: the font of the first card at a ratio serves all later ones.
QPixmap SearchResultCard::hourglass(const QFont &font, qreal pixel_ratio)
{
    static QHash<qreal, QPixmap> drawn;
    // A new ratio inserts a null pixmap, which marks it as not drawn yet; the reference lets the
    // block below fill the cached entry itself.
    QPixmap &pixmap = drawn[pixel_ratio];
    if (pixmap.isNull()) {
        const QSize size = ThumbnailQueue::box();
        // Real pixels are the box times the ratio: a box of 120 by 90 at 1.5 would need 180 by
        // 135. Setting the ratio before painting lets the painter work in the box's own units.
        pixmap = QPixmap(size * pixel_ratio);
        pixmap.setDevicePixelRatio(pixel_ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QStringLiteral("⌛"));
    }
    return pixmap;
}

QString SearchResultCard::full_title() const
{
    return SearchCardText::full_title(entry_);
}

QUrl SearchResultCard::thumbnail_url() const
{
    return SearchCardText::thumbnail_url(entry_);
}

// A null image leaves the hourglass in place and has_thumbnail() false. The picture is shown in
// the size it comes in; nothing is scaled here.
void SearchResultCard::set_thumbnail(const QImage &image)
{
    if (image.isNull())
        return;
    image_label->setPixmap(QPixmap::fromImage(image));
    Captions::set_accessible_name(image_label, "video_thumbnail");
    has_thumbnail_ = true;
}

void SearchResultCard::show_panel(SearchOptionsPanel *panel)
{
    // deleteLater() and not delete, because this may run while the button's own click is still
    // being handled. Hiding takes it off the screen at once, and the null pointer keeps a later
    // call from touching it.
    if (fetch_button) {
        fetch_button->deleteLater();
        fetch_button->hide();
        fetch_button = nullptr;
    }
    panel_ = panel;
    // Changing the parent hides a widget, so the show() below is needed.
    panel->setParent(this);
    buttons_layout_->insertWidget(0, panel, 1);
    panel->show();
}

void SearchResultCard::show_no_formats()
{
    if (fetch_button) {
        fetch_button->deleteLater();
        fetch_button->hide();
        fetch_button = nullptr;
    }
    auto *note = WidgetFactory::make_label(this, "no_formats_label", "no_formats_available",
                                           QStringLiteral("QLabel { color: orange; font: bold 9pt 'Arial'; }"));
    details_layout_->addWidget(note);
}

void SearchResultCard::start_download_progress()
{
    // One test covers all three widgets, since bar, percent label and status line are made
    // together. A repeated download skips the building and just resets them below.
    if (!progress_bar) {
        auto *progress_row = new QHBoxLayout();
        progress_row->setContentsMargins(0, 0, 0, 0);
        progress_bar = WidgetFactory::make_progress_bar(this, "card_progress_bar");
        progress_label = WidgetFactory::named(new QLabel(this), "card_progress_label");
        QFont percent_font(QStringLiteral("Arial"), 9);
        percent_font.setBold(true);
        progress_label->setFont(percent_font);
        QPalette percent_palette = progress_label->palette();
        percent_palette.setColor(QPalette::WindowText, QColor(0xe7, 0x4c, 0x3c));
        progress_label->setPalette(percent_palette);
        // Room for the longest text from the start; otherwise the bar would change length as "0%"
        // grows to "100.0%".
        progress_label->setMinimumWidth(progress_label->fontMetrics().horizontalAdvance(QStringLiteral("100.0%")));
        progress_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        progress_row->addWidget(progress_bar, 1);
        progress_row->addWidget(progress_label);
        details_layout_->addLayout(progress_row);
        status_label = WidgetFactory::named(new QLabel(this), "card_status_label");
        // A long status (speed, size, time left) must not widen the card.
        status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        details_layout_->addWidget(status_label);
    }
    progress_bar->setValue(0);
    progress_label->setText(QStringLiteral("0%"));
    status_label->clear();
}

// The bar takes whole numbers, so 45.6 shows as 46, while the label keeps the caller's own text.
// An update that comes before start_download_progress() builds the row first.
void SearchResultCard::set_download_progress(double percent, const QString &label)
{
    if (!progress_bar)
        start_download_progress();
    progress_bar->setValue(qRound(percent));
    progress_label->setText(label);
}

void SearchResultCard::set_download_status(const QString &text)
{
    if (!status_label)
        start_download_progress();
    status_label->setText(text);
}

} // namespace orvex
