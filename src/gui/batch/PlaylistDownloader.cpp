/*
 * Builds the playlist tab and carries a list from fetch to download. show_playlist_tab() stores
 * the address and starts a fetch; the answer fills playlist_title and playlist_items, from which
 * update_playlist_ui() makes one row widget per entry. rows_ and playlist_items match position by
 * position, so they have to be replaced or emptied together. Ticks are written back to
 * playlist_items, and download_selected() reads them there, not from the check boxes.
 * start_batch_download() then hands the entries to MultiItemJobs and takes the tab out of the
 * notebook.
 */
#include "batch/PlaylistDownloader.h"

#include "app/Captions.h"
#include "app/Endpoints.h"
#include "app/WidgetFactory.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/DownloadGroup.h"
#include "batch/DownloadSettingsGroup.h"
#include "batch/MultiItemJobs.h"
#include "batch/PlaylistFetch.h"
#include "batch/PlaylistItemRow.h"
#include "batch/PlaylistListing.h"
#include "batch/PlaylistQualityOptions.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "tools/YtdlpCommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orvex {

namespace {

// Separates the paragraphs of the message boxes below: a line of eight spaces, joined in like the
// other lines.
const QString blank_line = QString(8, u' ');

} // namespace

// The widgets are built before the fetch signals are connected, because both handlers write to
// them.
PlaylistDownloader::PlaylistDownloader(YouTubeDownloaderApp &app, QWidget *frame, QObject *parent)
    : QObject(parent),
      playlist_tab(frame),
      app_(app),
      fetch_(new PlaylistFetch(this))
{
    setup_playlist_tab();
    // Title and items are stored first, since update_playlist_ui() reads both; list_shown goes out
    // last, when the rows already stand.
    connect(fetch_, &PlaylistFetch::loaded, this, [this](const QString &title, const QList<PlaylistItem> &items) {
        playlist_title = title;
        playlist_items = items;
        update_playlist_ui();
        Q_EMIT list_shown(true);
    });
    // Only the status line changes here. Rows of an earlier list stay, and the download button
    // stays off as load_playlist_items() left it, until a later fetch succeeds.
    connect(fetch_, &PlaylistFetch::failed, this, [this](const QString &status) {
        status_label->setText(status);
        Q_EMIT list_shown(false);
    });
}

