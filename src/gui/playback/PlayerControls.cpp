/*
 * Joins the play and new player buttons, their menus and the stream dialog to ffplay, with the
 * system's player to fall back on when ffplay cannot be used. Files pass through play_media() and
 * streams through stream_video_from_url(); both ask before ffplay replaces a running playback.
 * PlaybackControl runs the process and reports its end or failure by signals, which bring the
 * status line and the button back to rest. The recorded button state decides what a click does.
 * Folder scans and address lookups run in the background and return through callbacks, so the
 * window stays usable meanwhile.
 */
#include "playback/PlayerControls.h"

#include "app/Console.h"
#include "app/WidgetFactory.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "playback/MediaFiles.h"
#include "playback/PlaybackControl.h"
#include "playback/StreamAddressLookup.h"
#include "playback/StreamDialog.h"
#include "playback/SystemOpener.h"
#include "tools/FfmpegLocator.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace orvex {

namespace {

constexpr const char *rest_colour = "#2ecc71";
constexpr const char *active_colour = "#f39c12";
constexpr int play_button_point_size = 11;

} // namespace

// The app and the tab are kept by reference and must outlive this object, and the tab's two
// buttons must exist already, as they are connected here. The playback control is a child, so Qt
// deletes it with this object.
PlayerControls::PlayerControls(YouTubeDownloaderApp &app, DownloadTab &tab, QObject *parent)
    : QObject(parent),
      app_(app),
      tab_(tab),
      playback_(new PlaybackControl(this))
{
    // The endings are handled apart: finished resets the controls, failed may hand a stream on to
    // the system's player, and stream_failed reports the problem and stops there.
    connect(playback_, &PlaybackControl::finished, this, &PlayerControls::playback_finished);
    connect(playback_, &PlaybackControl::failed, this, &PlayerControls::playback_failed);
    connect(playback_, &PlaybackControl::stream_failed, this, [this] {
        // Not a finished playback: yt-dlp could not fetch what was asked for.
        Console::line(QStringLiteral("❌ yt-dlp could not fetch the stream"));
        tab_.status_label->setText(orvex::tr("failed_get_stream_url"));
        set_button_state(ButtonState::Rest);
    });
    connect(tab_.play_button, &QPushButton::clicked, this, &PlayerControls::on_play_button_clicked);
    // A right click always opens the menu, whatever the button does when pressed.
    tab_.play_button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tab_.play_button, &QWidget::customContextMenuRequested, this, &PlayerControls::show_play_menu);
    connect(tab_.new_player_button, &QPushButton::clicked, this, &PlayerControls::show_new_player_menu);
}

PlayerControls::~PlayerControls()
{
    // The lookup's callback uses this object, so a lookup still held is discarded before the
    // members go.
    if (lookup_)
        ProcessRunner::discard(lookup_, this);
}

QWidget *PlayerControls::window() const
{
    return app_.root;
}

// Worked out from the ffmpeg path at each call, so a path set later is picked up. The result does
// not prove that the program is there; the callers test it with isFile().
QString PlayerControls::ffplay_path() const
{
    return FfmpegLocator::ffplay_path(app_.ffmpeg_exec_path);
}

// --- Local files --------------------------------------------------------

