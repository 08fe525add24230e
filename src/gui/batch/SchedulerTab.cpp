/*
 * Builds the scheduler page and turns its fields into schedule records held by the download
 * manager. An add runs in two halves: the inputs are checked at once, then yt-dlp is asked for the
 * title and finish_add stores the record when the answer comes, so several adds can be under way
 * together. The list is a plain copy of the manager's records, rebuilt whole on a refresh or when
 * ScheduledJobs reports that records have left. Deletion works back from the list to the records
 * through the id text shown in the first column.
 */
#include "batch/SchedulerTab.h"

#include "app/Console.h"
#include "app/EditOperations.h"
#include "app/ProcessRunner.h"
#include "app/WidgetFactory.h"
#include "app/WindowDirection.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/DownloadManager.h"
#include "batch/ScheduleText.h"
#include "batch/ScheduledJobs.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "tools/YtdlpCommand.h"

#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvex {

namespace {

// The order is the order of the combo's entries. update_texts puts the choice back by index, so a
// key's place matters while the labels change with the language.
constexpr const char *quality_keys[] = {"best_quality", "bestvideo_only", "bestaudio_only", "worst_size"};

// One column of the list: the translation key of its heading and its starting width in pixels.
struct Column
{
    const char *heading;
    int width;
};
// make_row fills its texts in this same order. Two places also count on fixed positions: column 0
// must stay the id, which deletion reads back, and column 1 the title, which stretches and carries
// the tooltip.
constexpr Column columns[] = {{"id", 80}, {"title", 180}, {"schedule_time", 130}, {"quality", 90}, {"status", 80}};

// Makes one input field of the add form. The minimum width is the average character width times
// width_chars, plus 12 pixels: at 7 pixels a character, a 12-character field is at least 7 * 12 +
// 12 = 96 wide.
QLineEdit *entry(QWidget *parent, const char *name, const char *key, int width_chars)
{
    auto *line = WidgetFactory::named(new QLineEdit(parent), name, key);
    // An address, a date or a time: read from the left in either language.
    WindowDirection::keep_left_to_right({line});
    line->setStyleSheet(QStringLiteral("QLineEdit { font: 10pt 'Arial'; }"));
    line->setMinimumWidth(line->fontMetrics().averageCharWidth() * width_chars + 12);
    EditOperations::install_context_menu(line);
    return line;
}

} // namespace

