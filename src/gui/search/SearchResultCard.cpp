#include "search/SearchResultCard.h"

#include "app/WidgetFactory.h"
#include "i18n/LanguageManager.h"
#include "search/SearchCardText.h"
#include "search/SearchOptionsPanel.h"
#include "search/ThumbnailQueue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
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
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("orvex--SearchResultCard { background: #f8f9fa; }"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(5, 2, 5, 2);

    details_frame = new QWidget(this);
    details_frame->setObjectName(QStringLiteral("details_frame"));
    auto *details = new QVBoxLayout(details_frame);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(2);
    title_label = WidgetFactory::named(new QLabel(SearchCardText::title(entry), details_frame), "title_label");
    title_label->setStyleSheet(QStringLiteral("QLabel { font: bold 10pt 'Arial'; }"));
    title_label->setWordWrap(true);
    title_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info_label = WidgetFactory::named(new QLabel(SearchCardText::info_line(entry), details_frame), "info_label");
    info_label->setStyleSheet(QStringLiteral("QLabel { font: bold 9pt 'Arial'; color: #666666; }"));
    buttons_row = new QWidget(details_frame);
    buttons_row->setObjectName(QStringLiteral("buttons_row"));
    buttons_layout_ = new QHBoxLayout(buttons_row);
    buttons_layout_->setContentsMargins(0, 0, 0, 0);
    fetch_button = WidgetFactory::make_button(buttons_row, "fetch_qualities", "fetch_qualities", "#3498db", 10);
    buttons_layout_->addWidget(fetch_button);
    buttons_layout_->addStretch(1);
    details->addWidget(title_label);
    details->addWidget(info_label);
    details->addWidget(buttons_row);
    row->addWidget(details_frame, 1);

    const QSize box = ThumbnailQueue::box();
    image_label = WidgetFactory::named(new QLabel(QStringLiteral("⌛"), this), "image_label");
    image_label->setFixedSize(box);
    image_label->setAlignment(Qt::AlignCenter);
    image_label->setStyleSheet(QStringLiteral("QLabel { background: #2c3e50; color: white; }"));
    row->addWidget(image_label, 0, Qt::AlignTop);

    connect(fetch_button, &QPushButton::clicked, this, &SearchResultCard::fetch_requested);
}

QUrl SearchResultCard::thumbnail_url() const
{
    return SearchCardText::thumbnail_url(entry_);
}

void SearchResultCard::set_thumbnail(const QImage &image)
{
    if (image.isNull())
        return;
    image_label->setPixmap(QPixmap::fromImage(image));
    image_label->setText(QString());
    Captions::set_accessible_name(image_label, "video_thumbnail");
    has_thumbnail_ = true;
}

void SearchResultCard::show_panel(SearchOptionsPanel *panel)
{
    if (fetch_button) {
        fetch_button->deleteLater();
        fetch_button->hide();
        fetch_button = nullptr;
    }
    panel_ = panel;
    panel->setParent(buttons_row);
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
    auto *note = WidgetFactory::make_label(details_frame, "no_formats_label", "no_formats_available",
                                           QStringLiteral("QLabel { color: orange; font: bold 9pt 'Arial'; }"));
    static_cast<QVBoxLayout *>(details_frame->layout())->addWidget(note);
}

} // namespace orvex
