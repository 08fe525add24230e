#pragma once

#include "playback/PlaybackControl.h"

#include "app/ProcessRunner.h"
#include "playback/StreamDialog.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace orvex {

class DownloadTab;
class YouTubeDownloaderApp;

// The Download tab's player: the play button and its menu (local files in
// ffplay, pause, resume, stop, volume), the new-player menu (another file,
// the newest download, streaming an address straight into ffplay), the
// stream dialog, and the keys that reach them. The playback itself is a
// PlaybackControl; this class asks, shows and reports.
class PlayerControls : public QObject
{
    Q_OBJECT

public:
    // What the play button shows and does when pressed.
    enum class ButtonState {
        Rest,    // "▶️ Play": opens the play menu
        Playing, // a local file started: pauses
        Paused,  // resumes
        Resumed, // pauses
    };

    PlayerControls(YouTubeDownloaderApp &app, DownloadTab &tab, QObject *parent = nullptr);
    ~PlayerControls() override;

    PlaybackControl *playback() const { return playback_; }
    ButtonState button_state() const { return button_state_; }

    void play_media(const QString &filepath);
    void play_with_system_player(const QString &filepath);
    void stop_playback();
    void pause_playback();
    void resume_playback();
    void adjust_volume(int delta);
    void browse_and_play_media();
    void play_last_downloaded();
    void show_play_menu();
    void show_new_player_menu();
    void play_selected_file_with_new_player();
    void play_last_downloaded_with_new_player();
    void stream_video_from_url(const QString &url, const QString &format_id = QString());
    void stream_current_video();
    void stream_current_audio();
    void stream_from_url_dialog();

    // The window is closing: whatever plays ends, without a word.
    void end_all();

    // The menu or dialog open now, if any (for a look from tests).
    QMenu *open_menu() const { return open_menu_; }
    StreamDialog *stream_dialog() const { return dialog_; }

Q_SIGNALS:
    // The open play menu knows whether the download folder holds a file for
    // its last-file entry (looked for in the background).
    void play_menu_listed();
    // The newest-file search of a menu entry has answered (played, or said why not).
    void newest_file_handled();
    // A system-opener stream has answered (opened, or said why not).
    void stream_lookup_handled();

private:
    enum class NewestFrom { PlayMenu, NewPlayer };

    void on_play_button_clicked();
    void playback_finished();
    void playback_failed(PlaybackControl::Kind kind, const QString &error);
    void set_button_state(ButtonState state);
    void stream_with_system_player(const QString &url, const QString &format);
    void play_newest(NewestFrom from);
    void popup(QMenu *menu, QWidget *anchor);
    QString ffplay_path() const;
    // The Download tab's address, trimmed; empty after a warning when there is none.
    QString current_address() const;
    QWidget *window() const;

    YouTubeDownloaderApp &app_;
    DownloadTab &tab_;
    PlaybackControl *playback_ = nullptr;
    ButtonState button_state_ = ButtonState::Rest;
    QPointer<QMenu> open_menu_;
    QPointer<StreamDialog> dialog_;
    QPointer<ProcessRunner> lookup_;
    // The address and format of the last stream started, for the system
    // player should ffplay not start.
    QString stream_url_;
    QString stream_format_;
};

} // namespace orvex
