/*
 * Turns due items of the schedule into rows of the downloads list and records how they end.
 * check_schedule_timer() takes the due items, and execute_scheduled_download() adds the rows and
 * notes each in pending_, which ties a row's id to its schedule item and the time worked on it.
 * The queue's signals then run that clock and, at the end, turn the entry into a history record.
 * pending_ is also kept in a file, so a restarted program can go on following unfinished rows;
 * that is why save_rows() follows changes to its entries. stop_all() ends the following when the
 * program closes.
 */
#include "batch/ScheduledJobs.h"

#include "app/AppPaths.h"
#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/DownloadManager.h"
#include "batch/ScheduleText.h"
#include "batch/ScheduledRowStore.h"
#include "batch/ScheduledRun.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>

#include <algorithm>

namespace orvex {

namespace {

QString scheduled_title_of(const ordered_json &item)
{
    return ScheduleText::member_text(item, "title", QStringLiteral("Unknown"));
}

} // namespace

// Prepares the timer without starting it; the first call of check_schedule_timer() sets it going.
// The row file is opened only with a downloads list and a manager that may write; otherwise
// rows_store_ stays null and save_rows() does nothing.
ScheduledJobs::ScheduledJobs(YouTubeDownloaderApp &app, QObject *parent)
    : QObject(parent),
      app_(app)
{
    tick_timer_.setSingleShot(true);
    tick_timer_.setInterval(tick_ms);
    connect(&tick_timer_, &QTimer::timeout, this, &ScheduledJobs::check_schedule_timer);
    if (DownloadQueue *queue = app_.download_queue) {
        connect(queue, &DownloadQueue::row_changed, this, &ScheduledJobs::on_row_changed);
        connect(queue, &DownloadQueue::ended, this, &ScheduledJobs::on_row_ended);
        connect(queue, &DownloadQueue::row_about_to_be_removed, this, &ScheduledJobs::on_row_removed);
        connect(queue, &DownloadQueue::media_update, this,
                [this](quint64 id, const DownloadRunner::LineUpdate &update) {
                    // Rows that were not scheduled, and updates without a percentage, leave the
                    // bar alone.
                    if (!pending_.contains(id) || !update.bar)
                        return;
                    if (DownloadTab *tab = app_.download_tab) {
                        // The bar takes whole numbers and cuts the fraction, the label rounds to
                        // one decimal: 42.67 gives 42 and "42.7%".
                        tab->progress_bar->setValue(int(*update.bar));
                        tab->progress_label->setText(QString::number(*update.bar, 'f', 1) + QLatin1Char('%'));
                    }
                });
        // The copy of the program that owns the data folder keeps the rows' file.
        if (app_.download_manager && !app_.download_manager->read_only()) {
            rows_store_ = std::make_unique<ScheduledRowStore>(
                QDir(AppPaths::get_ffmpeg_bin_dir()).filePath(QStringLiteral("scheduled_rows.json")));
            restore_rows();
        }
    }
}

// Takes up the saved rows again. An entry counts only if its row still exists, is unfinished, came
// from the schedule and has the same address, as an id alone could name another row.
void ScheduledJobs::restore_rows()
{
    const QList<ScheduledRowStore::Entry> entries = rows_store_->load();
    for (const ScheduledRowStore::Entry &entry : entries) {
        const DownloadRecord *row = app_.download_queue->find(entry.row);
        // A row that is gone, or a list started afresh whose ids name other rows: nothing to follow.
        if (!row || !row->unfinished() || row->origin != QLatin1String("scheduled") || row->url != entry.url)
            continue;
        Pending &pending = pending_[entry.row];
        pending.item = entry.record;
        // The file holds seconds, the clock milliseconds: 12.5 becomes 12500.
        pending.worked_ms = qint64(entry.worked * 1000.0);
        // A row already at work may send no further change for its start, so its clock is started
        // here.
        if (row->running())
            pending.running_since.start();
    }
    // What is no longer followed leaves the file.
    if (QFileInfo::exists(rows_store_->path()))
        save_rows();
}

// Writes the whole of pending_ anew each time, so an entry erased from it also leaves the file.
void ScheduledJobs::save_rows()
{
    if (!rows_store_)
        return;
    QList<quint64> ids = pending_.keys();
    // Sorted by id, so the file's order does not depend on how pending_ is arranged.
    std::sort(ids.begin(), ids.end());
    QList<ScheduledRowStore::Entry> entries;
    for (quint64 id : ids) {
        const Pending &pending = pending_[id];
        ScheduledRowStore::Entry entry;
        entry.row = id;
        entry.url = ScheduleText::member_text(pending.item, "url");
        entry.record = pending.item;
        // A stretch still under way is added without stopping the clock: 4000 ms worked and 1500
        // ms running are saved as 5.5 seconds.
        const qint64 running = pending.running_since.isValid() ? pending.running_since.elapsed() : 0;
        entry.worked = double(pending.worked_ms + running) / 1000.0;
        entries.append(std::move(entry));
    }
    rows_store_->save(entries);
}

ScheduledJobs::~ScheduledJobs() = default;

// The manager's clock comes first, so records are stamped with the same time that decides what is
// due.
double ScheduledJobs::now() const
{
    return app_.download_manager ? app_.download_manager->now() : DownloadManager::system_now();
}

// One tick: starts what is due and sets the timer for the next. The timer is single-shot and
// restarted only at the end, so ticks can't pile up however long the starts take. A read-only copy
// returns before that and ticks no more.
void ScheduledJobs::check_schedule_timer()
{
    // The copy of the program that owns the schedule starts its downloads.
    if (app_.download_manager && app_.download_manager->read_only())
        return;
    if (app_.download_manager) {
        const QList<ordered_json> due = app_.download_manager->schedule().take_due(app_.download_manager->now());
        for (const ordered_json &item : due)
            execute_scheduled_download(item);
        if (!due.isEmpty())
            Q_EMIT schedule_changed();
    }
    tick_timer_.start();
}

// Adds one due item to the downloads list and follows it. If no command can be made for it, or
// there is no list, it is recorded as failed at once and gets no row.
void ScheduledJobs::execute_scheduled_download(const ordered_json &item)
{
    DownloadTab *tab = app_.download_tab;
    const QString title = scheduled_title_of(item);
    if (tab)
        tab->status_label->setText(
            TextFormat::fill(orvex::tr("executing_scheduled_download"), {{QStringLiteral("title"), title.left(30)}}));
    ScheduledRun::Request request;
    request.ytdlp_path = app_.ytdlp_exec_path;
    request.item = item;
    request.download_folder = app_.download_directory;
    request.ffmpeg_path = app_.ffmpeg_exec_path;
    // The command is made here just to find out whether the item can run; the row itself is built
    // from the item further down.
    CommandArguments command = ScheduledRun::command(request);
    if (command.ok() && !app_.download_queue)
        command = CommandArguments::refused(QStringLiteral("no downloads list"));
    if (!command.ok()) {
        if (tab)
            tab->status_label->setText(orvex::tr("scheduled_download_failed") + QStringLiteral(": ")
                                       + command.error.left(30));
        // The history gets the full error; only the status line is cut to 30 characters.
        record_failure(item, command.error);
        Q_EMIT run_finished(QStringLiteral("failed"));
        return;
    }
    if (app_.notebook)
        app_.notebook->setCurrentWidget(app_.download_tab);
    // The row may start at once, inside add(): it is known before it is added.
    const quint64 id = app_.download_queue->add(ScheduledRun::row(item, app_.download_directory));
    Pending &pending = pending_[id];
    pending.item = item;
    // on_row_changed() passes over ids not yet in pending_, so a start inside add() goes unseen
    // there. Asking for the row's state here starts the clock in that case.
    if (const DownloadRecord *record = app_.download_queue->find(id); record && record->running())
        pending.running_since.start();
    // Saved at once, so the row is still known as a scheduled one if the program ends before it
    // does.
    save_rows();
    Console::line(QStringLiteral("📌 Scheduled download in the downloads list: ") + title);
}

// Keeps the clock of a followed row. running_since is valid just while the row runs, so repeated
// changes in the same state neither restart the clock nor count time twice.
void ScheduledJobs::on_row_changed(int row)
{
    if (!app_.download_queue || row < 0 || row >= app_.download_queue->count())
        return;
    const DownloadRecord &record = app_.download_queue->at(row);
    const auto found = pending_.find(record.id);
    if (found == pending_.end())
        return;
    // The time yt-dlp works on the row: from each start to its stop.
    if (record.running() && !found->running_since.isValid()) {
        found->running_since.start();
    } else if (!record.running() && found->running_since.isValid()) {
        // Stretches add up over pauses: 3 s, a pause and 2 s more make 5000 ms.
        found->worked_ms += found->running_since.elapsed();
        found->running_since.invalidate();
    }
}

// Closes a followed row: drops it from pending_, writes a history record, updates the Download tab
// and emits run_finished.
void ScheduledJobs::on_row_ended(quint64 id, const DownloadQueue::Ending &ending)
{
    const auto found = pending_.find(id);
    if (found == pending_.end())
        return;
    // A pause keeps the row: it ends later, or is taken off the list.
    if (ending.state != DownloadRecord::State::Completed && ending.state != DownloadRecord::State::Failed
        && ending.state != DownloadRecord::State::Cancelled)
        return;
    // Copied and erased before anything else, so that a later removal of the same row finds no
    // entry and adds no second record. `found` must not be used after the erase.
    Pending pending = *found;
    pending_.erase(found);
    // The clock still runs if no row change came before this signal; if one did, on_row_changed()
    // has already added the time.
    if (pending.running_since.isValid())
        pending.worked_ms += pending.running_since.elapsed();
    save_rows();

    DownloadManager *manager = app_.download_manager.get();
    DownloadTab *tab = app_.download_tab;
    const QString title = scheduled_title_of(pending.item);
    if (ending.state == DownloadRecord::State::Completed) {
        const ordered_json record =
            ScheduledRun::completed_record(pending.item, double(pending.worked_ms) / 1000.0, now(), ending.file);
        if (tab) {
            tab->status_label->setText(orvex::tr("scheduled_download_completed") + QStringLiteral(": ")
                                       + title.left(30) + QStringLiteral("..."));
            tab->progress_bar->setValue(100);
            tab->progress_label->setText(QStringLiteral("100%"));
        }
        if (manager)
            manager->history().add_completed(record);
        // The notice comes after a delay; with `this` as context, the timer's call is dropped if
        // this object is gone by then.
        QTimer::singleShot(notice_delay_ms, this, [this, record] { show_scheduled_download_completion(record); });
        Q_EMIT run_finished(QStringLiteral("completed"));
        return;
    }

    QString error;
    if (ending.state == DownloadRecord::State::Cancelled) {
        // The user stopped it: recorded as failed, without a notice.
        error = ScheduledRun::cancelled_error();
    } else {
        const DownloadRecord *row = app_.download_queue ? app_.download_queue->find(id) : nullptr;
        // The row's own error is preferred, then the message of the ending, then a general text,
        // so the record never lacks a reason.
        error = row && !row->error.isEmpty() ? row->error : ending.message;
        if (error.isEmpty())
            error = orvex::tr("scheduled_download_failed");
    }
    const ordered_json record = ScheduledRun::failed_record(pending.item, error, now());
    if (manager)
        manager->history().add_failed(record);
    if (tab)
        tab->status_label->setText(QStringLiteral("❌ ") + error);
    if (ending.state == DownloadRecord::State::Failed)
        QTimer::singleShot(notice_delay_ms, this, [this, record, error] { show_scheduled_download_failure(record, error); });
    Q_EMIT run_finished(QStringLiteral("failed"));
}

// Taking a followed row off the list counts as cancelling it. The signal comes before the removal,
// so the row can still be read at this position.
void ScheduledJobs::on_row_removed(int row)
{
    if (!app_.download_queue || row < 0 || row >= app_.download_queue->count())
        return;
    const quint64 id = app_.download_queue->at(row).id;
    if (pending_.contains(id))
        on_row_ended(id, {DownloadRecord::State::Cancelled, orvex::tr("download_cancelled"), {}});
}

void ScheduledJobs::record_failure(const ordered_json &item, const QString &error)
{
    if (app_.download_manager)
        app_.download_manager->history().add_failed(ScheduledRun::failed_record(item, error, now()));
}

// Shows at most one success notice per quiet period: the flag holds back further ones until
// notice_quiet_ms has passed. They are dropped, not queued, but their history records are already
// written. Nothing opens once closing_ is set.
void ScheduledJobs::show_scheduled_download_completion(const ordered_json &item)
{
    if (scheduled_completion_shown || closing_)
        return;
    scheduled_completion_shown = true;
    QTimer::singleShot(notice_quiet_ms, this, [this] { scheduled_completion_shown = false; });
    auto *box = new QMessageBox(QMessageBox::Information, orvex::tr("success"),
                                orvex::tr("scheduled_completed") + QStringLiteral("\n\n📹 ") + TextFormat::isolate(scheduled_title_of(item))
                                    + QStringLiteral("\n📁 ") + TextFormat::isolate_ltr(app_.download_directory),
                                QMessageBox::Ok, app_.root);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so downloads and ticks go on behind the box, which deletes itself
    // when closed.
    box->open();
}

// Has its own flag, so a recent success notice does not hold back a failure.
void ScheduledJobs::show_scheduled_download_failure(const ordered_json &item, const QString &error_msg)
{
    if (scheduled_failure_shown || closing_)
        return;
    scheduled_failure_shown = true;
    QTimer::singleShot(notice_quiet_ms, this, [this] { scheduled_failure_shown = false; });
    auto *box = new QMessageBox(QMessageBox::Critical, orvex::tr("error"),
                                orvex::tr("scheduled_failed") + QStringLiteral("\n\n📹 ") + TextFormat::isolate(scheduled_title_of(item))
                                    + QStringLiteral("\n❌ Error: ") + error_msg.left(100),
                                QMessageBox::Ok, app_.root);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// For the close of the program. The queue is disconnected first, so that rows stopped by the close
// are not recorded as cancelled or failed.
void ScheduledJobs::stop_all()
{
    tick_timer_.stop();
    closing_ = true;
    // Whatever the rows do from now on (paused by the close, ended by it) is no outcome.
    if (app_.download_queue)
        app_.download_queue->disconnect(this);
    // The rows wait in the downloads list for a later run; their records come when they end.
    save_rows();
    // Only after save_rows(): cleared earlier, the file would be written without entries and the
    // next start would have nothing to follow.
    pending_.clear();
    if (rows_store_)
        rows_store_->flush();
    if (app_.download_manager)
        app_.download_manager->flush();
}

// Counts the followed rows that are at work now; rows waiting or paused, and ids no longer in the
// list, are left out.
int ScheduledJobs::running_count() const
{
    int count = 0;
    if (!app_.download_queue)
        return 0;
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it)
        if (const DownloadRecord *record = app_.download_queue->find(it.key()); record && record->running())
            ++count;
    return count;
}

} // namespace orvex
