/*
 * Follows downloads that were added to the shared queue together and shows their common progress
 * and end on the Download tab. A start adds the rows to DownloadQueue and keeps a Run with their
 * ids; after that the queue's signals drive the work: a changed or removed row updates its run's
 * DownloadGroup, and refresh then shows the new state or arranges for finish. Several runs can be
 * alive in runs_ at once, while the tab has one progress display for them. Membership in runs_
 * marks a run as alive: finish takes it out first, so later signals and queued calls for it find
 * nothing to do. The methods touch widgets directly and belong on the UI thread.
 */
#include "batch/MultiItemJobs.h"

#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"
#include "downloads/DownloadQueue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace orvex {

namespace {

constexpr int details_hide_delay_ms = 5000;
// The bar never claims the end before every row has ended.
constexpr double running_percent_cap = 99.9;

// Rounds to one decimal, which is why running values are capped first: 99.96 would read "100.0%",
// while the cap makes it "99.9%".
QString multi_item_percent_text(double percent)
{
    return QString::number(percent, 'f', 1) + QLatin1Char('%');
}

// "Folder: /path": a label that already ends in a colon gets no second one.
QString multi_item_labelled(const QString &label, const QString &value)
{
    const QString separator = label.endsWith(u':') ? QStringLiteral(" ") : QStringLiteral(": ");
    return label + separator + value;
}

} // namespace

// Takes a reference to the application's queue, so download_queue has to be set before this object
// is made.
MultiItemJobs::MultiItemJobs(YouTubeDownloaderApp &app, DownloadTab &tab, QObject *parent)
    : QObject(parent),
      app_(app),
      tab_(tab),
      queue_(*app.download_queue)
{
    // Lets an Outcome travel as an argument of a queued signal.
    qRegisterMetaType<orvex::MultiItemJobs::Outcome>();
    connect(&queue_, &DownloadQueue::row_changed, this, &MultiItemJobs::on_row_changed);
    connect(&queue_, &DownloadQueue::row_about_to_be_removed, this, &MultiItemJobs::on_row_removed);
    connect(&queue_, &DownloadQueue::media_update, this,
            [this](quint64 id, const DownloadRunner::LineUpdate &update) {
                if (!shown(run_of(id)))
                    return;
                // An update may carry only one of the two values; an empty one leaves the label's
                // last text in place.
                if (!update.speed_label.isEmpty())
                    tab_.speed_label->setText(update.speed_label);
                if (!update.eta_label.isEmpty())
                    tab_.eta_label->setText(update.eta_label);
            });
}

QList<quint64> MultiItemJobs::start_playlist_download(const QList<DownloadRecord> &rows)
{
    return start(Kind::Playlist, rows);
}

QList<quint64> MultiItemJobs::start_batch_download_process(const QList<DownloadRecord> &rows)
{
    return start(Kind::Batch, rows);
}

// Resets the tab before the rows reach the queue, because adding them may already start downloads
// that report there. An empty list returns no ids and leaves the tab untouched.
QList<quint64> MultiItemJobs::start(Kind kind, const QList<DownloadRecord> &rows)
{
    if (rows.isEmpty())
        return {};
    const int count = int(rows.size());
    tab_.status_label->setText(kind == Kind::Playlist
                                   ? QStringLiteral("Status: Starting download %1 videos...").arg(count)
                                   : QStringLiteral("Status: Starting download of %1 files...").arg(count));
    tab_.disable_for_job();
    tab_.speed_label->setText(orvex::tr("speed") + QStringLiteral(" --"));
    tab_.size_label->setText(orvex::tr("file_size") + QStringLiteral(" --"));
    tab_.downloaded_label->setText(orvex::tr("downloaded") + QStringLiteral(" --"));
    tab_.eta_label->setText(orvex::tr("remaining") + QStringLiteral(" --"));
    tab_.playlist_info_frame->show();
    show_percent(0.0);

    // The run is registered only after this call, since its ids come from it. Signals sent
    // meanwhile find no run and are dropped by on_row_changed; the loop below makes up for them by
    // reading each row's present state.
    const QList<quint64> ids = queue_.add(rows);
    auto run = std::make_shared<Run>();
    run->kind = kind;
    run->group = DownloadGroup(ids);
    // The first row's folder stands for the whole run in the closing report.
    run->folder = rows.first().folder;
    runs_.append(run);
    // The first rows may have started, or even ended, while they were added.
    for (const quint64 id : ids)
        if (const DownloadRecord *record = queue_.find(id))
            run->group.update(*record);
    // Needed even when no row changed again: if all of them ended during the add, no further
    // signal would come to finish the run.
    refresh(run);
    return ids;
}

