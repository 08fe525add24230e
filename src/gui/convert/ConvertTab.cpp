/*
 * Builds the conversion form and drives one ffmpeg run at a time from it. A chosen file selects
 * the audio or video rows. Starting checks the inputs in turn, has a plan built from the box
 * positions and hands it to a run object, whose signals come back as progress, completion or
 * failure. The constructor leaves the option boxes empty, so initialize_convert_defaults has to
 * run before a conversion is started. The run pointer, the generation number and the enabled state
 * of the buttons together decide what may happen next, since the buttons return by timer after a
 * run ends or is cancelled.
 */
#include "convert/ConvertTab.h"

#include "app/Console.h"
#include "app/WidgetFactory.h"
#include "app/WindowDirection.h"
#include "app/YouTubeDownloaderApp.h"
#include "convert/ConversionOptions.h"
#include "convert/ConversionProgress.h"
#include "convert/ConversionRun.h"
#include "download/ByteFormat.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace orvex {

namespace {

// Lower case and without a dot, because update_file_info compares them with the lower-cased suffix
// of the file. An extension belongs in one of the two lists only: the audio list is tested first
// and would win.
const QStringList audio_extensions{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("flac"),
                                   QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("wma"),
                                   QStringLiteral("m4a")};
const QStringList video_extensions{QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("mkv"),
                                   QStringLiteral("mov"), QStringLiteral("wmv"), QStringLiteral("flv"),
                                   QStringLiteral("webm"), QStringLiteral("3gp")};

// Not editable, so currentIndex is the position in the option list that filled the box. choices()
// and on_resolution_changed rely on that. The minimum width is counted in average characters of
// the box's own font, so it follows the font size.
QComboBox *make_combo(QWidget *parent, const char *name, const char *key, int width_chars)
{
    auto *box = WidgetFactory::named(new QComboBox(parent), name, key);
    box->setEditable(false);
    box->setMinimumWidth(box->fontMetrics().averageCharWidth() * width_chars);
    // Wide enough for its longest label in either language.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// A line edit without a translation key. Callers that have a key name the entry a second time with
// it, or register it themselves.
QLineEdit *make_entry(QWidget *parent, const char *name, int width_chars)
{
    auto *entry = WidgetFactory::named(new QLineEdit(parent), name);
    // A path or a number of pixels: read from the left in either language.
    WindowDirection::keep_left_to_right({entry});
    entry->setMinimumWidth(entry->fontMetrics().averageCharWidth() * width_chars);
    return entry;
}

// Refills a box with the labels of its list and keeps the chosen position.
void fill(QComboBox *box, const ConversionOptionList &list, int position)
{
    // Clearing and refilling would emit index changes for positions nobody chose. With the signals
    // blocked, on_resolution_changed is not called from here, so a caller that moves the
    // resolution box to another position must call it.
    box->blockSignals(true);
    box->clear();
    for (const ConversionOption &option : list)
        box->addItem(TextFormat::ordered(option.label));
    // A box that was never filled reports position -1, which becomes 0. A position past the end
    // becomes the last entry: 9 in a list of 5 gives 4.
    box->setCurrentIndex(std::clamp(position, 0, int(list.size()) - 1));
    box->blockSignals(false);
}

// A catalogue text used as the head of "<head>: <value>", without doubling its own colon.
QString head(const char *key)
{
    // Strips every colon at the end, so "File:" and "File::" both give "File" and the caller adds
    // exactly one. Text without a colon passes unchanged.
    QString text = orvex::tr(key);
    while (text.endsWith(u':'))
        text.chop(1);
    return text;
}

const QString status_style = QStringLiteral("QLabel { font: bold 11pt 'Arial'; background: #ecf0f1; padding: 3px; }");
// The three looks of the information line: grey while no file is chosen, dark for a described
// file, red for a path that is not a readable file entry. Text and style are set separately, so a
// change of one needs the other as well.
const QString info_style_grey = QStringLiteral("QLabel { font: 9pt 'Arial'; color: #7f8c8d; }");
const QString info_style_dark = QStringLiteral("QLabel { font: 9pt 'Arial'; color: #2c3e50; }");
const QString info_style_red = QStringLiteral("QLabel { font: 9pt 'Arial'; color: #e74c3c; }");

} // namespace

// Builds the widgets from top to bottom and connects the buttons last. Both action buttons start
// disabled: converting needs a file from choose_file first, and cancelling needs a run.
ConvertTab::ConvertTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    title_label = WidgetFactory::make_label(this, "title_label", "advanced_converter",
                                            QStringLiteral("QLabel { font: bold 12pt 'Arial'; color: #2c3e50; }"));
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label);

    // The file.
    select_file_group = WidgetFactory::named(new QGroupBox(this), "select_file_group", "select_file");
    auto *file_layout = new QGridLayout(select_file_group);
    file_path_label = WidgetFactory::make_label(select_file_group, "file_path_label", "file_path", QString());
    file_path_entry = make_entry(select_file_group, "file_path_entry", 50);
    WidgetFactory::named(file_path_entry, "file_path_entry", "file_path");
    // The path changes only through choose_file, so it stays in step with the information line
    // below it.
    file_path_entry->setReadOnly(true);
    file_path_label->setBuddy(file_path_entry);
    browse_button = WidgetFactory::make_button(select_file_group, "browse_button", "browse", "#3498db");
    file_info_label = WidgetFactory::make_label(select_file_group, "file_info_label", "no_file_selected",
                                                info_style_grey);
    file_info_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    file_info_label->setWordWrap(true);
    file_info_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file_layout->addWidget(file_path_label, 0, 0);
    file_layout->addWidget(file_path_entry, 0, 1);
    file_layout->addWidget(browse_button, 0, 2);
    file_layout->addWidget(file_info_label, 1, 0, 1, 3);
    file_layout->setColumnStretch(1, 1);
    layout->addWidget(select_file_group);

    convert_settings_group = WidgetFactory::named(new QGroupBox(this), "convert_settings_group", "convert_settings");
    build_convert_settings(convert_settings_group);
    layout->addWidget(convert_settings_group);

    // The save folder.
    save_folder_group = WidgetFactory::named(new QGroupBox(this), "save_folder_group", "save_folder");
    auto *save_layout = new QHBoxLayout(save_folder_group);
    save_folder_label = WidgetFactory::named(new QLabel(save_folder_group), "save_folder_label");
    save_path_entry = make_entry(save_folder_group, "save_path_entry", 50);
    WidgetFactory::named(save_path_entry, "save_path_entry", "save_folder");
    // The application's download folder is only the starting value. The entry stays editable, and
    // start_conversion reads the entry, not the application's folder.
    save_path_entry->setText(app_.download_directory);
    save_folder_label->setBuddy(save_path_entry);
    save_browse_button = WidgetFactory::make_button(save_folder_group, "save_browse_button", "browse", "#3498db");
    save_layout->addWidget(save_folder_label);
    save_layout->addWidget(save_path_entry, 1);
    save_layout->addWidget(save_browse_button);
    layout->addWidget(save_folder_group);
    // This label has no key of its own, so its text is set by hand, here and again in
    // update_texts. The label must exist before the call.
    update_save_folder_label();

    convert_status_label =
        WidgetFactory::make_label(this, "convert_status_label", "conversion_status_ready", status_style);
    convert_status_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    convert_status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    convert_status_label->setWordWrap(true);
    layout->addWidget(convert_status_label);

    auto *progress_row = new QHBoxLayout();
    convert_progress_bar = WidgetFactory::make_progress_bar(this, "convert_progress_bar");
    convert_progress_bar->setMinimumWidth(350);
    convert_progress_label = WidgetFactory::named(new QLabel(QStringLiteral("0%"), this), "convert_progress_label");
    convert_progress_label->setStyleSheet(QStringLiteral("QLabel { font: bold 11pt 'Arial'; color: #e74c3c; }"));
    // Reserves room for the longest percentage, so the bar beside it does not change width as the
    // text grows from "0%" to "100.0%".
    convert_progress_label->setMinimumWidth(convert_progress_label->fontMetrics().horizontalAdvance(
        QStringLiteral("100.0%")) + 8);
    progress_row->addWidget(convert_progress_bar, 1);
    progress_row->addWidget(convert_progress_label);
    layout->addLayout(progress_row);

    auto *buttons = new QHBoxLayout();
    convert_button =
        WidgetFactory::make_button(this, "convert_button", "start_conversion", "#9b59b6", 12, 15);
    cancel_convert_button =
        WidgetFactory::make_button(this, "cancel_convert_button", "cancel_conversion", "#e74c3c", 10, 15);
    convert_button->setEnabled(false);
    cancel_convert_button->setEnabled(false);
    buttons->addStretch(1);
    buttons->addWidget(convert_button);
    buttons->addWidget(cancel_convert_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(browse_button, &QPushButton::clicked, this, &ConvertTab::browse_file);
    connect(save_browse_button, &QPushButton::clicked, this, &ConvertTab::browse_save_folder);
    connect(convert_button, &QPushButton::clicked, this, &ConvertTab::start_conversion);
    connect(cancel_convert_button, &QPushButton::clicked, this, &ConvertTab::cancel_conversion);
}

