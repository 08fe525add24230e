/*
 * Collects an address and a quality in a modal window and passes both on by signal; no player is
 * started here. The constructor lays out and wires the widgets, and the stream button and Enter
 * both lead to one start method. That method closes the window before it emits the request. An
 * empty address or a clipboard without text gives a warning and leaves the window open.
 */
#include "playback/StreamDialog.h"

#include "app/EditOperations.h"
#include "app/WidgetFactory.h"
#include "app/WindowDirection.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "playback/StreamQualityChoices.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvex {

StreamDialog::StreamDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("stream_dialog"));
    setWindowTitle(orvex::tr("stream_dialog_title"));
    setModal(true);
    resize(650, 250);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 15);

    prompt_label = WidgetFactory::make_label(this, "prompt_label", "enter_video_url",
                                             QStringLiteral("QLabel { font: bold 12pt 'Arial'; }"));
    layout->addWidget(prompt_label);

    auto *paste_row = new QHBoxLayout();
    paste_row->addStretch(1);
    paste_button = WidgetFactory::make_button(this, "paste_button", "paste", "#FF9800");
    paste_row->addWidget(paste_button);
    layout->addLayout(paste_row);

    url_entry = WidgetFactory::named(new QLineEdit(this), "url_entry", "enter_video_url");
    WindowDirection::keep_left_to_right({url_entry});
    url_entry->setStyleSheet(QStringLiteral("QLineEdit { font: 11pt 'Arial'; }"));
    // The minimum width follows the font: at an average of 8 pixels a character it comes to 480
    // pixels.
    url_entry->setMinimumWidth(url_entry->fontMetrics().averageCharWidth() * 60);
    EditOperations::install_context_menu(url_entry);
    prompt_label->setBuddy(url_entry);
    layout->addWidget(url_entry);

    auto *quality_row = new QHBoxLayout();
    quality_label = WidgetFactory::make_label(this, "quality_label", "quality", QStringLiteral("QLabel { font: 10pt 'Arial'; }"));
    quality_combobox = WidgetFactory::named(new QComboBox(this), "quality_combobox", "quality");
    // The entries show translated texts, and start_stream() hands the chosen text, not an index or
    // key, to StreamQualityChoices::selector_for(). Text added here must stay in a form that
    // lookup accepts.
    for (const StreamQualityChoices::Choice &choice : StreamQualityChoices::choices())
        quality_combobox->addItem(TextFormat::ordered(orvex::tr(choice.key)));
    quality_combobox->setCurrentIndex(0);
    quality_label->setBuddy(quality_combobox);
    quality_row->addWidget(quality_label);
    quality_row->addWidget(quality_combobox, 1);
    layout->addLayout(quality_row);

    auto *button_row = new QHBoxLayout();
    button_row->addStretch(1);
    direct_stream_button = WidgetFactory::make_button(this, "direct_stream_button", "direct_stream", "#27ae60", 10, 14);
    cancel_button = WidgetFactory::make_button(this, "cancel_button", "cancel", "#e74c3c", 10, 10);
    // Enter belongs to the address field, which starts the stream itself.
    direct_stream_button->setAutoDefault(false);
    // QDialog makes its push buttons auto-default, so without these calls Enter in the address
    // field could also press Paste or Cancel.
    cancel_button->setAutoDefault(false);
    paste_button->setAutoDefault(false);
    button_row->addWidget(direct_stream_button);
    button_row->addWidget(cancel_button);
    button_row->addStretch(1);
    layout->addLayout(button_row);
    layout->addStretch(1);

    connect(paste_button, &QPushButton::clicked, this, &StreamDialog::paste_from_clipboard);
    connect(direct_stream_button, &QPushButton::clicked, this, &StreamDialog::start_stream);
    connect(url_entry, &QLineEdit::returnPressed, this, &StreamDialog::start_stream);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);

    url_entry->setFocus();
}

void StreamDialog::start_stream()
{
    // Trimming comes before the check, so an address of spaces only counts as empty.
    const QString url = url_entry->text().trimmed();
    if (url.isEmpty()) {
        QMessageBox::warning(this, orvex::tr("warning"), orvex::tr("please_enter_url"));
        return;
    }
    const QString selector = StreamQualityChoices::selector_for(quality_combobox->currentText());
    // The window is hidden before the signal goes out, so a message or window opened by a receiver
    // does not end up behind this modal one. Both values are already local copies.
    accept();
    Q_EMIT stream_requested(url, selector);
}

void StreamDialog::paste_from_clipboard()
{
    // The text is also empty when the clipboard holds something else, such as only an image.
    const QString text = QApplication::clipboard()->text();
    if (text.isEmpty()) {
        QMessageBox::warning(this, orvex::tr("warning"), orvex::tr("no_text_in_clipboard"));
        return;
    }
    // This replaces whatever was typed. The text goes in untrimmed, since start_stream() trims it.
    url_entry->setText(text);
    Q_EMIT link_pasted();
}

} // namespace orvex
