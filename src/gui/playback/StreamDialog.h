#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvex {

// "Direct Stream from URL": an address and a quality, for a stream straight
// into the player. Modal over the main window; a refused start keeps it open.
class StreamDialog : public QDialog
{
    Q_OBJECT

public:
    explicit StreamDialog(QWidget *parent = nullptr);

    QLabel *prompt_label = nullptr;
    QPushButton *paste_button = nullptr;
    QLineEdit *url_entry = nullptr;
    QLabel *quality_label = nullptr;
    QComboBox *quality_combobox = nullptr;
    QPushButton *direct_stream_button = nullptr;
    QPushButton *cancel_button = nullptr;

    // The button or Enter: a warning for an empty address, else
    // `stream_requested` and the dialog closes.
    void start_stream();
    // The clipboard's text into the address field, or a warning.
    void paste_from_clipboard();

Q_SIGNALS:
    void stream_requested(const QString &url, const QString &selector);
    void link_pasted();
};

} // namespace orvex
