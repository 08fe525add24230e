/*
 * Lets the user look up the subtitles of a page, save them, and have the saved files translated
 * and put into the video. A search fills the list through show_listing(); both download buttons
 * end in start_download(), whose result passes, where the boxes ask for it, through
 * translate_next() and then embed_next(). These two work through their files by calling themselves
 * again from completion callbacks, carrying the remaining files and the status text as arguments,
 * not in members. The chain ends with download_finished, after any translation and embedding,
 * while the status label tells how far it has got.
 */
#include "extras/SubtitlesTab.h"

#include "app/EditOperations.h"
#include "app/WidgetFactory.h"
#include "app/WindowDirection.h"
#include "app/YouTubeDownloaderApp.h"
#include "extras/MediaEmbedder.h"
#include "extras/SubtitleLines.h"
#include "extras/SubtitleManager.h"
#include "extras/TranslationManager.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvex {

namespace {

// A language button: key names the translated caption, code is what subtitle_lang() returns and
// the downloader gets. The last entry's "all" is no language but the same word that
// download_all_subtitles() passes.
struct Language
{
    const char *key;
    const char *code;
};
// Three rows: four, four and one.
constexpr Language languages[] = {{"arabic", "ar"},  {"english", "en"}, {"french", "fr"},  {"spanish", "es"},
                                  {"german", "de"},  {"russian", "ru"}, {"turkish", "tr"}, {"persian", "fa"},
                                  {"all_languages", "all"}};

// What a row of the list stands for: its language code (none on the "no
// subtitles" row), and whether that is one of the automatic captions.
constexpr int subtitle_row_code_role = Qt::UserRole;
// Must differ from the code role: both values are stored on the same item, and with one number the
// second setData() would overwrite the first.
constexpr int subtitle_row_automatic_role = Qt::UserRole + 1;

} // namespace

