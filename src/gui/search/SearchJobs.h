#pragma once

#include "downloads/DownloadQueue.h"
#include "playback/PlayerLauncher.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orvex {

class SearchOptionsPanel;
class SearchResultCard;
class SearchTab;
class YouTubeDownloaderApp;
struct SearchFormatChoices;

// What a search result's buttons do: list its qualities into an options
// panel, download the chosen one as a row of the downloads list (the card,
// and the Search tab's bar for the row added last, follow that row to its
// end), play it in an outside player, copy its address; and the tab's
// cancel, which cancels the rows this tab added.
class SearchJobs : public QObject
{
    Q_OBJECT

public:
    SearchJobs(YouTubeDownloaderApp &app, SearchTab &tab, QObject *parent = nullptr);

    // The card's fetch button.
    void process_search_video_details(SearchResultCard *card);
    void show_search_download_options(SearchResultCard *card, const SearchFormatChoices &choices);
    // One download type for every card's panel.
    void on_search_type_changed(const QString &type);

    void download(SearchResultCard *card);
    void play_audio(SearchResultCard *card);
    void play_video(SearchResultCard *card);
    void copy_video_url(const QString &address);
    void cancel_search_download();

    // "video_and_audio" or "audio_only".
    QString search_download_type = QStringLiteral("video_and_audio");
    // The display texts chosen last in any card's boxes.
    QString search_video_format_id;
    QString search_audio_format_id;

    // A row this tab added waits or runs.
    bool download_running() const;
    // The downloads-list ids of the rows the cards follow.
    QList<quint64> download_ids() const { return downloads_.keys(); }
    PlayerLauncher *launcher() { return &launcher_; }
    // Ends every player this tab started (the window is closing); the
    // downloads list keeps the downloads, paused.
    void stop_all();

Q_SIGNALS:
    // A result's qualities were listed (ok) or could not be (tests).
    void details_finished(bool ok);
    // A card's download came to its end: completed (ok), failed or cancelled.
    void download_finished(bool ok);

private:
    // A row of the downloads list that a card follows.
    struct CardDownload
    {
        QPointer<SearchResultCard> card;
        QPointer<SearchOptionsPanel> panel;
        // The last state the card was told of.
        DownloadRecord::State shown = DownloadRecord::State::Waiting;
    };

    void warn(const QString &key);
    PlayerLauncher::Tools tools() const;
    void on_media_update(quint64 id, const DownloadRunner::LineUpdate &update);
    void on_row_changed(int row);
    void on_row_ended(quint64 id, const DownloadQueue::Ending &ending);
    void on_row_removed(int row);
    // The card's status line (and the tab's, for the row it shows).
    void show_status(quint64 id, const QString &text);
    void show_progress(quint64 id, double percent, const QString &label);
    // The row waits, runs or is paused: what the card shows and allows.
    void show_state(quint64 id, DownloadRecord::State state);
    // The row has ended: the card lets go of it.
    void finish(quint64 id, bool ok);
    void update_cancel_button();

    YouTubeDownloaderApp &app_;
    SearchTab &tab_;
    PlayerLauncher launcher_;
    QHash<quint64, CardDownload> downloads_;
    // The row whose progress the tab's own bar and status line show.
    quint64 shown_on_tab_ = 0;
};

} // namespace orvex
