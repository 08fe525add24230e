#pragma once

#include <QPointer>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orvex {

class YouTubeDownloaderApp;

// The scheduler sub-tab: an address, a local date and time and a quality make
// a scheduled download (its title looked up by yt-dlp first); the list shows
// what waits, with the time left, and deletes rows or everything. The
// downloads themselves are started by ScheduledJobs.
class SchedulerTab : public QWidget
{
    Q_OBJECT

public:
    static constexpr int title_timeout_ms = 30000;

    explicit SchedulerTab(YouTubeDownloaderApp &app, QWidget *parent = nullptr);

    // The add button: checks the inputs, looks up the title, then adds.
    void add_scheduled_download();
    void refresh_schedule_list();
    void delete_selected_scheduled();
    void clear_all_scheduled();
    // The list's headings and the quality labels in the language now in use.
    void update_texts();
    // Title look-ups under way.
    int pending_lookups() const { return pending_lookups_; }

    QLabel *url_label = nullptr;
    QLineEdit *schedule_url_entry = nullptr;
    QPushButton *paste_button = nullptr;
    QLabel *schedule_time_label = nullptr;
    QLabel *date_label = nullptr;
    QLineEdit *schedule_date_entry = nullptr;
    QLabel *time_label = nullptr;
    QLineEdit *schedule_time_entry = nullptr;
    QLabel *quality_label = nullptr;
    QComboBox *schedule_quality_combo = nullptr;
    QPushButton *add_button = nullptr;
    QPushButton *refresh_button = nullptr;
    QPushButton *delete_selected_button = nullptr;
    QPushButton *delete_all_button = nullptr;
    QTreeWidget *schedule_tree = nullptr;
    // Shown while a title is being looked up.
    QLabel *fetching_label = nullptr;
    // Shown only when another running copy of the program owns the schedule.
    QLabel *shared_label = nullptr;

Q_SIGNALS:
    // A record was added (after its title look-up).
    void scheduled_added(const QString &id);

private:
    void add_row(const QString &id, const QString &title, double schedule_time, const QString &format_id);
    // A row for the list, not yet in it: many rows go in with one insertion,
    // so the columns are measured once, not once a row.
    QTreeWidgetItem *make_row(const QString &id, const QString &title, double schedule_time, const QString &format_id,
                              double now) const;
    void finish_add(const QString &url, const QString &format_id, const QString &title, double schedule_time);

    YouTubeDownloaderApp &app_;
    int pending_lookups_ = 0;
};

} // namespace orvex