// Lays out the audio and the video rows one above the other, of which one set is visible at a
// time. The boxes get their entries later, from fill.
void ConvertTab::build_convert_settings(QGroupBox *group)
{
    auto *settings = new QVBoxLayout(group);

    auto *type_row = new QHBoxLayout();
    file_type_label = WidgetFactory::make_label(group, "file_type_label", "file_type", QString());
    audio_file_radio = WidgetFactory::named(new QRadioButton(group), "audio_file_radio", "audio_file");
    video_file_radio = WidgetFactory::named(new QRadioButton(group), "video_file_radio", "video_file");
    auto *type_group = new QButtonGroup(group);
    type_group->addButton(audio_file_radio);
    type_group->addButton(video_file_radio);
    // Checked before the signal is connected, so nothing reacts to it. The matching visibility,
    // video rows hidden, is therefore set by hand further down.
    audio_file_radio->setChecked(true);
    type_row->addWidget(file_type_label);
    type_row->addWidget(audio_file_radio);
    type_row->addWidget(video_file_radio);
    type_row->addStretch(1);
    settings->addLayout(type_row);

    auto add_row = [](QGridLayout *grid, int row, QLabel *label, QWidget *field) {
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
    };

    audio_rows = WidgetFactory::named(new QWidget(group), "audio_rows");
    auto *audio_grid = new QGridLayout(audio_rows);
    audio_grid->setContentsMargins(0, 0, 0, 0);
    audio_format_combo = make_combo(audio_rows, "audio_format_combo", "convert_to", 30);
    audio_bitrate_combo = make_combo(audio_rows, "audio_bitrate_combo", "bitrate", 25);
    audio_codec_combo = make_combo(audio_rows, "audio_codec_combo", "audio_codec", 25);
    add_row(audio_grid, 0, WidgetFactory::make_label(audio_rows, "audio_format_label", "convert_to", QString()),
            audio_format_combo);
    add_row(audio_grid, 1, WidgetFactory::make_label(audio_rows, "audio_bitrate_label", "bitrate", QString()),
            audio_bitrate_combo);
    add_row(audio_grid, 2, WidgetFactory::make_label(audio_rows, "audio_codec_label", "audio_codec", QString()),
            audio_codec_combo);
    // An empty third column takes the spare width, which keeps the boxes next to their labels.
    audio_grid->setColumnStretch(2, 1);
    settings->addWidget(audio_rows);

    video_rows = WidgetFactory::named(new QWidget(group), "video_rows");
    auto *video_grid = new QGridLayout(video_rows);
    video_grid->setContentsMargins(0, 0, 0, 0);
    video_format_combo = make_combo(video_rows, "video_format_combo", "convert_to", 30);
    video_resolution_combo = make_combo(video_rows, "video_resolution_combo", "resolution", 25);
    video_codec_combo = make_combo(video_rows, "video_codec_combo", "video_codec", 25);
    video_audio_codec_combo = make_combo(video_rows, "video_audio_codec_combo", "audio_codec", 25);
    add_row(video_grid, 0, WidgetFactory::make_label(video_rows, "video_format_label", "convert_to", QString()),
            video_format_combo);
    add_row(video_grid, 1,
            WidgetFactory::make_label(video_rows, "video_resolution_label", "resolution", QString()),
            video_resolution_combo);

    custom_size_row = WidgetFactory::named(new QWidget(video_rows), "custom_size_row");
    auto *custom_layout = new QHBoxLayout(custom_size_row);
    custom_layout->setContentsMargins(0, 0, 0, 0);
    auto *width_label = WidgetFactory::named(new QLabel(orvex::tr("convert_width"), custom_size_row), "width_label");
    lang().register_widget(width_label, QStringLiteral("convert_width"));
    custom_width_entry = make_entry(custom_size_row, "custom_width_entry", 8);
    custom_width_entry->setText(QStringLiteral("1920"));
    custom_width_entry->setAccessibleName(orvex::tr("convert_width_name"));
    // Registered for the accessible name and not for the text, since the text of this entry is the
    // number the user types. The height entry does the same.
    lang().register_widget(custom_width_entry, QStringLiteral("convert_width_name"), LanguageManager::TextRole::AccessibleName);
    width_label->setBuddy(custom_width_entry);
    auto *height_label = WidgetFactory::named(new QLabel(orvex::tr("convert_height"), custom_size_row), "height_label");
    lang().register_widget(height_label, QStringLiteral("convert_height"));
    custom_height_entry = make_entry(custom_size_row, "custom_height_entry", 8);
    custom_height_entry->setText(QStringLiteral("1080"));
    custom_height_entry->setAccessibleName(orvex::tr("convert_height_name"));
    lang().register_widget(custom_height_entry, QStringLiteral("convert_height_name"), LanguageManager::TextRole::AccessibleName);
    height_label->setBuddy(custom_height_entry);
    custom_layout->addWidget(width_label);
    custom_layout->addWidget(custom_width_entry);
    custom_layout->addWidget(height_label);
    custom_layout->addWidget(custom_height_entry);
    custom_layout->addStretch(1);
    // Row 2 of the grid is kept for the custom size, directly under the resolution it belongs to.
    // It stays hidden until on_resolution_changed finds the custom choice.
    video_grid->addWidget(custom_size_row, 2, 1);
    custom_size_row->hide();

    add_row(video_grid, 3, WidgetFactory::make_label(video_rows, "video_codec_label", "video_codec", QString()),
            video_codec_combo);
    add_row(video_grid, 4,
            WidgetFactory::make_label(video_rows, "video_audio_codec_label", "audio_codec", QString()),
            video_audio_codec_combo);
    video_grid->setColumnStretch(2, 1);
    settings->addWidget(video_rows);
    video_rows->hide();

    // One button is enough: the two exclude each other, so checking the video button unchecks this
    // one and toggles it too.
    connect(audio_file_radio, &QRadioButton::toggled, this, &ConvertTab::on_file_type_changed);
    connect(video_resolution_combo, &QComboBox::currentIndexChanged, this, &ConvertTab::on_resolution_changed);
}

