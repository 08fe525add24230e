/*
 * Builds the Download tab and keeps its widgets, the shown listing and the user's choice in step.
 * Buttons either act here or send a signal, and the jobs object calls back with display_info(),
 * handle_error() or enable_buttons(). display_info() fills both quality boxes and their text-to-id
 * tables; the selection handlers then keep selected_format_id and selected_audio_id, which a
 * download reads. A mode change clears the ids that do not fit it, so the handlers have to run
 * whenever code changes a box. A checker and a timer keep the connection indicator current.
 */
#include "download/DownloadTab.h"

#include "download/DownloadJobs.h"

#include "app/Captions.h"
#include "app/ClickableLabel.h"
#include "app/Console.h"
#include "app/EditOperations.h"
#include "app/Endpoints.h"
#include "app/Platform.h"
#include "app/ProcessRunner.h"
#include "app/WidgetFactory.h"
#include "app/WindowDirection.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/ConnectionChecker.h"
#include "download/ThumbnailLoader.h"
#include "download/VideoInfoText.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "options/DownloadOptionsDialog.h"
#include "playback/SystemOpener.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>
#include <type_traits>

namespace orvex {

// Names the language that a click switches to, not the current one: with "ar" active it offers
// English, with anything else Arabic.
QString DownloadTab::language_button_text(const QString &current_language)
{
    return current_language == QLatin1String("ar") ? QStringLiteral("🇺🇸 English") : QStringLiteral("🇸🇦 العربية");
}

DownloadTab::DownloadTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app),
      connection_checker_(new ConnectionChecker(this)),
      connection_recheck_(new QTimer(this))
{
    // The layout comes first, because the connection handler below writes to a label created
    // there.
    build_layout();
    // Fires once per arming. After a failed check the result handler arms it again, so checks
    // repeat while the connection is down and end with the first success.
    connection_recheck_->setSingleShot(true);
    connection_recheck_->setInterval(30000);
    connect(connection_recheck_, &QTimer::timeout, this, &DownloadTab::check_connection);
    connect(connection_checker_, &ConnectionChecker::result, this, [this](bool connected) {
        connection_status_label->setText(orvex::tr(connected ? "connected" : "disconnected"));
        connection_status_label->setStyleSheet(
            QStringLiteral("QLabel { font: 9pt 'Arial'; color: %1; }").arg(QLatin1String(connected ? "green" : "red")));
        // A success may come from a click while a re-check is pending; the pending one is dropped.
        if (connected)
            connection_recheck_->stop();
        else
            arm_connection_recheck();
    });
}

