#include "batch/MultiItemJobs.h"

#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/BatchFile.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"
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

namespace orvex {

namespace {

constexpr int details_hide_delay_ms = 5000;

QString percent_text(double percent)
{
    return QString::number(percent, 'f', 1) + QLatin1Char('%');
}

// "Folder: /path": a label that already ends in a colon gets no second one.
QString labelled(const QString &label, const QString &value)
{
    const QString separator = label.endsWith(u':') ? QStringLiteral(" ") : QStringLiteral(": ");
    return label + separator + value;
}

} // namespace

MultiItemJobs::MultiItemJobs(YouTubeDownloaderApp &app, DownloadTab &tab, QObject *parent)
    : QObject(parent),
      app_(app),
      tab_(tab),
      run_(new MultiItemRun(this))
{
    connect(run_, &MultiItemRun::progress, this, &MultiItemJobs::show_percent);
    connect(run_, &MultiItemRun::speed_changed, this, [this](const QString &speed) {
        tab_.speed_label->setText(orvex::tr("speed") + u' ' + speed);
    });
    connect(run_, &MultiItemRun::eta_changed, this, [this](const QString &eta) {
        tab_.eta_label->setText(orvex::tr("remaining") + u' ' + eta);
    });
    connect(run_, &MultiItemRun::counted, this, [this](int completed, int total) {
        if (kind_ == Kind::Playlist) {
            tab_.status_label->setText(TextFormat::fill(
                orvex::tr("playlist_downloaded_count"),
                {{QStringLiteral("completed"), completed}, {QStringLiteral("total"), total}}));
        } else {
            const QString text = TextFormat::fill(orvex::tr("batch_files_downloaded"),
                                                 {{QStringLiteral("completed"), completed}, {QStringLiteral("total"), total}});
            tab_.status_label->setText(text);
            Q_EMIT batch_status(text);
        }
    });
    connect(run_, &MultiItemRun::finished, this, &MultiItemJobs::on_finished);
}

bool MultiItemJobs::may_start(QWidget *parent)
{
    const bool busy = run_->is_running() || (app_.download_jobs && (app_.download_jobs->download_running()
                                                                     || app_.download_jobs->direct_download_running()));
    if (!busy)
        return true;
    QMessageBox::warning(parent, orvex::tr("warning"), orvex::tr("another_download_running"));
    return false;
}

bool MultiItemJobs::start_playlist_download(const QStringList &arguments, int item_count,
                                            std::shared_ptr<BatchFile> batch_file)
{
    return start(Kind::Playlist, arguments, item_count, std::move(batch_file));
}

bool MultiItemJobs::start_batch_download_process(const QStringList &arguments, int item_count,
                                                 std::shared_ptr<BatchFile> batch_file)
{
    return start(Kind::Batch, arguments, item_count, std::move(batch_file));
}

bool MultiItemJobs::start(Kind kind, const QStringList &arguments, int item_count,
                          std::shared_ptr<BatchFile> batch_file)
{
    if (!may_start(&tab_))
        return false;
    kind_ = kind;
    tab_.status_label->setText(kind == Kind::Playlist
                                   ? QStringLiteral("Status: Starting download %1 videos...").arg(item_count)
                                   : QStringLiteral("Status: Starting download of %1 files...").arg(item_count));
    tab_.disable_for_job();
    tab_.speed_label->setText(orvex::tr("speed") + QStringLiteral(" --"));
    tab_.size_label->setText(orvex::tr("file_size") + QStringLiteral(" --"));
    tab_.downloaded_label->setText(orvex::tr("downloaded") + QStringLiteral(" --"));
    tab_.eta_label->setText(orvex::tr("remaining") + QStringLiteral(" --"));
    tab_.playlist_info_frame->show();

    MultiItemRun::Request request;
    request.ytdlp_path = app_.ytdlp_exec_path;
    request.arguments = arguments;
    request.item_count = item_count;
    request.folder = app_.download_directory;
    request.batch_file = std::move(batch_file);
    request.scan_interval_ms = kind == Kind::Playlist ? 3000 : 2000;
    // yt-dlp has renamed and merged every file when it exits: the last look needs no pause.
    request.final_scan_delay_ms = 0;
    run_->start(std::move(request));
    return true;
}

void MultiItemJobs::show_percent(double percent)
{
    tab_.progress_bar->setValue(int(percent));
    tab_.progress_label->setText(percent_text(percent));
}

void MultiItemJobs::cancel()
{
    run_->cancel();
}

void MultiItemJobs::on_finished(const MultiItemRun::Outcome &outcome)
{
    // The details row goes a while after the end, unless a new run shows it again.
    const auto hide_details_later = [this] {
        QTimer::singleShot(details_hide_delay_ms, this, [this] {
            if (!run_->is_running())
                tab_.playlist_info_frame->hide();
        });
    };
    if (outcome.cancelled) {
        // The cancel has shown its notice; what stays is the end it brought.
        const QString cancelled = orvex::tr("download_cancelled_msg");
        tab_.status_label->setText(cancelled);
        if (kind_ == Kind::Batch)
            Q_EMIT batch_status(cancelled);
    } else if (outcome.failed_to_start) {
        Console::line(QStringLiteral("❌ yt-dlp could not start: ") + outcome.error);
        report_failure(outcome.failure_reason());
    } else if (kind_ == Kind::Playlist) {
        if (outcome.completed > 0 || outcome.exit_code == 0) {
            show_percent(100.0);
            tab_.progress_label->setText(QStringLiteral("100%"));
            const int completed = outcome.completed < 1 ? outcome.total : outcome.completed;
            tab_.status_label->setText(TextFormat::fill(orvex::tr("playlist_complete_message"),
                                                        {{QStringLiteral("completed"), completed},
                                                         {QStringLiteral("total"), outcome.total}}));
            hide_details_later();
        } else {
            tab_.handle_error(QStringLiteral("Playlist download failed"));
            tab_.playlist_info_frame->hide();
        }
    } else if (outcome.failed_items() == 0) {
        const int final_count = std::max(outcome.completed, outcome.total);
        const int failed = std::max(0, outcome.total - outcome.completed);
        // The catalogue's text carries its own check mark.
        QString done = TextFormat::fill(orvex::tr("batch_completed"), {{QStringLiteral("count"), final_count}});
        if (!done.startsWith(QStringLiteral("✅")))
            done.prepend(QStringLiteral("✅ "));
        show_percent(100.0);
        tab_.progress_label->setText(QStringLiteral("100%"));
        tab_.status_label->setText(done);
        Q_EMIT batch_status(done);
        show_box_later(QMessageBox::Information, orvex::tr("success"),
                       done + QStringLiteral("\n\n") + batch_counts(outcome.completed, failed));
        hide_details_later();
    } else if (outcome.failed_items() >= outcome.total) {
        // Not one address came through: an error, with yt-dlp's reason.
        report_failure(outcome.failure_reason());
    } else {
        // Some addresses came through, some did not: said as such, never as done.
        const int failed = outcome.failed_items();
        const int done = outcome.total - failed;
        const QString headline = TextFormat::fill(orvex::tr("batch_partly_failed"),
                                                  {{QStringLiteral("done"), done},
                                                   {QStringLiteral("total"), outcome.total},
                                                   {QStringLiteral("failed"), failed}});
        tab_.status_label->setText(headline);
        Q_EMIT batch_status(headline);
        show_box_later(QMessageBox::Warning, orvex::tr("warning"),
                       headline + QStringLiteral("\n\n") + batch_counts(done, failed) + QStringLiteral("\n\n")
                           + outcome.failure_reason());
        hide_details_later();
    }
    tab_.enable_buttons();
    Q_EMIT run_finished(kind_, outcome);
}

void MultiItemJobs::report_failure(const QString &reason)
{
    // The playlist's words, or the batch's own text.
    const QString message = kind_ == Kind::Playlist
                                ? QStringLiteral("Playlist download error: ") + reason
                                : TextFormat::fill(orvex::tr("batch_download_error"),
                                                   {{QStringLiteral("error"), TextFormat::isolate(reason)}});
    if (kind_ == Kind::Batch)
        Q_EMIT batch_status(message);
    tab_.handle_error(message);
    tab_.playlist_info_frame->hide();
}

QString MultiItemJobs::batch_counts(int successful, int failed) const
{
    const QString folder = QDir::toNativeSeparators(app_.download_directory);
    return QStringLiteral("📁 ") + labelled(orvex::tr("folder"), folder) + QStringLiteral("\n✅ ")
           + labelled(orvex::tr("successful"), QString::number(successful)) + QStringLiteral("\n❌ ")
           + labelled(orvex::tr("failed"), QString::number(failed));
}

void MultiItemJobs::show_box_later(int icon, const QString &title, const QString &text)
{
    // After the reset of the Download tab, so the box stands over a tab at rest.
    QPointer<QWidget> parent = app_.root;
    QTimer::singleShot(100, this, [parent, icon, title, text] {
        if (icon == QMessageBox::Warning)
            QMessageBox::warning(parent, title, text);
        else
            QMessageBox::information(parent, title, text);
    });
}

} // namespace orvex