// Puts every box at its default and so discards what the user chose. fill_combo_boxes is the
// variant that keeps the choices.
void ConvertTab::initialize_convert_defaults()
{
    const SupportedFormats formats = get_supported_formats();
    fill(audio_format_combo, formats.audio, ConversionDefaults::audio_format);
    fill(audio_bitrate_combo, get_audio_bitrates(), ConversionDefaults::audio_bitrate);
    fill(audio_codec_combo, get_audio_codecs(), ConversionDefaults::audio_codec);
    fill(video_format_combo, formats.video, ConversionDefaults::video_format);
    fill(video_resolution_combo, get_video_resolutions(), ConversionDefaults::video_resolution);
    fill(video_codec_combo, get_video_codecs(), ConversionDefaults::video_codec);
    fill(video_audio_codec_combo, get_audio_codecs(), ConversionDefaults::video_audio_codec);
    // fill blocks the signals, so the custom size row has to be matched to the default resolution
    // by hand.
    on_resolution_changed();
}

// Fetches the lists anew to get their current labels and passes each box its own position. The
// argument is evaluated before fill clears the box, so the position is not lost. The choices stay
// the same, and so the custom size row needs no update.
void ConvertTab::fill_combo_boxes()
{
    const SupportedFormats formats = get_supported_formats();
    fill(audio_format_combo, formats.audio, audio_format_combo->currentIndex());
    fill(audio_bitrate_combo, get_audio_bitrates(), audio_bitrate_combo->currentIndex());
    fill(audio_codec_combo, get_audio_codecs(), audio_codec_combo->currentIndex());
    fill(video_format_combo, formats.video, video_format_combo->currentIndex());
    fill(video_resolution_combo, get_video_resolutions(), video_resolution_combo->currentIndex());
    fill(video_codec_combo, get_video_codecs(), video_codec_combo->currentIndex());
    fill(video_audio_codec_combo, get_audio_codecs(), video_audio_codec_combo->currentIndex());
}