// Runs once, from the constructor. The order matters in places: the quality combo must exist
// before on_format_type_changed() fills it, and the signals are connected last, so that nothing
// set up here triggers a handler.
void PlaylistDownloader::setup_playlist_tab()
{
    auto *layout = new QVBoxLayout(playlist_tab);
    layout->setContentsMargins(8, 8, 8, 8);

    auto *title_block = new QWidget(playlist_tab);
    // The style sheet below selects by this object name, so the two must change together. The
    // selector keeps the grey to the block itself.
    title_block->setObjectName(QStringLiteral("playlist_title_block"));
    title_block->setStyleSheet(QStringLiteral("#playlist_title_block { background: #f0f0f0; }"));
    auto *title_layout = new QVBoxLayout(title_block);
    title_label = WidgetFactory::make_label(title_block, "playlist_title_label", "playlist_title",
                                            QStringLiteral("QLabel { font: bold 12pt 'Arial'; }"));
    auto *hint = WidgetFactory::make_label(title_block, "select_videos_label", "select_videos",
                                           QStringLiteral("QLabel { font: 10pt 'Arial'; color: #666; }"));
    title_layout->addWidget(title_label);
    title_layout->addWidget(hint);
    layout->addWidget(title_block);

    auto *settings = new DownloadSettingsGroup(QStringLiteral("playlist"), 50, true, playlist_tab);
    video_audio_radio = settings->video_audio_radio;
    audio_only_radio = settings->audio_only_radio;
    quality_combo = settings->quality_combo;
    // Not registered: the note keeps the language the tab was built in.
    auto *note = new QLabel(orvex::tr("choose_quality_for_selected"), settings);
    note->setObjectName(QStringLiteral("choose_quality_note"));
    // Arabic script has no italic, and slanted fonts often lack its letters.
    const bool arabic = lang().current_language() == QLatin1String("ar");
    note->setStyleSheet(QStringLiteral("QLabel { font: %1 9pt 'Arial'; color: grey; }")
                            .arg(QLatin1String(arabic ? "normal" : "italic")));
    settings->rows->addWidget(note);
    layout->addWidget(settings);
    // Fills the combo for the default format_type, "video", and sets selected_quality, so a
    // quality is chosen before the user touches anything.
    on_format_type_changed();

    auto *buttons = new QHBoxLayout();
    select_all_button = WidgetFactory::make_button(playlist_tab, "select_all_button", "select_all", "#4CAF50");
    deselect_all_button = WidgetFactory::make_button(playlist_tab, "deselect_all_button", "deselect_all", "#f44336");
    refresh_button = WidgetFactory::make_button(playlist_tab, "refresh_button", "refresh_list", "#FF9800");
    buttons->addWidget(select_all_button);
    buttons->addWidget(deselect_all_button);
    buttons->addWidget(refresh_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    canvas = WidgetFactory::named(new QScrollArea(playlist_tab), "playlist_canvas");
    // The inner frame follows the width of the view, which suits the horizontal bar being off;
    // only the height of the rows scrolls.
    canvas->setWidgetResizable(true);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    inner_frame = new QWidget(canvas);
    inner_frame->setObjectName(QStringLiteral("playlist_inner_frame"));
    inner_frame->setAutoFillBackground(true);
    QPalette white = inner_frame->palette();
    white.setColor(QPalette::Window, Qt::white);
    inner_frame->setPalette(white);
    rows_layout_ = new QVBoxLayout(inner_frame);
    rows_layout_->setContentsMargins(0, 0, 0, 0);
    rows_layout_->setSpacing(4);
    // A stretch at the end pushes the rows to the top. It stays the last item of the layout, and
    // update_playlist_ui() counts on that when it inserts rows.
    rows_layout_->addStretch(1);
    // QScrollArea wants the widget's layout in place before setWidget(); a layout added afterwards
    // would leave the content unseen.
    canvas->setWidget(inner_frame);
    layout->addWidget(canvas, 1);

    auto *download_row = new QHBoxLayout();
    download_button = WidgetFactory::make_button(playlist_tab, "playlist_download_button", "download_selected",
                                                 "#27ae60", 10, 20);
    // Off until update_playlist_ui() has shown a list.
    download_button->setEnabled(false);
    go_back_button = WidgetFactory::make_button(playlist_tab, "go_back_button", "go_back", "#e74c3c", 10, 20);
    download_row->addWidget(download_button);
    download_row->addStretch(1);
    download_row->addWidget(go_back_button);
    layout->addLayout(download_row);

    status_label = WidgetFactory::make_label(playlist_tab, "playlist_status_label", "enter_playlist_url_hint",
                                             QStringLiteral("QLabel { font: 9pt 'Arial'; background: #f0f0f0; }"));
    status_label->setMinimumHeight(20);
    WidgetFactory::make_status_line(status_label);
    layout->addWidget(status_label);

    // A switch between the two radio buttons makes both emit toggled, one with false and one with
    // true. Acting only on true runs the change once, and format_type is set first because
    // on_format_type_changed() reads it.
    connect(video_audio_radio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            format_type = QStringLiteral("video");
            on_format_type_changed();
        }
    });
    connect(audio_only_radio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            format_type = QStringLiteral("audio");
            on_format_type_changed();
        }
    });
    // activated comes from the user's choice only, not from setCurrentIndex(), so refilling the
    // combo never reaches on_quality_selected().
    connect(quality_combo, &QComboBox::activated, this, &PlaylistDownloader::on_quality_selected);
    connect(select_all_button, &QPushButton::clicked, this, &PlaylistDownloader::select_all);
    connect(deselect_all_button, &QPushButton::clicked, this, &PlaylistDownloader::deselect_all);
    // The lambda drops the checked flag that clicked carries; connected directly, that flag would
    // arrive as force_refresh.
    connect(refresh_button, &QPushButton::clicked, this, [this] { load_playlist_items(true); });
    connect(download_button, &QPushButton::clicked, this, &PlaylistDownloader::download_selected);
    connect(go_back_button, &QPushButton::clicked, this, &PlaylistDownloader::go_back_to_download);
}

