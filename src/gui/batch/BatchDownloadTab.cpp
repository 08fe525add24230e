/*
 * Builds the tab where a list of page addresses is typed or pasted and then started as one batch
 * run. The text box holds the list: pasting merges the clipboard into it through BatchLinks, and
 * starting reads the addresses back out of it. A start sets aside the addresses yt-dlp cannot
 * take, turns the type and quality into one selector for all rows, and hands the rows made by
 * DownloadGroup to the application's MultiItemJobs. From then on the run speaks to this tab only
 * through the batch_status signal, which writes straight into the status label.
 */
#include "batch/BatchDownloadTab.h"

#include "app/EditOperations.h"
#include "app/WidgetFactory.h"
#include "app/WindowDirection.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/DownloadGroup.h"
#include "batch/DownloadSettingsGroup.h"
#include "batch/BatchLinks.h"
#include "batch/MultiItemJobs.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "tools/YtdlpCommand.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orvex {

namespace {

// The quality labels, the first shown at start; the selector is a label's first word.
constexpr const char *quality_keys[] = {"best_quality", "bestvideo_only", "bestaudio_only", "worst_size"};

} // namespace

BatchDownloadTab::BatchDownloadTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    // The prompt is the label's: a title with the same words above it would say it twice.
    auto *links_group = WidgetFactory::named(new QGroupBox(this), "links_group");
    auto *links_layout = new QVBoxLayout(links_group);
    links_label = WidgetFactory::make_label(links_group, "links_label", "enter_links",
                                            QStringLiteral("QLabel { font: 11pt 'Arial'; }"));
    batch_links_text = WidgetFactory::named(new QPlainTextEdit(links_group), "batch_links_text", "enter_links");
    // One address a line, read from the left in either language.
    WindowDirection::keep_left_to_right({batch_links_text});
    batch_links_text->setStyleSheet(QStringLiteral("QPlainTextEdit { font: 10pt 'Arial'; }"));
    // An address has no spaces to wrap at, so breaking anywhere is allowed; otherwise a long one
    // would run out of the box sideways.
    batch_links_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    batch_links_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Room for eight lines plus 12 pixels: a line spacing of 16 gives 16 * 8 + 12 = 140. Longer
    // lists scroll.
    batch_links_text->setFixedHeight(batch_links_text->fontMetrics().lineSpacing() * 8 + 12);
    EditOperations::install_context_menu(batch_links_text);
    links_label->setBuddy(batch_links_text);
    links_layout->addWidget(links_label);
    links_layout->addWidget(batch_links_text);
    layout->addWidget(links_group);

    // The group creates and owns the type and quality widgets; the members below are plain
    // pointers to them, valid as long as the group, which is a child of this tab.
    auto *settings = new DownloadSettingsGroup(QStringLiteral("batch"), 25, false, this);
    type_label = settings->type_label;
    video_audio_radio = settings->video_audio_radio;
    audio_only_radio = settings->audio_only_radio;
    quality_label = settings->quality_label;
    batch_quality_combo = settings->quality_combo;
    // The group leaves its quality box empty, so this first call fills it. It has to come after
    // batch_quality_combo is set, because update_texts works on that pointer.
    update_texts();
    layout->addWidget(settings);

    auto *buttons = new QHBoxLayout();
    start_button = WidgetFactory::make_button(this, "batch_start_button", "start_download", "#27ae60", 10, 20);
    paste_button = WidgetFactory::make_button(this, "batch_paste_button", "paste_from_clipboard", "#3498db", 10, 20);
    clear_button = WidgetFactory::make_button(this, "batch_clear_button", "clear_all", "#e74c3c", 10, 15);
    buttons->addStretch(1);
    buttons->addWidget(start_button);
    buttons->addWidget(paste_button);
    buttons->addWidget(clear_button);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    batch_status_label = WidgetFactory::make_label(this, "batch_status_label", "ready_batch",
                                                   QStringLiteral("QLabel { font: 10pt 'Arial'; background: #ecf0f1; "
                                                                  "padding: 3px; }"));
    batch_status_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    batch_status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    WidgetFactory::make_status_line(batch_status_label);
    layout->addWidget(batch_status_label);
    layout->addStretch(1);

    connect(start_button, &QPushButton::clicked, this, &BatchDownloadTab::start_batch_download);
    connect(paste_button, &QPushButton::clicked, this, &BatchDownloadTab::paste_batch_links);
    connect(clear_button, &QPushButton::clicked, this, &BatchDownloadTab::clear_batch_links);
    // The connection is attempted once, here: the jobs object has to exist before the tab is
    // built, or the label gets no reports from the runs.
    if (app_.multi_item_jobs) {
        connect(app_.multi_item_jobs, &MultiItemJobs::batch_status, batch_status_label, &QLabel::setText);
    }
}