// Creates the rows from top to bottom and connects the signals at the end, so the starting values
// set on the way do not call the handlers.
void DownloadTab::build_layout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(4);

    // 1. Address row.
    auto *address_row = new QHBoxLayout();
    url_label = WidgetFactory::make_label(this, "url_label", "video_url", QStringLiteral("QLabel { font: bold 12pt 'Arial'; }"));
    url_entry = WidgetFactory::named(new QLineEdit(this), "url_entry", "video_url");
    url_entry->setMinimumWidth(url_entry->fontMetrics().averageCharWidth() * 30);
    url_entry->setStyleSheet(QStringLiteral("QLineEdit { font: 10pt 'Arial'; border: 2px inset #b0b0b0; }"));
    EditOperations::install_context_menu(url_entry);
    paste_button = WidgetFactory::make_button(this, "paste_button", "paste", "#FF9800", 11, 7);
    get_formats_button = WidgetFactory::make_button(this, "get_formats_button", "get_formats", "#4CAF50", 12);
    address_row->addWidget(url_label);
    address_row->addWidget(url_entry, 1);
    address_row->addWidget(paste_button);
    address_row->addWidget(get_formats_button);
    outer->addLayout(address_row);

    // 2. Information panel and thumbnail.
    auto *content = new QWidget(this);
    // The fixed height keeps the rows below in place; longer information scrolls inside the panel.
    content->setFixedHeight(100);
    auto *content_row = new QHBoxLayout(content);
    content_row->setContentsMargins(0, 0, 0, 0);
    auto *info_area = new QScrollArea(content);
    info_area->setObjectName(QStringLiteral("video_info_area"));
    info_area->setWidgetResizable(true);
    // The label wraps its words to the width of the panel, so only vertical scrolling is needed.
    info_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    info_area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: #f8f9fa; }"));
    video_info_label = WidgetFactory::make_label(info_area, "video_info_label", "video_info_placeholder",
                                  QStringLiteral("QLabel { font: bold 10pt 'Arial'; background: #f8f9fa; padding: 6px 8px; }"));
    video_info_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    video_info_label->setWordWrap(true);
    video_info_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info_area->setWidget(video_info_label);
    content_row->addWidget(info_area, 1);
    // Uses a fixed 200 by 100 area, so the row does not move when the text gives way to a picture.
    thumbnail_label = WidgetFactory::named(new QLabel(orvex::tr("loading_thumbnail"), content), "thumbnail_label");
    thumbnail_label->setFixedSize(200, 100);
    thumbnail_label->setAlignment(Qt::AlignCenter);
    thumbnail_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    thumbnail_label->setStyleSheet(QStringLiteral("QLabel { font: 9pt 'Arial'; background: #e9ecef; color: #666666; }"));
    content_row->addWidget(thumbnail_label);
    outer->addWidget(content);

    // 3. Status line.
    status_label = WidgetFactory::make_label(this, "status_label", "status_ready",
                              QStringLiteral("QLabel { font: bold 11pt 'Arial'; background: #ecf0f1; padding: 2px; }"));
    status_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    WidgetFactory::make_status_line(status_label);
    outer->addWidget(status_label);

    // 4. Progress row.
    auto *progress_row = new QHBoxLayout();
    progress_bar = WidgetFactory::make_progress_bar(this, "progress_bar");
    progress_label = WidgetFactory::named(new QLabel(QStringLiteral("0%"), this), "progress_label");
    progress_label->setStyleSheet(QStringLiteral("QLabel { font: bold 11pt 'Arial'; color: #e74c3c; }"));
    progress_row->addWidget(progress_bar, 1);
    progress_row->addWidget(progress_label);
    outer->addLayout(progress_row);

    // 5. Details row, hidden until a playlist or batch run shows it.
    playlist_info_frame = WidgetFactory::named(new QFrame(this), "playlist_info_frame");
    auto *details = new QHBoxLayout(playlist_info_frame);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(15);
    const QString detail_style = QStringLiteral("QLabel { font: 9pt 'Arial'; background: #f8f9fa; }");
    // Creates one label of the details row and returns it for its member. The caption is followed
    // by " --" until a run supplies a value.
    auto detail = [&](const char *name, const char *key) {
        auto *label = WidgetFactory::named(new QLabel(playlist_info_frame), name, key);
        label->setText(orvex::tr(key) + QStringLiteral(" --"));
        label->setStyleSheet(detail_style);
        details->addWidget(label);
        return label;
    };
    speed_label = detail("speed_label", "speed");
    size_label = detail("size_label", "file_size");
    downloaded_label = detail("downloaded_label", "downloaded");
    eta_label = detail("eta_label", "remaining");
    details->addStretch(1);
    outer->addWidget(playlist_info_frame);
    playlist_info_frame->hide();

    // 6. Quality settings.
    quality_frame = WidgetFactory::named(new QGroupBox(this), "quality_frame", "quality_settings");
    quality_frame->setStyleSheet(QStringLiteral("QGroupBox { font: bold 11pt 'Arial'; }"));
    auto *quality = new QVBoxLayout(quality_frame);
    auto *type_row = new QHBoxLayout();
    const QString bold11 = QStringLiteral("font: bold 11pt 'Arial';");
    type_label = WidgetFactory::make_label(quality_frame, "type_label", "type", bold11);
    video_audio_radio = WidgetFactory::named(new QRadioButton(quality_frame), "video_audio_radio", "video_audio");
    audio_only_radio = WidgetFactory::named(new QRadioButton(quality_frame), "audio_only_radio", "audio_only");
    video_audio_radio->setStyleSheet(bold11);
    audio_only_radio->setStyleSheet(bold11);
    // Video with audio is the starting mode. The toggled handlers are not connected yet, so no
    // choice is made while the boxes are still missing.
    video_audio_radio->setChecked(true);
    // The group allows one checked button at a time, which is why download_type() needs to ask
    // only one of them.
    auto *type_group = new QButtonGroup(this);
    type_group->addButton(video_audio_radio);
    type_group->addButton(audio_only_radio);
    type_row->addWidget(type_label);
    type_row->addWidget(video_audio_radio);
    type_row->addWidget(audio_only_radio);
    type_row->addStretch(1);
    // The part of the video to download, at the end of the type row.
    clip_from_label = WidgetFactory::make_label(quality_frame, "clip_from_label", "clip_from", bold11);
    clip_from_entry = WidgetFactory::named(new QLineEdit(quality_frame), "clip_from_entry", "clip_from_name");
    clip_to_label = WidgetFactory::make_label(quality_frame, "clip_to_label", "clip_to", bold11);
    clip_to_entry = WidgetFactory::named(new QLineEdit(quality_frame), "clip_to_entry", "clip_to_name");
    for (QLineEdit *entry : {clip_from_entry, clip_to_entry}) {
        entry->setStyleSheet(QStringLiteral("QLineEdit { font: 10pt 'Arial'; }"));
        // Room for "999:59:59" and for the hint of an empty field in either language.
        entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00")) + 10);
        EditOperations::install_context_menu(entry);
    }
    clip_from_label->setBuddy(clip_from_entry);
    clip_to_label->setBuddy(clip_to_entry);
    type_row->addWidget(clip_from_label);
    type_row->addWidget(clip_from_entry);
    type_row->addWidget(clip_to_label);
    type_row->addWidget(clip_to_entry);
    quality->addLayout(type_row);
    // Needs the four clip widgets made above, since it sets their hints and tooltips.
    update_clip_texts();
    auto *boxes = new QHBoxLayout();
    video_quality_label = WidgetFactory::make_label(quality_frame, "video_quality_label", "video_quality", QString());
    format_combobox = WidgetFactory::named(new QComboBox(quality_frame), "format_combobox", "video_quality");
    format_combobox->setMaxVisibleItems(4);
    format_combobox->setStyleSheet(QStringLiteral("QComboBox { font: bold 9pt 'Arial'; }"));
    // Keeps a long quality text from widening the box, and with it the window.
    format_combobox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    audio_quality_label = WidgetFactory::make_label(quality_frame, "audio_quality_label", "audio_quality", QString());
    audio_format_combobox = WidgetFactory::named(new QComboBox(quality_frame), "audio_format_combobox", "audio_quality");
    audio_format_combobox->setMaxVisibleItems(3);
    audio_format_combobox->setStyleSheet(QStringLiteral("QComboBox { font: bold 9pt 'Arial'; }"));
    audio_format_combobox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Stays off until an audio choice is needed: for a video-only entry or in audio-only mode.
    audio_format_combobox->setEnabled(false);
    boxes->addWidget(video_quality_label);
    boxes->addWidget(format_combobox, 1);
    boxes->addWidget(audio_quality_label);
    boxes->addWidget(audio_format_combobox, 1);
    quality->addLayout(boxes);
    outer->addWidget(quality_frame);

    // 7. Download and player.
    auto *row7 = new QHBoxLayout();
    row7->addStretch(1);
    download_button = WidgetFactory::make_button(this, "download_button", "start_download", "#27ae60", 11, 20);
    // Nothing has been listed yet; display_info() and enable_buttons() turn it on.
    download_button->setEnabled(false);
    new_player_button = WidgetFactory::make_button(this, "new_player_button", "new_player", "#9b59b6", 10, 12);
    download_options_button =
        WidgetFactory::make_button(this, "download_options_button", "download_options_button", "#27ae60", 10);
    row7->addWidget(download_button);
    row7->addWidget(new_player_button);
    row7->addWidget(download_options_button);
    row7->addStretch(1);
    outer->addLayout(row7);

    // 8. Cancel, folder, play, theme, language, background: two rows of
    // three, so every caption shows whole in both languages at the window's
    // fixed width.
    auto *row8 = new QGridLayout();
    row8->setHorizontalSpacing(2);
    row8->setVerticalSpacing(2);
    cancel_button = WidgetFactory::make_button(this, "cancel_button", "cancel_download", "#e74c3c");
    // Turned on by show_download_started() or disable_for_job(), and off again by
    // enable_buttons().
    cancel_button->setEnabled(false);
    change_dir_button = WidgetFactory::make_button(this, "change_dir_button", "change_folder", "#3498db");
    play_button = WidgetFactory::make_button(this, "play_button", "play", "#2ecc71", 11);
    dark_mode_btn = WidgetFactory::make_button(this, "dark_mode_btn", "dark_mode", "#34495e");
    // The caption depends on the current language and has no translation key, so the text is set
    // directly.
    lang_btn = WidgetFactory::named(new QPushButton(language_button_text(lang().current_language()), this), "lang_btn");
    lang_btn->setStyleSheet(WidgetFactory::colour_style("#9b59b6", 10));
    lang_btn->setCursor(Qt::PointingHandCursor);
    background_check = WidgetFactory::named(new QCheckBox(this), "background_check", "background_download");
    background_check->setStyleSheet(QStringLiteral("QCheckBox { font: 10pt 'Arial'; background: #f0f0f0; }"));
    QWidget *const row8_widgets[] = {cancel_button, change_dir_button, play_button,
                                     dark_mode_btn, lang_btn,          background_check};
    // The quotient gives the row and the remainder the column: index 4, lang_btn, lands in row 1,
    // column 1. The order of the array is therefore the order on screen.
    for (int i = 0; i < int(std::size(row8_widgets)); ++i)
        row8->addWidget(row8_widgets[i], i / 3, i % 3);
    auto *row8_centred = new QHBoxLayout();
    row8_centred->addStretch(1);
    row8_centred->addLayout(row8);
    row8_centred->addStretch(1);
    outer->addLayout(row8_centred);

    // 9. Download folder line.
    auto *folder_line = WidgetFactory::named(new ClickableLabel(this), "dir_label");
    folder_line->setCursor(Qt::PointingHandCursor);
    folder_line->on_click = [this] { open_download_directory(); };
    dir_label = folder_line;
    // Addresses and paths read from the left in either language.
    WindowDirection::keep_left_to_right({url_entry, dir_label, clip_from_entry, clip_to_entry});
    outer->addWidget(dir_label);

    // 10. Tool line and connection indicator.
    auto *tool_row = new QHBoxLayout();
    auto *tool_line = WidgetFactory::named(new ClickableLabel(this), "ffmpeg_status_label", "checking_ffmpeg");
    tool_line->setStyleSheet(QStringLiteral("QLabel { font: 9pt 'Arial'; color: grey; }"));
    tool_line->setCursor(Qt::PointingHandCursor);
    // The tab cannot switch to another tab itself, so the click goes out as a signal.
    tool_line->on_click = [this] { Q_EMIT tools_tab_requested(); };
    ffmpeg_status_label = tool_line;
    auto *indicator = WidgetFactory::named(new ClickableLabel(QStringLiteral("🔄"), this), "connection_status_label");
    indicator->setStyleSheet(QStringLiteral("QLabel { font: 9pt 'Arial'; }"));
    indicator->setCursor(Qt::PointingHandCursor);
    indicator->on_click = [this] { check_connection_now(); };
    connection_status_label = indicator;
    tool_row->addWidget(ffmpeg_status_label);
    tool_row->addSpacing(10);
    tool_row->addWidget(connection_status_label);
    tool_row->addStretch(1);
    outer->addLayout(tool_row);
    outer->addStretch(1);

    connect(paste_button, &QPushButton::clicked, this, &DownloadTab::paste_from_clipboard);
    connect(get_formats_button, &QPushButton::clicked, this, &DownloadTab::get_formats_requested);
    // Enter in the address field is the button, and only while the button may be pressed.
    connect(url_entry, &QLineEdit::returnPressed, this, [this] {
        if (get_formats_button->isEnabled())
            Q_EMIT get_formats_requested();
    });
    connect(download_button, &QPushButton::clicked, this, &DownloadTab::download_requested);
    connect(download_options_button, &QPushButton::clicked, this, [this] { DownloadOptionsDialog::show_for(app_); });
    connect(cancel_button, &QPushButton::clicked, this, &DownloadTab::cancel_requested);
    connect(change_dir_button, &QPushButton::clicked, this, &DownloadTab::change_download_directory);
    connect(dark_mode_btn, &QPushButton::clicked, this, &DownloadTab::dark_mode_requested);
    connect(lang_btn, &QPushButton::clicked, this, &DownloadTab::language_toggle_requested);
    // activated fires only for a choice made by the user, not for setCurrentIndex(). Code that
    // changes a box therefore calls the handler itself, as display_info() does.
    connect(format_combobox, &QComboBox::activated, this, [this] { on_format_selected(); });
    connect(audio_format_combobox, &QComboBox::activated, this, [this] { on_audio_format_selected(); });
    // Each switch toggles both radio buttons; only the one turned on acts, so the handler runs
    // once per change.
    connect(video_audio_radio, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            on_download_type_changed();
    });
    connect(audio_only_radio, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            on_download_type_changed();
    });
}

