#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace orvex {

// Main notebook tab 0: from a pasted address to a file. Holds the status line,
// the progress row, the language button and the tool status line.
class DownloadTab : public QWidget
{
    Q_OBJECT

public:
    explicit DownloadTab(QWidget *parent = nullptr);

    // The language button names the language a press switches to.
    static QString language_button_text(const QString &current_language);

    QLabel *status_label = nullptr;
    QProgressBar *progress_bar = nullptr;
    QLabel *progress_label = nullptr;
    QPushButton *lang_btn = nullptr;
    QLabel *ffmpeg_status_label = nullptr;

Q_SIGNALS:
    void language_toggle_requested();
    void tools_tab_requested();
};

} // namespace orvex