// Refills the box while keeping the choice by position, since the words themselves change with the
// language. The entries follow the order of quality_keys, so position 2 is "bestaudio_only" before
// and after.
void BatchDownloadTab::update_texts()
{
    // Read before clear(), which resets the index to -1. The first call finds an empty box, also
    // -1, and the maximum turns that into 0, the first label.
    const int current = std::max(0, batch_quality_combo->currentIndex());
    batch_quality_combo->clear();
    for (const char *key : quality_keys)
        batch_quality_combo->addItem(TextFormat::ordered(orvex::tr(key)));
    batch_quality_combo->setCurrentIndex(current);
}

QString BatchDownloadTab::batch_type() const
{
    return audio_only_radio->isChecked() ? QStringLiteral("audio") : QStringLiteral("video");
}

// The whole text is replaced with the merged list rather than added to, so the edit box also loses
// its undo history.
void BatchDownloadTab::paste_batch_links()
{
    const QString text = QApplication::clipboard()->text();
    // Also the case when the clipboard holds something other than text, such as an image. The list
    // stays as it was, and the explanation is cut to 30 characters for the one-line label.
    if (text.isEmpty()) {
        batch_status_label->setText(orvex::tr("paste_error") + QStringLiteral(": ")
                                    + orvex::tr("no_text_in_clipboard").left(30));
        return;
    }
    batch_links_text->setPlainText(BatchLinks::after_paste(batch_links_text->toPlainText(), text).join(u'\n'));
    batch_status_label->setText(orvex::tr("links_pasted"));
}

void BatchDownloadTab::clear_batch_links()
{
    batch_links_text->clear();
}

// Checks come before any change: with no text, no yt-dlp or not one usable address the method
// returns early and the list stays in the box to be corrected.
void BatchDownloadTab::start_batch_download()
{
    QWidget *window = app_.root;
    if (batch_links_text->toPlainText().trimmed().isEmpty()) {
        QMessageBox::warning(window, orvex::tr("warning"), orvex::tr("no_links"));
        return;
    }
    if (app_.ytdlp_exec_path.isEmpty()) {
        QMessageBox::critical(window, orvex::tr("error"), orvex::tr("ytdlp_not_installed_update"));
        return;
    }
    QStringList addresses;
    QStringList refused;
    for (const QString &address : BatchLinks::addresses(batch_links_text->toPlainText())) {
        // An empty result means the address is accepted.
        if (YtdlpCommand::check_address(address).isEmpty())
            addresses.append(address);
        else
            refused.append(address);
    }
    if (!refused.isEmpty()) {
        // An address yt-dlp would take for an option never reaches it; the user learns which.
        QMessageBox::warning(window, orvex::tr("warning"),
                             orvex::tr(YtdlpCommand::invalid_address_key()) + QStringLiteral("\n\n")
                                 + refused.join(u'\n'));
        // A mixed list goes on with what is left: of five addresses with two refused, three are
        // started and count is 3.
        if (addresses.isEmpty())
            return;
    }
    const int count = int(addresses.size());
    const bool audio = batch_type() == QLatin1String("audio");
    // The selector is taken from the label as shown, not from its position, so a change to the
    // wording of a quality label also reaches this call.
    const QString selector = BatchLinks::selector(audio, batch_quality_combo->currentText());
    batch_status_label->setText(TextFormat::fill(orvex::tr("preparing_batch"), {{QStringLiteral("count"), count}}));
    // Brings the notebook's first page forward before the run begins to report.
    app_.notebook->setCurrentIndex(0);
    app_.multi_item_jobs->start_batch_download_process(
        DownloadGroup::batch_rows(addresses, selector, audio, app_.download_directory));
    // Written after the rows are added, so it replaces any progress text sent during that call. A
    // run that has already ended reports its end through a queued call, which comes after this
    // line and is not overwritten.
    batch_status_label->setText(TextFormat::fill(orvex::tr("batch_started"), {{QStringLiteral("count"), count}}));
    // Refused addresses go with the rest; the warning above was where they were listed.
    batch_links_text->clear();
}

} // namespace orvex