// Null means the row belongs to no living run, for example a download added to the queue by
// something else, or one whose run has finished.
std::shared_ptr<MultiItemJobs::Run> MultiItemJobs::run_of(quint64 id) const
{
    for (const std::shared_ptr<Run> &run : runs_)
        if (run->group.contains(id))
            return run;
    return nullptr;
}

// The group takes in the row's new state, and the display is touched only when update returns
// true.
void MultiItemJobs::on_row_changed(int row)
{
    if (runs_.isEmpty() || row < 0 || row >= queue_.count())
        return;
    const DownloadRecord &record = queue_.at(row);
    const std::shared_ptr<Run> run = run_of(record.id);
    if (run && run->group.update(record))
        refresh(run);
}

// The row is still in the queue at this point, so its id can be read by position. Removing the
// last open row can end the run, which is why this leads to refresh too.
void MultiItemJobs::on_row_removed(int row)
{
    if (runs_.isEmpty() || row < 0 || row >= queue_.count())
        return;
    const quint64 id = queue_.at(row).id;
    const std::shared_ptr<Run> run = run_of(id);
    if (run && run->group.removed(id))
        refresh(run);
}

void MultiItemJobs::refresh(const std::shared_ptr<Run> &run)
{
    if (!runs_.contains(run))
        return;
    // Asked before shown(), so that a run which is not on display is finished as well.
    if (run->group.ended()) {
        // The report may open a box: not from inside the signal of the
        // download that ended last, whose process is still being wound up.
        if (!run->finishing) {
            // Further row signals may arrive before the queued call runs; the flag keeps each of
            // them from queuing another.
            run->finishing = true;
            // The lambda holds the shared pointer, so the run outlives the wait, and with this
            // object as context the call is dropped if the object goes first.
            QMetaObject::invokeMethod(
                this,
                [this, run] {
                    // cancel() may have finished the run in the meantime; without this check it
                    // would be reported twice.
                    if (runs_.contains(run))
                        finish(run);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    if (!shown(run))
        return;
    show_percent(std::min(running_percent_cap, run->group.percent()));
    const int completed = run->group.completed();
    // The percentage moves with each refresh, but the text counts whole files, so it is written
    // again only when that count changes, say from 3 to 4 of 10.
    if (completed == run->shown_completed)
        return;
    run->shown_completed = completed;
    const QString total = QString::number(run->group.total());
    if (run->kind == Kind::Playlist) {
        tab_.status_label->setText(TextFormat::fill(orvex::tr("playlist_downloaded_count"),
                                                    {{QStringLiteral("completed"), completed},
                                                     {QStringLiteral("total"), run->group.total()}}));
    } else {
        const QString text = TextFormat::fill(orvex::tr("batch_files_downloaded"),
                                              {{QStringLiteral("completed"), completed},
                                               {QStringLiteral("total"), run->group.total()}});
        tab_.status_label->setText(text);
        Q_EMIT batch_status(text);
    }
}

// The bar takes whole numbers and the label keeps a decimal: 42.7 sets the bar to 42 and the text
// to "42.7%".
void MultiItemJobs::show_percent(double percent)
{
    tab_.progress_bar->setValue(int(percent));
    tab_.progress_label->setText(multi_item_percent_text(percent));
}

// Cancels the rows of all living runs. It works on a copy of runs_, since finish removes entries
// from it, and collects the ids before cancelling, so the queue does not change while the groups
// are walked. Rows that have ended keep their result.
void MultiItemJobs::cancel()
{
    // The rows that wait go first, so that no place freed by a stopped row starts one of them.
    const QList<std::shared_ptr<Run>> runs = runs_;
    QList<quint64> waiting;
    QList<quint64> started;
    for (const std::shared_ptr<Run> &run : runs) {
        // Set before any row is cancelled, so a finish that follows reports a cancel and not a
        // partial failure.
        run->cancelled_by_user = true;
        for (const quint64 id : run->group.ids()) {
            const DownloadRecord *record = queue_.find(id);
            if (!record || !record->unfinished())
                continue;
            (record->running() ? started : waiting).append(id);
        }
    }
    for (const quint64 id : std::as_const(waiting))
        queue_.cancel(id);
    for (const quint64 id : std::as_const(started))
        queue_.cancel(id);
    // Every row shows its cancel at once: the runs end now, before the cancel's own notice.
    for (const std::shared_ptr<Run> &run : runs)
        if (runs_.contains(run) && run->group.ended())
            finish(run);
}

// Closes a run: sums up its group, picks one of five endings and then lets the tab settle. Both
// callers check first that the run is still in runs_.
void MultiItemJobs::finish(const std::shared_ptr<Run> &run)
{
    // Asked while the run is still listed; once it is removed the answer could differ. Removing it
    // next makes running() below speak of the other runs only.
    const bool was_shown = shown(run);
    runs_.removeOne(run);
    const DownloadGroup &group = run->group;
    Outcome outcome;
    outcome.total = group.total();
    outcome.completed = group.completed();
    outcome.failed = group.failed();
    outcome.cancelled = group.cancelled();
    outcome.cancelled_by_user = run->cancelled_by_user;
    outcome.reason = group.reason();
    // A failure without a reason from its rows gets a general text, so the error message does not
    // end in nothing.
    if (outcome.reason.isEmpty() && outcome.failed > 0)
        outcome.reason = orvex::tr("download_failed_check_url");

    // The details row goes a while after the end, unless a run shows it again.
    const auto hide_details_later = [this] {
        // The check is made when the timer fires, not now, so a run started within the five
        // seconds keeps its details row.
        QTimer::singleShot(details_hide_delay_ms, this, [this] {
            if (!running())
                tab_.playlist_info_frame->hide();
        });
    };
    const int done = outcome.completed;
    const int failed = outcome.failed;
    // The user's cancel wins even when some rows were done: 4 of 10 finished still reads as
    // cancelled. The second half covers rows cancelled or removed one by one until none completed
    // or failed.
    if (outcome.cancelled_by_user || (done == 0 && failed == 0)) {
        // What stays is the end the cancel brought.
        const QString cancelled = orvex::tr("download_cancelled_msg");
        tab_.status_label->setText(cancelled);
        if (run->kind == Kind::Batch)
            Q_EMIT batch_status(cancelled);
    } else if (done == 0) {
        // Not one row came through: an error, with yt-dlp's reason.
        report_failure(run->kind, outcome.reason);
    } else if (run->kind == Kind::Playlist) {
        // A playlist with at least one finished video ends here, also when others failed; 7 of 10
        // fills the bar, and the text carries both numbers.
        show_percent(100.0);
        // show_percent has just written "100.0%"; the end is shown without the decimal.
        tab_.progress_label->setText(QStringLiteral("100%"));
        tab_.status_label->setText(TextFormat::fill(orvex::tr("playlist_complete_message"),
                                                    {{QStringLiteral("completed"), done},
                                                     {QStringLiteral("total"), outcome.total}}));
        hide_details_later();
    } else if (done == outcome.total) {
        // The catalogue's text carries its own check mark.
        QString text = TextFormat::fill(orvex::tr("batch_completed"), {{QStringLiteral("count"), done}});
        if (!text.startsWith(QStringLiteral("✅")))
            text.prepend(QStringLiteral("✅ "));
        show_percent(100.0);
        tab_.progress_label->setText(QStringLiteral("100%"));
        tab_.status_label->setText(text);
        Q_EMIT batch_status(text);
        show_box_later(QMessageBox::Information, orvex::tr("success"),
                       text + QStringLiteral("\n\n") + batch_counts(run->folder, done, 0));
        hide_details_later();
    } else {
        // Some rows came through, some did not: said as such, never as done.
        const QString headline = TextFormat::fill(orvex::tr("batch_partly_failed"),
                                                  {{QStringLiteral("done"), done},
                                                   {QStringLiteral("total"), outcome.total},
                                                   {QStringLiteral("failed"), failed}});
        tab_.status_label->setText(headline);
        Q_EMIT batch_status(headline);
        QString text = headline + QStringLiteral("\n\n") + batch_counts(run->folder, done, failed);
        if (!outcome.reason.isEmpty())
            text += QStringLiteral("\n\n") + outcome.reason;
        show_box_later(QMessageBox::Warning, orvex::tr("warning"), text);
        hide_details_later();
    }
    // If another run holds the display and this one did not, the tab is left as it is.
    if (was_shown || !running())
        settle_tab();
    // Sent last, when the run is off the list and the tab is settled, so a receiver that starts a
    // new run does not have its display reset afterwards.
    Q_EMIT run_finished(run->kind, outcome);
}

// Enables the buttons first and takes that back if another run, or a single or direct download, is
// still going.
void MultiItemJobs::settle_tab()
{
    tab_.enable_buttons();
    const bool single = app_.download_jobs
                        && (app_.download_jobs->download_running() || app_.download_jobs->direct_download_running());
    if (!running() && !single)
        return;
    // Something still runs there: the tab stays busy with it.
    tab_.disable_for_job();
    if (running()) {
        tab_.playlist_info_frame->show();
        // With several runs left, the one started last gives the percentage.
        show_percent(std::min(running_percent_cap, runs_.last()->group.percent()));
    }
}

// Ends a run in which nothing completed. The details row goes at once here, not after the delay
// used by the other endings.
void MultiItemJobs::report_failure(Kind kind, const QString &reason)
{
    // The playlist's words, or the batch's own text.
    const QString message = kind == Kind::Playlist
                                ? QStringLiteral("Playlist download error: ") + reason
                                : TextFormat::fill(orvex::tr("batch_download_error"),
                                                   {{QStringLiteral("error"), TextFormat::isolate(reason)}});
    Console::line(QStringLiteral("❌ ") + message);
    if (kind == Kind::Batch)
        Q_EMIT batch_status(message);
    tab_.handle_error(message);
    tab_.playlist_info_frame->hide();
}

// Gives three lines: the folder, the successes and the failures, as in 7 and 3 for a run of ten.
QString MultiItemJobs::batch_counts(const QString &folder, int successful, int failed) const
{
    return QStringLiteral("📁 ") + multi_item_labelled(orvex::tr("folder"), QDir::toNativeSeparators(folder))
           + QStringLiteral("\n✅ ") + multi_item_labelled(orvex::tr("successful"), QString::number(successful))
           + QStringLiteral("\n❌ ") + multi_item_labelled(orvex::tr("failed"), QString::number(failed));
}

void MultiItemJobs::show_box_later(int icon, const QString &title, const QString &text)
{
    // After the reset of the Download tab, so the box stands over a tab at rest.
    QPointer<QWidget> parent = app_.root;
    // The values are copied because the caller's strings are gone when the timer fires. The
    // guarded pointer turns null if the window is destroyed in that time, and the box then opens
    // without a parent.
    QTimer::singleShot(100, this, [parent, icon, title, text] {
        if (icon == QMessageBox::Warning)
            QMessageBox::warning(parent, title, text);
        else
            QMessageBox::information(parent, title, text);
    });
}

} // namespace orvex
