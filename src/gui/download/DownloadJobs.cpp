/*
 * Connects the Download tab with the listing and queue classes that do its work. get_formats()
 * sends an address to a direct download, the playlist tab or a listing, whose answer comes back
 * through show_listing(). download_selected_format() checks the tab's choices and turns them into
 * a queue record. start_download() adds the record and stores its id in followed_; the queue's
 * signals are then compared with that id, so only the download started last moves the tab's bar
 * and status line.
 */
#include "download/DownloadJobs.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/MultiItemJobs.h"
#include "download/ClipRange.h"
#include "download/DirectDownload.h"
#include "download/DownloadTab.h"
#include "download/FileTypeAnalyzer.h"
#include "download/QualityEntries.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "tools/YtdlpCommand.h"

#include <QComboBox>
#include <QDateTime>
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

// The application's download_queue must exist before this object is built, since it is
// dereferenced here. The prefetch gets a function instead of a path, so it reads the current
// yt-dlp path whenever it asks.
DownloadJobs::DownloadJobs(YouTubeDownloaderApp &app, DownloadTab &tab, QObject *parent)
    : QObject(parent),
      app_(app),
      tab_(tab),
      queue_(*app.download_queue),
      listing_(new FormatListing(this)),
      prefetch_(new FormatPrefetch([this] { return app_.ytdlp_exec_path; }, this))
{
    // An ordinary listing and a claimed prefetch end in the same slot, so the tab behaves alike
    // for both.
    connect(listing_, &FormatListing::finished, this, &DownloadJobs::show_listing);
    connect(prefetch_, &FormatPrefetch::claimed_answer, this, &DownloadJobs::show_listing);
    // textChanged also fires when code sets the field, textEdited only when the user types. The
    // prefetch is told of both, and of a paste separately.
    connect(tab_.url_entry, &QLineEdit::textChanged, prefetch_, &FormatPrefetch::field_changed);
    connect(tab_.url_entry, &QLineEdit::textEdited, prefetch_, &FormatPrefetch::field_edited);
    connect(&tab_, &DownloadTab::address_pasted, prefetch_, &FormatPrefetch::field_pasted);
    // An update may carry only some of the values. Empty texts leave the label as it was, and the
    // bar is optional, so a real 0 differs from no value at all.
    connect(&queue_, &DownloadQueue::media_update, this, [this](quint64 id, const DownloadRunner::LineUpdate &update) {
        if (id != followed_)
            return;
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
    connect(&queue_, &DownloadQueue::media_status, this, [this](quint64 id, const QString &text) {
        if (id == followed_)
            tab_.status_label->setText(text);
    });
    connect(&queue_, &DownloadQueue::row_changed, this, &DownloadJobs::on_row_changed);
    connect(&queue_, &DownloadQueue::ended, this, &DownloadJobs::on_ended);
}

void DownloadJobs::show_listing(bool ok, const QString &message, const ListingResult &result)
{
    if (ok && result.info.value(QStringLiteral("_type")).toString() == QLatin1String("playlist")) {
        // An address the classifier could not tell (a feed, a site's own
        // list page) turned out to be a list: its entries go to the playlist tab.
        tab_.status_label->setText(orvex::tr("status_ready"));
        // get_formats() may have disabled the buttons for this listing, and neither display_info()
        // nor handle_error() runs on this branch to enable them.
        tab_.enable_buttons();
        app_.show_playlist_tab(tab_.url_entry->text().trimmed());
    } else if (ok) {
        tab_.display_info(result);
    } else {
        tab_.handle_error(message);
    }
    // Sent after the result has been shown; on a failure that means after the user has closed the
    // error box.
    Q_EMIT listing_finished(ok);
}

// A waiting row counts as running, because it can still be cancelled and the tab's cancel button
// must stay enabled for it. When the row is no longer found the answer is false.
bool DownloadJobs::download_running() const
{
    const DownloadRecord *record = followed();
    return record && record->kind == DownloadRecord::Kind::Media
           && (record->running() || record->state == DownloadRecord::State::Waiting);
}

bool DownloadJobs::direct_download_running() const
{
    const DownloadRecord *record = followed();
    return record && record->kind == DownloadRecord::Kind::Direct
           && (record->running() || record->state == DownloadRecord::State::Waiting);
}

// Looked up by id at each use instead of keeping a pointer, so null is a normal answer that
// callers have to handle.
const DownloadRecord *DownloadJobs::followed() const
{
    return followed_ == 0 ? nullptr : queue_.find(followed_);
}

// The order of the checks decides the road: empty field, direct file, missing scheme, list
// address, missing yt-dlp, listing already running, and last the prefetch or a new listing. Direct
// files and lists come before the yt-dlp check, so an empty yt-dlp path does not stop them here.
void DownloadJobs::get_formats()
{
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
        // Leaves on either answer: a direct file that the user declines is not listed instead.
        return;
    }
    // A text with neither scheme in it is questioned, not refused; the user may go on.
    if (!url.contains(QLatin1String("https://")) && !url.contains(QLatin1String("http://"))) {
        const auto answer = QMessageBox::question(
            &tab_, orvex::tr("warning"),
            QStringLiteral("Invalid URL format. Please check the URL.\nDo you want to continue anyway?"));
        if (answer != QMessageBox::Yes)
            return;
    }
    if (FileTypeAnalyzer::is_list_address(url)) {
        app_.show_playlist_tab(url);
        return;
    }
    if (app_.ytdlp_exec_path.isEmpty()) {
        QMessageBox::critical(&tab_, orvex::tr("error"), orvex::tr("ytdlp_not_found_update_first"));
        return;
    }
    // Covers a claimed prefetch as well as an ordinary listing, so a second request cannot start
    // another one beside it.
    if (listing_running())
        return;
    // A listing made ahead for this very address is shown at once, or waited for.
    FormatPrefetch::Answer ahead;
    const FormatPrefetch::Claim claim = prefetch_->claim(url, &ahead);
    if (claim == FormatPrefetch::Claim::Ready) {
        show_listing(ahead.ok, ahead.message, ahead.result);
        return;
    }
    // Reached when nothing was prepared or when the prepared listing is still on its way. In the
    // second case nothing is started below, and the answer arrives by claimed_answer. The buttons
    // come back through show_listing(), whatever the outcome.
    tab_.status_label->setText(orvex::tr("fetching_formats"));
    tab_.get_formats_button->setEnabled(false);
    tab_.download_button->setEnabled(false);
    if (claim == FormatPrefetch::Claim::None)
        listing_->try_fetch_formats(app_.ytdlp_exec_path, url);
}

// enable_buttons() enables the Download button even when no listing has succeeded, so each choice
// is checked here and not taken for granted. All checks come before the window is minimised or a
// row is added.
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
    // A video-only entry has no sound of its own and needs an audio id to merge with. The id is
    // empty when, for instance, the listing had no audio entries to choose from.
    if (type != QLatin1String("audio_only") && QualityEntries::is_video_only(chosen) && tab_.selected_audio_id.isEmpty()) {
        QMessageBox::warning(&tab_, orvex::tr("warning"), orvex::tr("video_only_merge_warning"));
        return;
    }
    // The part of the video, checked against the length the listing gives.
    const ClipRange::Checked clip =
        ClipRange::check(tab_.clip_from_entry->text(), tab_.clip_to_entry->text(),
                         tab_.video_info.value(QStringLiteral("duration")).toDouble());
    // A listing without a duration hands the check a length of 0.
    if (!clip.ok()) {
        QMessageBox::warning(&tab_, orvex::tr("warning"), ClipRange::problem_message(clip));
        return;
    }
    // Only a real part needs ffmpeg at this point; a range that covers the whole video passes with
    // an empty path.
    if (!clip.range.whole() && app_.ffmpeg_exec_path.isEmpty()) {
        QMessageBox::warning(&tab_, orvex::tr("warning"), orvex::tr(YtdlpCommand::clip_needs_ffmpeg_key()));
        return;
    }
    // The choices belong to the listing shown; one under way is about to replace them.
    if (listing_running())
        return;

    DownloadRunner::Request request;
    request.url = tab_.url_entry->text().trimmed();
    request.download_type = type;
    request.format_id = tab_.selected_format_id;
    request.audio_id = tab_.selected_audio_id;
    request.selected_quality_text = chosen;
    request.ffmpeg_path = app_.ffmpeg_exec_path;
    request.clip = clip.range;
    // The checks of the run itself, before anything is added to the list.
    const CommandArguments checked = DownloadRunner::command(request);
    // The command is built only to learn of an error early and is then dropped; the queue receives
    // the record below. The error is a translation key, not a finished text.
    if (!checked.ok()) {
        tab_.handle_error(orvex::tr(checked.error));
        return;
    }

    DownloadRecord record;
    record.kind = DownloadRecord::Kind::Media;
    record.url = request.url;
    record.title = tab_.video_info.value(QStringLiteral("title")).toString();
    record.folder = app_.download_directory;
    // The record stores the finished format specifier, so later changes in the tab's boxes do not
    // affect a row already added.
    record.format = DownloadRunner::format_specifier(request);
    record.audio_only = type == QLatin1String("audio_only");
    record.clip = clip.range;
    record.origin = QStringLiteral("download");

    background_ = tab_.background_check->isChecked();
    // The message box waits for the user, so the download is added only after it is closed. The
    // record is complete by then, and on_media_ended() uses background_ to bring the window back.
    if (background_) {
        app_.root->showMinimized();
        QMessageBox::information(app_.root, orvex::tr("background_download_title"),
                                 orvex::tr("background_download_started"));
    }
    start_download(record);
}

