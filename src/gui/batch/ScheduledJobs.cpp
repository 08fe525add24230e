#include "batch/ScheduledJobs.h"

#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/DownloadManager.h"
#include "batch/ScheduleText.h"
#include "batch/ScheduledRun.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>

namespace orvex {

namespace {

QString title_of(const ordered_json &item)
{
    return ScheduleText::member_text(item, "title", QStringLiteral("Unknown"));
}

} // namespace

ScheduledJobs::ScheduledJobs(YouTubeDownloaderApp &app, QObject *parent)
    : QObject(parent),
      app_(app)
{
    tick_timer_.setSingleShot(true);
    tick_timer_.setInterval(tick_ms);
    connect(&tick_timer_, &QTimer::timeout, this, &ScheduledJobs::check_schedule_timer);
}

ScheduledJobs::~ScheduledJobs() = default;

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

void ScheduledJobs::execute_scheduled_download(const ordered_json &item)
{
    DownloadTab *tab = app_.download_tab;
    const QString title = title_of(item);
    if (tab)
        tab->status_label->setText(
            TextFormat::fill(orvex::tr("executing_scheduled_download"), {{QStringLiteral("title"), title.left(30)}}));
    ScheduledRun::Request request;
    request.ytdlp_path = app_.ytdlp_exec_path;
    request.item = item;
    request.download_folder = app_.download_directory;
    request.ffmpeg_path = app_.ffmpeg_exec_path;
    DownloadManager *manager = app_.download_manager.get();
    request.now = [manager] { return manager->now(); };
    const CommandArguments command = ScheduledRun::command(request);
    if (!command.ok()) {
        if (tab)
            tab->status_label->setText(orvex::tr("scheduled_download_failed") + QStringLiteral(": ")
                                       + command.error.left(30));
        record_failure(item, command.error);
        Q_EMIT run_finished(QStringLiteral("failed"));
        return;
    }
    if (app_.notebook)
        app_.notebook->setCurrentWidget(app_.download_tab);
    auto *run = new ScheduledRun(this);
    runs_.append(run);
    connect(run, &ScheduledRun::progress, this, [this](double percent) {
        if (DownloadTab *tab = app_.download_tab) {
            tab->progress_bar->setValue(int(percent));
            tab->progress_label->setText(QString::number(percent, 'f', 1) + QLatin1Char('%'));
        }
    });
    connect(run, &ScheduledRun::finished, this, [this, run](ScheduledRun::Ending ending, const QString &error) {
        on_run_finished(run, int(ending), error);
    });
    run->start(std::move(request));
}

void ScheduledJobs::on_run_finished(ScheduledRun *run, int ending_value, const QString &error)
{
    runs_.removeAll(run);
    run->deleteLater();
    const auto ending = ScheduledRun::Ending(ending_value);
    const ordered_json record = run->record();
    DownloadManager *manager = app_.download_manager.get();
    DownloadTab *tab = app_.download_tab;
    const QString title = title_of(record);
    if (ending == ScheduledRun::Ending::Completed) {
        if (tab) {
            tab->status_label->setText(orvex::tr("scheduled_download_completed") + QStringLiteral(": ")
                                       + title.left(30) + QStringLiteral("..."));
            tab->progress_bar->setValue(100);
            tab->progress_label->setText(QStringLiteral("100%"));
        }
        if (manager)
            manager->history().add_completed(record);
        QTimer::singleShot(notice_delay_ms, this, [this, record] { show_scheduled_download_completion(record); });
        Q_EMIT run_finished(QStringLiteral("completed"));
        return;
    }
    if (manager)
        manager->history().add_failed(record);
    if (ending != ScheduledRun::Ending::Stopped) {
        if (tab) {
            if (ending == ScheduledRun::Ending::ExitCode)
                tab->status_label->setText(QStringLiteral("❌ ") + error);
            else
                tab->status_label->setText(QStringLiteral("❌ Error: ") + error.left(30));
        }
        QTimer::singleShot(notice_delay_ms, this,
                           [this, record, error] { show_scheduled_download_failure(record, error); });
    }
    Q_EMIT run_finished(QStringLiteral("failed"));
}

void ScheduledJobs::record_failure(const ordered_json &item, const QString &error)
{
    if (app_.download_manager)
        app_.download_manager->history().add_failed(
            ScheduledRun::failed_record(item, error, app_.download_manager->now()));
}

void ScheduledJobs::show_scheduled_download_completion(const ordered_json &item)
{
    if (scheduled_completion_shown)
        return;
    scheduled_completion_shown = true;
    QTimer::singleShot(notice_quiet_ms, this, [this] { scheduled_completion_shown = false; });
    auto *box = new QMessageBox(QMessageBox::Information, orvex::tr("success"),
                                orvex::tr("scheduled_completed") + QStringLiteral("\n\n📹 ") + TextFormat::isolate(title_of(item))
                                    + QStringLiteral("\n📁 ") + TextFormat::isolate_ltr(app_.download_directory),
                                QMessageBox::Ok, app_.root);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ScheduledJobs::show_scheduled_download_failure(const ordered_json &item, const QString &error_msg)
{
    if (scheduled_failure_shown)
        return;
    scheduled_failure_shown = true;
    QTimer::singleShot(notice_quiet_ms, this, [this] { scheduled_failure_shown = false; });
    auto *box = new QMessageBox(QMessageBox::Critical, orvex::tr("error"),
                                orvex::tr("scheduled_failed") + QStringLiteral("\n\n📹 ") + TextFormat::isolate(title_of(item))
                                    + QStringLiteral("\n❌ Error: ") + error_msg.left(100),
                                QMessageBox::Ok, app_.root);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void ScheduledJobs::stop_all()
{
    tick_timer_.stop();
    const QList<QPointer<ScheduledRun>> runs = runs_;
    for (const QPointer<ScheduledRun> &run : runs)
        if (run)
            run->stop();
    if (app_.download_manager)
        app_.download_manager->flush();
}

int ScheduledJobs::running_count() const
{
    int count = 0;
    for (const QPointer<ScheduledRun> &run : runs_)
        if (run && run->is_running())
            ++count;
    return count;
}

QList<qint64> ScheduledJobs::process_ids() const
{
    QList<qint64> ids;
    for (const QPointer<ScheduledRun> &run : runs_)
        if (run && run->process_id() > 0)
            ids.append(run->process_id());
    return ids;
}

} // namespace orvex
