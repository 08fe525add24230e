/*
 * Runs searches and fills the list with cards. run_search() ends any earlier search, empties the
 * list and starts search_run_; the results go into pending_, and render_pending() turns them into
 * cards a batch at a time, driven by a timer. Pictures wait in waiting_thumbnails_ until the last
 * card stands. clear_results() therefore has to empty both queues and stop the timer as well as
 * remove the cards, or leftovers of one search would show up in the next. Clicks on cancel, and
 * what is to happen with a new card, are left to listeners of cancel_requested and card_added.
 */
#include "search/SearchTab.h"

#include "app/Captions.h"
#include "app/ClickableLabel.h"
#include "app/Console.h"
#include "app/EditOperations.h"
#include "app/WidgetFactory.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "i18n/Catalogue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "search/SearchCardText.h"
#include "search/SearchQuery.h"
#include "search/SearchResultCard.h"
#include "search/SearchRun.h"
#include "search/ThumbnailQueue.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace orvex {

namespace {

// Cards built per turn of the event loop: a search of 100 results fills the
// list in a few short steps instead of one long stall.
constexpr int cards_per_turn = 12;

} // namespace

SearchTab::SearchTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app),
      search_run_(new SearchRun(this)),
      thumbnails_(new ThumbnailQueue(this)),
      render_timer_(new QTimer(this))
{
    // Kept in both languages so that is_placeholder() also recognises the hint of the language not
    // in use.
    if (const Catalogue::Entry *placeholder = lang().translations().find(u"search_placeholder")) {
        search_placeholder_ar = placeholder->ar;
        search_placeholder_en = placeholder->en;
    }
    build_layout();

    // An interval of 0 fires once per pass of the event loop, so clicks and repaints get their
    // turn between two batches.
    render_timer_->setInterval(0);
    connect(render_timer_, &QTimer::timeout, this, &SearchTab::render_pending);
    connect(search_run_, &SearchRun::results, this, [this](const SearchRun::Results &results) {
        Console::line(QStringLiteral("✅ Search found %1 results").arg(results.count));
        // The whole result is queued before any card is built, because render_search_card() takes
        // an empty queue as the sign of the last card.
        for (const QVariantMap &entry : results.entries)
            pending_.enqueue(entry);
        search_status_lbl->setText(orvex::tr("found_results") + u' ' + TextFormat::isolate(QString::number(results.count)) +
                                   u' ' + orvex::tr("from_platform") + u' ' + TextFormat::isolate(platform_));
        // The button is usable again before the cards are built; a search started meanwhile drops
        // the rest through clear_results().
        search_finished();
        render_pending();
    });
    // The console gets the whole error, the status line its first 100 characters. No cards_shown
    // follows a failed search.
    connect(search_run_, &SearchRun::failed, this, [this](const QString &error) {
        Console::line(QStringLiteral("❌ Search error: ") + error);
        search_status_lbl->setText(orvex::tr("search_error") + QStringLiteral(": ") + error.left(100));
        search_finished();
    });
}

SearchTab::~SearchTab() = default;