// The two strings are fixed codes that DownloadJobs compares and puts into the request, so they
// must not be translated.
QString DownloadTab::download_type() const
{
    return audio_only_radio->isChecked() ? QStringLiteral("audio_only") : QStringLiteral("video_and_audio");
}

// Any text other than "audio_only" selects video with audio. The change handler runs only if the
// mode really changes.
void DownloadTab::set_download_type(const QString &type)
{
    if (type == QLatin1String("audio_only"))
        audio_only_radio->setChecked(true);
    else
        video_audio_radio->setChecked(true);
}

// Shows a finished listing. The tables and boxes are replaced first, then the old choice is
// cleared, then new first entries are chosen; the selection handlers look ids up in the new
// tables, so this order has to stay.
void DownloadTab::display_info(const ListingResult &result)
{
    // Kept because a later download reads the title and the duration from it.
    video_info = result.info;
    get_formats_button->setEnabled(true);
    const int total = int(result.formats.size());
    status_label->setText(
        VideoInfoText::found_text(result.video_count(), result.audio_count(), result.image_count(), total));
    download_button->setEnabled(true);

    video_info_label->setText(VideoInfoText::build(result.info));
    video_info_label->setStyleSheet(QStringLiteral("QLabel { font: bold 9pt 'Arial'; background: #f8f9fa; padding: 6px 8px; }"));
    const QString thumbnail = result.info.value(QStringLiteral("thumbnail")).toString();
    // Without an address in the listing the thumbnail area keeps what it showed before.
    if (!thumbnail.isEmpty())
        load_thumbnail(thumbnail);

    const QualityEntries::Lists lists = QualityEntries::build(result);
    // The boxes hold only texts; these tables lead from a text back to the format id that a
    // download needs.
    available_formats_map = lists.video_ids;
    available_audio_formats_map = lists.audio_entries;
    format_combobox->clear();
    format_combobox->addItems(lists.video);
    audio_format_combobox->clear();
    audio_format_combobox->addItems(lists.audio);
    // Clears the previous listing's ids first, so they cannot survive when the new one has no
    // video or no audio entries.
    selected_format_quality.clear();
    selected_format_id.clear();
    selected_audio_quality.clear();
    selected_audio_id.clear();
    if (!lists.video.isEmpty()) {
        format_combobox->setCurrentIndex(0);
        // Setting the index does not send activated, so the handler is called by hand to fill in
        // the id.
        on_format_selected();
    }
    // Has to follow the video choice, because on_format_selected() clears the audio choice when
    // the entry is not video-only.
    if (!lists.audio.isEmpty()) {
        selected_audio_quality = lists.audio.first();
        for (const auto &[text, id] : available_audio_formats_map) {
            if (text == selected_audio_quality)
                selected_audio_id = id;
        }
        audio_format_combobox->setCurrentIndex(0);
        audio_format_combobox->setEnabled(true);
        // Brings the choice made so far in line with the mode. In audio-only mode the video id is
        // dropped and the first audio in the table taken. Otherwise the audio choice is cleared
        // and the first video entry chosen again; if that one is video-only, the audio box is
        // enabled again and an audio entry selected.
        on_download_type_changed();
    }
    // Adds the number of formats to the caption: a listing of 12 ends in "(12)".
    get_formats_button->setText(TextFormat::caption(orvex::tr("get_formats") + QStringLiteral(" (")
                                                    + QString::number(total) + QLatin1Char(')')));
}