// The tab is reset before the row is added. An earlier download goes on in the queue, but its
// signals no longer match followed_ and stop reaching the tab.
void DownloadJobs::start_download(const DownloadRecord &record)
{
    tab_.status_label->setText(orvex::tr("download_started"));
    tab_.show_download_started();
    // followed_ changes only when add() returns, so a signal sent during the call would not match
    // it. The state is therefore read back here to show that the row has to wait.
    followed_ = queue_.add(record);
    if (const DownloadRecord *added = followed(); added && added->state == DownloadRecord::State::Waiting)
        tab_.status_label->setText(orvex::tr("download_queued"));
}

void DownloadJobs::on_row_changed(int row)
{
    // Guards queue_.at() against a row number outside the list.
    if (row < 0 || row >= queue_.count())
        return;
    const DownloadRecord &record = queue_.at(row);
    if (record.id != followed_)
        return;
    if (record.state == DownloadRecord::State::Waiting) {
        tab_.status_label->setText(orvex::tr("download_queued"));
        return;
    }
    // A direct download reports its progress through its row, a yt-dlp one through media_update.
    // The bar drops the fraction and the label keeps one decimal: 42.7 gives 42 on the bar and
    // "42.7%" beside it.
    if (record.kind == DownloadRecord::Kind::Direct && record.running()) {
        tab_.progress_bar->setValue(int(record.percent));
        tab_.progress_label->setText(QString::number(record.percent, 'f', 1) + QLatin1Char('%'));
    }
}