void SearchTab::build_layout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(5);

    // 1. Folder row: cancel and change-folder on the left, the folder on the right.
    auto *folder_row = new QHBoxLayout();
    search_cancel_btn = WidgetFactory::make_button(this, "search_cancel_btn", "cancel_download", "#e74c3c");
    search_cancel_btn->setEnabled(false);
    search_change_folder_btn = WidgetFactory::make_button(this, "search_change_folder_btn", "change_folder", "#3498db");
    auto *path_label = WidgetFactory::named(new ClickableLabel(this), "search_path_lbl");
    path_label->setCursor(Qt::PointingHandCursor);
    path_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    path_label->setStyleSheet(QStringLiteral("QLabel { color: blue; font: bold 9pt 'Arial'; }"));
    path_label->setMinimumWidth(0);
    // With Ignored the folder text asks for no width of its own. Otherwise the label could not
    // shrink below its text, and the shortening in update_dir_label() would work against its own
    // result.
    path_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path_label->on_click = [this] {
        if (app_.download_tab)
            app_.download_tab->open_download_directory();
    };
    search_path_lbl = path_label;
    // The text depends on the label's width, which is not settled until the layout has run, so
    // each resize rebuilds it.
    search_path_lbl->installEventFilter(this);
    folder_row->addWidget(search_cancel_btn);
    folder_row->addWidget(search_change_folder_btn);
    folder_row->addWidget(search_path_lbl, 1);
    outer->addLayout(folder_row);

    // 2. Search row: paste on the left, the entry on the right.
    auto *search_row = new QHBoxLayout();
    search_paste_btn = WidgetFactory::make_button(this, "search_paste_btn", "paste", "#8e44ad", 12);
    search_entry = WidgetFactory::named(new QLineEdit(this), "search_entry", "search_field");
    search_entry->setPlaceholderText(orvex::tr("search_placeholder"));
    // From the edge where reading starts: left in a left-to-right window, right in a mirrored one.
    search_entry->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    search_entry->setStyleSheet(QStringLiteral("QLineEdit { font: 11pt 'Arial'; }"));
    search_entry->setMinimumWidth(search_entry->fontMetrics().averageCharWidth() * 40);
    EditOperations::install_context_menu(search_entry);
    search_row->addWidget(search_paste_btn);
    search_row->addWidget(search_entry, 1);
    outer->addLayout(search_row);

    // 3. Options row: the search button, then each box after its label in reading order.
    auto *options_row = new QHBoxLayout();
    search_btn = WidgetFactory::make_button(this, "search_btn", "search_now", "#3498db", 12);
    search_count_label = WidgetFactory::make_label(this, "search_count_label", "results_count", QString());
    search_count_combo = WidgetFactory::named(new QComboBox(this), "search_count_combo", "results_count");
    search_count_combo->addItems(SearchQuery::counts());
    search_count_combo->setCurrentText(SearchQuery::default_count());
    search_platform_label = WidgetFactory::make_label(this, "search_platform_label", "platform", QString());
    search_platform_combo = WidgetFactory::named(new QComboBox(this), "search_platform_combo", "platform");
    search_platform_combo->addItems(SearchQuery::platforms());
    search_platform_combo->setCurrentText(SearchQuery::default_platform());
    search_count_label->setBuddy(search_count_combo);
    search_platform_label->setBuddy(search_platform_combo);
    options_row->addWidget(search_btn);
    options_row->addStretch(1);
    options_row->addWidget(search_count_label);
    options_row->addWidget(search_count_combo);
    options_row->addSpacing(12);
    options_row->addWidget(search_platform_label);
    options_row->addWidget(search_platform_combo);
    outer->addLayout(options_row);

    // 4. Progress of a result's download.
    auto *progress_row = new QHBoxLayout();
    search_progress_bar = WidgetFactory::make_progress_bar(this, "search_progress_bar");
    search_progress_label = WidgetFactory::named(new QLabel(QStringLiteral("0%"), this), "search_progress_label");
    search_progress_label->setStyleSheet(QStringLiteral("QLabel { font: bold 11pt 'Arial'; color: #e74c3c; }"));
    search_progress_label->setMinimumWidth(search_progress_label->fontMetrics().horizontalAdvance(QStringLiteral("100.0%")));
    search_progress_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progress_row->addWidget(search_progress_bar, 1);
    progress_row->addWidget(search_progress_label);
    outer->addLayout(progress_row);

    // 5. Status line.
    search_status_lbl = WidgetFactory::make_label(
        this, "search_status_lbl", "status_ready_search",
        QStringLiteral("QLabel { font: bold 11pt 'Arial'; background: #ecf0f1; padding: 2px; }"));
    search_status_lbl->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    search_status_lbl->setMinimumWidth(0);
    search_status_lbl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    WidgetFactory::make_status_line(search_status_lbl);
    outer->addWidget(search_status_lbl);

    // 6. The result list.
    search_results_canvas = WidgetFactory::named(new QScrollArea(this), "search_results_canvas", "search_results");
    // The frame follows the viewport's width, so the horizontal bar can stay off. The vertical bar
    // is on from the start so that the cards' width does not jump when the list outgrows the view.
    search_results_canvas->setWidgetResizable(true);
    search_results_canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    search_results_canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    search_results_frame = new QWidget(search_results_canvas);
    search_results_frame->setObjectName(QStringLiteral("search_results_frame"));
    search_results_frame->setAutoFillBackground(true);
    QPalette white = search_results_frame->palette();
    white.setColor(QPalette::Window, Qt::white);
    search_results_frame->setPalette(white);
    results_layout_ = new QVBoxLayout(search_results_frame);
    results_layout_->setContentsMargins(0, 0, 0, 0);
    results_layout_->setSpacing(4);
    // This stretch must stay the last item: render_search_card() inserts at count() - 1, and
    // cards() skips it because it holds no widget.
    results_layout_->addStretch(1);
    search_results_canvas->setWidget(search_results_frame);
    outer->addWidget(search_results_canvas, 1);

    connect(search_btn, &QPushButton::clicked, this, &SearchTab::start_search);
    connect(search_entry, &QLineEdit::returnPressed, this, &SearchTab::on_search_enter);
    connect(search_paste_btn, &QPushButton::clicked, this, &SearchTab::paste_to_search);
    // Cancel concerns downloads, not the running search, and is only passed on. A running search
    // is cut short when run_search() starts another.
    connect(search_cancel_btn, &QPushButton::clicked, this, &SearchTab::cancel_requested);
    connect(search_change_folder_btn, &QPushButton::clicked, this, [this] {
        if (app_.download_tab)
            app_.download_tab->change_download_directory();
    });
    search_entry->setFocus();
}

