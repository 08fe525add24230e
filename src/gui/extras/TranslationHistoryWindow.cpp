/*
 * Shows the latest translations in a dialog, newest first, and lets the user open one in full or
 * clear the history. The constructor copies the records out of the translation manager once, into
 * shown_, and fills the list in the same order, so that a row number is also an index into shown_.
 * The details view depends on that match. Clearing is done by the manager, after which the window
 * closes instead of refilling its list.
 */
#include "extras/TranslationHistoryWindow.h"

#include "app/WidgetFactory.h"
#include "extras/TranslationManager.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvex {

namespace {

// Gives a record's value as text whatever its type: a string as it is, a missing name as an empty
// string, anything else as JSON, so the number 5 becomes "5". find() is used because operator[] on
// a const object needs the key to exist, and the type is tested because get<std::string>() throws
// on other types.
QString field(const ordered_json &record, const char *name)
{
    const auto found = record.find(name);
    if (found == record.end())
        return {};
    if (found->is_string())
        return QString::fromStdString(found->get<std::string>());
    return QString::fromStdString(found->dump());
}

constexpr int row_text_length = 30;

} // namespace

TranslationHistoryWindow::TranslationHistoryWindow(TranslationManager &translator, QWidget *parent)
    : QDialog(parent),
      translator_(translator)
{
    setObjectName(QStringLiteral("translation_history_window"));
    // Closing also deletes the window, so a plain pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(orvex::tr("translation_history"));
    resize(600, 400);

    auto *layout = new QVBoxLayout(this);
    auto *heading = WidgetFactory::named(new QLabel(this), "history_heading", "translation_history");
    heading->setStyleSheet(QStringLiteral("QLabel { font: bold 14pt 'Arial'; color: #2c3e50; }"));
    layout->addWidget(heading);

    history_listbox = WidgetFactory::named(new QListWidget(this), "history_listbox", "translation_history");
    history_listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(history_listbox, 1);

    const QList<ordered_json> records = translator_.translation_history();
    // Walks from the last record backwards until the limit is reached: five records with a limit
    // of three would give indexes 4, 3, 2. The index is signed, so an empty history starts at -1
    // and the loop does not run.
    for (qsizetype i = records.size() - 1; i >= 0 && shown_.size() < shown_records; --i)
        shown_.append(records.at(i));
    for (const ordered_json &record : shown_) {
        auto *item = new QListWidgetItem(row_text(record), history_listbox);
        // Each text keeps its own direction inside the row.
        item->setData(Qt::AccessibleTextRole, item->text());
    }

    auto *buttons = new QHBoxLayout();
    details_button = WidgetFactory::make_button(this, "history_details_button", "show_details", "#3498db");
    clear_button = WidgetFactory::make_button(this, "history_clear_button", "clear", "#e74c3c");
    close_button = WidgetFactory::make_button(this, "history_close_button", "close", "#95a5a6");
    buttons->addWidget(details_button);
    buttons->addWidget(clear_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    connect(details_button, &QPushButton::clicked, this, [this] { show_details(); });
    connect(clear_button, &QPushButton::clicked, this, &TranslationHistoryWindow::clear_history);
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
}

// Cuts each text to 30 characters; the dots follow in any case, so "Hello" shows as "Hello...".
// All three values go into one arg() call, because chained calls would also replace a "%2"
// standing in a translated text.
QString TranslationHistoryWindow::row_text(const ordered_json &record)
{
    const QString original = TranslationManager::first_characters(field(record, "original"), row_text_length);
    const QString translated = TranslationManager::first_characters(field(record, "translated"), row_text_length);
    return QStringLiteral("[%1] %2... → %3...")
        .arg(field(record, "datetime"), TextFormat::isolate(original), TextFormat::isolate(translated));
}

// Opens the selected record in a window of its own and returns it, or null when no row is
// selected. The selection is tested besides the row number because a list can have a current row
// that is not selected. The new window belongs to this one and deletes itself when closed, so the
// returned pointer is good only until then.
QDialog *TranslationHistoryWindow::show_details()
{
    const int row = history_listbox->currentRow();
    if (row < 0 || row >= shown_.size() || history_listbox->selectedItems().isEmpty())
        return nullptr;
    const ordered_json &record = shown_.at(row);

    auto *details = new QDialog(this);
    details->setObjectName(QStringLiteral("translation_details_window"));
    details->setAttribute(Qt::WA_DeleteOnClose);
    details->setWindowTitle(orvex::tr("translation_details_title"));
    details->resize(500, 300);
    auto *layout = new QVBoxLayout(details);
    const auto add = [details, layout](const QString &text, bool bold) {
        auto *label = new QLabel(details);
        // Translated texts are anybody's words: "<b>" is shown, never obeyed.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setWordWrap(true);
        label->setMaximumWidth(450);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (bold)
            label->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
        layout->addWidget(label);
    };
    add(orvex::tr("original_text"), true);
    add(field(record, "original"), false);
    add(orvex::tr("translated_text"), true);
    add(field(record, "translated"), false);
    add(TextFormat::fill(orvex::tr("translation_from_to"), {{QStringLiteral("source"), field(record, "source_lang")},
                                                            {QStringLiteral("target"), field(record, "target_lang")}}),
        false);
    add(TextFormat::fill(orvex::tr("translation_date"), {{QStringLiteral("date"), field(record, "datetime")}}), false);
    layout->addStretch(1);
    // show() does not wait: the caller gets the window while it is open, and further ones can be
    // opened beside it.
    details->show();
    return details;
}

void TranslationHistoryWindow::clear_history()
{
    // Any answer but Yes, closing the box included, leaves the history as it is.
    if (QMessageBox::question(this, orvex::tr("warning"), orvex::tr("clear_history_confirm"))
        != QMessageBox::Yes)
        return;
    translator_.clear_history();
    // Fetched before close(), which sets off the deletion of this window. The message therefore
    // hangs on the parent, and no member is used after this point.
    QWidget *owner = parentWidget();
    close();
    QMessageBox::information(owner, orvex::tr("success"), orvex::tr("history_cleared"));
}

} // namespace orvex
