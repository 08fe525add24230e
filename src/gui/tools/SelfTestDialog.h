#pragma once

#include "tools/SelfTestReport.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace orvex {

class YouTubeDownloaderApp;

// The self-test window: each press of its start button writes the report anew.
class SelfTestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SelfTestDialog(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    // What the report is made of, read from the application's state.
    static SelfTestReport::Facts gather_facts(const YouTubeDownloaderApp &app);

    void run_test();

    QPlainTextEdit *report_text = nullptr;
    QPushButton *start_button = nullptr;
    QPushButton *close_button = nullptr;

private:
    YouTubeDownloaderApp &app_;
};

} // namespace orvex