bool SearchTab::is_placeholder(const QString &text) const
{
    return text == orvex::tr("search_placeholder") || text == search_placeholder_ar || text == search_placeholder_en;
}

// Enter in an empty field is ignored silently, while start_search() answers an empty field with a
// warning. The other language's placeholder passes the test here and gets that warning.
void SearchTab::on_search_enter()
{
    const QString text = search_entry->text().trimmed();
    if (text.isEmpty() || text == orvex::tr("search_placeholder"))
        return;
    start_search();
}

void SearchTab::start_search()
{
    const QString text = search_entry->text().trimmed();
    if (text.isEmpty() || is_placeholder(text)) {
        QMessageBox::warning(this, orvex::tr("warning"), orvex::tr("enter_search_text"));
        return;
    }
    run_search(text, search_count_combo->currentText(), search_platform_combo->currentText());
}

// The order matters: the old run is cancelled before the list is cleared, so that it cannot add to
// the emptied list, and the new one starts last, when the button and status line already say so.
void SearchTab::run_search(const QString &query, const QString &count, const QString &platform)
{
    // A search still running is ended: only the newest one's cards are shown.
    search_run_->cancel();
    clear_results();
    // Remembered for the result line, since the user may change the box while the search runs.
    platform_ = platform;
    search_btn->setEnabled(false);
    search_btn->setText(TextFormat::caption(orvex::tr("searching")));
    search_status_lbl->setText(orvex::tr("searching") + u' ' + TextFormat::isolate(platform) + QStringLiteral("..."));
    const QString address = SearchQuery::search_address(query, count, platform);
    search_run_->start(app_.ytdlp_exec_path, address);
}

void SearchTab::search_finished()
{
    search_btn->setEnabled(true);
    search_btn->setText(TextFormat::caption(orvex::tr("search_now")));
}

bool SearchTab::search_running() const
{
    return search_run_->is_running();
}