// The order counts: every widget exists before update_texts, which writes into the tree and the
// combo, and the first filling of the list comes last. ScheduledJobs is looked up once, here, so
// it has to exist before the tab for the list to follow its signal.
SchedulerTab::SchedulerTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app)
{
    const QString label_style = QStringLiteral("QLabel { font: 10pt 'Arial'; }");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    // Another running copy of the program owns the schedule: this one shows
    // it and leaves it alone.
    const bool kept_elsewhere = app_.download_manager && app_.download_manager->read_only();
    // In the ordinary case shared_label stays null, so code that uses it has to test it first.
    if (kept_elsewhere) {
        shared_label = new QLabel(this);
        shared_label->setObjectName(QStringLiteral("schedule_shared_label"));
        Captions::set_text(shared_label, "schedule_kept_by_other_copy");
        shared_label->setWordWrap(true);
        shared_label->setStyleSheet(QStringLiteral("QLabel { font: bold 10pt 'Arial'; color: #c0392b; }"));
        layout->addWidget(shared_label);
    }

    auto *add_group = WidgetFactory::named(new QGroupBox(this), "add_scheduled_group", "add_scheduled");
    auto *add_layout = new QVBoxLayout(add_group);

    auto *url_row = new QHBoxLayout();
    url_label = WidgetFactory::make_label(add_group, "schedule_url_label", "video_url", label_style);
    schedule_url_entry = entry(add_group, "schedule_url_entry", "video_url", 40);
    url_label->setBuddy(schedule_url_entry);
    paste_button = WidgetFactory::make_button(add_group, "schedule_paste_button", "paste", "#FF9800", 10);
    url_row->addWidget(url_label);
    url_row->addWidget(schedule_url_entry, 1);
    url_row->addWidget(paste_button);
    add_layout->addLayout(url_row);

    // Date and time come from one reading of the clock. With two readings around midnight, the
    // fields could join the old date to 00:00 of the new day, nearly 24 hours off.
    const QDateTime started = QDateTime::currentDateTime();
    auto *time_row = new QHBoxLayout();
    schedule_time_label = WidgetFactory::make_label(add_group, "schedule_time_label", "schedule_time", label_style);
    date_label = WidgetFactory::make_label(add_group, "schedule_date_label", "date", label_style);
    schedule_date_entry = entry(add_group, "schedule_date_entry", "date", 12);
    schedule_date_entry->setText(started.toString(QStringLiteral("yyyy-MM-dd")));
    date_label->setBuddy(schedule_date_entry);
    time_label = WidgetFactory::make_label(add_group, "schedule_clock_label", "time", label_style);
    schedule_time_entry = entry(add_group, "schedule_time_entry", "time", 8);
    schedule_time_entry->setText(started.toString(QStringLiteral("HH:mm")));
    time_label->setBuddy(schedule_time_entry);
    time_row->addWidget(schedule_time_label);
    time_row->addWidget(date_label);
    time_row->addWidget(schedule_date_entry);
    time_row->addWidget(time_label);
    time_row->addWidget(schedule_time_entry);
    time_row->addStretch(1);
    add_layout->addLayout(time_row);

    auto *quality_row = new QHBoxLayout();
    quality_label = WidgetFactory::make_label(add_group, "schedule_quality_label", "video_quality", label_style);
    schedule_quality_combo = WidgetFactory::named(new QComboBox(add_group), "schedule_quality_combo", "video_quality");
    schedule_quality_combo->setMinimumContentsLength(25);
    // The width follows the fixed 25 characters set above, not the longest label, so a change of
    // language doesn't resize the combo.
    schedule_quality_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    quality_label->setBuddy(schedule_quality_combo);
    quality_row->addWidget(quality_label);
    quality_row->addWidget(schedule_quality_combo);
    quality_row->addStretch(1);
    add_layout->addLayout(quality_row);

    add_button = WidgetFactory::make_button(add_group, "add_scheduled_button", "add_scheduled", "#27ae60", 12, 25);
    auto *add_row = new QHBoxLayout();
    add_row->addStretch(1);
    add_row->addWidget(add_button);
    add_row->addStretch(1);
    add_layout->addLayout(add_row);
    layout->addWidget(add_group);

    auto *list_group = WidgetFactory::named(new QGroupBox(this), "scheduled_group", "scheduled_downloads");
    auto *list_layout = new QVBoxLayout(list_group);
    auto *buttons = new QHBoxLayout();
    refresh_button = WidgetFactory::make_button(list_group, "schedule_refresh_button", "refresh", "#3498db", 10);
    delete_selected_button =
        WidgetFactory::make_button(list_group, "schedule_delete_selected_button", "delete_selected", "#e74c3c", 10);
    delete_all_button =
        WidgetFactory::make_button(list_group, "schedule_delete_all_button", "delete_all", "#f39c12", 10);
    buttons->addWidget(refresh_button);
    buttons->addWidget(delete_selected_button);
    buttons->addWidget(delete_all_button);
    buttons->addStretch(1);
    list_layout->addLayout(buttons);

    schedule_tree = WidgetFactory::named(new QTreeWidget(list_group), "schedule_tree", "scheduled_downloads");
    schedule_tree->setRootIsDecorated(false);
    schedule_tree->setUniformRowHeights(true);
    schedule_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    schedule_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    schedule_tree->setColumnCount(int(std::size(columns)));
    for (int i = 0; i < int(std::size(columns)); ++i)
        schedule_tree->setColumnWidth(i, columns[i].width);
    // The title takes the room the other columns leave; they show whole.
    schedule_tree->header()->setStretchLastSection(false);
    // The narrowest a column may get is half the id column's width: 80 / 2 = 40 pixels.
    schedule_tree->header()->setMinimumSectionSize(columns[0].width / 2);
    for (int i = 0; i < int(std::size(columns)); ++i)
        schedule_tree->header()->setSectionResizeMode(i, i == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    // Room for about eight lines plus 40 pixels for the heading and frame; with a line spacing of
    // 16 that is 16 * 8 + 40 = 168.
    schedule_tree->setMinimumHeight(schedule_tree->fontMetrics().lineSpacing() * 8 + 40);
    EditOperations::install_context_menu(schedule_tree);
    list_layout->addWidget(schedule_tree);
    layout->addWidget(list_group, 1);

    fetching_label = new QLabel(this);
    fetching_label->setObjectName(QStringLiteral("fetching_label"));
    Captions::set_text(fetching_label, "fetching_video_info");
    fetching_label->setStyleSheet(QStringLiteral("QLabel { font: 10pt 'Arial'; color: blue; }"));
    fetching_label->hide();
    layout->addWidget(fetching_label);

    // Disabling the group disables every field and button inside it. The refresh button is left
    // working, so this copy can still reread the list without changing it.
    if (kept_elsewhere) {
        add_group->setEnabled(false);
        delete_selected_button->setEnabled(false);
        delete_all_button->setEnabled(false);
    }

    update_texts();

    connect(paste_button, &QPushButton::clicked, this, [this] { EditOperations::paste_to_entry(schedule_url_entry); });
    connect(add_button, &QPushButton::clicked, this, &SchedulerTab::add_scheduled_download);
    connect(refresh_button, &QPushButton::clicked, this, &SchedulerTab::refresh_schedule_list);
    connect(delete_selected_button, &QPushButton::clicked, this, &SchedulerTab::delete_selected_scheduled);
    connect(delete_all_button, &QPushButton::clicked, this, &SchedulerTab::clear_all_scheduled);
    if (app_.scheduled_jobs)
        connect(app_.scheduled_jobs, &ScheduledJobs::schedule_changed, this, &SchedulerTab::refresh_schedule_list);

    refresh_schedule_list();
}

// Runs at the end of the constructor's layout work and again for a new language. Rows already in
// the list keep the status text they were made with until the next refresh.
void SchedulerTab::update_texts()
{
    QStringList headings;
    for (const Column &column : columns)
        headings << orvex::tr(column.heading);
    schedule_tree->setHeaderLabels(headings);
    // Read before clear(), which resets the index to -1. On the first call the combo is empty and
    // already gives -1, so max turns it into 0 and best_quality is chosen.
    const int current = std::max(0, schedule_quality_combo->currentIndex());
    schedule_quality_combo->clear();
    for (const char *key : quality_keys)
        schedule_quality_combo->addItem(TextFormat::ordered(orvex::tr(key)));
    schedule_quality_combo->setCurrentIndex(current);
}

// The returned row has no owner yet; the caller must put it into the tree. The id is cut to its
// first 8 characters, so "a1b2c3d4e5f6" shows as "a1b2c3d4", and that cut text is what deletion
// later matches on.
QTreeWidgetItem *SchedulerTab::make_row(const QString &id, const QString &title, double schedule_time,
                                        const QString &format_id, double now) const
{
    auto *row = new QTreeWidgetItem(QStringList{id.left(8), ScheduleText::shortened(title, 20),
                                                ScheduleText::time_column(schedule_time, now), format_id,
                                                orvex::tr("scheduled_state")});
    // The column holds a shortened title, so the full one is kept in the tooltip.
    row->setToolTip(1, title);
    return row;
}

// Appends one row without rebuilding the list, which keeps the user's selection and scroll
// position.
void SchedulerTab::add_row(const QString &id, const QString &title, double schedule_time, const QString &format_id)
{
    const double now = app_.download_manager ? app_.download_manager->now() : DownloadManager::system_now();
    schedule_tree->addTopLevelItem(make_row(id, title, schedule_time, format_id, now));
}

// Deletes every row and makes new ones, so row pointers taken before a call are dead after it and
// the selection is gone. Without a manager the list stays empty.
void SchedulerTab::refresh_schedule_list()
{
    schedule_tree->clear();
    if (!app_.download_manager)
        return;
    // One reading serves all rows, so the times left are measured from the same moment.
    const double now = app_.download_manager->now();
    QList<QTreeWidgetItem *> rows;
    // A record without schedule_time is shown with 0.0 instead of stopping the refresh.
    for (const ordered_json &record : app_.download_manager->scheduled_downloads())
        rows << make_row(ScheduleText::member_text(record, "id"), ScheduleText::member_text(record, "title"),
                         record.value("schedule_time", 0.0), ScheduleText::member_text(record, "format_id"), now);
    schedule_tree->addTopLevelItems(rows);
}

// Every check comes before the look-up, so a refused input starts no process, leaves the counter
// alone and keeps the fields as typed.
void SchedulerTab::add_scheduled_download()
{
    QWidget *window = app_.root;
    const QString url = schedule_url_entry->text().trimmed();
    if (url.isEmpty()) {
        QMessageBox::warning(window, orvex::tr("warning"), orvex::tr("please_enter_video_url"));
        return;
    }
    const std::optional<QDateTime> moment =
        ScheduleText::parse_moment(schedule_date_entry->text(), schedule_time_entry->text());
    // An empty result doesn't tell which field was wrong, so the message names both formats.
    if (!moment) {
        QMessageBox::critical(window, orvex::tr("error"),
                              orvex::tr("date_format_error") + QStringLiteral(" أو ") + orvex::tr("time_format_error"));
        return;
    }
    DownloadManager *manager = app_.download_manager.get();
    const double due = double(moment->toSecsSinceEpoch());
    // The moment must lie strictly ahead: with now at 1000, a due time of 1000 is refused and 1001
    // passes. It isn't compared again after the look-up; a record that has fallen due by then is
    // still added, and a later tick takes it.
    if (due <= manager->now()) {
        QMessageBox::warning(window, orvex::tr("warning"), orvex::tr("future_time_error"));
        return;
    }
    // The answer is a translation key for the reason, or empty when the address is accepted.
    const QString refusal = YtdlpCommand::check_address(url);
    if (!refusal.isEmpty()) {
        QMessageBox::critical(window, orvex::tr("error"), orvex::tr(refusal));
        return;
    }
    // Worked out from the visible label, not the index, so the labels made in update_texts must
    // remain ones that format_id_of recognises. It is read now because the combo may change while
    // the look-up runs.
    const QString format_id = ScheduleText::format_id_of(schedule_quality_combo->currentText());

    // Each increment here must be matched by exactly one finish_add, or the label would stay up.
    // With two adds under way the count is 2; the first end leaves 1 and the label showing, the
    // second hides it.
    ++pending_lookups_;
    fetching_label->show();
    if (app_.ytdlp_exec_path.isEmpty()) {
        Console::line(QStringLiteral("⚠️ Error fetching video title: yt-dlp not found"));
        // Added after this call returns, as after a look-up.
        QTimer::singleShot(0, this, [this, url, format_id, due] { finish_add(url, format_id, QString(), due); });
        return;
    }
    const CommandArguments command = YtdlpCommand::scheduled_title(url);
    // The address, format and time are captured by value, since the user may edit the fields
    // before the answer arrives.
    ProcessRunner::run(app_.ytdlp_exec_path, command.arguments, title_timeout_ms, this,
                       [this, url, format_id, due](const ProcessRunner::Result &result) {
                           QString title;
                           // A failed look-up is only logged. The title stays empty and the
                           // download is scheduled all the same.
                           if (!result.succeeded()) {
                               Console::line(QStringLiteral("⚠️ Error fetching video title: ")
                                             + (result.error.isEmpty()
                                                    ? QStringLiteral("exit code %1").arg(result.exit_code)
                                                    : result.error));
                           } else if (const std::optional<QString> found =
                                          ScheduleText::title_from_output(result.output)) {
                               title = *found;
                           } else {
                               Console::line(QStringLiteral("⚠️ Error fetching video title: no single record"));
                           }
                           finish_add(url, format_id, title, due);
                       });
}

// The second half of an add, reached with or without a title. An empty one is stored as "Unknown".
void SchedulerTab::finish_add(const QString &url, const QString &format_id, const QString &found_title,
                              double schedule_time)
{
    const QString title = found_title.isEmpty() ? QStringLiteral("Unknown") : found_title;
    const QString id = app_.download_manager->add_scheduled_download(url, format_id, title, schedule_time);
    add_row(id, title, schedule_time, format_id);
    schedule_url_entry->clear();
    if (--pending_lookups_ <= 0) {
        pending_lookups_ = 0;
        fetching_label->hide();
    }
    // Sent before the message box, which blocks until it is closed, so listeners don't wait for
    // the user.
    Q_EMIT scheduled_added(id);
    QMessageBox::information(app_.root, orvex::tr("success"),
                             TextFormat::fill(orvex::tr("scheduled_added_msg"),
                                                {{QStringLiteral("title"), TextFormat::isolate(title)},
                                               {QStringLiteral("time"),
                                                TextFormat::isolate(ScheduleText::format_moment(schedule_time))}}));
}

void SchedulerTab::delete_selected_scheduled()
{
    QWidget *window = app_.root;
    const QList<QTreeWidgetItem *> selected = schedule_tree->selectedItems();
    if (selected.isEmpty()) {
        QMessageBox::warning(window, orvex::tr("warning"), orvex::tr("select_item_to_delete"));
        return;
    }
    if (QMessageBox::question(window, orvex::tr("warning"), orvex::tr("confirm_delete_scheduled"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // All at once: one removal from the schedule, one save, and the list
    // taken out and put back whole (one re-measure of its columns).
    const QList<QTreeWidgetItem *> chosen = schedule_tree->selectedItems();
    QStringList prefixes;
    for (const QTreeWidgetItem *row : chosen)
        prefixes << row->text(0);
    app_.download_manager->schedule().remove_with_id_prefixes(prefixes);
    const QSet<QTreeWidgetItem *> going(chosen.cbegin(), chosen.cend());
    // takeChildren empties the tree without deleting anything, so the rows belong to this function
    // for a moment. The chosen ones are deleted and the rest go back to the tree in their old
    // order; a row missed by both would leak.
    QList<QTreeWidgetItem *> kept = schedule_tree->invisibleRootItem()->takeChildren();
    kept.removeIf([&going](QTreeWidgetItem *row) { return going.contains(row); });
    qDeleteAll(going);
    schedule_tree->addTopLevelItems(kept);
    QMessageBox::information(window, orvex::tr("success"), orvex::tr("selected_item_deleted"));
}

// An empty schedule is reported before any question is asked. The test looks at the schedule
// itself, not at the rows on show.
void SchedulerTab::clear_all_scheduled()
{
    QWidget *window = app_.root;
    if (app_.download_manager->schedule().is_empty()) {
        QMessageBox::information(window, orvex::tr("info"), orvex::tr("no_scheduled_downloads"));
        return;
    }
    if (QMessageBox::question(window, orvex::tr("warning"), orvex::tr("confirm_delete_all_scheduled"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    app_.download_manager->schedule().clear();
    // Rebuilt from the manager's records, so the list shows what the schedule really holds after
    // the clearing.
    refresh_schedule_list();
    QMessageBox::information(window, orvex::tr("success"), orvex::tr("all_scheduled_deleted"));
}

} // namespace orvex