// Takes the first entry of the table, which need not be the first line of the box, so the box is
// moved to it by its text. With an empty table the current audio choice stays as it is.
void DownloadTab::choose_first_audio_in_table_order()
{
    if (available_audio_formats_map.isEmpty())
        return;
    const auto &[text, id] = available_audio_formats_map.first();
    selected_audio_quality = text;
    selected_audio_id = id;
    audio_format_combobox->setCurrentIndex(audio_format_combobox->findText(text));
}

// Runs when the user picks a video entry and when code sets the index. It derives the id from the
// shown text and settles whether a separate audio format goes with it.
void DownloadTab::on_format_selected()
{
    selected_format_quality = format_combobox->currentText();
    selected_format_id = available_formats_map.value(selected_format_quality);
    if (QualityEntries::is_video_only(selected_format_quality)) {
        // display_info() calls this in audio-only mode too, where on_download_type_changed() makes
        // the audio choice.
        if (download_type() != QLatin1String("audio_only")) {
            audio_format_combobox->setEnabled(true);
            choose_first_audio_in_table_order();
        }
    } else {
        // The entry is not video-only, so no audio id may remain that would be sent along with it.
        selected_audio_quality.clear();
        selected_audio_id.clear();
    }
}

// Leaves only ids that fit the mode: in audio-only mode the video id is emptied, otherwise the
// audio id is, unless the video entry chosen below needs one.
void DownloadTab::on_download_type_changed()
{
    if (download_type() == QLatin1String("audio_only")) {
        format_combobox->setEnabled(false);
        audio_format_combobox->setEnabled(true);
        selected_format_id.clear();
        selected_format_quality.clear();
        choose_first_audio_in_table_order();
        return;
    }
    format_combobox->setEnabled(true);
    // Switched off before the video entry is chosen, because on_format_selected() switches it on
    // again for a video-only entry.
    audio_format_combobox->setEnabled(false);
    selected_audio_id.clear();
    selected_audio_quality.clear();
    // The earlier video choice was cleared on entering audio-only mode, so coming back starts at
    // the first entry.
    if (format_combobox->count() > 0) {
        format_combobox->setCurrentIndex(0);
        on_format_selected();
    }
}