void DownloadJobs::on_ended(quint64 id, const DownloadQueue::Ending &ending)
{
    if (id != followed_)
        return;
    // If the row can no longer be found, the ending is handled as that of a yt-dlp download.
    const DownloadRecord *record = followed();
    if (record && record->kind == DownloadRecord::Kind::Direct)
        on_direct_ended(ending);
    else
        on_media_ended(ending);
}

void DownloadJobs::on_media_ended(const DownloadQueue::Ending &ending)
{
    // Runs for each kind of ending, so a window minimised for the download comes back after a
    // failure or a cancel too.
    if (background_) {
        app_.root->showNormal();
        background_ = false;
    }
    switch (ending.state) {
    case DownloadRecord::State::Paused:
        tab_.status_label->setText(orvex::tr("download_paused_status"));
        tab_.enable_buttons();
        Q_EMIT download_finished(false);
        return;
    case DownloadRecord::State::Cancelled:
        // The cancel has shown its notice; the run is over now.
        tab_.status_label->setText(ending.message);
        tab_.enable_buttons();
        Q_EMIT download_finished(false);
        return;
    case DownloadRecord::State::Completed:
        tab_.status_label->setText(orvex::tr("download_completed"));
        tab_.enable_buttons();
        // The box opens from the event loop, after the queue's signal has returned.
        // download_finished(true) follows once the user closes it, whereas the other endings send
        // theirs within this call.
        QTimer::singleShot(100, this, [this] {
            QMessageBox::information(&tab_, orvex::tr("download_complete"), orvex::tr("download_completed"));
            Q_EMIT download_finished(true);
        });
        return;
    // Any other state is reported as an error with the queue's message.
    default:
        tab_.handle_error(ending.message);
        Q_EMIT download_finished(false);
        return;
    }
}

// Shows a completed file by name in the status line and opens no box, so download_finished(true)
// is sent at once.
void DownloadJobs::on_direct_ended(const DownloadQueue::Ending &ending)
{
    switch (ending.state) {
    case DownloadRecord::State::Completed:
        tab_.status_label->setText(orvex::tr("download_completed_file") + QStringLiteral(": ")
                                   + TextFormat::isolate(QFileInfo(ending.file).fileName()));
        tab_.enable_buttons();
        Q_EMIT download_finished(true);
        return;
    case DownloadRecord::State::Paused:
        tab_.status_label->setText(orvex::tr("download_paused_status"));
        tab_.enable_buttons();
        Q_EMIT download_finished(false);
        return;
    case DownloadRecord::State::Cancelled:
        // The cancel has shown its notice; the transfer is over now.
        tab_.status_label->setText(orvex::tr("download_cancelled_msg"));
        tab_.enable_buttons();
        Q_EMIT download_finished(false);
        return;
    default:
        tab_.handle_error(ending.message);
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
    // A single download goes first: while one waits or runs, this call cancels it and leaves a
    // playlist or batch run going.
    const bool single = download_running() || direct_download_running();
    if (!single && !multi_item_running())
        return;
    // Until the run has ended; its end then shows the cancel's outcome (at
    // once for a playlist or batch run, whose yt-dlp is killed outright).
    tab_.status_label->setText(orvex::tr("cancelling_download_wait"));
    if (single)
        queue_.cancel(followed_);
    else
        app_.multi_item_jobs->cancel();
    // If the cancelled download still counts as running, enable_buttons() returns early, leaving
    // the bar and cancel button for its end to reset. The details row is therefore hidden
    // separately.
    tab_.enable_buttons();
    tab_.playlist_info_frame->hide();
    QMessageBox::information(&tab_, orvex::tr("info"), orvex::tr("download_cancelled_msg"));
}

void DownloadJobs::download_direct_file(const QString &url)
{
    DownloadRecord record;
    record.kind = DownloadRecord::Kind::Direct;
    record.url = url;
    // No listing has run for a direct file, so its title is a file name made from the address, not
    // one from video_info.
    record.title = DirectDownload::safe_file_name(QUrl(url), QDateTime::currentSecsSinceEpoch());
    record.folder = app_.download_directory;
    record.origin = QStringLiteral("direct");
    start_download(record);
}

} // namespace orvex