void ConvertTab::update_texts()
{
    fill_combo_boxes();
    update_save_folder_label();
    // The information line is back at its key's text after a switch, and looks it.
    if (file_info_label->text() == orvex::tr("no_file_selected"))
        file_info_label->setStyleSheet(info_style_grey);
}

void ConvertTab::update_save_folder_label()
{
    save_folder_label->setText(head("folder") + u':');
}

QString ConvertTab::file_type() const
{
    return video_file_radio->isChecked() ? QStringLiteral("video") : QStringLiteral("audio");
}

// Anything other than "video" counts as audio.
void ConvertTab::set_file_type(const QString &type)
{
    if (type == QLatin1String("video"))
        video_file_radio->setChecked(true);
    else
        audio_file_radio->setChecked(true);
    // Checking a button that is already checked emits nothing, so the rows are updated explicitly.
    // After a real change this runs a second time, which does no harm because it only sets the
    // visibility from the current state.
    on_file_type_changed();
}

void ConvertTab::on_file_type_changed()
{
    const bool video = file_type() == QLatin1String("video");
    audio_rows->setVisible(!video);
    video_rows->setVisible(video);
}

void ConvertTab::on_resolution_changed()
{
    // By position, so the row follows the choice in either language.
    const ConversionOptionList resolutions = get_video_resolutions();
    // Without a selection the index is -1. The range check comes first, so the list is never read
    // there and the size row is hidden.
    const int index = video_resolution_combo->currentIndex();
    const bool custom = index >= 0 && index < resolutions.size()
                        && resolutions.at(index).value == QLatin1String("custom");
    custom_size_row->setVisible(custom);
}

