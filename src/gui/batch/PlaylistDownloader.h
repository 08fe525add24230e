#pragma once

#include "batch/PlaylistItem.h"

#include <QList>
#include <QObject>
#include <QString>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace orvex {

class PlaylistFetch;
class PlaylistItemRow;
class YouTubeDownloaderApp;

// The playlist tab: shown on demand for the address of a playlist or channel,
// it lists the entries (one flat yt-dlp listing), lets the user tick entries
// and choose one quality for all, and hands the ticked ones to one yt-dlp run
// that reports on the Download tab; the tab goes away when that run starts.
class PlaylistDownloader : public QObject
{
    Q_OBJECT

public:
    // Builds the tab's widgets inside `frame`, which the notebook shows on demand.
    PlaylistDownloader(YouTubeDownloaderApp &app, QWidget *frame, QObject *parent = nullptr);

    void show_playlist_tab(const QString &url);
    void hide_playlist_tab();
    void go_back_to_download();
    void clear_playlist_ui();
    // Starts a fetch of `playlist_url`; a newer fetch supersedes a running one.
    void load_playlist_items(bool force_refresh = false);
    void select_all();
    void deselect_all();
    void preview_video(int position);
    void on_format_type_changed();
    void on_quality_selected(int position);
    void download_selected();
    // The question asked before the ticked entries are downloaded.
    static QString download_question(int count, bool audio_only, const QString &quality);
    void start_batch_download(const QList<PlaylistItem> &items, const QString &quality_format);
    // Relabels what a language switch does not reach by itself.
    void update_texts();

    bool playlist_tab_visible() const;
    QString tab_text() const;
    const QList<PlaylistItem> &items() const { return playlist_items; }
    const QList<PlaylistItemRow *> &rows() const { return rows_; }
    PlaylistFetch *fetch() const { return fetch_; }

    QString playlist_url;
    QString playlist_title;
    QList<PlaylistItem> playlist_items;
    QString selected_quality;
    QString format_type = QStringLiteral("video");

    QWidget *playlist_tab = nullptr;
    QLabel *title_label = nullptr;
    QRadioButton *video_audio_radio = nullptr;
    QRadioButton *audio_only_radio = nullptr;
    QComboBox *quality_combo = nullptr;
    QPushButton *select_all_button = nullptr;
    QPushButton *deselect_all_button = nullptr;
    QPushButton *refresh_button = nullptr;
    QScrollArea *canvas = nullptr;
    QWidget *inner_frame = nullptr;
    QPushButton *download_button = nullptr;
    QPushButton *go_back_button = nullptr;
    QLabel *status_label = nullptr;

Q_SIGNALS:
    // A fetch has answered and the tab shows its outcome.
    void list_shown(bool ok);

private:
    void setup_playlist_tab();
    void update_playlist_ui();
    void update_selection_count();
    void set_tab_title(const QString &title);
    void fill_quality_combo(int keep_position);

    YouTubeDownloaderApp &app_;
    PlaylistFetch *fetch_;
    QVBoxLayout *rows_layout_ = nullptr;
    QList<PlaylistItemRow *> rows_;
};

} // namespace orvex
