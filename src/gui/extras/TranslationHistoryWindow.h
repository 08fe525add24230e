#pragma once

#include "app/JsonFile.h"

#include <QDialog>
#include <QList>

class QListWidget;
class QPushButton;

namespace orvex {

class TranslationManager;

// The translation history window: the last 50 translations, newest first,
// each row opening a details window. The rows stand for the records the window
// was opened with, so translations made while it is open never shift them.
class TranslationHistoryWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int shown_records = 50;

    TranslationHistoryWindow(TranslationManager &translator, QWidget *parent);

    // "[datetime] original... → translated...", 30 characters of each text.
    static QString row_text(const ordered_json &record);

    // Opens the details window of the selected row; nothing without a selection.
    QDialog *show_details();
    // Asks, then empties the history and closes the window.
    void clear_history();

    QListWidget *history_listbox = nullptr;
    QPushButton *details_button = nullptr;
    QPushButton *clear_button = nullptr;
    QPushButton *close_button = nullptr;

private:
    TranslationManager &translator_;
    // The records shown, newest first.
    QList<ordered_json> shown_;
};

} // namespace orvex