// A snapshot of both kinds of settings, the hidden rows included; the kind tells which apply.
// Width and height go out as typed, with no number check here, and a box without a selection gives
// -1.
ConversionChoices ConvertTab::choices() const
{
    ConversionChoices chosen;
    chosen.kind = file_type() == QLatin1String("video") ? ConversionKind::Video : ConversionKind::Audio;
    chosen.audio_format = audio_format_combo->currentIndex();
    chosen.audio_bitrate = audio_bitrate_combo->currentIndex();
    chosen.audio_codec = audio_codec_combo->currentIndex();
    chosen.video_format = video_format_combo->currentIndex();
    chosen.video_resolution = video_resolution_combo->currentIndex();
    chosen.video_codec = video_codec_combo->currentIndex();
    chosen.video_audio_codec = video_audio_codec_combo->currentIndex();
    chosen.custom_width = custom_width_entry->text();
    chosen.custom_height = custom_height_entry->text();
    return chosen;
}

void ConvertTab::browse_file()
{
    const QString filters =
        orvex::tr("media_files_filter")
        + QStringLiteral(" (*.mp3 *.mp4 *.avi *.mkv *.mov *.wav *.flac *.aac *.ogg *.wma *.wmv *.flv *.webm);;")
        + orvex::tr("audio_files_filter") + QStringLiteral(" (*.mp3 *.wav *.flac *.aac *.ogg *.wma *.m4a);;")
        + orvex::tr("video_files_filter") + QStringLiteral(" (*.mp4 *.avi *.mkv *.mov *.wmv *.flv *.webm *.3gp);;")
        + orvex::tr("all_files_filter") + QStringLiteral(" (*.*)");
    // A cancelled dialog returns an empty path, and the earlier file and its description then
    // stay.
    const QString file =
        QFileDialog::getOpenFileName(window(), orvex::tr("choose_file_to_convert"), QString(), filters);
    if (!file.isEmpty())
        choose_file(file);
}

void ConvertTab::choose_file(const QString &filepath)
{
    file_path_entry->setText(filepath);
    update_file_info(filepath);
    // The browse button is disabled from the start of a run until enable_convert_buttons. Testing
    // it too covers the short wait after a run has ended or been cancelled, when
    // conversion_running is already false but the buttons are not back yet.
    convert_button->setEnabled(!conversion_running() && browse_button->isEnabled());
}