void DownloadTab::on_audio_format_selected()
{
    selected_audio_quality = audio_format_combobox->currentText();
    // Emptied before the search, so a text missing from the table leaves no id and the download is
    // refused with a warning.
    selected_audio_id.clear();
    for (const auto &[text, id] : available_audio_formats_map) {
        if (text == selected_audio_quality)
            selected_audio_id = id;
    }
}

// Puts the clipboard's text into the field and announces it, but starts no listing itself. The
// text is not trimmed here; get_formats() trims it when it reads the field.
void DownloadTab::paste_from_clipboard()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // Data without text, such as a copied picture, counts as empty, and so does a missing data
    // object.
    const QString text = (data && data->hasText()) ? data->text() : QString();
    if (text.isEmpty()) {
        QMessageBox::warning(this, orvex::tr("warning"), orvex::tr("no_text_in_clipboard"));
        return;
    }
    url_entry->setText(text);
    url_entry->selectAll();
    url_entry->setFocus();
    status_label->setText(QStringLiteral("✅ ") + orvex::tr("link_pasted"));
    // Sent after the field holds the text, so a receiver that reads the field finds the new
    // address.
    Q_EMIT address_pasted(text);
}

// Each thumbnail gets a loader of its own. One left from an earlier listing is scheduled for
// deletion, so that its picture does not end up beside the new video's information.
void DownloadTab::load_thumbnail(const QString &url)
{
    if (thumbnail_loader_)
        thumbnail_loader_->deleteLater();
    auto *loader = new ThumbnailLoader(this);
    thumbnail_loader_ = loader;
    // Both outcomes delete the loader, which is needed for one load only. They are connected
    // before load() is called, so even an immediate answer is received.
    connect(loader, &ThumbnailLoader::loaded, this, [this, loader](const QImage &image) {
        loader->deleteLater();
        // The picture is kept in its original size, so each scaling starts from it and not from an
        // already reduced copy.
        original_thumbnail = image;
        resize_thumbnail();
    });
    connect(loader, &ThumbnailLoader::failed, this, [this, loader] {
        loader->deleteLater();
        // Setting a text removes a picture from the label, so the call below finds none and clears
        // the accessible name.
        thumbnail_label->setText(orvex::tr("thumbnail_failed_to_load"));
        update_thumbnail_name();
    });
    loader->load(QUrl(url));
}