// Rebuilds the entries in the current language and selects keep_position, held within the list:
// with four options, -1 becomes 0 and 7 becomes 3. The options of a format must not be empty, or
// the clamp would have an upper bound of -1. selected_quality is left alone, so the caller sets it
// when the format has changed.
void PlaylistDownloader::fill_quality_combo(int keep_position)
{
    const auto &options = PlaylistQualityOptions::options(format_type);
    quality_combo->clear();
    for (const PlaylistQualityOptions::Option &option : options)
        quality_combo->addItem(TextFormat::ordered(orvex::tr(option.key)));
    quality_combo->setCurrentIndex(std::clamp(keep_position, 0, int(options.size()) - 1));
}

// A position in the old format's list means nothing in the new one, so the choice goes back to the
// first option, both in the combo and in selected_quality.
void PlaylistDownloader::on_format_type_changed()
{
    fill_quality_combo(0);
    selected_quality = QLatin1String(PlaylistQualityOptions::options(format_type).first().selector);
}

// The combo's entries stand in the same order as the options of format_type, so the position finds
// the selector behind the translated text. A position outside the list leaves the choice as it
// was.
void PlaylistDownloader::on_quality_selected(int position)
{
    const auto &options = PlaylistQualityOptions::options(format_type);
    if (position < 0 || position >= options.size())
        return;
    selected_quality = QLatin1String(options.at(position).selector);
}

// The combo is refilled at the same position, so the selector in selected_quality still belongs to
// the entry shown. A tab on show gets the general caption again, even where a playlist's own title
// stood.
void PlaylistDownloader::update_texts()
{
    fill_quality_combo(quality_combo->currentIndex());
    if (playlist_tab_visible())
        set_tab_title(Captions::tab_text("tab_playlist"));
}

// Being in the notebook is what counts as visible here, even while another tab is in front.
bool PlaylistDownloader::playlist_tab_visible() const
{
    return app_.notebook->indexOf(playlist_tab) >= 0;
}

// Empty when the tab is not in the notebook.
QString PlaylistDownloader::tab_text() const
{
    const int index = app_.notebook->indexOf(playlist_tab);
    return index >= 0 ? app_.notebook->tabText(index) : QString();
}

// Does nothing while the tab is out of the notebook, so a title has to be set after addTab() and
// before removeTab().
void PlaylistDownloader::set_tab_title(const QString &title)
{
    const int index = app_.notebook->indexOf(playlist_tab);
    if (index >= 0)
        app_.notebook->setTabText(index, title);
}

// Adds the tab only if it is not there yet; a second call reuses it for the new address. The old
// list is cleared before the load starts, because clear_playlist_ui() resets the status line and
// would otherwise wipe out the "fetching" text.
void PlaylistDownloader::show_playlist_tab(const QString &url)
{
    playlist_url = url;
    if (!playlist_tab_visible())
        app_.notebook->addTab(playlist_tab, Captions::tab_text("tab_playlist"));
    app_.notebook->setCurrentWidget(playlist_tab);
    clear_playlist_ui();
    set_tab_title(Captions::tab_text("tab_playlist") + QStringLiteral(" (Loading...)"));
    load_playlist_items();
}

// Cancels the fetch before the tab goes, as an answer would fill a list nobody sees. removeTab()
// does not delete the page, so the same widget can be added again by show_playlist_tab(). Calling
// this with the tab already out does nothing.
void PlaylistDownloader::hide_playlist_tab()
{
    const int index = app_.notebook->indexOf(playlist_tab);
    if (index < 0)
        return;
    fetch_->cancel();
    app_.notebook->removeTab(index);
    playlist_tab->hide();
    clear_playlist_ui();
}

void PlaylistDownloader::go_back_to_download()
{
    app_.notebook->setCurrentIndex(0);
}

// Empties the rows and the items in one step, so no position is left that exists in only one of
// them. Deleting a row widget also takes it out of rows_layout_, and the closing stretch remains.
void PlaylistDownloader::clear_playlist_ui()
{
    qDeleteAll(rows_);
    rows_.clear();
    playlist_items.clear();
    download_button->setEnabled(false);
    status_label->setText(orvex::tr("enter_playlist_url_hint"));
}

// Without a yt-dlp path it reports the error and changes nothing. Otherwise the old rows stay on
// show during the fetch, but with the download button off they can't be downloaded in the
// meantime.
void PlaylistDownloader::load_playlist_items(bool force_refresh)
{
    Q_UNUSED(force_refresh); // a refresh fetches the same listing again
    if (app_.ytdlp_exec_path.isEmpty()) {
        QMessageBox::critical(app_.root, orvex::tr("error"), orvex::tr("ytdlp_not_installed"));
        return;
    }
    status_label->setText(orvex::tr("fetching_playlist"));
    download_button->setEnabled(false);
    fetch_->fetch(app_.ytdlp_exec_path, playlist_url, Endpoints::value(Endpoints::watch_page_host));
}