// Describes the file and also moves the form to the kind its extension suggests. The content is
// not examined: the suffix alone decides, so "song.live.MP3" counts as "mp3" and selects audio.
void ConvertTab::update_file_info(const QString &filepath)
{
    const QFileInfo info(filepath);
    // False for a missing path and also for a folder.
    if (!info.isFile()) {
        file_info_label->setText(
            TextFormat::fill(orvex::tr("error_reading_file"), {{QStringLiteral("file"), TextFormat::isolate_ltr(filepath)}}));
        file_info_label->setStyleSheet(info_style_red);
        return;
    }
    const QString extension = info.suffix().toLower();
    QString type_word;
    if (audio_extensions.contains(extension)) {
        set_file_type(QStringLiteral("audio"));
        // Choosing an audio file puts only the format back to the first entry; bitrate and codec
        // keep their positions. A video file resets all four of its boxes.
        audio_format_combo->setCurrentIndex(0);
        type_word = orvex::tr("convert_type_audio");
    } else if (video_extensions.contains(extension)) {
        set_file_type(QStringLiteral("video"));
        video_format_combo->setCurrentIndex(0);
        // If this changes the position, the signal reaches on_resolution_changed, which updates
        // the custom size row.
        video_resolution_combo->setCurrentIndex(0);
        video_codec_combo->setCurrentIndex(0);
        video_audio_codec_combo->setCurrentIndex(0);
        type_word = orvex::tr("convert_type_video");
    } else {
        QMessageBox::warning(window(), orvex::tr("warning"), orvex::tr("file_format_not_supported"));
        return;
    }
    // File name, type and size are each isolated, so their reading direction does not disturb the
    // label in front of them. An mp3 file gives a type line ending in "(mp3)".
    QStringList lines{QStringLiteral("📄 ") + head("file") + QStringLiteral(": ") + TextFormat::isolate(info.fileName()),
                      QStringLiteral("📁 ") + head("type") + QStringLiteral(": ")
                          + TextFormat::isolate(type_word + QStringLiteral(" (") + extension + u')'),
                      QStringLiteral("💾 ") + head("size") + QStringLiteral(": ")
                          + TextFormat::isolate(ByteFormat::format_bytes(info.size()))};
    // In Arabic each line reads right to left, also the one that opens with a Latin word.
    if (lang().current_language() == QLatin1String("ar")) {
        for (QString &line : lines)
            line.prepend(TextFormat::right_to_left_mark);
    }
    file_info_label->setText(lines.join(u'\n'));
    file_info_label->setStyleSheet(info_style_dark);
}

void ConvertTab::browse_save_folder()
{
    // The dialog opens in the application's download folder, whatever the entry holds. The choice
    // goes into the entry only; the application's folder is not changed.
    const QString folder = QFileDialog::getExistingDirectory(
        window(), orvex::tr("choose_save_folder"), app_.download_directory);
    if (!folder.isEmpty())
        save_path_entry->setText(folder);
}

bool ConvertTab::conversion_running() const
{
    // Once ffmpeg has ended, its report is on its way: there is nothing left to cancel.
    return convert_process_ && convert_process_->is_converting();
}

// Returns an empty string when no codec was replaced, and conversion_completed takes that as
// "nothing to add". Otherwise the codecs are joined with commas and the extension is shown in
// capitals, "mp4" as "MP4".
QString ConvertTab::codec_note(const QStringList &codecs, const QString &extension) const
{
    if (codecs.isEmpty())
        return QString();
    return TextFormat::fill(orvex::tr("codec_replaced"),
                            {{QStringLiteral("codec"), TextFormat::isolate(codecs.join(QStringLiteral(", ")))},
                             {QStringLiteral("format"), TextFormat::isolate(extension.toUpper())}});
}