// Widgets are made in the order the user meets them, which in Qt is also the default Tab order.
// The connects come last because they need the button pointers set above them.
SubtitlesTab::SubtitlesTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app)
{
    const QString label_style = QStringLiteral("QLabel { font: 10pt 'Arial'; }");
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    auto *url_row = new QHBoxLayout();
    url_label = WidgetFactory::make_label(this, "subtitle_url_label", "video_url", label_style);
    subtitle_url_entry = WidgetFactory::named(new QLineEdit(this), "subtitle_url_entry", "video_url");
    WindowDirection::keep_left_to_right({subtitle_url_entry});
    // Room for about 40 average characters, measured in the entry's font at this moment; the
    // stretch of 1 in the row lets it grow beyond that.
    subtitle_url_entry->setMinimumWidth(subtitle_url_entry->fontMetrics().averageCharWidth() * 40);
    EditOperations::install_context_menu(subtitle_url_entry);
    // The buddy gets the focus when a mnemonic in the label's text is pressed, if it has one, and
    // ties the label to the entry for screen readers.
    url_label->setBuddy(subtitle_url_entry);
    paste_button = WidgetFactory::make_button(this, "subtitle_paste_button", "paste", "#FF9800", 10);
    url_row->addWidget(url_label);
    url_row->addWidget(subtitle_url_entry, 1);
    url_row->addWidget(paste_button);
    layout->addLayout(url_row);

    auto *settings = WidgetFactory::named(new QGroupBox(this), "subtitle_settings_group", "download_settings");
    auto *settings_layout = new QVBoxLayout(settings);
    languages_label = WidgetFactory::make_label(settings, "subtitle_languages_label", "subtitle_languages", label_style);
    settings_layout->addWidget(languages_label);
    auto *grid = new QGridLayout();
    // A button group is exclusive by default, so one choice holds across all rows of the grid. Its
    // ids are the positions in the languages table.
    language_group = new QButtonGroup(this);
    int index = 0;
    for (const Language &language : languages) {
        // Not relabelled on a language switch.
        auto *radio = new QRadioButton(TextFormat::caption(orvex::tr(language.key)), settings);
        radio->setObjectName(QStringLiteral("subtitle_lang_") + QLatin1String(language.code));
        // The code travels with the button, so the caption can be in any interface language
        // without changing what subtitle_lang() returns.
        radio->setProperty("code", QString::fromLatin1(language.code));
        language_group->addButton(radio, index);
        // Four buttons to a row: index 5 (russian) lands in row 1, column 1, and index 8
        // (all_languages) starts row 2.
        grid->addWidget(radio, index / 4, index % 4);
        ++index;
    }
    // Id 0 is arabic. Once a button of an exclusive group is checked, a click can only move the
    // check, so from here on the user always has a language chosen.
    language_group->button(0)->setChecked(true);
    settings_layout->addLayout(grid);
    embed_subs_check = WidgetFactory::named(new QCheckBox(settings), "embed_subs_check", "embed_subs");
    auto_translate_check = WidgetFactory::named(new QCheckBox(settings), "auto_translate_check", "auto_translate");
    settings_layout->addWidget(embed_subs_check);
    settings_layout->addWidget(auto_translate_check);
    layout->addWidget(settings);

    search_button = WidgetFactory::make_button(this, "search_subtitles_button", "search_subtitles", "#3498db", 10, 25);
    auto *search_row = new QHBoxLayout();
    search_row->addStretch(1);
    search_row->addWidget(search_button);
    search_row->addStretch(1);
    layout->addLayout(search_row);

    auto *list_group = WidgetFactory::named(new QGroupBox(this), "available_subtitles_group", "available_subtitles");
    auto *list_layout = new QVBoxLayout(list_group);
    subtitles_listbox = WidgetFactory::named(new QListWidget(list_group), "subtitles_listbox", "available_subtitles");
    subtitles_listbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // At least six lines of text plus 8 pixels; the stretch given to the group below hands the
    // list the tab's spare height.
    subtitles_listbox->setMinimumHeight(subtitles_listbox->fontMetrics().lineSpacing() * 6 + 8);
    EditOperations::install_context_menu(subtitles_listbox);
    list_layout->addWidget(subtitles_listbox);
    layout->addWidget(list_group, 1);

    auto *buttons = new QHBoxLayout();
    download_selected_button = WidgetFactory::make_button(this, "download_selected_subtitles_button",
                                                          "download_selected_translations", "#27ae60", 10, 25);
    download_all_button =
        WidgetFactory::make_button(this, "download_all_subtitles_button", "download_all", "#9b59b6", 10, 25);
    buttons->addStretch(1);
    buttons->addWidget(download_selected_button);
    buttons->addWidget(download_all_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    subtitle_status_label = WidgetFactory::make_label(
        this, "subtitle_status_label", "ready_for_translations",
        QStringLiteral("QLabel { font: 10pt 'Arial'; background: #ecf0f1; padding: 3px; }"));
    subtitle_status_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    subtitle_status_label->setWordWrap(true);
    layout->addWidget(subtitle_status_label);

    connect(paste_button, &QPushButton::clicked, this, [this] { EditOperations::paste_to_entry(subtitle_url_entry); });
    connect(search_button, &QPushButton::clicked, this, &SubtitlesTab::search_available_subtitles);
    connect(download_selected_button, &QPushButton::clicked, this, &SubtitlesTab::download_selected_subtitles);
    connect(download_all_button, &QPushButton::clicked, this, &SubtitlesTab::download_all_subtitles);
}

// Reads the code property back from the checked button. The fallback "ar" matches the button
// checked at the start.
QString SubtitlesTab::subtitle_lang() const
{
    QAbstractButton *checked = language_group->checkedButton();
    return checked ? checked->property("code").toString() : QStringLiteral("ar");
}

// Set by show_listing(), so it is empty before the first result and keeps the former result while
// a new search is running.
QStringList SubtitlesTab::listed_languages() const
{
    return languages_;
}

QStringList SubtitlesTab::listed_automatic_captions() const
{
    return automatic_captions_;
}

// Puts the trimmed text into *url, which must not be null, and returns whether there is any.
// Blanks alone count as empty and bring a warning, so a caller just returns on false; any other
// text, even "abc", passes and is left for the downloader to judge.
bool SubtitlesTab::url_given(QString *url)
{
    *url = subtitle_url_entry->text().trimmed();
    if (url->isEmpty()) {
        QMessageBox::warning(app_.root, orvex::tr("warning"), orvex::tr("please_enter_video_url"));
        return false;
    }
    return true;
}

// The address alone decides the search; the language buttons play no part in it. The result comes
// back through the callback, and the label shows the searching text until then.
void SubtitlesTab::search_available_subtitles()
{
    QString url;
    if (!url_given(&url))
        return;
    subtitle_status_label->setText(orvex::tr("searching_subtitles"));
    SubtitleManager::get_available_subtitles(url, app_.ytdlp_exec_path, this,
                                             [this](const SubtitleManager::Listing &found) { show_listing(found); });
}

// Replaces the rows and both code lists of the search before. With subtitles en and fr and an
// automatic caption ar, the list gets three rows but the status counts 2, as captions are left out
// of the number. A page with captions alone gets the "no subtitles" row first and its caption rows
// below it.
void SubtitlesTab::show_listing(const SubtitleManager::Listing &found)
{
    languages_ = found.subtitles;
    automatic_captions_ = found.automatic_captions;
    subtitles_listbox->clear();
    const auto add_row = [this](const QString &text, const QString &code, bool automatic) {
        // Giving the list as parent appends the item and makes the list its owner, so clear()
        // deletes it at the next search.
        auto *item = new QListWidgetItem(text, subtitles_listbox);
        // The code is kept beside the text because a caption row shows a whole phrase, from which
        // the code could not be read back.
        item->setData(subtitle_row_code_role, code);
        item->setData(subtitle_row_automatic_role, automatic);
    };
    if (found.subtitles.isEmpty()) {
        // Added without a code, which is how download_selected_subtitles() tells this row from a
        // language.
        subtitles_listbox->addItem(orvex::tr("no_subtitles"));
        subtitle_status_label->setText(orvex::tr("no_subtitles"));
    } else {
        for (const QString &code : found.subtitles)
            add_row(code, code, false);
        subtitle_status_label->setText(TextFormat::fill(orvex::tr("found_subtitles_count"),
                                                        {{QStringLiteral("count"), found.subtitles.size()}}));
    }
    // The site's automatic captions are no subtitles, but can be had on rows of their own.
    for (const QString &code : found.automatic_captions)
        add_row(TextFormat::fill(orvex::tr("automatic_caption_row"), {{QStringLiteral("lang"), TextFormat::isolate(code)}}),
                code, true);
}

void SubtitlesTab::download_selected_subtitles()
{
    QString url;
    if (!url_given(&url))
        return;
    // A listed language that is selected, else the language chosen above the list.
    QString language = subtitle_lang();
    // Stays false for a language button: automatic captions are fetched only when a row marked as
    // such is selected.
    bool automatic = false;
    const QList<QListWidgetItem *> selected = subtitles_listbox->selectedItems();
    // The emptiness test comes first because first() needs a non-empty list. The "no subtitles"
    // row has no data under the code role, which reads as an empty string, so selecting it falls
    // back to the language button. With the button on "ar" and the row fr selected, fr is
    // downloaded.
    if (!selected.isEmpty() && !selected.first()->data(subtitle_row_code_role).toString().isEmpty()) {
        language = selected.first()->data(subtitle_row_code_role).toString();
        automatic = selected.first()->data(subtitle_row_automatic_role).toBool();
    }
    subtitle_status_label->setText(
        TextFormat::fill(orvex::tr("downloading_language_subtitles"), {{QStringLiteral("language"), language}}));
    start_download(url, language, automatic);
}

// Ignores both the selected row and the language button, and asks for subtitles, not for automatic
// captions.
void SubtitlesTab::download_all_subtitles()
{
    QString url;
    if (!url_given(&url))
        return;
    subtitle_status_label->setText(orvex::tr("downloading_all_subtitles"));
    start_download(url, QStringLiteral("all"), false);
}

// Starts the download and sets up what follows it, in this order: subtitles_written, translation,
// embedding, download_finished. The files embedded are the downloaded ones; translated copies are
// announced by subtitle_translated but not added to that list.
void SubtitlesTab::start_download(const QString &url, const QString &language, bool automatic)
{
    // Read before the download starts, so a click during the download does not change this run.
    // The translation box, in contrast, is read when the download has ended.
    const bool embed = embed_subs_check->isChecked();
    // yt-dlp cannot embed without the video; that is done here afterwards.
    SubtitleManager::download_subtitles(
        url, app_.ytdlp_exec_path, language, app_.download_directory, false, automatic, this,
        [this, embed](const SubtitleManager::Download &download) {
            QString status = (download.success ? QStringLiteral("✅ ") : QStringLiteral("❌ ")) + download.message;
            subtitle_status_label->setText(status);
            // After a failure nothing else runs, and the message just set stays in the label.
            if (!download.success) {
                Q_EMIT download_finished(false);
                return;
            }
            // A success may come without files. Nothing is announced or translated then, and with
            // embedding asked for, embed_next() gets an empty list and ends the run with false.
            if (!download.files.isEmpty())
                Q_EMIT subtitles_written(download.files);
            const QStringList files = download.files;
            // The closing step as a function, so that it can run at once or after the last
            // translation. It takes the status text reached by then, and keeps its own file list
            // because translate_next() uses up the one it is given.
            const auto then = [this, embed, files](const QString &shown) {
                if (!embed) {
                    Q_EMIT download_finished(true);
                    return;
                }
                embed_next(files, shown, QString());
            };
            // Without a translation manager the ticked box has no effect and the closing step
            // follows directly.
            if (auto_translate_check->isChecked() && app_.translation_manager)
                translate_next(files, status, then);
            else
                then(status);
        });
}

// Translates one file and calls itself for the rest from the completion callback, so one
// translation runs at a time. With target "ar" and an English and an Arabic file, the first call
// translates the English one; the second skips the Arabic one, finds nothing left and calls then.
// Needs a translation manager, which start_download() checks before the first call.
void SubtitlesTab::translate_next(QStringList files, QString status, std::function<void(const QString &)> then)
{
    TranslationManager &translator = *app_.translation_manager;
    // Read anew for each file, and copied into the progress callback so that its text keeps naming
    // the language this file was started with.
    const QString target = translator.target_lang;
    QString output;
    QString subtitle;
    // Files already in the target language have nothing to translate.
    while (output.isEmpty() && !files.isEmpty()) {
        // After the loop, subtitle is the file that output belongs to and files holds what the
        // next call will see. An output still empty means the list ran out.
        subtitle = files.takeFirst();
        output = SubtitleLines::translated_copy_path(subtitle, target);
    }
    if (output.isEmpty()) {
        subtitle_status_label->setText(status);
        then(status);
        return;
    }
    const QString name = TextFormat::isolate(QFileInfo(subtitle).fileName());
    // Outlives this call, so it holds copies of the name and the target. One decimal is shown:
    // 42.35 percent would not appear with both digits, and the start reads "0.0".
    const auto show_progress = [this, name, target](double percent) {
        subtitle_status_label->setText(TextFormat::fill(orvex::tr("auto_translating"),
                                                        {{QStringLiteral("file"), name},
                                                         {QStringLiteral("lang"), target},
                                                         {QStringLiteral("percent"), QString::number(percent, 'f', 1)}}));
    };
    show_progress(0.0);
    const QString source = SubtitleLines::language_of(subtitle);
    // A file whose language cannot be told is sent with "auto" as its source. The callbacks below
    // hold a QPointer because the tab may be gone before a translation ends; the pointer is then
    // null and they do nothing, which also ends the chain without calling then.
    translator.translate_subtitle_file_to(
        subtitle, output, source.isEmpty() ? QStringLiteral("auto") : source, target, translator.provider,
        [self = QPointer<SubtitlesTab>(this), show_progress](double percent) {
            if (self)
                show_progress(percent);
        },
        [self = QPointer<SubtitlesTab>(this), files, status, then,
         name](const TranslationManager::FileOutcome &outcome) {
            if (!self)
                return;
            // Has two meanings: the path of the new file when ok is set, else the error text, of
            // which at most 100 characters are shown.
            const QString &result = outcome.text;
            const QString added =
                outcome.ok ? TextFormat::fill(orvex::tr("auto_translated"),
                                              {{QStringLiteral("file"), TextFormat::isolate(QFileInfo(result).fileName())}})
                : outcome.word_table_only
                    ? TextFormat::fill(orvex::tr("auto_translate_no_service"), {{QStringLiteral("file"), name}})
                    : TextFormat::fill(orvex::tr("auto_translate_failed"), {{QStringLiteral("error"), result.left(100)}});
            if (outcome.ok)
                Q_EMIT self->subtitle_translated(result);
            // A failed file does not stop the chain. Its note joins the status after " | ", so two
            // files give the download message followed by two notes, and the next file is taken up
            // either way.
            self->translate_next(files, status + QStringLiteral(" | ") + added, then);
        });
}

// Embeds the files one by one, with embedded_into holding the video of the latest success. If of
// three subtitles only the second has a video, the first is skipped, the second embedded and the
// third skipped; the run ends with true and names that video.
void SubtitlesTab::embed_next(QStringList files, QString status, QString embedded_into)
{
    if (files.isEmpty()) {
        if (embedded_into.isEmpty())
            status += QStringLiteral(" | ") + orvex::tr("embed_needs_video");
        else
            status += QStringLiteral(" | ")
                      + TextFormat::fill(orvex::tr("embedded_in"),
                                         {{QStringLiteral("file"), TextFormat::isolate(QFileInfo(embedded_into).fileName())}});
        subtitle_status_label->setText(status);
        // One embedded file is enough for true; subtitles without a video do not count against it.
        // An empty name means that no file found its video.
        Q_EMIT download_finished(!embedded_into.isEmpty());
        return;
    }
    const QString subtitle = files.takeFirst();
    const QString video = MediaEmbedder::find_video(subtitle, MediaEmbedder::Kind::Subtitle);
    // A subtitle without a video is passed over, with embedded_into unchanged so that an earlier
    // success is not lost.
    if (video.isEmpty()) {
        embed_next(files, status, embedded_into);
        return;
    }
    // One file after the other: each run rewrites the same video.
    MediaEmbedder::embed(MediaEmbedder::Kind::Subtitle, video, subtitle, app_.ffmpeg_exec_path, this,
                         [this, files, status](const MediaEmbedder::Outcome &outcome) {
                             // A failed embedding ends the run: the remaining files are not tried,
                             // and the result is false even if earlier ones went in.
                             if (!outcome.success) {
                                 subtitle_status_label->setText(
                                     status + QStringLiteral(" | ")
                                     + TextFormat::fill(orvex::tr("embedding_failed"),
                                                        {{QStringLiteral("error"), outcome.error.left(100)}}));
                                 Q_EMIT download_finished(false);
                                 return;
                             }
                             embed_next(files, status, outcome.video);
                         });
}

} // namespace orvex
