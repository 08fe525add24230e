/*
 * Ties the cards of the search tab to three kinds of work: fetching formats, downloading through
 * the app's queue, and playing through the launcher. A card's fetch request ends in an options
 * panel, whose signals lead back here to start a download or a player. The map downloads_ links
 * queue row ids to cards, and queue signals for ids outside it are ignored. Of the followed
 * downloads, the one named by shown_on_tab_ also drives the tab's shared bar and status line. An
 * entry leaves the map when its row ends or is removed, when the same card starts a newer
 * download, or at shutdown.
 */
#include "search/SearchJobs.h"

#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "search/SearchCardText.h"
#include "search/SearchFormatFetch.h"
#include "search/SearchFormatSelection.h"
#include "search/SearchOptionsPanel.h"
#include "search/SearchResultCard.h"
#include "search/SearchTab.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

namespace orvex {

SearchJobs::SearchJobs(YouTubeDownloaderApp &app, SearchTab &tab, QObject *parent)
    : QObject(parent),
      app_(app),
      tab_(tab)
{
    // Cards are made later, one search at a time, so each is wired as the tab announces it.
    connect(&tab_, &SearchTab::card_added, this, [this](SearchResultCard *card) {
        connect(card, &SearchResultCard::fetch_requested, this, [this, card] { process_search_video_details(card); });
    });
    connect(&tab_, &SearchTab::cancel_requested, this, &SearchJobs::cancel_search_download);
    connect(&launcher_, &PlayerLauncher::status, this, [this](const QString &text) { tab_.search_status_lbl->setText(text); });
    // The queue is looked up once for these connections, so it must exist before this object is
    // built; one set later would take rows but report nothing back.
    if (DownloadQueue *queue = app_.download_queue) {
        connect(queue, &DownloadQueue::media_update, this, &SearchJobs::on_media_update);
        connect(queue, &DownloadQueue::row_changed, this, &SearchJobs::on_row_changed);
        connect(queue, &DownloadQueue::ended, this, &SearchJobs::on_row_ended);
        connect(queue, &DownloadQueue::row_about_to_be_removed, this, &SearchJobs::on_row_removed);
    }
}

// The paths are read at each call, so a path changed in the app applies from the next play.
PlayerLauncher::Tools SearchJobs::tools() const
{
    return {app_.ytdlp_exec_path, app_.ffmpeg_exec_path, app_.script_dir};
}

void SearchJobs::warn(const QString &key)
{
    QMessageBox::warning(&tab_, orvex::tr("warning"), orvex::tr(key));
}

void SearchJobs::process_search_video_details(SearchResultCard *card)
{
    if (!card || !card->fetch_button)
        return;
    tab_.search_status_lbl->setText(orvex::tr("fetching_qualities"));
    // Off while the fetch runs, so a second press cannot start another one for the same card.
    card->fetch_button->setEnabled(false);
    // The fetch belongs to its card: a card that goes (a new search) ends its fetch.
    auto *fetch = new SearchFormatFetch(card);
    connect(fetch, &SearchFormatFetch::status, this, [this](const QString &text) { tab_.search_status_lbl->setText(text); });
    // With the card as context, the lambda is never called once the card is gone, which keeps the
    // captured card pointer valid.
    connect(fetch, &SearchFormatFetch::finished, card,
            [this, card, fetch](bool ok, const QString &message, const SearchFormatChoices &choices, bool retry) {
                // The fetch is still emitting this signal, so it may only be deleted later, from
                // the event loop.
                fetch->deleteLater();
                tab_.search_status_lbl->setText(message);
                // The button is enabled again here only for a failure that allows a retry; after a
                // success the panel takes over.
                if (ok)
                    show_search_download_options(card, choices);
                else if (retry && card->fetch_button)
                    card->fetch_button->setEnabled(true);
                Q_EMIT details_finished(ok);
            });
    // Started after the connections, so a result reported from inside start() is not lost.
    fetch->start(app_.ytdlp_exec_path, card->address());
}

void SearchJobs::show_search_download_options(SearchResultCard *card, const SearchFormatChoices &choices)
{
    if (choices.empty()) {
        card->show_no_formats();
        return;
    }
    auto *panel = new SearchOptionsPanel(choices, search_download_type);
    card->show_panel(panel);
    // The signals connected below tell only later changes, so the initial texts are taken over by
    // hand. Both members are shared by all cards; downloads and players read the panel's own boxes
    // instead.
    if (panel->video_combo)
        search_video_format_id = panel->video_combo->currentText();
    if (panel->audio_combo)
        search_audio_format_id = panel->audio_combo->currentText();
    connect(panel, &SearchOptionsPanel::type_chosen, this, &SearchJobs::on_search_type_changed);
    connect(panel, &SearchOptionsPanel::video_chosen, this, [this](const QString &text) { search_video_format_id = text; });
    connect(panel, &SearchOptionsPanel::audio_chosen, this, [this](const QString &text) { search_audio_format_id = text; });
    connect(panel, &SearchOptionsPanel::download_clicked, this, [this, card] { download(card); });
    connect(panel, &SearchOptionsPanel::play_audio_clicked, this, [this, card] { play_audio(card); });
    connect(panel, &SearchOptionsPanel::play_video_clicked, this, [this, card] { play_video(card); });
    connect(panel, &SearchOptionsPanel::copy_clicked, this, [this, card] { copy_video_url(card->address()); });
}

void SearchJobs::on_search_type_changed(const QString &type)
{
    // The type is one setting for the whole tab: open panels are switched here, and a panel built
    // later gets the stored value in its constructor.
    search_download_type = type;
    for (SearchResultCard *card : tab_.cards()) {
        if (card->panel())
            card->panel()->set_download_type(type);
    }
}

void SearchJobs::download(SearchResultCard *card)
{
    SearchOptionsPanel *panel = card->panel();
    if (!panel)
        return;
    // Turned off first against a double press; each early return below has to turn the buttons on
    // again.
    panel->set_actions_enabled(false);
    const SearchFormatSelection::Choice choice = SearchFormatSelection::for_download(search_download_type, panel->boxes());
    if (!choice.ok()) {
        warn(choice.warning);
        panel->set_actions_enabled(true);
        return;
    }
    DownloadQueue *queue = app_.download_queue;
    if (!queue) {
        panel->set_actions_enabled(true);
        return;
    }

    DownloadRecord record;
    record.kind = DownloadRecord::Kind::Media;
    record.url = card->address();
    record.title = card->full_title();
    record.folder = app_.download_directory;
    record.format = choice.format;
    record.audio_only = search_download_type == QLatin1String("audio_only");
    record.origin = QStringLiteral("search");

    // A card follows its newest download; an earlier one of the same card
    // (paused, say) stays in the downloads list on its own.
    for (auto it = downloads_.begin(); it != downloads_.end();) {
        // If the card had paused row 4 and now starts row 7, the entry for 4 goes, and later news
        // of row 4 no longer touches the card.
        if (it->card == card)
            it = downloads_.erase(it);
        else
            ++it;
    }
    card->start_download_progress();
    tab_.search_progress_bar->setValue(0);
    tab_.search_progress_label->setText(QStringLiteral("0%"));
    tab_.search_cancel_btn->setEnabled(true);

    // The row may start at once, inside add(); the card learns its state after.
    const quint64 id = queue->add(record);
    downloads_.insert(id, CardDownload{card, panel, DownloadRecord::State::Waiting});
    // Each card shows its own download; the tab's bar and status line follow
    // the download started last, so two downloads never share one bar.
    shown_on_tab_ = id;
    // Signals sent from inside add() came before the id was in downloads_ and were ignored, so the
    // state is read back from the queue here.
    if (const DownloadRecord *added = queue->find(id)) {
        if (added->state == DownloadRecord::State::Waiting)
            show_status(id, orvex::tr("download_queued"));
        show_state(id, added->state);
    }
    update_cancel_button();
}

void SearchJobs::on_media_update(quint64 id, const DownloadRunner::LineUpdate &update)
{
    if (!downloads_.contains(id))
        return;
    // Without a ready-made label the percentage is shown with one decimal: 42.5 becomes "42.5%".
    if (update.bar)
        show_progress(id, *update.bar,
                      update.progress_label.isEmpty() ? QString::number(*update.bar, 'f', 1) + u'%'
                                                      : update.progress_label);
    // A line with neither progress, speed, size nor time left keeps the current status text in
    // place.
    const bool progress_line = update.bar || !update.speed.isEmpty() || !update.size.isEmpty() || !update.eta.isEmpty();
    if (progress_line)
        show_status(id, SearchCardText::download_status(update.speed, update.size, update.eta));
}

void SearchJobs::on_row_changed(int row)
{
    DownloadQueue *queue = app_.download_queue;
    if (!queue || row < 0 || row >= queue->count())
        return;
    const DownloadRecord &record = queue->at(row);
    const auto found = downloads_.constFind(record.id);
    // A change that leaves the state as last shown is dropped here, so the status text is not
    // rewritten for it.
    if (found == downloads_.constEnd() || found->shown == record.state)
        return;
    // Paused or put back to wait from the downloads list; the ends come with `ended`.
    if (record.state == DownloadRecord::State::Paused)
        show_status(record.id, orvex::tr("download_paused_status"));
    else if (record.state == DownloadRecord::State::Waiting)
        show_status(record.id, orvex::tr("download_queued"));
    // Finished states are not recorded here: the entry must stay as it is until on_row_ended()
    // shows the result and removes it.
    if (record.unfinished())
        show_state(record.id, record.state);
}

void SearchJobs::show_state(quint64 id, DownloadRecord::State state)
{
    const auto found = downloads_.find(id);
    if (found == downloads_.end())
        return;
    // Recording the state makes on_row_changed() skip further signals that bring the same one.
    found->shown = state;
    // A paused download leaves the card free; one that waits or runs keeps its buttons off.
    if (found->panel)
        found->panel->set_actions_enabled(state == DownloadRecord::State::Paused);
    update_cancel_button();
}

void SearchJobs::on_row_ended(quint64 id, const DownloadQueue::Ending &ending)
{
    if (!downloads_.contains(id))
        return;
    switch (ending.state) {
    case DownloadRecord::State::Completed:
        show_status(id, orvex::tr("download_completed"));
        // Status and progress find the card through downloads_, so they must come before finish(),
        // which takes the entry out.
        show_progress(id, 100.0, QStringLiteral("100%"));
        finish(id, true);
        break;
    case DownloadRecord::State::Failed: {
        const DownloadRecord *record = app_.download_queue ? app_.download_queue->find(id) : nullptr;
        // The error stored in the row wins over the message sent with the signal; if both are
        // empty, only the general failure text is shown.
        const QString reason = record && !record->error.isEmpty() ? record->error : ending.message;
        show_status(id, reason.isEmpty() ? orvex::tr("download_failed")
                                         : orvex::tr("download_failed") + QStringLiteral(": ") + TextFormat::isolate(reason));
        finish(id, false);
        break;
    }
    case DownloadRecord::State::Cancelled:
        show_status(id, orvex::tr("download_cancelled"));
        finish(id, false);
        break;
    case DownloadRecord::State::Paused:
        show_status(id, orvex::tr("download_paused_status"));
        // A pause is not an end for the card: the entry stays, so a resumed row still finds it.
        show_state(id, DownloadRecord::State::Paused);
        break;
    default:
        break;
    }
}

void SearchJobs::on_row_removed(int row)
{
    DownloadQueue *queue = app_.download_queue;
    if (!queue || row < 0 || row >= queue->count())
        return;
    // The row is still in the queue at this point; after the removal the same index would name
    // another row or none.
    const quint64 id = queue->at(row).id;
    if (!downloads_.contains(id))
        return;
    // Taken off the list before the card saw its end (a running row is
    // stopped first, and its end is never told): it ends here, cancelled.
    show_status(id, orvex::tr("download_cancelled"));
    finish(id, false);
}

void SearchJobs::show_status(quint64 id, const QString &text)
{
    // An unknown id gives an empty entry with no card, so no separate check is needed.
    const CardDownload download = downloads_.value(id);
    if (download.card)
        download.card->set_download_status(text);
    // With rows 4 and 7 running and 7 started last, news of row 4 changes only its card, while
    // news of row 7 changes its card and the tab.
    if (shown_on_tab_ == id)
        tab_.search_status_lbl->setText(text);
}

void SearchJobs::show_progress(quint64 id, double percent, const QString &label)
{
    const CardDownload download = downloads_.value(id);
    if (download.card)
        download.card->set_download_progress(percent, label);
    if (shown_on_tab_ == id) {
        // The bar takes whole numbers, so 42.5 is set as 43 while the label keeps the decimal.
        tab_.search_progress_bar->setValue(qRound(percent));
        tab_.search_progress_label->setText(label);
    }
}

void SearchJobs::finish(quint64 id, bool ok)
{
    // Taken out before the cancel button is updated: a row about to be removed can still be found
    // in the queue, and would otherwise count as running.
    const CardDownload download = downloads_.take(id);
    if (download.panel)
        download.panel->set_actions_enabled(true);
    update_cancel_button();
    Q_EMIT download_finished(ok);
}

void SearchJobs::update_cancel_button()
{
    tab_.search_cancel_btn->setEnabled(download_running());
}

// Looks only at rows started from cards, so other downloads in the queue do not enable the tab's
// cancel button. Paused rows do not count, and an id the queue no longer knows is skipped.
bool SearchJobs::download_running() const
{
    const DownloadQueue *queue = app_.download_queue;
    if (!queue)
        return false;
    for (auto it = downloads_.cbegin(); it != downloads_.cend(); ++it) {
        const DownloadRecord *record = queue->find(it.key());
        if (record && (record->running() || record->state == DownloadRecord::State::Waiting))
            return true;
    }
    return false;
}

void SearchJobs::cancel_search_download()
{
    // Set before the loop, because a row that ends inside cancel() writes its own status, which
    // this text would otherwise cover.
    tab_.search_status_lbl->setText(orvex::tr("cancelling_download"));
    DownloadQueue *queue = app_.download_queue;
    if (!queue)
        return;
    // A waiting or paused row ends at once, inside cancel().
    const QList<quint64> ids = downloads_.keys();
    // The ids are a copy because cancel() can lead through on_row_ended() to finish(), which
    // removes entries from downloads_ during the loop. Paused rows are cancelled too, although
    // they do not enable the button.
    for (quint64 id : ids)
        queue->cancel(id);
}

void SearchJobs::play_audio(SearchResultCard *card)
{
    SearchOptionsPanel *panel = card->panel();
    if (!panel)
        return;
    panel->set_actions_enabled(false);
    const SearchFormatSelection::Choice choice = SearchFormatSelection::for_play_audio(panel->boxes());
    if (!choice.ok()) {
        warn(choice.warning);
        panel->set_actions_enabled(true);
        return;
    }
    // The launcher may call back after a new search has removed the card and its panel; the
    // guarded pointer is null by then and the callback does nothing.
    const QPointer<SearchOptionsPanel> guarded(panel);
    launcher_.play_audio_with_quality(tools(), card->address(), choice.format, [guarded] {
        if (guarded)
            guarded->set_actions_enabled(true);
    });
}

void SearchJobs::play_video(SearchResultCard *card)
{
    SearchOptionsPanel *panel = card->panel();
    if (!panel)
        return;
    // Same order as for audio: the buttons go off first, come back at once on a refused choice,
    // and otherwise wait for the launcher's callback.
    panel->set_actions_enabled(false);
    const SearchFormatSelection::Choice choice = SearchFormatSelection::for_play_video(panel->boxes());
    if (!choice.ok()) {
        warn(choice.warning);
        panel->set_actions_enabled(true);
        return;
    }
    const QPointer<SearchOptionsPanel> guarded(panel);
    launcher_.play_video_with_quality(tools(), card->address(), choice.format, [guarded] {
        if (guarded)
            guarded->set_actions_enabled(true);
    });
}

void SearchJobs::copy_video_url(const QString &address)
{
    QClipboard *clipboard = QApplication::clipboard();
    if (!clipboard) {
        tab_.search_status_lbl->setText(orvex::tr("error_copying_link") + QStringLiteral(": no clipboard"));
        return;
    }
    clipboard->clear();
    clipboard->setText(address);
    tab_.search_status_lbl->setText(orvex::tr("link_copied"));
}

void SearchJobs::stop_all()
{
    launcher_.stop_all();
    // The downloads list pauses the rows as the window closes; the cards go with the window.
    if (app_.download_queue)
        app_.download_queue->disconnect(this);
    // Cleared after the queue's signals are cut off, so nothing can arrive for the dropped
    // entries. The rows themselves stay in the queue.
    downloads_.clear();
}

} // namespace orvex
