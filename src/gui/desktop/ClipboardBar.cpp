/*
 * Offers one address with two buttons and reports the user's choice by a signal. offer() keeps the
 * full address and shows the bar; show_address() derives the shortened text from it and runs again
 * at each resize. Both buttons hide the bar, but only Download sends the address on, so the bar
 * itself starts nothing.
 */
#include "desktop/ClipboardBar.h"

#include "app/Captions.h"
#include "app/WidgetFactory.h"
#include "i18n/TextFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace orvex {

ClipboardBar::ClipboardBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("clipboard_bar"));
    setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    question_label = WidgetFactory::named(new QLabel(this), "clipboard_question_label", "clipboard_offer_question");
    QFont bold = question_label->font();
    bold.setBold(true);
    question_label->setFont(bold);
    address_label = new QLabel(this);
    address_label->setObjectName(QStringLiteral("clipboard_address_label"));
    address_label->setTextFormat(Qt::PlainText);
    address_label->setMinimumWidth(80);
    // With the Ignored policy the layout takes no account of the text's width, so a long address
    // cannot widen the window.
    address_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    download_button = WidgetFactory::make_button(this, "clipboard_download_button", "clipboard_offer_download", "#27ae60", 9);
    dismiss_button = WidgetFactory::named(new QPushButton(this), "clipboard_dismiss_button", "clipboard_offer_dismiss");
    dismiss_button->setCursor(Qt::PointingHandCursor);
    row->addWidget(question_label);
    row->addWidget(address_label, 1);
    row->addWidget(download_button);
    row->addWidget(dismiss_button);
    connect(download_button, &QPushButton::clicked, this, [this] {
        // Copied first, because a slot on the signal may call offer() and replace address_.
        const QString address = address_;
        hide();
        Q_EMIT download_requested(address);
    });
    connect(dismiss_button, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void ClipboardBar::offer(const QString &address)
{
    address_ = address;
    show_address();
    show();
}

void ClipboardBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The cut is made anew from address_, so widening the bar brings hidden characters back.
    show_address();
}

void ClipboardBar::show_address()
{
    // An address reads left to right in both languages; a long one is cut
    // in its middle, and shown whole in the tooltip.
    const QString elided = address_label->fontMetrics().elidedText(address_, Qt::ElideMiddle,
                                                                  std::max(40, address_label->width()));
    address_label->setText(TextFormat::isolate_ltr(elided));
    address_label->setToolTip(address_);
}

} // namespace orvex