// Replaces every row with one built from playlist_items. Called when a fetch has answered, after
// playlist_title and playlist_items have been set.
void PlaylistDownloader::update_playlist_ui()
{
    qDeleteAll(rows_);
    rows_.clear();
    set_tab_title(TextFormat::escaped(PlaylistListing::tab_title(playlist_title)));
    // Holds back repainting while the rows are added one by one; it must be turned on again after
    // the loop or the list would stay unpainted.
    inner_frame->setUpdatesEnabled(false);
    for (int position = 0; position < playlist_items.size(); ++position) {
        auto *row = new PlaylistItemRow(playlist_items.at(position), inner_frame);
        // The row knows nothing of its place, so the handler captures the position. It stays right
        // because the rows are rebuilt whenever the list is replaced.
        connect(row, &PlaylistItemRow::toggled, this, [this, position](bool selected) {
            if (position < playlist_items.size())
                playlist_items[position].selected = selected;
            update_selection_count();
        });
        connect(row, &PlaylistItemRow::preview_requested, this, [this, position] { preview_video(position); });
        // Inserts before the closing stretch: with the stretch alone count() is 1 and the row goes
        // to 0, and after two rows count() is 3 and the next goes to 2.
        rows_layout_->insertWidget(rows_layout_->count() - 1, row);
        rows_.append(row);
    }
    inner_frame->setUpdatesEnabled(true);
    const auto selected = std::count_if(playlist_items.cbegin(), playlist_items.cend(),
                                        [](const PlaylistItem &item) { return item.selected; });
    status_label->setText(TextFormat::fill(orvex::tr("playlist_loaded_selected"),
                                           {{QStringLiteral("count"), playlist_items.size()},
                                            {QStringLiteral("selected"), qsizetype(selected)}}));
    // Turned on for an empty list too; download_selected() answers that case with its "no videos
    // selected" warning.
    download_button->setEnabled(true);
}

void PlaylistDownloader::update_selection_count()
{
    const auto selected = std::count_if(playlist_items.cbegin(), playlist_items.cend(),
                                        [](const PlaylistItem &item) { return item.selected; });
    status_label->setText(TextFormat::fill(orvex::tr("total_selected"),
                                           {{QStringLiteral("total_count"), int(playlist_items.size())},
                                            {QStringLiteral("selected_count"), int(selected)}}));
}

// Sets boxes and items together. The loop runs over rows_ and indexes playlist_items with the same
// position, which needs both to have the same length.
void PlaylistDownloader::select_all()
{
    for (int position = 0; position < rows_.size(); ++position) {
        // With the box silenced, its row emits no toggled either, so the count is not redone for
        // each entry. In return the item's selected flag has to be written by hand.
        const QSignalBlocker quiet(rows_.at(position)->check_box);
        rows_.at(position)->check_box->setChecked(true);
        playlist_items[position].selected = true;
    }
    update_selection_count();
}

// The counterpart of select_all(), with the same blocked signals and the same single recount at
// the end.
void PlaylistDownloader::deselect_all()
{
    for (int position = 0; position < rows_.size(); ++position) {
        const QSignalBlocker quiet(rows_.at(position)->check_box);
        rows_.at(position)->check_box->setChecked(false);
        playlist_items[position].selected = false;
    }
    update_selection_count();
}

// Shows one entry's details in a modal box. The item is a reference into playlist_items, so every
// text is built before the box opens: its event loop could let a new listing replace the list.
void PlaylistDownloader::preview_video(int position)
{
    if (position < 0 || position >= playlist_items.size())
        return;
    const PlaylistItem &item = playlist_items.at(position);
    // Keeps only what stands before the first " | " of the row's information line, so "a | b"
    // gives "a"; the uploader gets a line of its own below.
    const QString duration_line = PlaylistListing::info_line(item).section(QStringLiteral(" | "), 0, 0);
    const QStringList lines = {
        QStringLiteral("📹 ") + orvex::tr("title") + QStringLiteral(": ") + item.title,
        blank_line,
        QStringLiteral("🔢 ") + orvex::tr("number") + QStringLiteral(": ") + QString::number(item.index),
        QStringLiteral("🆔 ") + orvex::tr("id") + QStringLiteral(": ") + item.id,
        duration_line,
        QStringLiteral("👤 ") + orvex::tr("uploader").trimmed() + u' ' + item.uploader,
        QStringLiteral("🔗 ") + orvex::tr("url") + QStringLiteral(": ") + item.url,
    };
    QMessageBox::information(app_.root,
                             TextFormat::fill(orvex::tr("preview_video_title"), {{QStringLiteral("num"), item.index}}),
                             lines.join(u'\n'));
}