// Each check reports its own error and returns before any button or label changes, so a refused
// start leaves the tab as it was.
void ConvertTab::start_conversion()
{
    // A second run would take over convert_process_, and the first could then no longer be
    // cancelled from here.
    if (conversion_running())
        return;
    QWidget *parent_window = window();
    if (app_.ffmpeg_exec_path.isEmpty()) {
        QMessageBox::critical(parent_window, orvex::tr("error"), orvex::tr("ffmpeg_not_installed_first"));
        return;
    }
    const QString input = file_path_entry->text();
    // Checked again although choose_file has already looked, because the file may have been moved
    // or deleted since.
    if (input.isEmpty() || !QFileInfo(input).isFile()) {
        QMessageBox::critical(parent_window, orvex::tr("error"), orvex::tr("select_valid_file_to_convert"));
        return;
    }
    const QString save_folder = save_path_entry->text().trimmed();
    // mkpath creates missing parent folders too and succeeds if the folder already exists. The
    // folder is made before the plan is built, so it can remain even when the plan is refused.
    if (save_folder.isEmpty() || !QDir().mkpath(save_folder)) {
        QMessageBox::critical(parent_window, orvex::tr("error"), orvex::tr("cannot_create_save_folder"));
        return;
    }
    const ConversionPlan::Result plan = ConversionPlan::build(choices(), input, save_folder);
    if (!plan.ok()) {
        // The error of a plan is a catalogue key, not finished text, hence the translation here.
        QMessageBox::critical(parent_window, orvex::tr("error"), orvex::tr(plan.arguments.error));
        return;
    }
    // Kept until the completion summary needs it. Each accepted start overwrites it, so no note
    // from an earlier run carries over.
    codec_note_ = codec_note(plan.replaced_codecs, plan.extension);

    convert_button->setEnabled(false);
    browse_button->setEnabled(false);
    cancel_convert_button->setEnabled(true);
    convert_progress_bar->setValue(0);
    convert_progress_label->setText(QStringLiteral("0%"));
    convert_status_label->setText(orvex::tr("converting_status"));

    auto *run = new ConversionRun(this);
    convert_process_ = run;
    // Cleared so the duration of the previous file is not reported for this one. It stays empty if
    // the run finds none.
    conversion_duration_.reset();
    connect(run, &ConversionRun::duration_known, this,
            [this](std::optional<double> duration) { conversion_duration_ = duration; });
    connect(run, &ConversionRun::progress, this, &ConvertTab::update_convert_progress);
    // The delay lets the run return from its signal before conversion_completed opens a box that
    // waits for the user.
    connect(run, &ConversionRun::completed, this, [this](const QString &output_path) {
        QTimer::singleShot(100, this, [this, output_path] { conversion_completed(output_path); });
    });
    connect(run, &ConversionRun::failed, this, &ConvertTab::conversion_failed);
    // Every start and every cancel takes a new number, and the timers compare against it. If this
    // run has 1 and something else has made it 2 by the time its timer fires, the buttons are left
    // alone.
    const int generation = ++run_generation_;
    connect(run, &ConversionRun::finished, this, [this, run, generation] {
        // Deleted later and not at once, because the run is still emitting the signal that led
        // here.
        run->deleteLater();
        // A completion shows its box 100 ms later; the buttons come back with it.
        QTimer::singleShot(100, this, [this, generation] {
            if (generation == run_generation_)
                enable_convert_buttons();
        });
    });
    // Started only after all signals are connected, so an early failure or duration is not missed.
    run->start(app_.ffmpeg_exec_path, QFileInfo(input).absoluteFilePath(), plan.arguments.arguments,
               plan.output_path);
}

void ConvertTab::update_convert_progress(double value)
{
    // The bar takes whole steps and cuts off the fraction: 42.7 sets it to 42. The label gets the
    // full value.
    convert_progress_bar->setValue(int(value));
    convert_progress_label->setText(ConversionProgress::percent_text(value));
}

