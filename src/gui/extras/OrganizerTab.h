#pragma once

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orvex {

class YouTubeDownloaderApp;

// The organizer sub-tab: tidies the download folder (type folders, duplicate
// files, empty folders) and shows its file counts and sizes. Every walk runs
// on a worker with the download folder of the moment it starts; its outcome
// comes back to the UI thread and is written into the results box. The walks
// end at the next file once the window closes (or the tab goes), so that none
// keeps the program alive.
class OrganizerTab : public QWidget
{
    Q_OBJECT

public:
    explicit OrganizerTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);
    ~OrganizerTab() override;

    void setup_organizer_ui();
    // The five tools.
    void organize_files();
    void find_duplicate_files();
    void clean_empty_folders();
    void show_file_statistics();
    void change_organizer_folder();
    // Counts the files and folders of the download folder and shows them in
    // place of the box's content.
    void update_organizer_stats();
    // The folder line, with the download folder of now, in the language in use.
    void update_texts();
    // Runs under way.
    int running() const { return running_; }
    // Tells every run under way to end at its next file; their outcomes are
    // not shown. The window calls it as it closes.
    void stop_runs();

    QGroupBox *folder_info_group = nullptr;
    QLabel *organizer_info_label = nullptr;
    QGroupBox *organization_tools_group = nullptr;
    QPushButton *organize_button = nullptr;
    QPushButton *duplicates_button = nullptr;
    QPushButton *clean_button = nullptr;
    QPushButton *statistics_button = nullptr;
    QPushButton *change_folder_button = nullptr;
    QGroupBox *results_group = nullptr;
    QPlainTextEdit *organizer_results_text = nullptr;

Q_SIGNALS:
    // A run's outcome is in the results box.
    void results_shown();

private:
    // Runs `work` on a worker and hands its result to `show` on the UI thread.
    template <typename Result>
    void start(std::function<Result()> work, std::function<void(const Result &)> show);
    void append_result(const QString &text);
    void replace_results(const QString &text);

    YouTubeDownloaderApp &app_;
    int running_ = 0;
    // Shared with the workers, which may outlive the tab by a file.
    std::shared_ptr<std::atomic_bool> stop_ = std::make_shared<std::atomic_bool>(false);
};

} // namespace orvex