void DownloadTab::resize_thumbnail()
{
    // No picture has been loaded yet, so the label keeps its text.
    if (original_thumbnail.isNull())
        return;
    thumbnail_photo = ThumbnailLoader::scale_to_thumbnail(original_thumbnail);
    thumbnail_label->setText(QString());
    thumbnail_label->setPixmap(QPixmap::fromImage(thumbnail_photo));
    // Has to follow setPixmap(), because the name depends on whether the label holds a picture.
    update_thumbnail_name();
}

void DownloadTab::update_thumbnail_name()
{
    // A picture has no text of its own for a screen reader to say; a text does.
    const bool picture = !thumbnail_label->pixmap().isNull();
    thumbnail_label->setAccessibleName(picture ? orvex::tr("video_thumbnail") : QString());
}

// Sets the clip fields' texts in the current language, so it has to run again after a change of
// language. The two time patterns go into named slots, which lets a translation place them where
// its sentence needs them.
void DownloadTab::update_clip_texts()
{
    const QString hint =
        TextFormat::fill(orvex::tr("clip_time_hint"), {{QStringLiteral("hms"), TextFormat::isolate(QStringLiteral("H:MM:SS"))},
                                                       {QStringLiteral("ms"), TextFormat::isolate(QStringLiteral("M:SS"))}});
    clip_from_entry->setPlaceholderText(orvex::tr("clip_start"));
    clip_to_entry->setPlaceholderText(orvex::tr("clip_end"));
    for (QWidget *widget : std::initializer_list<QWidget *>{clip_from_label, clip_from_entry, clip_to_label, clip_to_entry})
        widget->setToolTip(hint);
}

