#include "search/SearchJobs.h"

#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "i18n/LanguageManager.h"
#include "search/SearchDownload.h"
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
    connect(&tab_, &SearchTab::card_added, this, [this](SearchResultCard *card) {
        connect(card, &SearchResultCard::fetch_requested, this, [this, card] { process_search_video_details(card); });
    });
    connect(&tab_, &SearchTab::cancel_requested, this, &SearchJobs::cancel_search_download);
    connect(&launcher_, &PlayerLauncher::status, this, [this](const QString &text) { tab_.search_status_lbl->setText(text); });
}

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
    card->fetch_button->setEnabled(false);
    // The fetch belongs to its card: a card that goes (a new search) ends its fetch.
    auto *fetch = new SearchFormatFetch(card);
    connect(fetch, &SearchFormatFetch::status, this, [this](const QString &text) { tab_.search_status_lbl->setText(text); });
    connect(fetch, &SearchFormatFetch::finished, card,
            [this, card, fetch](bool ok, const QString &message, const SearchFormatChoices &choices, bool retry) {
                fetch->deleteLater();
                tab_.search_status_lbl->setText(message);
                if (ok)
                    show_search_download_options(card, choices);
                else if (retry && card->fetch_button)
                    card->fetch_button->setEnabled(true);
                Q_EMIT details_finished(ok);
            });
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
    panel->set_actions_enabled(false);
    const SearchFormatSelection::Choice choice = SearchFormatSelection::for_download(search_download_type, panel->boxes());
    if (!choice.ok()) {
        warn(choice.warning);
        panel->set_actions_enabled(true);
        return;
    }

    SearchDownload::Request request;
    request.ytdlp_path = app_.ytdlp_exec_path;
    request.url = card->address();
    request.format = choice.format;
    request.download_directory = app_.download_directory;
    request.audio_only = search_download_type == QLatin1String("audio_only");
    request.ffmpeg_path = app_.ffmpeg_exec_path;

    auto *job = new SearchDownload(this);
    downloads_.append(job);
    // Each card shows its own download; the tab's bar and status line follow
    // the download started last, so two downloads never share one bar.
    shown_on_tab_ = job;
    tab_.search_cancel_btn->setEnabled(true);
    tab_.search_progress_bar->setValue(0);
    tab_.search_progress_label->setText(QStringLiteral("0%"));
    card->start_download_progress();
    const QPointer<SearchResultCard> shown_card(card);
    connect(job, &SearchDownload::progress, this, [this, job, shown_card](double percent, const QString &label) {
        if (shown_card)
            shown_card->set_download_progress(percent, label);
        if (shown_on_tab_ == job) {
            tab_.search_progress_bar->setValue(qRound(percent));
            tab_.search_progress_label->setText(label);
        }
    });
    connect(job, &SearchDownload::status, this, [this, job, shown_card](const QString &text) {
        if (shown_card)
            shown_card->set_download_status(text);
        if (shown_on_tab_ == job)
            tab_.search_status_lbl->setText(text);
    });
    const QPointer<SearchOptionsPanel> guarded(panel);
    connect(job, &SearchDownload::finished, this,
            [this, job, guarded, shown_card](const SearchDownload::Outcome &outcome) {
                downloads_.removeAll(job);
                job->deleteLater();
                const bool ok = outcome.kind == SearchDownload::Outcome::Kind::Success;
                if (shown_card) {
                    shown_card->set_download_status(outcome.status);
                    if (ok)
                        shown_card->set_download_progress(100, QStringLiteral("100%"));
                }
                if (shown_on_tab_ == job) {
                    tab_.search_status_lbl->setText(outcome.status);
                    if (ok) {
                        tab_.search_progress_bar->setValue(100);
                        tab_.search_progress_label->setText(QStringLiteral("100%"));
                    }
                }
                if (guarded)
                    guarded->set_actions_enabled(true);
                tab_.search_cancel_btn->setEnabled(download_running());
                Q_EMIT download_finished(ok);
            });
    job->start(request);
}

bool SearchJobs::download_running() const
{
    for (const QPointer<SearchDownload> &job : downloads_) {
        if (job && job->is_running())
            return true;
    }
    return false;
}

void SearchJobs::cancel_search_download()
{
    tab_.search_status_lbl->setText(orvex::tr("cancelling_download"));
    for (const QPointer<SearchDownload> &job : std::as_const(downloads_)) {
        if (job)
            job->cancel();
    }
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
    for (const QPointer<SearchDownload> &job : std::as_const(downloads_)) {
        if (job)
            job->cancel();
    }
}

} // namespace orvex