void PlayerControls::play_media(const QString &filepath)
{
    // Without an ffmpeg path there is nothing to derive ffplay from, so the file goes straight to
    // the system's player.
    if (app_.ffmpeg_exec_path.isEmpty()) {
        play_with_system_player(filepath);
        return;
    }
    if (playback_->play_process() && playback_->playback_in_progress()) {
        const auto answer = QMessageBox::question(window(), orvex::tr("yes"), orvex::tr("playback_in_progress_warning"),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        stop_playback();
    }
    const QString ffplay = ffplay_path();
    // Tested after the question above, so a playback the user agreed to end has been stopped
    // before the system's player gets the file.
    if (!QFileInfo(ffplay).isFile()) {
        play_with_system_player(filepath);
        return;
    }
    QString error;
    if (!playback_->play_file(ffplay, filepath, &error)) {
        // The button is reset before the box opens, because critical() blocks until it is
        // dismissed and the button stays visible behind it.
        set_button_state(ButtonState::Rest);
        QMessageBox::critical(window(), orvex::tr("error"), TextFormat::fill(orvex::tr("cannot_play_file"), {{QStringLiteral("error"), error}}));
        return;
    }
    tab_.status_label->setText(
        TextFormat::fill(orvex::tr("status_playing_file"), {{QStringLiteral("file"), QFileInfo(filepath).fileName()}}));
    set_button_state(ButtonState::Playing);
}

// The opener answers through a callback, so the name is captured by value rather than by a
// reference that may be gone by then. The button state is left alone, since nothing here can pause
// a player outside this program.
void PlayerControls::play_with_system_player(const QString &filepath)
{
    const QString name = QFileInfo(filepath).fileName();
    SystemOpener::open_path(filepath, this, [this, name](const QString &error) {
        if (error.isEmpty()) {
            tab_.status_label->setText(TextFormat::fill(orvex::tr("playing_file"), {{QStringLiteral("file"), name}}));
        } else {
            Console::line(QStringLiteral("❌ Cannot open ") + name + QStringLiteral(": ") + error);
            tab_.status_label->setText(QStringLiteral("❌ Error: ") + error.left(50));
        }
    });
}

void PlayerControls::playback_finished()
{
    tab_.status_label->setText(orvex::tr("playback_finished_status"));
    set_button_state(ButtonState::Rest);
}

// The button is reset first for both kinds. A stream then gets a second try with the system's
// player and no error box, while a file ends with the box.
void PlayerControls::playback_failed(PlaybackControl::Kind kind, const QString &error)
{
    set_button_state(ButtonState::Rest);
    if (kind == PlaybackControl::Kind::Stream) {
        // ffplay or its feeder would not start: the system's player takes the stream.
        Console::line(QStringLiteral("❌ ffplay failed: ") + error);
        // Copied before the members are cleared: stream_with_system_player() takes references, so
        // passing the members themselves would hand it empty strings.
        const QString url = stream_url_;
        const QString format = stream_format_;
        stream_url_.clear();
        stream_format_.clear();
        stream_with_system_player(url, format);
        return;
    }
    // The status line no longer claims that something plays.
    Console::line(QStringLiteral("❌ ffplay failed: ") + error);
    tab_.status_label->setText(QStringLiteral("❌ Error: ") + error.left(50));
    QMessageBox::critical(window(), orvex::tr("error"), TextFormat::fill(orvex::tr("cannot_play_file"), {{QStringLiteral("error"), error}}));
}

void PlayerControls::stop_playback()
{
    // False means there was nothing to stop, as when the playback ended while the menu was still
    // open.
    if (!playback_->stop()) {
        QMessageBox::information(window(), orvex::tr("info"), orvex::tr("no_playback_in_progress"));
        return;
    }
    tab_.status_label->setText(orvex::tr("playback_stopped"));
    set_button_state(ButtonState::Rest);
}

void PlayerControls::pause_playback()
{
    // Returns in silence when nothing plays, because the playback may end between the drawing of
    // the button or menu and the click.
    if (!playback_->play_process() || !playback_->playback_in_progress())
        return;
    QString error;
    // A failed pause leaves the button state as it was, so the next click on a playing button
    // tries again.
    if (!playback_->pause(&error)) {
        QMessageBox::critical(window(), orvex::tr("error"), TextFormat::fill(orvex::tr("cannot_pause_playback"), {{QStringLiteral("error"), error}}));
        return;
    }
    tab_.status_label->setText(orvex::tr("paused_status"));
    set_button_state(ButtonState::Paused);
}

void PlayerControls::resume_playback()
{
    if (!playback_->play_process())
        return;
    QString error;
    if (!playback_->resume(&error)) {
        QMessageBox::critical(window(), orvex::tr("error"), TextFormat::fill(orvex::tr("cannot_resume_playback"), {{QStringLiteral("error"), error}}));
        return;
    }
    tab_.status_label->setText(orvex::tr("playing_status"));
    set_button_state(ButtonState::Resumed);
}

void PlayerControls::adjust_volume(int delta)
{
    // The status shows the level that PlaybackControl returns, not a sum made here. The menu
    // passes steps of 10 and -10.
    const int level = playback_->adjust_volume(delta);
    tab_.status_label->setText(TextFormat::fill(orvex::tr("volume_level"), {{QStringLiteral("level"), level}}));
}

void PlayerControls::browse_and_play_media()
{
    // Insists on ffmpeg before asking for a file, whereas play_selected_file_with_new_player()
    // leaves the matter to play_media(), which can fall back on the system's player.
    if (app_.ffmpeg_exec_path.isEmpty()) {
        QMessageBox::critical(window(), orvex::tr("error"), orvex::tr("ffmpeg_not_installed_first"));
        return;
    }
    const QString file = QFileDialog::getOpenFileName(window(), QStringLiteral("Choose file to play"),
                                                      app_.download_directory,
                                                      MediaFiles::play_menu_filters().join(QStringLiteral(";;")));
    if (!file.isEmpty())
        play_media(file);
}

void PlayerControls::play_selected_file_with_new_player()
{
    const QString file = QFileDialog::getOpenFileName(window(), QStringLiteral("Choose media file"), QString(),
                                                      MediaFiles::new_player_filters().join(QStringLiteral(";;")));
    if (!file.isEmpty())
        play_media(file);
}

void PlayerControls::play_last_downloaded()
{
    play_newest(NewestFrom::PlayMenu);
}

void PlayerControls::play_last_downloaded_with_new_player()
{
    play_newest(NewestFrom::NewPlayer);
}

// Serves both menus; the argument picks the list to search by and the wording of the messages. It
// returns before the folder has been read: playing starts in the finished handler, which sends
// newest_file_handled whether a file was found or not.
void PlayerControls::play_newest(NewestFrom from)
{
    const MediaFiles::List list =
        from == NewestFrom::PlayMenu ? MediaFiles::List::PlayMenuNewest : MediaFiles::List::NewPlayerNewest;
    // The folder may be large or slow to read (a network share): it is read off the UI thread.
    auto *watcher = new QFutureWatcher<MediaFiles::Newest>(this);
    // Connected before setFuture(), so that a search that ends at once is still noticed.
    connect(watcher, &QFutureWatcher<MediaFiles::Newest>::finished, this, [this, watcher, from] {
        // deleteLater() waits for the event loop, so result() can still be read. It is copied out
        // before a message box or play_media() can block.
        watcher->deleteLater();
        const MediaFiles::Newest newest = watcher->result();
        const bool play_menu = from == NewestFrom::PlayMenu;
        // A missing folder is an error; an empty path means that the folder is there but holds
        // nothing suitable, which is just information.
        if (!newest.folder_exists) {
            QMessageBox::critical(window(), orvex::tr("error"),
                                  play_menu ? QStringLiteral("Download folder not found.")
                                            : QStringLiteral("Download folder not found"));
        } else if (newest.path.isEmpty()) {
            QMessageBox::information(window(), orvex::tr("info"),
                                     play_menu ? QStringLiteral("No media files in download folder.")
                                               : QStringLiteral("No media files found"));
        } else {
            play_media(newest.path);
        }
        Q_EMIT newest_file_handled();
    });
    // The folder name is copied into the task, so the worker thread does not read app_.
    watcher->setFuture(QtConcurrent::run(&MediaFiles::newest, app_.download_directory, list));
}

// --- The play button and the menus -------------------------------------

void PlayerControls::on_play_button_clicked()
{
    // Acts on the state last recorded by set_button_state(). Rest opens the menu, Playing goes to
    // Paused, Paused to Resumed, and Resumed to Paused again.
    switch (button_state_) {
    case ButtonState::Rest:
        show_play_menu();
        return;
    case ButtonState::Playing:
    case ButtonState::Resumed:
        pause_playback();
        return;
    case ButtonState::Paused:
        resume_playback();
        return;
    }
}

// State, caption and colour change together here, so go through this method rather than writing
// button_state_ directly. Otherwise the button could say one thing and do another. Resumed looks
// the same as Playing.
void PlayerControls::set_button_state(ButtonState state)
{
    button_state_ = state;
    QPushButton *button = tab_.play_button;
    switch (state) {
    case ButtonState::Rest:
        button->setText(TextFormat::caption(orvex::tr("play")));
        break;
    case ButtonState::Playing:
        button->setText(TextFormat::caption(orvex::tr("pause_btn")));
        break;
    case ButtonState::Paused:
        button->setText(TextFormat::caption(orvex::tr("resume_btn")));
        break;
    case ButtonState::Resumed:
        button->setText(TextFormat::caption(orvex::tr("pause_btn")));
        break;
    }
    button->setStyleSheet(
        WidgetFactory::colour_style(state == ButtonState::Rest ? rest_colour : active_colour, play_button_point_size));
}

void PlayerControls::popup(QMenu *menu, QWidget *anchor)
{
    // One menu is open at a time, and the earlier one is closed before its pointer is replaced.
    if (open_menu_)
        open_menu_->close();
    // A new menu is made at each opening as a child of its button; without this attribute they
    // would pile up for as long as the button lives.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    open_menu_ = menu;
    // Below the button, from its lower-left corner.
    menu->popup(anchor->mapToGlobal(anchor->rect().bottomLeft()));
}

// Built afresh each time, so the entries match the playback at that moment. While the menu is open
// they stay as they are, apart from the last-file entry, which the folder check may enable.
void PlayerControls::show_play_menu()
{
    auto *menu = new QMenu(tab_.play_button);
    menu->setObjectName(QStringLiteral("play_menu"));
    QAction *play_file = menu->addAction(TextFormat::caption(orvex::tr("play_file_menu")), this, &PlayerControls::browse_and_play_media);
    play_file->setObjectName(QStringLiteral("play_file_menu"));
    // Shown beside the entry; the window's own binding does the work.
    play_file->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // With a wider context Qt would find two owners of Ctrl+O, this entry and the window's
    // binding, and treat the key as ambiguous.
    play_file->setShortcutContext(Qt::WidgetShortcut);
    QAction *last = menu->addAction(TextFormat::caption(orvex::tr("play_last_file_menu")), this, &PlayerControls::play_last_downloaded);
    last->setObjectName(QStringLiteral("play_last_file_menu"));
    // Off until the download folder, perhaps large or on a slow share, has
    // been looked at off the UI thread; the menu shows at once meanwhile.
    last->setEnabled(false);
    // The watcher is a child of the menu, and the menu is also the context of the connection.
    // Closing the menu early therefore ends the wait, and the handler cannot touch a deleted
    // entry.
    auto *listing = new QFutureWatcher<bool>(menu);
    connect(listing, &QFutureWatcher<bool>::finished, menu, [this, listing, last] {
        last->setEnabled(listing->result());
        Q_EMIT play_menu_listed();
    });
    listing->setFuture(QtConcurrent::run(&MediaFiles::last_file_available, app_.download_directory));
    menu->addSeparator();
    menu->addAction(TextFormat::caption(orvex::tr("volume_up")), this, [this] { adjust_volume(10); })
        ->setObjectName(QStringLiteral("volume_up"));
    menu->addAction(TextFormat::caption(orvex::tr("volume_down")), this, [this] { adjust_volume(-10); })
        ->setObjectName(QStringLiteral("volume_down"));
    menu->addSeparator();
    const bool playing = playback_->playback_in_progress();
    QAction *hold = nullptr;
    // Resume needs both a running playback and a pause. Otherwise Pause is shown, greyed out when
    // nothing plays.
    if (playing && playback_->is_paused()) {
        hold = menu->addAction(TextFormat::caption(orvex::tr("resume_menu")), this, &PlayerControls::resume_playback);
        hold->setObjectName(QStringLiteral("resume_menu"));
    } else {
        hold = menu->addAction(TextFormat::caption(orvex::tr("pause_menu")), this, &PlayerControls::pause_playback);
        hold->setObjectName(QStringLiteral("pause_menu"));
        hold->setEnabled(playing);
    }
    QAction *stop = menu->addAction(TextFormat::caption(orvex::tr("stop_menu")), this, &PlayerControls::stop_playback);
    stop->setObjectName(QStringLiteral("stop_menu"));
    stop->setEnabled(playing);
    popup(menu, tab_.play_button);
}

// These entries are enabled from the start, without a look at the folder or the address; the
// methods behind them report what is missing.
void PlayerControls::show_new_player_menu()
{
    auto *menu = new QMenu(tab_.new_player_button);
    menu->setObjectName(QStringLiteral("new_player_menu"));
    menu->addAction(TextFormat::caption(orvex::tr("play_file")), this, &PlayerControls::play_selected_file_with_new_player)
        ->setObjectName(QStringLiteral("play_file"));
    menu->addAction(TextFormat::caption(orvex::tr("play_last_file")), this, &PlayerControls::play_last_downloaded_with_new_player)
        ->setObjectName(QStringLiteral("play_last_file"));
    menu->addSeparator();
    menu->addAction(TextFormat::caption(orvex::tr("stream_from_url")), this, &PlayerControls::stream_from_url_dialog)
        ->setObjectName(QStringLiteral("stream_from_url"));
    menu->addAction(TextFormat::caption(orvex::tr("stream_current_video")), this, &PlayerControls::stream_current_video)
        ->setObjectName(QStringLiteral("stream_current_video"));
    menu->addAction(TextFormat::caption(orvex::tr("stream_current_audio")), this, &PlayerControls::stream_current_audio)
        ->setObjectName(QStringLiteral("stream_current_audio"));
    menu->addSeparator();
    menu->addAction(TextFormat::caption(orvex::tr("info")), this, [this] {
            QMessageBox::information(window(), orvex::tr("info"), orvex::tr("player_info"));
        })->setObjectName(QStringLiteral("info"));
    popup(menu, tab_.new_player_button);
}

// --- Streams ------------------------------------------------------------

QString PlayerControls::current_address() const
{
    // Warns the user itself when the entry is blank, so the callers simply stop on an empty
    // result.
    const QString url = tab_.url_entry->text().trimmed();
    if (url.isEmpty())
        QMessageBox::warning(window(), orvex::tr("warning"), orvex::tr("no_url_found"));
    return url;
}

void PlayerControls::stream_current_video()
{
    const QString url = current_address();
    if (!url.isEmpty())
        stream_video_from_url(url, tab_.selected_format_id);
}

void PlayerControls::stream_current_audio()
{
    const QString url = current_address();
    // The audio fallback is filled in here, because an empty id passed on would become "best",
    // which is not limited to audio.
    if (!url.isEmpty())
        stream_video_from_url(url, tab_.selected_audio_id.isEmpty() ? QStringLiteral("bestaudio")
                                                                     : tab_.selected_audio_id);
}

void PlayerControls::stream_video_from_url(const QString &url, const QString &format_id)
{
    if (url.isEmpty()) {
        QMessageBox::warning(window(), orvex::tr("warning"), orvex::tr("no_url_provided"));
        return;
    }
    // Asked before a player is chosen, so the system's player does not start on top of a running
    // playback either.
    if (playback_->playback_in_progress()) {
        const auto answer = QMessageBox::question(window(), orvex::tr("warning"), orvex::tr("stop_current_and_play_new"),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        stop_playback();
    }
    // Set after stop_playback(), which writes its own message to the same label.
    tab_.status_label->setText(orvex::tr("starting_stream"));
    const QString format = format_id.isEmpty() ? QStringLiteral("best") : format_id;
    const QString ffplay = ffplay_path();
    if (app_.ffmpeg_exec_path.isEmpty() || !QFileInfo(ffplay).isFile()) {
        stream_with_system_player(url, format);
        return;
    }
    QString error;
    // On failure the error is a translation key, unlike the text from play_file() that is shown as
    // it is, hence the tr() around it.
    if (!playback_->play_stream(app_.ytdlp_exec_path, url, format, ffplay, &error)) {
        // An address yt-dlp would read as one of its options.
        tab_.status_label->setText(orvex::tr("error_prefix") + QLatin1Char(' ') + orvex::tr(error));
        QMessageBox::critical(window(), orvex::tr("error"), orvex::tr(error));
        return;
    }
    // Kept for playback_failed(), which can be told after this method has returned that ffplay
    // failed and then needs both values for the system's player.
    stream_url_ = url;
    stream_format_ = format;
    tab_.status_label->setText(orvex::tr("streaming_with_ffplay"));
}

void PlayerControls::stream_with_system_player(const QString &url, const QString &format)
{
    tab_.status_label->setText(orvex::tr("getting_stream_url_system"));
    // A newer request replaces the one in flight, so an older lookup does not open a second player
    // later.
    if (lookup_)
        ProcessRunner::discard(lookup_, this);
    lookup_ = StreamAddressLookup::start(
        app_.ytdlp_exec_path, url, format, this, [this](const ProcessRunner::Result &result) {
            // Emptied before anything else, because the message boxes below run an event loop in
            // which another lookup can start; clearing afterwards would drop the handle of that
            // one.
            lookup_.clear();
            if (result.stopped)
                return;
            // The cases narrow down step by step: no answer in time, a run that did not complete,
            // a completed run with an error code, and last a successful one. The exit code and the
            // output are thus read only from a completed run.
            if (result.timed_out) {
                tab_.status_label->setText(orvex::tr("timeout_error"));
            } else if (!result.completed()) {
                QMessageBox::critical(window(), orvex::tr("error"),
                                      orvex::tr("error_prefix") + QLatin1Char(' ') + result.error.left(100));
            } else if (result.exit_code != 0) {
                QMessageBox::critical(window(), orvex::tr("error"), orvex::tr("failed_get_stream_url"));
            } else {
                // Only a network address reaches the opener, never a file or a program.
                const QStringList addresses = StreamAddressLookup::addresses(QString::fromUtf8(result.output));
                QString error;
                // A successful run can still give no usable address, which counts as a failure.
                // When there are several, the first is opened.
                if (addresses.isEmpty()) {
                    QMessageBox::critical(window(), orvex::tr("error"), orvex::tr("failed_get_stream_url"));
                } else if (SystemOpener::open_address(addresses.first(), &error)) {
                    tab_.status_label->setText(orvex::tr("streaming_with_system"));
                } else {
                    QMessageBox::critical(window(), orvex::tr("error"),
                                          orvex::tr("error_prefix") + QLatin1Char(' ') + error.left(100));
                }
            }
            Q_EMIT stream_lookup_handled();
        });
    if (lookup_)
        lookup_->set_owner(PlaybackControl::owner());
}

void PlayerControls::stream_from_url_dialog()
{
    // A second request brings the open dialog forward, with what was typed in it.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    auto *dialog = new StreamDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    connect(dialog, &StreamDialog::link_pasted, this,
            [this] { tab_.status_label->setText(orvex::tr("link_pasted")); });
    // The address and the selector are copied into the timer's call, because the references from
    // the dialog may no longer hold when it runs.
    connect(dialog, &StreamDialog::stream_requested, this, [this](const QString &url, const QString &selector) {
        tab_.status_label->setText(orvex::tr("connecting_to") + QLatin1Char(' ') + url.left(50) + QStringLiteral("..."));
        // Once the dialog has gone from the screen.
        QTimer::singleShot(0, this, [this, url, selector] { stream_video_from_url(url, selector); });
    });
    dialog->open();
}

// Ends whatever is going on. Unlike stop_playback(), it shows no box when nothing plays, so it may
// be called whether or not something is running.
void PlayerControls::end_all()
{
    // The dialog and the menu go first, so that neither can start something new while the rest is
    // being stopped.
    if (dialog_)
        dialog_->reject();
    if (open_menu_)
        open_menu_->close();
    if (lookup_)
        ProcessRunner::discard(lookup_, this, 0);
    stream_url_.clear();
    if (playback_->stop())
        tab_.status_label->setText(orvex::tr("playback_stopped"));
    set_button_state(ButtonState::Rest);
}

} // namespace orvex
