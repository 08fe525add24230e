#include "app/EditOperations.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace orvex {

namespace {

QString clipboard_text()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return (data && data->hasText()) ? data->text() : QString();
}

void set_clipboard_text(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

enum class EditAction { Cut, Copy, Paste, SelectAll };

template <typename Edit>
void perform(Edit *edit, EditAction action)
{
    switch (action) {
    case EditAction::Cut:
        edit->cut();
        break;
    case EditAction::Copy:
        edit->copy();
        break;
    case EditAction::Paste:
        edit->paste();
        break;
    case EditAction::SelectAll:
        edit->selectAll();
        break;
    }
}

// Runs the standard edit action on whatever widget has the focus when the entry is chosen.
void act_on_focus(EditAction action)
{
    QWidget *focus = QApplication::focusWidget();
    if (auto *combo = qobject_cast<QComboBox *>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    if (auto *line = qobject_cast<QLineEdit *>(focus))
        perform(line, action);
    else if (auto *text = qobject_cast<QTextEdit *>(focus))
        perform(text, action);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        perform(plain, action);
    else if (auto *view = qobject_cast<QAbstractItemView *>(focus)) {
        if (action == EditAction::Copy)
            EditOperations::copy_selected_text(view);
        else if (action == EditAction::SelectAll)
            view->selectAll();
    }
}

} // namespace

QMenu *EditOperations::build_context_menu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setTearOffEnabled(false);
    // Built each time it opens, so in the language in use.
    menu->addAction(TextFormat::caption(orvex::tr("edit_cut")), menu, [] { act_on_focus(EditAction::Cut); });
    menu->addAction(TextFormat::caption(orvex::tr("edit_copy")), menu, [] { act_on_focus(EditAction::Copy); });
    menu->addAction(TextFormat::caption(orvex::tr("edit_paste")), menu, [] { act_on_focus(EditAction::Paste); });
    menu->addSeparator();
    menu->addAction(TextFormat::caption(orvex::tr("edit_select_all")), menu,
                    [] { act_on_focus(EditAction::SelectAll); });
    return menu;
}

void EditOperations::show_context_menu(QWidget *parent, const QPoint &global_pos)
{
    QMenu *menu = build_context_menu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global_pos);
}

void EditOperations::install_context_menu(QWidget *widget)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget, [widget](const QPoint &pos) {
        show_context_menu(widget, widget->mapToGlobal(pos));
    });
}

void EditOperations::paste_to_entry(QLineEdit *entry)
{
    const QString text = clipboard_text();
    if (entry && !text.isEmpty())
        entry->setText(text);
}

void EditOperations::copy_selected_text(QWidget *widget)
{
    QString text;
    if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
        text = edit->textCursor().selectedText();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
        text = plain->textCursor().selectedText();
    } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
        QModelIndexList rows = view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList();
        if (rows.isEmpty())
            return;
        std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
            return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
        });
        text = rows.first().data(Qt::DisplayRole).toString();
    } else {
        return;
    }
    if (text.isEmpty())
        return;
    // Selections in text boxes use the paragraph separator for line breaks.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    set_clipboard_text(text);
}

void EditOperations::paste_to_text(QWidget *widget)
{
    const QString text = clipboard_text();
    if (text.isEmpty())
        return;
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        edit->textCursor().insertText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        plain->textCursor().insertText(text);
}

void EditOperations::cut_selected_text(QWidget *widget)
{
    QTextCursor cursor;
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        cursor = edit->textCursor();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        cursor = plain->textCursor();
    else
        return;
    if (!cursor.hasSelection())
        return;
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    cursor.removeSelectedText();
    set_clipboard_text(text);
}

void EditOperations::select_all_text(QWidget *widget)
{
    auto select = [](auto *edit) {
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    };
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        select(edit);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        select(plain);
}

} // namespace orvex