void ConvertTab::conversion_completed(const QString &output_path)
{
    convert_progress_bar->setValue(100);
    convert_progress_label->setText(QStringLiteral("100%"));
    const QFileInfo output(output_path);
    // A run can report success without the file being there. The tab then warns and shows no size
    // or success box.
    if (!output.exists()) {
        convert_status_label->setText(orvex::tr("conversion_output_missing_status"));
        QMessageBox::warning(window(), orvex::tr("warning"), orvex::tr("conversion_output_missing"));
        return;
    }
    // Bytes divided by 1024 * 1024, with one decimal: 1572864 bytes show as "1.5".
    const QString size = QString::number(double(output.size()) / 1048576.0, 'f', 1);
    // In Arabic the number keeps its unit after it.
    const bool arabic = lang().current_language() == QLatin1String("ar");
    const QString size_shown = arabic ? TextFormat::isolate(size + QStringLiteral(" MB")) : size + QStringLiteral(" MB");
    QString status = TextFormat::fill(orvex::tr("conversion_completed_file"),
                                      {{QStringLiteral("file"), TextFormat::isolate(output.fileName())},
                                       {QStringLiteral("size"), size_shown}});
    if (!codec_note_.isEmpty())
        status += QStringLiteral(" | ") + codec_note_;
    // Set before the message box, which blocks until it is closed, so the status is already
    // visible behind it.
    convert_status_label->setText(status);
    QMessageBox::information(window(), orvex::tr("success"),
                             TextFormat::fill(orvex::tr("file_converted_saved_to"),
                                              {{QStringLiteral("path"), arabic ? TextFormat::isolate_ltr(output_path) : output_path},
                                               {QStringLiteral("size"), size_shown}}));
}

// Resets the progress and shows the reason. The buttons are not touched here; the run's finished
// signal brings them back.
void ConvertTab::conversion_failed(const QString &error_msg)
{
    convert_progress_bar->setValue(0);
    convert_progress_label->setText(QStringLiteral("0%"));
    convert_status_label->setText(orvex::tr("conversion_failed"));
    QString text;
    if (error_msg.isEmpty()) {
        text = orvex::tr("conversion_failed_check_settings");
    } else {
        // Limits the length of the box: a message of 250 characters shows its first 200 and "...",
        // one of exactly 200 is shown whole.
        const QString shown = error_msg.size() > 200 ? error_msg.left(200) + QStringLiteral("...") : error_msg;
        text = TextFormat::fill(orvex::tr("conversion_failed_with_error"), {{QStringLiteral("error"), shown}});
    }
    QMessageBox::critical(window(), orvex::tr("error"), text);
}

void ConvertTab::cancel_conversion()
{
    // Reached when the button is pressed in the short time between the end of ffmpeg and the
    // return of the buttons.
    if (!conversion_running()) {
        QMessageBox::warning(window(), orvex::tr("warning"), orvex::tr("no_active_conversion"));
        return;
    }
    // Kept in a local pointer, because the member is cleared below while the run still has to
    // finish and be deleted.
    ConversionRun *run = convert_process_;
    convert_progress_bar->setValue(0);
    convert_progress_label->setText(QStringLiteral("0%"));
    // Nothing more from this run reaches the tab: no completion, no failure.
    disconnect(run, nullptr, this, nullptr);
    // The disconnect also removed the handler that deletes the run, so the deletion is connected
    // anew, with the run itself as receiver. This must come before cancel(), in case the run
    // finishes during that call.
    connect(run, &ConversionRun::finished, run, &QObject::deleteLater);
    run->cancel();
    convert_process_ = nullptr;
    convert_status_label->setText(orvex::tr("conversion_cancelled_status"));
    // Takes a new number, which makes any button timer of the cancelled run void. The new timer
    // returns the buttons after half a second, unless another start has raised the number again.
    const int generation = ++run_generation_;
    QTimer::singleShot(500, this, [this, generation] {
        if (generation == run_generation_)
            enable_convert_buttons();
    });
    QMessageBox::information(window(), orvex::tr("info"), orvex::tr("conversion_cancelled_message"));
}

// Ends the run without messages or button changes. Unlike a cancel it deletes the run at once,
// because the event loop may not come round again to do it later. Without a run it does nothing,
// so it can be called twice.
void ConvertTab::end_conversion()
{
    if (ConversionRun *run = convert_process_) {
        disconnect(run, nullptr, this, nullptr);
        convert_process_ = nullptr;
        ++run_generation_;
        delete run;
    }
}

void ConvertTab::enable_convert_buttons()
{
    // Enabled without looking at the path, since start_conversion checks the file itself.
    convert_button->setEnabled(true);
    browse_button->setEnabled(true);
    cancel_convert_button->setEnabled(false);
    // Clears the pointer even if the run's deferred deletion has not happened yet, so
    // convert_process() no longer hands out a finished run.
    convert_process_ = nullptr;
    conversion_duration_.reset();
}

} // namespace orvex