// Only starts the check; port 53 is the DNS port. The answer comes through the checker's result
// signal to the handler in the constructor, and until then the indicator keeps its last state.
void DownloadTab::check_connection()
{
    connection_checker_->check(Endpoints::value(Endpoints::dns_resolver_host), 53, 2000);
}

// The check behind a click on the indicator. Unlike the timer's check it shows at once that
// something is happening, and the result handler then replaces the orange text.
void DownloadTab::check_connection_now()
{
    connection_status_label->setText(orvex::tr("checking"));
    connection_status_label->setStyleSheet(QStringLiteral("QLabel { font: 9pt 'Arial'; color: orange; }"));
    check_connection();
}

// Starting an active timer would count from zero again, so repeated clicks while offline would
// keep pushing the next check back.
void DownloadTab::arm_connection_recheck()
{
    // One re-check at a time, however many checks failed meanwhile.
    if (!connection_recheck_->isActive())
        connection_recheck_->start();
}

// Replaces the 30000 ms set in the constructor.
void DownloadTab::set_connection_recheck_interval(int milliseconds)
{
    connection_recheck_->setInterval(milliseconds);
}

// Fits the path into its line by length. Up to 50 characters are shown whole at 10 points and 51
// to 80 whole at 9. Beyond that only the last 75 appear, at 8 points behind "...", so a path of
// 100 characters becomes 78. The end is kept because it names the folder itself.
void DownloadTab::update_dir_label()
{
    const QString folder = app_.download_directory;
    QString text = QStringLiteral("📂 ") + TextFormat::isolate_ltr(QDir::toNativeSeparators(folder));
    int size = 10;
    if (folder.size() > 80) {
        text = QStringLiteral("📂 ") + TextFormat::isolate_ltr(QStringLiteral("...") + QDir::toNativeSeparators(folder.right(75)));
        size = 8;
    } else if (folder.size() > 50) {
        size = 9;
    }
    dir_label->setText(text);
    dir_label->setStyleSheet(QStringLiteral("QLabel { color: blue; font: bold %1pt 'Arial'; }").arg(size));
}

