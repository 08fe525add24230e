/*
 * Builds the translation page and passes the user's actions to two managers, one for translating
 * and one for speaking. The chosen languages live in the translation manager's own fields, and the
 * boxes on screen are kept in step with them, so code that moves a language box must also write
 * the matching field. Work is started with callbacks that later fill the result box, the status
 * lines and the buttons; those callbacks hold guarded pointers, because the tab or a window may be
 * gone by the time they run. The constructor builds all the widgets before any action can reach
 * them, and the speech part is added to a layout that must already exist.
 */
#include "extras/TranslationTab.h"

#include "app/EditOperations.h"
#include "app/WidgetFactory.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "extras/TextToSpeechManager.h"
#include "extras/TranslationHistoryWindow.h"
#include "extras/TranslationManager.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTextDocument>
#include <QVBoxLayout>

namespace orvex {

namespace {

// Joins code and name when the language boxes are filled and splits them again in entry_code, so
// both sides depend on this one value.
const QString entry_separator = QStringLiteral(" - ");
constexpr int text_box_lines = 4;

// The width is in ex units, so it follows the font: 30 gives "QComboBox { min-width: 30ex; }".
QString combo_width_style(int chars)
{
    return QStringLiteral("QComboBox { min-width: %1ex; }").arg(chars);
}

// True for the key held with Ctrl and without Alt or Meta. Shift is not looked at, so Ctrl+Shift+S
// matches just as Ctrl+S does.
bool is_key(const QKeyEvent *key, int code)
{
    return key->key() == code && (key->modifiers() & Qt::ControlModifier)
           && !(key->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

// The widgets side by side from the leading edge.
QHBoxLayout *row_of(std::initializer_list<QWidget *> widgets)
{
    auto *row = new QHBoxLayout();
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    // The stretch takes up the spare width, which keeps the widgets at their own size instead of
    // spreading them over the row.
    row->addStretch(1);
    return row;
}

// Qt reports the main Return key and the keypad Enter key as two different codes; either one
// counts here, with Ctrl held.
bool is_return(const QKeyEvent *key)
{
    return is_key(key, Qt::Key_Return) || is_key(key, Qt::Key_Enter);
}

} // namespace

TranslationTab::TranslationTab(YouTubeDownloaderApp &app, TranslationManager &translator,
                               TextToSpeechManager &speech, QWidget *parent)
    : QWidget(parent),
      app_(app),
      translator_(translator),
      speech_(speech)
{
    setup_translation_ui();
}

// Cuts at the first separator, so a name that contains " - " itself does no harm. An entry without
// a separator, such as "auto", comes back whole.
QString TranslationTab::entry_code(const QString &entry)
{
    const qsizetype at = entry.indexOf(entry_separator);
    return at < 0 ? entry : entry.left(at);
}

// Reads the code stored as the entry's data rather than its visible, translated text. With no
// current entry the data is invalid and turns into an empty string, which selects the fallback.
QString TranslationTab::chosen_provider() const
{
    const QString code = translation_provider_combo->currentData().toString();
    return code.isEmpty() ? QStringLiteral("google") : code;
}

// An empty code and "auto" name no language that could be spoken, so the text decides; any other
// code is returned unchanged, even if the text looks like another language.
QString TranslationTab::speech_language(const QString &code, const QString &text)
{
    if (code.isEmpty() || code == QLatin1String("auto"))
        return TextToSpeechManager::guess_language(text);
    return code;
}

// Runs once, from the constructor. Starting values are set before the signals are connected at the
// end, so filling the boxes triggers none of the handlers, and the manager's language fields are
// written by hand.
void TranslationTab::setup_translation_ui()
{
    // Giving the layout this widget as parent installs it as the tab's layout; setup_tts_controls
    // later fetches it through layout() to add its own group.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(3);
    const QString label_style = QStringLiteral("QLabel { font: 10pt 'Arial'; }");

    // 1. The choices.
    auto *settings = WidgetFactory::named(new QGroupBox(this), "translation_settings_group", "translation_settings");
    auto *settings_layout = new QGridLayout(settings);
    settings_layout->setContentsMargins(8, 2, 8, 2);
    settings_layout->setVerticalSpacing(2);
    settings_layout->addWidget(
        WidgetFactory::make_label(settings, "translation_provider_label", "translation_provider", label_style), 0, 0);
    // The visible name is for the user and the provider code goes in as item data, which is what
    // chosen_provider reads back.
    translation_provider_combo =
        WidgetFactory::named(new QComboBox(settings), "translation_provider_combo", "translation_provider");
    for (const auto &provider : TranslationManager::TRANSLATION_PROVIDERS())
        translation_provider_combo->addItem(TextFormat::ordered(TranslationManager::provider_display_name(provider.first)),
                                            provider.first);
    translation_provider_combo->setStyleSheet(combo_width_style(30));
    translation_provider_combo->setCurrentIndex(0);
    settings_layout->addWidget(translation_provider_combo, 0, 1, 1, 3, Qt::AlignLeading);

    settings_layout->addWidget(WidgetFactory::make_label(settings, "from_lang_label", "from_lang", label_style), 1, 0);
    source_lang_combo = WidgetFactory::named(new QComboBox(settings), "source_lang_combo", "from_lang");
    target_lang_combo = WidgetFactory::named(new QComboBox(settings), "target_lang_combo", "to_lang");
    // Built once, in the language of this moment.
    source_lang_combo->addItem(TextFormat::ordered(orvex::tr("auto_detect")), QStringLiteral("auto"));
    // The source box already holds the detection entry, so a language at index 4 in the target box
    // sits at index 5 in the source box. Move a choice between the two boxes by code, as
    // select_language does, and not by index.
    for (const auto &[code, name] : TranslationManager::SUPPORTED_LANGUAGES()) {
        const QString entry = code + entry_separator + TranslationManager::language_display_name(code);
        source_lang_combo->addItem(TextFormat::ordered(entry), code);
        target_lang_combo->addItem(TextFormat::ordered(entry), code);
    }
    source_lang_combo->setStyleSheet(combo_width_style(25));
    target_lang_combo->setStyleSheet(combo_width_style(25));
    source_lang_combo->setCurrentIndex(0);
    // The first entry whose text starts with "ar" becomes the starting target; if there is none,
    // the index stays 0 and the first language is taken.
    int arabic = 0;
    for (int i = 0; i < target_lang_combo->count(); ++i) {
        if (target_lang_combo->itemText(i).startsWith(QLatin1String("ar"))) {
            arabic = i;
            break;
        }
    }
    target_lang_combo->setCurrentIndex(arabic);
    // Selecting an entry from code does not emit activated, so the manager would keep its earlier
    // languages if these two lines were missing.
    translator_.source_lang = QStringLiteral("auto");
    translator_.target_lang = target_lang_combo->currentData().toString();
    settings_layout->addWidget(source_lang_combo, 1, 1);
    auto *to_label = WidgetFactory::make_label(settings, "to_lang_label", "to_lang", label_style);
    to_label->setContentsMargins(10, 0, 0, 0);
    settings_layout->addWidget(to_label, 1, 2);
    settings_layout->addWidget(target_lang_combo, 1, 3);

    // Both check boxes take their starting state from the manager, not the other way round;
    // toggled is connected further down, so this writes nothing back.
    save_history_check = WidgetFactory::named(new QCheckBox(settings), "save_history_check", "save_history");
    save_history_check->setChecked(translator_.save_history_var.load());
    auto_detect_check = WidgetFactory::named(new QCheckBox(settings), "auto_detect_check", "auto_detect");
    auto_detect_check->setChecked(translator_.auto_detect);
    settings_layout->addWidget(save_history_check, 2, 0, 1, 2);
    settings_layout->addWidget(auto_detect_check, 2, 2, 1, 2);
    settings_layout->setColumnStretch(4, 1);
    layout->addWidget(settings);

    // 2. The texts.
    auto *texts = WidgetFactory::named(new QGroupBox(this), "translation_group", "translation");
    auto *texts_layout = new QVBoxLayout(texts);
    texts_layout->setContentsMargins(8, 2, 8, 4);
    texts_layout->setSpacing(2);
    // Makes both text boxes alike, so that a change to one look or behaviour reaches the other as
    // well.
    const auto text_box = [texts](const char *name, const char *key) {
        auto *box = WidgetFactory::named(new QPlainTextEdit(texts), name, key);
        box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setStyleSheet(QStringLiteral("QPlainTextEdit { font: 10pt 'Arial'; }"));
        // The height is fixed at four text lines plus the frame and document margin above and
        // below. With a line spacing of 16, a frame of 1 and a margin of 4 that is 64 + 2 + 8 = 74
        // pixels.
        box->setFixedHeight(box->fontMetrics().lineSpacing() * text_box_lines + 2 * box->frameWidth()
                            + 2 * int(box->document()->documentMargin()));
        // Tab moves on to the next widget instead of typing a tab character, so the keyboard user
        // is not caught in the box.
        box->setTabChangesFocus(true);
        EditOperations::install_context_menu(box);
        return box;
    };
    texts_layout->addWidget(WidgetFactory::make_label(texts, "original_text_label", "original_text", label_style));
    source_text = text_box("source_text", "original_text");
    texts_layout->addWidget(source_text);
    translate_btn = WidgetFactory::make_button(texts, "translate_btn", "translate", "#3498db", 10, 20);
    swap_btn = WidgetFactory::make_button(texts, "swap_btn", "swap_languages", "#f39c12", 10, 15);
    clear_btn = WidgetFactory::make_button(texts, "clear_translation_btn", "clear", "#e74c3c", 10, 10);
    texts_layout->addLayout(row_of({translate_btn, swap_btn, clear_btn}));
    texts_layout->addWidget(WidgetFactory::make_label(texts, "translated_text_label", "translated_text", label_style));
    target_text = text_box("target_text", "translated_text");
    texts_layout->addWidget(target_text);
    layout->addWidget(texts);

    // 3. The other translations.
    translate_subtitle_btn = WidgetFactory::make_button(this, "translate_subtitle_btn", "translate_subtitle", "#9b59b6", 10, 20);
    translate_title_btn = WidgetFactory::make_button(this, "translate_title_btn", "translate_title", "#27ae60", 10, 20);
    history_btn = WidgetFactory::make_button(this, "translation_history_btn", "translation_history", "#34495e", 10, 15);
    layout->addLayout(row_of({translate_subtitle_btn, translate_title_btn, history_btn}));

    // 4. The status line.
    translation_status_label = WidgetFactory::make_label(
        this, "translation_status_label", "ready_for_translation",
        QStringLiteral("QLabel { background: #ecf0f1; color: #2c3e50; font: 9pt 'Arial'; padding: 2px; }"));
    translation_status_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    translation_status_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    WidgetFactory::make_status_line(translation_status_label);
    layout->addWidget(translation_status_label);

    // 5. Speech.
    setup_tts_controls(this);
    layout->addStretch(1);

    // The combo boxes use activated, which fires for a user's choice and not for setCurrentIndex.
    // Code that moves a box therefore has to update the manager itself, as the auto-detect handler
    // below and swap_languages do.
    connect(translation_provider_combo, &QComboBox::activated, this, [this] { translator_.provider = chosen_provider(); });
    connect(source_lang_combo, &QComboBox::activated, this, &TranslationTab::on_source_chosen);
    connect(target_lang_combo, &QComboBox::activated, this, &TranslationTab::on_target_chosen);
    connect(save_history_check, &QCheckBox::toggled, this, [this](bool on) { translator_.save_history_var = on; });
    // Ticking the box moves the source back to detection. Unticking it changes the flag and leaves
    // the source language as it was.
    connect(auto_detect_check, &QCheckBox::toggled, this, [this](bool on) {
        translator_.auto_detect = on;
        // Detection is the source box's first entry.
        if (on && source_lang_combo->currentIndex() != 0) {
            source_lang_combo->setCurrentIndex(0);
            translator_.source_lang = QStringLiteral("auto");
        }
    });
    connect(translate_btn, &QPushButton::clicked, this, &TranslationTab::translate_text_action);
    connect(swap_btn, &QPushButton::clicked, this, &TranslationTab::swap_languages);
    connect(clear_btn, &QPushButton::clicked, this, &TranslationTab::clear_translation_text);
    connect(translate_subtitle_btn, &QPushButton::clicked, this, &TranslationTab::translate_subtitle_file_action);
    connect(translate_title_btn, &QPushButton::clicked, this, &TranslationTab::translate_video_title_action);
    connect(history_btn, &QPushButton::clicked, this, &TranslationTab::show_translation_history);
    // With the filters in place, eventFilter sees the keys of both boxes before the boxes handle
    // them.
    source_text->installEventFilter(this);
    target_text->installEventFilter(this);
}

// Needs a parent that already has a layout, since the finished group is added to it. The status
// label must exist before set_speech_status is called, because that function writes to it
// directly.
void TranslationTab::setup_tts_controls(QWidget *parent_frame)
{
    auto *frame = WidgetFactory::named(new QGroupBox(parent_frame), "speech_group", "speech");
    auto *frame_layout = new QVBoxLayout(frame);
    frame_layout->setContentsMargins(8, 2, 8, 2);
    frame_layout->setSpacing(2);
    const QString label_style = QStringLiteral("QLabel { font: 10pt 'Arial'; }");

    auto *sliders = new QHBoxLayout();
    const auto slider = [frame](const char *name, const char *key, int low, int high, int value) {
        auto *made = WidgetFactory::named(new QSlider(Qt::Horizontal, frame), name, key);
        made->setRange(low, high);
        made->setValue(value);
        made->setFixedWidth(100);
        return made;
    };
    volume_slider = slider("volume_slider", "volume", 0, 100, 80);
    speed_slider = slider("speed_slider", "speed_speech", 50, 300, 150);
    sliders->addWidget(WidgetFactory::make_label(frame, "volume_label", "volume", label_style));
    sliders->addWidget(volume_slider);
    sliders->addSpacing(10);
    sliders->addWidget(WidgetFactory::make_label(frame, "speed_label", "speed_speech", label_style));
    sliders->addWidget(speed_slider);
    sliders->addStretch(1);
    frame_layout->addLayout(sliders);

    speak_translation_btn = WidgetFactory::make_button(frame, "speak_translation_btn", "speak_translation", "#3498db", 10, 15);
    speak_original_btn = WidgetFactory::make_button(frame, "speak_original_btn", "speak_original", "#9b59b6", 10, 15);
    stop_speech_btn = WidgetFactory::make_button(frame, "stop_speech_btn", "stop", "#e74c3c", 10, 10);
    frame_layout->addLayout(row_of({speak_translation_btn, speak_original_btn, stop_speech_btn}));

    tts_status_label = WidgetFactory::named(new QLabel(frame), "tts_status_label");
    // It may quote a service's or the audio system's own words.
    tts_status_label->setTextFormat(Qt::PlainText);
    tts_status_label->setWordWrap(true);
    set_speech_status(orvex::tr("Ready"), "#27ae60");
    frame_layout->addWidget(tts_status_label);
    parent_frame->layout()->addWidget(frame);

    // The sliders got their values before valueChanged was connected, so the starting volume of 80
    // and speed of 150 are handed over here. Without this the speech manager would not match the
    // sliders until they were moved.
    speech_.set_volume(volume_slider->value());
    speech_.set_speed(speed_slider->value());
    connect(volume_slider, &QSlider::valueChanged, this, [this](int value) { speech_.set_volume(value); });
    connect(speed_slider, &QSlider::valueChanged, this, [this](int value) { speech_.set_speed(value); });
    connect(speak_translation_btn, &QPushButton::clicked, this, &TranslationTab::speak_translation);
    connect(speak_original_btn, &QPushButton::clicked, this, &TranslationTab::speak_original);
    connect(stop_speech_btn, &QPushButton::clicked, this, &TranslationTab::stop_speech);
}

// Handles a shortcut in two steps. Accepting ShortcutOverride makes Qt deliver the key to the box
// as an ordinary KeyPress instead of firing a window shortcut, and the KeyPress branch then does
// the work. Both branches must test for the same keys: one accepted in the first and missing from
// the second would go to the text box as plain input.
bool TranslationTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != source_text && watched != target_text)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // The box's own keys win over the window's (Ctrl+S stops playback there).
        const auto *key = static_cast<QKeyEvent *>(event);
        if (is_key(key, Qt::Key_S) || (watched == source_text && is_return(key))) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (is_key(key, Qt::Key_S)) {
            // Ctrl+S reads aloud the box that has the keyboard, while Ctrl+Return translates from
            // the source box alone.
            if (watched == source_text)
                speak_original();
            else
                speak_translation();
            return true;
        }
        if (watched == source_text && is_return(key)) {
            translate_text_action();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Index 0 is the detection entry, and a negative index is treated like it. A definite language
// contradicts automatic detection, so choosing one also unticks the check box.
void TranslationTab::on_source_chosen(int index)
{
    translator_.source_lang = index <= 0 ? QStringLiteral("auto") : source_lang_combo->itemData(index).toString();
    if (index > 0 && auto_detect_check->isChecked()) {
        // The blocker keeps toggled from being emitted, so the connected handler does not run and
        // the manager's flag has to be cleared by hand below.
        const QSignalBlocker quiet(auto_detect_check);
        auto_detect_check->setChecked(false);
        translator_.auto_detect = false;
    }
}

void TranslationTab::on_target_chosen(int index)
{
    if (index >= 0)
        translator_.target_lang = target_lang_combo->itemData(index).toString();
}

// Finds the entry by its stored code. A code the box does not hold gives index -1 and leaves the
// current choice alone, so a caller must read the box afterwards to learn what is really selected.
void TranslationTab::select_language(QComboBox *box, const QString &code)
{
    const int index = box->findData(code);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// Each call that sets this to true needs a later one that sets it to false, or the button stays
// disabled with its "translating" caption.
void TranslationTab::set_busy(bool busy)
{
    translate_btn->setEnabled(!busy);
    translate_btn->setText(TextFormat::caption(orvex::tr(busy ? "translating" : "translate")));
}

// Takes the trimmed source text, so a box with nothing but blanks counts as empty. The busy state
// is set before the manager is called, so that a result can never be followed by a late switch to
// busy. It ends in the result callback, or right here when the manager reports that nothing was
// started.
void TranslationTab::translate_text_action()
{
    const QString text = source_text->toPlainText().trimmed();
    if (text.isEmpty()) {
        QMessageBox::warning(app_.root, orvex::tr("warning"), orvex::tr("enter_text_to_translate"));
        return;
    }
    set_busy(true);
    translation_status_label->setText(orvex::tr("translating_status"));
    const bool started = translator_.translate_text(
        text, translator_.source_lang, translator_.target_lang, chosen_provider(),
        [self = QPointer<TranslationTab>(this)](const QString &result) {
            if (!self)
                return;
            self->target_text->setPlainText(result);
            self->translation_status_label->setText(orvex::tr("translation_completed"));
            self->set_busy(false);
            Q_EMIT self->translation_shown();
        });
    if (!started)
        set_busy(false);
}

// Swaps by code. With source "en" and target "ar" the result is "ar" to "en". With source "auto",
// target "ar" and a text guessed as English it is the same, since the guess stands in for the
// missing source.
void TranslationTab::swap_languages()
{
    const QString old_source = translator_.source_lang;
    const QString old_target = translator_.target_lang;
    QString new_target = old_source;
    if (old_source == QLatin1String("auto")) {
        // The target list has no detection entry: the language the text seems to be in takes its place.
        new_target = TextToSpeechManager::guess_language(source_text->toPlainText());
        // A guess equal to the old target would put the same language on both sides. Target "ar"
        // with a text guessed as "ar" therefore becomes "ar" to "en", and target "en" with a text
        // guessed as "en" becomes "en" to "ar".
        if (new_target == old_target)
            new_target = old_target == QLatin1String("en") ? QStringLiteral("ar") : QStringLiteral("en");
    }
    select_language(source_lang_combo, old_target);
    select_language(target_lang_combo, new_target);
    // The fields are read back from the boxes instead of being set from the codes above: if
    // select_language did not find a code, its box kept the old entry, and the manager must agree
    // with what is shown.
    translator_.source_lang = source_lang_combo->currentData().toString();
    translator_.target_lang = target_lang_combo->currentData().toString();
    // The source is now a definite language, so detection is switched off in the same way as in
    // on_source_chosen.
    if (auto_detect_check->isChecked()) {
        const QSignalBlocker quiet(auto_detect_check);
        auto_detect_check->setChecked(false);
        translator_.auto_detect = false;
    }
    translation_status_label->setText(orvex::tr("languages_swapped"));
}

void TranslationTab::clear_translation_text()
{
    source_text->clear();
    target_text->clear();
    translation_status_label->setText(orvex::tr("cleared"));
}

void TranslationTab::translate_subtitle_file_action()
{
    const QString path = QFileDialog::getOpenFileName(
        app_.root, QStringLiteral("Choose SRT subtitle file"), app_.download_directory,
        QStringLiteral("Subtitle files (*.srt *.vtt *.ass);;All files (*)"));
    // The file chooser returns an empty path when the user cancels it.
    if (path.isEmpty())
        return;
    translate_subtitle_file(path);
}

// Opens a progress window and starts the run, then returns while the work goes on. The lambdas
// share the run's id and an "ended" flag, so that closing the window cancels a run in progress but
// not one that has already delivered its outcome.
void TranslationTab::translate_subtitle_file(const QString &path)
{
    auto *window = new QDialog(app_.root);
    window->setObjectName(QStringLiteral("subtitle_progress_window"));
    // Closing deletes the window together with its bar and label, which is why the callbacks check
    // a guarded pointer before using them.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(orvex::tr("translating_file_title"));
    window->resize(400, 150);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(WidgetFactory::named(new QLabel(window), "subtitle_progress_title", "translating_subtitle_file"),
                      0, Qt::AlignHCenter);
    auto *bar = WidgetFactory::make_progress_bar(window, "subtitle_progress_bar");
    bar->setFixedWidth(300);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    auto *percent = new QLabel(QStringLiteral("0%"), window);
    percent->setObjectName(QStringLiteral("subtitle_progress_percent"));
    layout->addWidget(percent, 0, Qt::AlignHCenter);
    auto *cancel = WidgetFactory::make_button(window, "subtitle_cancel_button", "cancel", "#e74c3c", 10);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    subtitle_progress_window = window;

    // The run lives only as long as its window: Cancel, the window's close
    // button, Escape and the window going away all stop it.
    auto run = std::make_shared<TranslationManager::FileRunId>(0);
    auto ended = std::make_shared<bool>(false);
    // Captures the manager and the shared values but not the tab or the window, so it can still
    // run while either is being destroyed. One window can trigger it twice, through finished and
    // then through destroyed.
    const auto stop = [translator = &translator_, run, ended] {
        if (!*ended && *run)
            translator->cancel_subtitle_file(*run);
    };
    connect(cancel, &QPushButton::clicked, window, &QDialog::reject);
    connect(window, &QDialog::finished, &translator_, stop);
    connect(window, &QObject::destroyed, &translator_, stop);

    // The bar and the label are children of the window, so this one guarded pointer answers for
    // all three.
    const QPointer<QDialog> shown(window);
    *run = translator_.translate_subtitle_file(
        path, translator_.source_lang, translator_.target_lang, chosen_provider(),
        [shown, bar, percent](double value) {
            if (!shown)
                return;
            // The bar takes whole numbers and drops the fraction, while the label keeps one
            // decimal: 42.7 shows as 42 on the bar and "42.7%" beside it.
            bar->setValue(int(value));
            percent->setText(QString::number(value, 'f', 1) + QLatin1Char('%'));
        },
        [self = QPointer<TranslationTab>(this), shown, ended](const TranslationManager::FileOutcome &outcome) {
            *ended = true;
            if (shown)
                shown->close();
            if (!self)
                return;
            QWidget *root = self->app_.root;
            // The order of the tests matters. A cancelled run gives just a status line, and a run
            // that used nothing but the word table gives a warning even if it is also marked ok.
            // The text field holds the saved path on success and the error message on failure.
            if (outcome.cancelled) {
                self->translation_status_label->setText(orvex::tr("subtitle_translation_cancelled"));
            } else if (outcome.word_table_only) {
                const QString offline_name = TranslationManager::provider_display_name(QStringLiteral("offline"));
                QMessageBox::warning(root, orvex::tr("warning"),
                                     TextFormat::fill(orvex::tr("subtitle_translation_word_table_only"),
                                                      {{QStringLiteral("provider"), TextFormat::isolate(offline_name)}}));
            } else if (outcome.ok) {
                QString text = TextFormat::fill(orvex::tr("subtitle_translated_saved_to"),
                                                {{QStringLiteral("path"), outcome.text}});
                // A mixed result is still a success, with a second paragraph giving the share, for
                // example 3 of 40 lines.
                if (outcome.word_table_lines > 0)
                    text += QStringLiteral("\n\n")
                            + TextFormat::fill(orvex::tr("subtitle_translation_partly_word_table"),
                                               {{QStringLiteral("count"), outcome.word_table_lines},
                                                {QStringLiteral("total"), outcome.text_lines}});
                QMessageBox::information(root, orvex::tr("success"), text);
            } else {
                QMessageBox::critical(root, orvex::tr("error"),
                                      TextFormat::fill(orvex::tr("file_translation_failed"), {{QStringLiteral("error"), outcome.text}}));
            }
            // The message boxes above run their own event loop, in which the tab may be destroyed,
            // so the pointer is checked a second time.
            if (self)
                Q_EMIT self->translation_shown();
        });
    window->show();
}

// Needs a video already loaded in the download tab. A missing download tab gives an empty map and
// so the same warning as no video.
void TranslationTab::translate_video_title_action()
{
    const QVariantMap info = app_.download_tab ? app_.download_tab->video_info : QVariantMap();
    if (info.isEmpty()) {
        QMessageBox::warning(app_.root, orvex::tr("warning"), orvex::tr("no_video_info_warning"));
        return;
    }
    const QString title = info.value(QStringLiteral("title")).toString();
    if (title.isEmpty()) {
        QMessageBox::warning(app_.root, orvex::tr("warning"), orvex::tr("no_video_title"));
        return;
    }
    // Code and display name are copied now, because the user may pick another target while the
    // title is being translated; the status and the history entry then still name the language
    // that was asked for.
    const QString target = translator_.target_lang;
    const QString target_shown = target_lang_combo->currentText();
    translation_status_label->setText(orvex::tr("translating_title"));
    translator_.translate_video_title(
        info, target, [self = QPointer<TranslationTab>(this), title, target, target_shown](const QVariantMap &result) {
            if (!self)
                return;
            // Falls back to the original title when the result holds no translation.
            const QString translated = result.value(QStringLiteral("title_translated"), title).toString();
            self->target_text->setPlainText(translated);
            self->translation_status_label->setText(
                TextFormat::fill(orvex::tr("title_translated_to"), {{QStringLiteral("target"), TextFormat::isolate(target_shown)}}));
            // A web translation is already in the history; an offline one is not.
            const QList<ordered_json> records = self->translator_.translation_history();
            // A record may lack the field or hold something other than a string, and both count as
            // different. The text is shortened with first_characters before comparing, since a
            // stored text longer than history_text_length would otherwise never equal the full
            // one.
            const auto same = [](const ordered_json &record, const char *name, const QString &text) {
                const auto found = record.find(name);
                return found != record.end() && found->is_string()
                       && QString::fromStdString(found->get<std::string>())
                              == TranslationManager::first_characters(text, TranslationManager::history_text_length);
            };
            // The newest record is the last in the list. An entry is added unless that record
            // matches in both the original and the translated text, which keeps one translation
            // from being listed twice in a row.
            if (records.isEmpty() || !same(records.last(), "original", title)
                || !same(records.last(), "translated", translated))
                self->translator_.add_to_history(title, translated, QStringLiteral("auto"), target);
            Q_EMIT self->translation_shown();
        });
}

void TranslationTab::show_translation_history()
{
    if (translator_.translation_history().isEmpty()) {
        QMessageBox::information(app_.root, orvex::tr("info"), orvex::tr("no_translations_history"));
        return;
    }
    auto *window = new TranslationHistoryWindow(translator_, app_.root);
    // The main window is the parent and owns the new window; this member merely follows the latest
    // one and turns null when it is destroyed.
    history_window = window;
    window->show();
}

void TranslationTab::speak_translation()
{
    speak(SpeechBox::Translation);
}

void TranslationTab::speak_original()
{
    speak(SpeechBox::Original);
}

// Shared by both speak buttons. The pressed button is disabled until speech fails, finishes or is
// stopped, and the two callbacks given to the manager cover the first two cases.
void TranslationTab::speak(SpeechBox which)
{
    const bool translation = which == SpeechBox::Translation;
    QPlainTextEdit *box = translation ? target_text : source_text;
    QPushButton *button = translation ? speak_translation_btn : speak_original_btn;
    const QString text = box->toPlainText().trimmed();
    if (text.isEmpty()) {
        QMessageBox::warning(app_.root, orvex::tr("warning"),
                             orvex::tr(translation ? "no_translated_text" : "no_original_text"));
        return;
    }
    set_speech_status(orvex::tr(translation ? "speaking" : "speaking_status"), "#f39c12");
    button->setEnabled(false);
    // Each box is read in its own language.
    const QString language = speech_language(translation ? translator_.target_lang : translator_.source_lang, text);
    const QPointer<TranslationTab> self(this);
    const QPointer<QPushButton> shown_button(button);
    speech_.speak(
        text, language,
        [self, shown_button](bool ok, const QString &message) {
            if (!self)
                return;
            if (!ok) {
                self->set_speech_status(QStringLiteral("❌ ") + message, "#e74c3c");
                if (shown_button)
                    shown_button->setEnabled(true);
                return;
            }
            if (self->speech_.last_speech_offline())
                self->set_speech_status(
                    TextFormat::fill(orvex::tr("speaking_offline_voice"),
                                     {{QStringLiteral("voice"), TextFormat::isolate_ltr(self->speech_.last_voice())}}),
                    "#f39c12");
        },
        [self, shown_button, translation] {
            if (!self)
                return;
            self->set_speech_status(orvex::tr(translation ? "completed" : "completed_status"), "#27ae60");
            if (shown_button)
                shown_button->setEnabled(true);
        });
}

// Enables both buttons because it does not keep track of which box was being read; enabling one
// that is already enabled changes nothing.
void TranslationTab::stop_speech()
{
    speech_.stop_speaking();
    set_speech_status(orvex::tr("stopped"), "#e74c3c");
    speak_translation_btn->setEnabled(true);
    speak_original_btn->setEnabled(true);
}

// All speech status changes go through here, so that the label and the signal's listeners get the
// same text.
void TranslationTab::set_speech_status(const QString &text, const char *colour)
{
    tts_status_label->setText(text);
    tts_status_label->setStyleSheet(QStringLiteral("QLabel { color: %1; font: 9pt 'Arial'; }").arg(QLatin1String(colour)));
    Q_EMIT speech_status_changed(text);
}

} // namespace orvex