// Depends on its arguments alone. The quality is the text shown in the combo, not the selector
// passed to yt-dlp.
QString PlaylistDownloader::download_question(int count, bool audio_only, const QString &quality)
{
    return QStringList{
        TextFormat::fill(orvex::tr("playlist_will_download"), {{QStringLiteral("count"), count}}),
        blank_line,
        TextFormat::fill(orvex::tr("playlist_type_line"),
                         {{QStringLiteral("type"), orvex::tr(audio_only ? "playlist_type_audio" : "playlist_type_video")}}),
        TextFormat::fill(orvex::tr("playlist_quality_line"), {{QStringLiteral("quality"), quality}}),
        blank_line,
        orvex::tr("playlist_continue_question"),
    }
        .join(u'\n');
}

// Checks the choice, asks the user and starts the run; any answer but Yes leaves the tab as it
// was.
void PlaylistDownloader::download_selected()
{
    // The ticked entries are copied before the question opens, so what starts is what was counted
    // in it, even if a fetch changes playlist_items while the box waits.
    QList<PlaylistItem> ticked;
    for (const PlaylistItem &item : std::as_const(playlist_items)) {
        if (item.selected)
            ticked.append(item);
    }
    if (ticked.isEmpty()) {
        QMessageBox::warning(app_.root, orvex::tr("warning"), orvex::tr("no_videos_selected"));
        return;
    }
    if (selected_quality.isEmpty()) {
        QMessageBox::warning(app_.root, orvex::tr("warning"), orvex::tr("please_select_quality"));
        return;
    }
    const QString question = download_question(int(ticked.size()), format_type == QLatin1String("audio"),
                                               quality_combo->currentText());
    if (QMessageBox::question(app_.root, orvex::tr("yes"), question) != QMessageBox::Yes)
        return;
    start_batch_download(ticked, selected_quality);
}

// Sorts out refused addresses, starts the rest as one run and closes the tab. With three entries
// and one refused, the user is warned and two start; with all refused, nothing starts and the tab
// stays open.
void PlaylistDownloader::start_batch_download(const QList<PlaylistItem> &items, const QString &quality_format)
{
    QWidget *window = app_.root;
    if (app_.ytdlp_exec_path.isEmpty()) {
        QMessageBox::critical(window, orvex::tr("error"), orvex::tr("ytdlp_not_installed_update"));
        return;
    }
    QList<PlaylistItem> kept;
    QStringList refused;
    for (const PlaylistItem &item : items) {
        // A listing may name addresses yt-dlp would read as options: they are left out, and said so.
        if (YtdlpCommand::check_address(item.url).isEmpty())
            kept.append(item);
        else
            refused.append(item.url);
    }
    if (!refused.isEmpty()) {
        QMessageBox::warning(window, orvex::tr("warning"),
                             orvex::tr(YtdlpCommand::invalid_address_key()) + QStringLiteral("\n\n")
                                 + refused.join(u'\n'));
        if (kept.isEmpty())
            return;
    }
    // Brings the first tab to the front, the same one go_back_to_download() goes to, before the
    // rows are added.
    app_.notebook->setCurrentIndex(0);
    app_.multi_item_jobs->start_playlist_download(DownloadGroup::playlist_rows(
        kept, quality_format, format_type == QLatin1String("audio"), app_.download_directory));
    // Comes after the rows were made from `kept`: this empties playlist_items, which `items` may
    // refer to if a caller passed that list.
    clear_playlist_ui();
    // Must precede hide_playlist_tab(), since the title can only be set while the tab is in the
    // notebook.
    set_tab_title(Captions::tab_text("tab_playlist"));
    hide_playlist_tab();
}

} // namespace orvex