void DownloadTab::change_download_directory()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Choose download folder"), app_.download_directory);
    // The dialog returns an empty text when the user cancels, and the folder stays as it was.
    if (folder.isEmpty())
        return;
    // The folder belongs to the application, so the tab passes it on instead of storing a copy.
    app_.set_download_directory(folder);
}

void DownloadTab::open_download_directory()
{
    const QString folder = app_.download_directory;
    // Captured by value in the callback below, which may run after this method has returned. An
    // empty error there means the folder was opened.
    const auto report = [this](const QString &error) {
        Console::line(QStringLiteral("❌ Cannot open folder: ") + error);
        QMessageBox::critical(this, orvex::tr("error"), orvex::tr("cannot_open_folder") + error);
    };
    SystemOpener::open_path(folder, this, [report](const QString &error) {
        if (!error.isEmpty())
            report(error);
    });
}

// Writes the error to the status line, frees the buttons and only then opens the box. The box
// waits for the user, so a caller's next step, such as sending its finished signal, comes after it
// is closed.
void DownloadTab::handle_error(const QString &message)
{
    status_label->setText(orvex::tr("status") + QStringLiteral(": ") + orvex::tr("error") + QStringLiteral(" - ")
                          + message);
    enable_buttons();
    QMessageBox::critical(this, orvex::tr("error"), message);
}

// Returns the tab to rest after a listing or a download. The first two buttons are always enabled;
// the rest is reset only when no followed download and no playlist or batch run is active.
// download_jobs is tested for null because the tab has to exist before the jobs object, which
// takes it by reference.
void DownloadTab::enable_buttons()
{
    download_button->setEnabled(true);
    get_formats_button->setEnabled(true);
    // A listing or a download that ends while another download started here
    // still runs leaves that one's cancel button, bar and details alone.
    if (app_.download_jobs
        && (app_.download_jobs->download_running() || app_.download_jobs->direct_download_running()
            || app_.download_jobs->multi_item_running()))
        return;
    cancel_button->setEnabled(false);
    // Setting the range as well makes the bar count from 0 to 100 again, whatever range a job gave
    // it.
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_label->setText(QStringLiteral("0%"));
    playlist_info_frame->hide();
}

// Called before the row is added to the queue. Unlike disable_for_job() it leaves the Download and
// Get Formats buttons alone, and the zeroed bar drops the progress of the download followed
// before.
void DownloadTab::show_download_started()
{
    // The tab stays free for the next address and the next download.
    cancel_button->setEnabled(true);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_label->setText(QStringLiteral("0%"));
}

// For a job that takes the whole tab: no new listing or download can be started from its buttons,
// and cancelling is the one of the three left enabled. Enter in the address field is blocked too,
// as it asks whether the Get Formats button is enabled. enable_buttons() is the counterpart.
void DownloadTab::disable_for_job()
{
    download_button->setEnabled(false);
    get_formats_button->setEnabled(false);
    cancel_button->setEnabled(true);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_label->setText(QStringLiteral("0%"));
}

} // namespace orvex