// The timer is stopped because a tick with an empty queue would report cards_shown. The picture
// queue is cleared before the cards go because the callbacks given to it hold bare card pointers.
void SearchTab::clear_results()
{
    pending_.clear();
    waiting_thumbnails_.clear();
    render_timer_->stop();
    thumbnails_->clear();
    // Collected first, since removing items while walking the layout would shift the indices.
    // Removed cards leave cards() at once, though deleteLater() keeps them alive until control is
    // back in the event loop.
    const QList<SearchResultCard *> old = cards();
    for (SearchResultCard *card : old) {
        results_layout_->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    search_results_canvas->verticalScrollBar()->setValue(0);
}

QList<SearchResultCard *> SearchTab::cards() const
{
    QList<SearchResultCard *> list;
    for (int i = 0; i < results_layout_->count(); ++i) {
        if (auto *card = qobject_cast<SearchResultCard *>(results_layout_->itemAt(i)->widget()))
            list.append(card);
    }
    return list;
}

// Builds one batch per call. The first call comes straight from the results handler and later ones
// from the timer: 100 results take nine calls, eight with 12 cards and a last one with 4. With no
// results the first call just arranges for cards_shown.
void SearchTab::render_pending()
{
    for (int i = 0; i < cards_per_turn && !pending_.isEmpty(); ++i)
        render_search_card(pending_.dequeue());
    if (pending_.isEmpty()) {
        render_timer_->stop();
        // Told once the last cards are on screen: Qt shows a widget added to
        // a visible list on the next pass of the event loop.
        QTimer::singleShot(0, this, &SearchTab::cards_shown);
    } else if (!render_timer_->isActive()) {
        render_timer_->start();
    }
}

SearchResultCard *SearchTab::render_search_card(const QVariantMap &entry)
{
    auto *card = new SearchResultCard(entry, search_results_frame);
    // Before the stretch that keeps the cards at the top.
    results_layout_->insertWidget(results_layout_->count() - 1, card);
    // Pictures are asked for once the whole list stands: the transfers would
    // otherwise compete with the building of the cards.
    const QUrl thumbnail = card->thumbnail_url();
    if (thumbnail.isValid() && !thumbnail.isEmpty())
        waiting_thumbnails_.append(card);
    // render_pending() takes the entry off the queue before this call, so the queue is already
    // empty while the last card is built. The test stands apart from the one above because the
    // last card may have no picture while earlier ones still wait.
    if (pending_.isEmpty())
        load_waiting_thumbnails();
    Q_EMIT card_added(card);
    return card;
}

void SearchTab::load_waiting_thumbnails()
{
    // Emptying the member first means each waiting card is asked for once, even if a load led back
    // here. A card deleted meanwhile reads as null and is skipped.
    const QList<QPointer<SearchResultCard>> waiting = std::exchange(waiting_thumbnails_, {});
    for (const QPointer<SearchResultCard> &card : waiting) {
        if (SearchResultCard *shown = card.data())
            thumbnails_->load(shown->thumbnail_url(), shown, [shown](const QImage &image) { shown->set_thumbnail(image); });
    }
}

// Replaces the field's content but starts no search; surrounding spaces stay until start_search()
// trims them. A clipboard without text changes nothing.
void SearchTab::paste_to_search()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    const QString text = (data && data->hasText()) ? data->text() : QString();
    if (text.isEmpty())
        return;
    search_entry->setText(text);
    search_status_lbl->setText(orvex::tr("link_pasted"));
}

void SearchTab::update_dir_label()
{
    // A long folder loses its middle rather than its end; the whole of it is the tooltip.
    const QString folder = QDir::toNativeSeparators(app_.download_directory);
    const QString prefix = orvex::tr("download_path") + u' ';
    const QFontMetrics metrics = search_path_lbl->fontMetrics();
    // What is left for the folder after the prefix and a margin of two average characters: a
    // 400-pixel label with a 90-pixel prefix and 7-pixel characters leaves 296. In a very narrow
    // label this falls below zero, hence the bound of 0 in the next step.
    const int room = search_path_lbl->width() - metrics.horizontalAdvance(prefix) - 2 * metrics.averageCharWidth();
    search_path_lbl->setText(prefix + TextFormat::isolate_ltr(metrics.elidedText(folder, Qt::ElideMiddle, std::max(room, 0))));
    search_path_lbl->setToolTip(folder);
}

// The resize is only watched: the event goes on to the base class, so the label still handles it.
bool SearchTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == search_path_lbl && event->type() == QEvent::Resize)
        update_dir_label();
    return QWidget::eventFilter(watched, event);
}

// Sets the texts again in the current language. The status line falls back to the ready text even
// during a search, while the button then keeps its searching caption. The folder label is rebuilt
// because a prefix of another length leaves different room.
void SearchTab::update_texts()
{
    search_entry->setPlaceholderText(orvex::tr("search_placeholder"));
    search_status_lbl->setText(orvex::tr("status_ready_search"));
    if (search_running())
        search_btn->setText(TextFormat::caption(orvex::tr("searching")));
    update_dir_label();
}

} // namespace orvex
