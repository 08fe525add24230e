#pragma once

#include "playback/PlayerLauncher.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace orvex {

class SearchDownload;
class SearchOptionsPanel;
class SearchResultCard;
class SearchTab;
class YouTubeDownloaderApp;
struct SearchFormatChoices;

// What a search result's buttons do: list its qualities into an options
// panel, download the chosen one with its progress on the Search tab, play it
// in an outside player, copy its address; and the tab's cancel.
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

    bool download_running() const;
    PlayerLauncher *launcher() { return &launcher_; }
    // Ends every download and player this tab started (the window is closing).
    void stop_all();

Q_SIGNALS:
    // A result's qualities were listed (ok) or could not be (tests).
    void details_finished(bool ok);
    void download_finished(bool ok);

private:
    void warn(const QString &key);
    PlayerLauncher::Tools tools() const;

    YouTubeDownloaderApp &app_;
    SearchTab &tab_;
    PlayerLauncher launcher_;
    QList<QPointer<SearchDownload>> downloads_;
    // The download whose progress the tab's own bar and status line show.
    QPointer<SearchDownload> shown_on_tab_;
};

} // namespace orvex
