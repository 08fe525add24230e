#include "download/DownloadJobs.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/MultiItemJobs.h"
#include "download/DownloadTab.h"
#include "download/FileTypeAnalyzer.h"
#include "download/QualityEntries.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QCheckBox>

namespace orvex {

DownloadJobs::DownloadJobs(YouTubeDownloaderApp &app, DownloadTab &tab, QObject *parent)
    : QObject(parent),
      app_(app),
      tab_(tab),
      listing_(new FormatListing(this)),
      runner_(new DownloadRunner(this))
{
    connect(listing_, &FormatListing::finished, this,
            [this](bool ok, const QString &message, const ListingResult &result) {
                if (ok && result.info.value(QStringLiteral("_type")).toString() == QLatin1String("playlist")) {
                    // An address the classifier could not tell (a feed, a site's own
                    // list page) turned out to be a list: its entries go to the playlist tab.
                    tab_.status_label->setText(orvex::tr("status_ready"));
                    tab_.enable_buttons();
                    app_.show_playlist_tab(tab_.url_entry->text().trimmed());
                } else if (ok) {
                    tab_.display_info(result);
                } else {
                    tab_.handle_error(message);
                }
                Q_EMIT listing_finished(ok);
            });
    connect(runner_, &DownloadRunner::line_update, this, [this](const DownloadRunner::LineUpdate &update) {
        if (update.bar)
            tab_.progress_bar->setValue(int(*update.bar));
        if (!update.progress_label.isEmpty())
            tab_.progress_label->setText(update.progress_label);
        if (!update.speed_label.isEmpty())
            tab_.speed_label->setText(update.speed_label);
        if (!update.size_label.isEmpty())
            tab_.size_label->setText(update.size_label);
        if (!update.eta_label.isEmpty())
            tab_.eta_label->setText(update.eta_label);
        if (!update.status.isEmpty())
            tab_.status_label->setText(update.status);
    });
    connect(runner_, &DownloadRunner::status, this, [this](const QString &text) { tab_.status_label->setText(text); });
    connect(runner_, &DownloadRunner::finished, this, &DownloadJobs::on_download_finished);
}

void DownloadJobs::get_formats()
{
    // One job at a time: a listing now would reset the tab under the running
    // download, which could then no longer be cancelled.
    if (download_running() || direct_download_running())
        return;
    const QString url = tab_.url_entry->text().trimmed();
    if (url.isEmpty()) {
        QMessageBox::warning(&tab_, orvex::tr("warning"), orvex::tr("enter_url"));
        return;
    }
    const auto [category, description] = FileTypeAnalyzer::get_file_category(url);
    const QString method = FileTypeAnalyzer::get_download_method(url);
    Console::line(QStringLiteral("🔍 URL: ") + AddressRedaction::address(url) + QStringLiteral(" | ") + category + QStringLiteral(" | ")
                  + description + QStringLiteral(" | ") + method);

    if (method == QLatin1String("direct")) {
        QString question = FileTypeAnalyzer::get_warning_message(category, description);
        if (category == QLatin1String("media"))
            question += QStringLiteral("\n\nThis is a direct media file. Do you want to download it directly?");
        if (QMessageBox::question(&tab_, orvex::tr("warning"), question) == QMessageBox::Yes)
            download_direct_file(url);
        return;
    }
    if (!url.contains(QLatin1String("https://")) && !url.contains(QLatin1String("http://"))) {
        const auto answer = QMessageBox::question(
            &tab_, orvex::tr("warning"),
            QStringLiteral("Invalid URL format. Please check the URL.\nDo you want to continue anyway?"));
        if (answer != QMessageBox::Yes)
            return;
    }
    if (url.contains(QLatin1String("list=")) || url.contains(QLatin1String("/c/"))
        || url.contains(QLatin1String("/channel/")) || url.contains(QLatin1String("/user/"))) {
        app_.show_playlist_tab(url);
        return;
    }
    if (url.contains(QLatin1String("tiktok.com/@")) && !url.contains(QLatin1String("/video/"))) {
        app_.show_playlist_tab(url);
        return;
    }
    if (app_.ytdlp_exec_path.isEmpty()) {
        QMessageBox::critical(&tab_, orvex::tr("error"), orvex::tr("ytdlp_not_found_update_first"));
        return;
    }
    if (listing_->is_running())
        return;
    tab_.status_label->setText(orvex::tr("fetching_formats"));
    tab_.get_formats_button->setEnabled(false);
    tab_.download_button->setEnabled(false);
    listing_->try_fetch_formats(app_.ytdlp_exec_path, url);
}

void DownloadJobs::download_selected_format()
{
    const QString type = tab_.download_type();
    if (type == QLatin1String("audio_only") && tab_.selected_audio_id.isEmpty()) {
        QMessageBox::warning(&tab_, orvex::tr("warning"), orvex::tr("select_audio_quality_list"));
        return;
    }
    if (type != QLatin1String("audio_only") && tab_.selected_format_id.isEmpty()) {
        QMessageBox::warning(&tab_, orvex::tr("warning"), orvex::tr("select_quality_dropdown"));
        return;
    }
    const QString chosen = tab_.format_combobox->currentText();
    if (type != QLatin1String("audio_only") && QualityEntries::is_video_only(chosen) && tab_.selected_audio_id.isEmpty()) {
        QMessageBox::warning(&tab_, orvex::tr("warning"), orvex::tr("video_only_merge_warning"));
        return;
    }
    if (download_running() || direct_download_running() || listing_running())
        return;
    if (multi_item_running()) {
        QMessageBox::warning(&tab_, orvex::tr("warning"), orvex::tr("another_download_running"));
        return;
    }
    tab_.status_label->setText(orvex::tr("download_started"));
    tab_.disable_for_job();

    DownloadRunner::Request request;
    request.ytdlp_path = app_.ytdlp_exec_path;
    request.url = tab_.url_entry->text().trimmed();
    request.download_type = type;
    request.format_id = tab_.selected_format_id;
    request.audio_id = tab_.selected_audio_id;
    request.selected_quality_text = chosen;
    request.download_directory = app_.download_directory;
    request.ffmpeg_path = app_.ffmpeg_exec_path;

    background_ = tab_.background_check->isChecked();
    if (background_) {
        app_.root->showMinimized();
        QMessageBox::information(app_.root, orvex::tr("background_download_title"),
                                 orvex::tr("background_download_started"));
    }
    start_download_process(request);
}

void DownloadJobs::start_download_process(const DownloadRunner::Request &request)
{
    runner_->start(request);
}

void DownloadJobs::on_download_finished(const DownloadRunner::Outcome &outcome)
{
    if (background_) {
        app_.root->showNormal();
        background_ = false;
    }
    switch (outcome.kind) {
    case DownloadRunner::Outcome::Kind::Cancelled:
        // The cancel has shown its notice; the run is over now.
        tab_.status_label->setText(outcome.message);
        tab_.enable_buttons();
        Q_EMIT download_finished(false);
        return;
    case DownloadRunner::Outcome::Kind::Success:
        tab_.status_label->setText(orvex::tr("download_completed"));
        tab_.enable_buttons();
        QTimer::singleShot(100, this, [this] {
            QMessageBox::information(&tab_, orvex::tr("download_complete"), orvex::tr("download_completed"));
            Q_EMIT download_finished(true);
        });
        return;
    case DownloadRunner::Outcome::Kind::Failure:
        tab_.handle_error(outcome.message);
        Q_EMIT download_finished(false);
        return;
    }
}

bool DownloadJobs::multi_item_running() const
{
    return app_.multi_item_jobs && app_.multi_item_jobs->running();
}

void DownloadJobs::cancel_download()
{
    if (!download_running() && !multi_item_running() && !direct_download_running())
        return;
    // Until the run has ended; its end then shows the cancel's outcome (at
    // once for a playlist or batch run, whose yt-dlp is killed outright).
    tab_.status_label->setText(orvex::tr("cancelling_download_wait"));
    if (download_running()) {
        runner_->cancel();
    } else if (multi_item_running()) {
        app_.multi_item_jobs->cancel();
    } else {
        // Progress still on its way from the transfer must not move the bar after the reset below.
        disconnect(direct_, &DirectDownload::progress, this, nullptr);
        direct_->cancel();
    }
    tab_.enable_buttons();
    tab_.playlist_info_frame->hide();
    QMessageBox::information(&tab_, orvex::tr("info"), orvex::tr("download_cancelled_msg"));
}

void DownloadJobs::download_direct_file(const QString &url)
{
    if (download_running() || direct_download_running())
        return;
    if (multi_item_running()) {
        QMessageBox::warning(&tab_, orvex::tr("warning"), orvex::tr("another_download_running"));
        return;
    }
    auto *download = new DirectDownload(this);
    direct_ = download;
    connect(download, &DirectDownload::progress, this, [this](double percent) {
        tab_.progress_bar->setValue(int(percent));
        tab_.progress_label->setText(QString::number(percent, 'f', 1) + QLatin1Char('%'));
    });
    connect(download, &DirectDownload::cancelled, this, [this, download] {
        // The cancel has shown its notice; the transfer is over now.
        download->deleteLater();
        tab_.status_label->setText(orvex::tr("download_cancelled_msg"));
        tab_.enable_buttons();
        Q_EMIT download_finished(false);
    });
    connect(download, &DirectDownload::finished, this, [this, download](bool ok, const QString &result) {
        download->deleteLater();
        if (ok) {
            tab_.status_label->setText(orvex::tr("download_completed_file") + QStringLiteral(": ")
                                       + TextFormat::isolate(QFileInfo(result).fileName()));
            tab_.enable_buttons();
        } else {
            tab_.handle_error(result);
        }
        Q_EMIT download_finished(ok);
    });
    tab_.status_label->setText(orvex::tr("download_started"));
    tab_.disable_for_job();
    download->start(QUrl(url), app_.download_directory);
}

} // namespace orvex
