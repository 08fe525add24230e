/*
 * Shows the download queue as a table and steers the queue from the rows selected in it. A command
 * is a single QAction: its button triggers it and the context menu lists it, so both ways end in
 * the same method. The selection commands turn rows into record ids and go to the queue by id.
 * Changes in the model or in the selection come back through update_actions(), which enables the
 * actions and copies their state to the buttons. The limit box writes to the settings and to the
 * queue, and the queue's own limit signal writes back to the box.
 */
#include "downloads/DownloadsTab.h"

#include "app/Captions.h"
#include "app/Console.h"
#include "app/WidgetFactory.h"
#include "app/YouTubeDownloaderApp.h"
#include "downloads/DownloadListModel.h"
#include "downloads/DownloadProgressDelegate.h"
#include "downloads/DownloadQueue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "playback/PlayerControls.h"
#include "playback/SystemOpener.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex {

namespace {

// The columns' first widths, in average characters, after the title, which takes the rest.
constexpr int downloads_column_chars[] = {0, 13, 9, 12, 10, 8, 12};
// size_columns() indexes this array by column, so a column added to the model without a width here
// must fail to compile rather than read past the end.
static_assert(std::size(downloads_column_chars) == DownloadListModel::ColumnCount);

// A waiting record counts too, so a download can be held back before its turn comes.
bool downloads_can_pause(const DownloadRecord &record)
{
    return record.state == DownloadRecord::State::Waiting || record.running();
}

bool downloads_can_retry(const DownloadRecord &record)
{
    return record.state == DownloadRecord::State::Failed || record.state == DownloadRecord::State::Cancelled;
}

// Needs a recorded path besides the completed state. Whether the file is still on the disk is
// checked later, in play_row(), so enabling the actions costs no disk access.
bool downloads_can_play(const DownloadRecord &record)
{
    return record.state == DownloadRecord::State::Completed && !record.file.isEmpty();
}

} // namespace

// The order of the steps matters: the model exists before the view takes it, the actions before
// the buttons that trigger them, and all of them before the closing update_actions(), which
// dereferences each one.
DownloadsTab::DownloadsTab(YouTubeDownloaderApp &app, DownloadQueue &queue, QWidget *parent)
    : QWidget(parent),
      app_(app),
      queue_(queue),
      actions_timer_(new QTimer(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    downloads_model = new DownloadListModel(queue_, this);
    downloads_view = WidgetFactory::named(new QTableView(this), "downloads_view", "downloads_list");
    downloads_view->setModel(downloads_model);
    downloads_view->setItemDelegateForColumn(DownloadListModel::ProgressColumn,
                                             new DownloadProgressDelegate(downloads_view));
    // selectedRows() reports a row only when all its columns are selected, so selected_ids()
    // depends on whole rows being picked by a click on any cell.
    downloads_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    downloads_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    downloads_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    downloads_view->setAlternatingRowColors(true);
    downloads_view->setShowGrid(false);
    downloads_view->setWordWrap(false);
    downloads_view->setTextElideMode(Qt::ElideRight);
    downloads_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    downloads_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows of one fixed height: the view never measures a row, however long the list.
    QHeaderView *rows = downloads_view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // The header is hidden but still sets the row height: the text height plus 10 pixels, so a
    // 16-pixel font gives rows of 26.
    rows->setDefaultSectionSize(downloads_view->fontMetrics().height() + 10);
    QHeaderView *columns = downloads_view->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // Comes after the general mode, which applies to all sections and would overwrite this one.
    // The section must exist already, hence setModel() further up.
    columns->setSectionResizeMode(DownloadListModel::TitleColumn, QHeaderView::Stretch);
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    size_columns();
    layout->addWidget(downloads_view, 1);

    pause_action = make_action("pause_action", "downloads_pause", &DownloadsTab::pause_selected);
    resume_action = make_action("resume_action", "downloads_resume", &DownloadsTab::resume_selected);
    cancel_action = make_action("cancel_action", "downloads_cancel", &DownloadsTab::cancel_selected);
    retry_action = make_action("retry_action", "downloads_retry", &DownloadsTab::retry_selected);
    play_action = make_action("play_action", "downloads_play", &DownloadsTab::play_selected);
    open_folder_action =
        make_action("open_folder_action", "downloads_open_folder", &DownloadsTab::open_selected_folders);
    remove_action = make_action("remove_action", "downloads_remove", &DownloadsTab::remove_selected);
    pause_all_action = make_action("pause_all_action", "downloads_pause_all", &DownloadsTab::pause_all);
    resume_all_action = make_action("resume_all_action", "downloads_resume_all", &DownloadsTab::resume_all);

    // The click goes to the action's trigger() and not straight to the slot, so button and menu
    // entry share one path. A push button wired like this does not follow the enabled state of the
    // action; update_actions() copies it.
    const auto button = [this](const char *name, const char *key, const char *colour, QAction *action) {
        QPushButton *made = WidgetFactory::make_button(this, name, key, colour, 10);
        connect(made, &QPushButton::clicked, action, &QAction::trigger);
        return made;
    };
    downloads_pause_button = button("downloads_pause_button", "downloads_pause", "#d35400", pause_action);
    downloads_resume_button = button("downloads_resume_button", "downloads_resume", "#27ae60", resume_action);
    downloads_cancel_button = button("downloads_cancel_button", "downloads_cancel", "#e74c3c", cancel_action);
    downloads_retry_button = button("downloads_retry_button", "downloads_retry", "#FF9800", retry_action);
    downloads_play_button = button("downloads_play_button", "downloads_play", "#2ecc71", play_action);
    downloads_open_folder_button =
        button("downloads_open_folder_button", "downloads_open_folder", "#3498db", open_folder_action);
    downloads_remove_button = button("downloads_remove_button", "downloads_remove", "#7f8c8d", remove_action);
    downloads_pause_all_button =
        button("downloads_pause_all_button", "downloads_pause_all", "#d35400", pause_all_action);
    downloads_resume_all_button =
        button("downloads_resume_all_button", "downloads_resume_all", "#27ae60", resume_all_action);

    // The row's actions, then what is done with a finished file, then the whole list.
    auto *buttons = new QGridLayout();
    buttons->setHorizontalSpacing(8);
    buttons->setVerticalSpacing(6);
    const QList<QList<QPushButton *>> button_rows{
        {downloads_pause_button, downloads_resume_button, downloads_cancel_button, downloads_retry_button},
        {downloads_play_button, downloads_open_folder_button, downloads_remove_button},
        {downloads_pause_all_button, downloads_resume_all_button}};
    for (int row = 0; row < button_rows.size(); ++row) {
        for (int column = 0; column < button_rows[row].size(); ++column)
            buttons->addWidget(button_rows[row][column], row, column);
    }

    downloads_limit_label = WidgetFactory::named(new QLabel(this), "downloads_limit_label", "downloads_limit");
    downloads_limit_spin = WidgetFactory::named(new QSpinBox(this), "downloads_limit_spin", "downloads_limit");
    downloads_limit_spin->setRange(LanguageManager::min_simultaneous_downloads,
                                   LanguageManager::max_simultaneous_downloads);
    // Set before valueChanged is connected below, so showing the stored number does not store it
    // again. The box clamps a number outside its range.
    downloads_limit_spin->setValue(lang().simultaneous_downloads());
    downloads_limit_spin->setLayoutDirection(Qt::LeftToRight);
    downloads_limit_label->setBuddy(downloads_limit_spin);
    auto *limit_row = new QHBoxLayout();
    limit_row->addWidget(downloads_limit_label);
    limit_row->addWidget(downloads_limit_spin);
    limit_row->addStretch(1);
    // The third row has buttons in columns 0 and 1 only, so the limit takes the free columns 2 and
    // 3. A third button in that row would land on top of it.
    buttons->addLayout(limit_row, 2, 2, 1, 2);
    layout->addLayout(buttons);

    // Gathers bursts of model signals. A 0 ms timer fires once control is back in the event loop,
    // and start() on a waiting timer only restarts it, so 50 dataChanged signals in one go end in
    // one update_actions().
    actions_timer_->setSingleShot(true);
    actions_timer_->setInterval(0);
    connect(actions_timer_, &QTimer::timeout, this, &DownloadsTab::update_actions);
    const auto soon = [this] { actions_timer_->start(); };
    connect(downloads_model, &QAbstractItemModel::dataChanged, this, soon);
    connect(downloads_model, &QAbstractItemModel::rowsInserted, this, soon);
    connect(downloads_model, &QAbstractItemModel::rowsRemoved, this, soon);
    connect(downloads_model, &QAbstractItemModel::modelReset, this, soon);
    // The view got this selection model from setModel() above. Setting another model later would
    // bring a new selection model, and this connection would have to be made again.
    connect(downloads_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DownloadsTab::update_actions);
    connect(downloads_view, &QWidget::customContextMenuRequested, this, &DownloadsTab::show_context_menu);
    connect(downloads_view, &QAbstractItemView::doubleClicked, this, &DownloadsTab::on_double_click);
    connect(downloads_limit_spin, &QSpinBox::valueChanged, this, &DownloadsTab::on_limit_changed);
    // The download settings dialog sets the same number.
    connect(&queue_, &DownloadQueue::limit_changed, this, [this](int limit) {
        // Without the blocker, setValue() would emit valueChanged and on_limit_changed() would
        // hand the number back to the queue that has just announced it.
        const QSignalBlocker quiet(downloads_limit_spin);
        downloads_limit_spin->setValue(limit);
    });

    update_actions();
}

// Makes an action owned by the tab and records it with its key, so that update_texts() can set its
// caption again. The key is kept as a bare pointer, so it must live as long as the tab; the string
// literals passed by the constructor do.
QAction *DownloadsTab::make_action(const char *name, const char *key, void (DownloadsTab::*slot)())
{
    auto *action = new QAction(TextFormat::caption(orvex::tr(key)), this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, slot);
    action_texts_.append({action, key});
    return action;
}

// The selection model promises no order, hence the sort: rows picked as 5, 2, 4 come back as the
// ids of rows 2, 4, 5.
QList<quint64> DownloadsTab::selected_ids() const
{
    QModelIndexList selected = downloads_view->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QList<quint64> ids;
    ids.reserve(selected.size());
    for (const QModelIndex &index : std::as_const(selected)) {
        // An id of 0 is taken as no record and left out, so callers can rely on ids that are not
        // zero.
        if (const quint64 id = downloads_model->id_at(index.row()))
            ids.append(id);
    }
    return ids;
}

// Updates the actions directly at the end instead of waiting for the timer, so they match the
// queue when the command returns. The template can be defined here because its callers are all in
// this file.
template <typename Action>
void DownloadsTab::for_each_selected(Action action)
{
    // The ids first: an action may move rows (a removal) or change them.
    for (const quint64 id : selected_ids())
        action(id);
    update_actions();
}

// Hands over the whole selection, not just the rows that can be paused. The action is enabled as
// soon as one row qualifies, so with a running and a completed row selected, the queue's pause()
// is called for both. The same holds for resuming, cancelling and retrying.
void DownloadsTab::pause_selected()
{
    for_each_selected([this](quint64 id) { queue_.pause(id); });
}

void DownloadsTab::resume_selected()
{
    for_each_selected([this](quint64 id) { queue_.resume(id); });
}

void DownloadsTab::cancel_selected()
{
    for_each_selected([this](quint64 id) { queue_.cancel(id); });
}

void DownloadsTab::retry_selected()
{
    for_each_selected([this](quint64 id) { queue_.retry(id); });
}

void DownloadsTab::remove_selected()
{
    for_each_selected([this](quint64 id) { queue_.remove(id); });
}

void DownloadsTab::pause_all()
{
    queue_.pause_all();
    update_actions();
}

void DownloadsTab::resume_all()
{
    queue_.resume_all();
    update_actions();
}

// Opens a folder once however many selected rows share it: three files in one folder and one in
// another give two calls. Each call answers through its callback, where an empty error means
// success, and folder_open_handled() follows in both cases.
void DownloadsTab::open_selected_folders()
{
    QStringList folders;
    for (const quint64 id : selected_ids()) {
        const DownloadRecord *record = queue_.find(id);
        if (record && !record->folder.isEmpty() && !folders.contains(record->folder))
            folders.append(record->folder);
    }
    // A second pass, so that no record pointer is held while the openers run. The error box has an
    // event loop of its own, in which the queue may change.
    for (const QString &folder : std::as_const(folders)) {
        SystemOpener::open_path(folder, this, [this](const QString &error) {
            if (!error.isEmpty()) {
                Console::line(QStringLiteral("❌ Cannot open folder: ") + error);
                QMessageBox::critical(this, orvex::tr("error"), orvex::tr("cannot_open_folder") + error);
            }
            Q_EMIT folder_open_handled();
        });
    }
}

// Passes over rows that cannot be played: with a failed row first and two completed ones after it,
// the second row is played and the loop ends. The id is turned back into a row because play_row()
// works by row, as a double click does.
void DownloadsTab::play_selected()
{
    for (const quint64 id : selected_ids()) {
        const DownloadRecord *record = queue_.find(id);
        if (record && downloads_can_play(*record)) {
            play_row(queue_.row_of(id));
            return;
        }
    }
}

// Tests the record itself, because a double click arrives here for a row in any state, whatever
// the play action shows. The range test stands first since at() is called with the row right after
// it.
void DownloadsTab::play_row(int row)
{
    if (row < 0 || row >= queue_.count() || !downloads_can_play(queue_.at(row)))
        return;
    // A copy of the path, not a reference into the record: the message box below runs an event
    // loop, and the record may change or go meanwhile.
    const QString file = queue_.at(row).file;
    if (!QFileInfo(file).isFile()) {
        // Moved or deleted since it was downloaded.
        const QString error = orvex::tr("file_not_found") + QStringLiteral(": ")
                              + TextFormat::isolate_ltr(QDir::toNativeSeparators(file));
        QMessageBox::critical(this, orvex::tr("error"),
                              TextFormat::fill(orvex::tr("cannot_play_file"), {{QStringLiteral("error"), error}}));
        return;
    }
    if (app_.player_controls)
        app_.player_controls->play_media(file);
}

void DownloadsTab::on_double_click(const QModelIndex &index)
{
    if (index.isValid())
        play_row(index.row());
}

// If the queue answers with limit_changed, the handler in the constructor sets the box with its
// signals blocked, so the two do not call each other in a circle.
void DownloadsTab::on_limit_changed(int limit)
{
    lang().set_simultaneous_downloads(limit);
    queue_.set_limit(limit);
}

// An action on the selection is enabled when at least one selected record qualifies, not when all
// do: a running and a failed row together enable both pausing and retrying. Ids without a record
// are skipped. With nothing selected, only the two actions on the whole list can be enabled.
void DownloadsTab::update_actions()
{
    bool pause = false, resume = false, cancel = false, retry = false, play = false, open = false;
    const QList<quint64> ids = selected_ids();
    for (const quint64 id : ids) {
        const DownloadRecord *record = queue_.find(id);
        if (!record)
            continue;
        pause = pause || downloads_can_pause(*record);
        resume = resume || record->state == DownloadRecord::State::Paused;
        cancel = cancel || record->unfinished();
        retry = retry || downloads_can_retry(*record);
        play = play || downloads_can_play(*record);
        open = open || !record->folder.isEmpty();
    }
    bool any_paused = false;
    for (int row = 0; row < queue_.count() && !any_paused; ++row)
        any_paused = queue_.at(row).state == DownloadRecord::State::Paused;
    // Removal asks for a selection and nothing else, whatever the state of its rows. The last two
    // entries look at the whole queue and ignore the selection.
    const std::pair<QAction *, bool> states[] = {
        {pause_action, pause},
        {resume_action, resume},
        {cancel_action, cancel},
        {retry_action, retry},
        {play_action, play},
        {open_folder_action, open},
        {remove_action, !ids.isEmpty()},
        {pause_all_action, queue_.active_count() > 0},
        {resume_all_action, any_paused},
    };
    for (const auto &[action, enabled] : states)
        action->setEnabled(enabled);
    const std::pair<QPushButton *, QAction *> buttons[] = {
        {downloads_pause_button, pause_action},
        {downloads_resume_button, resume_action},
        {downloads_cancel_button, cancel_action},
        {downloads_retry_button, retry_action},
        {downloads_play_button, play_action},
        {downloads_open_folder_button, open_folder_action},
        {downloads_remove_button, remove_action},
        {downloads_pause_all_button, pause_all_action},
        {downloads_resume_all_button, resume_all_action},
    };
    // Must follow the loop over the actions, as it copies the state they have just been given.
    for (const auto &[button, action] : buttons)
        button->setEnabled(action->isEnabled());
}

void DownloadsTab::show_context_menu(const QPoint &position)
{
    if (open_menu_)
        open_menu_->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("downloads_menu"));
    // The menu deletes itself after closing, and open_menu_, a QPointer, then becomes null by
    // itself. The actions belong to the tab, so they outlive each menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A timer started by a model change may still be waiting, so the state is brought up to date
    // before the entries are shown.
    update_actions();
    menu->addActions({pause_action, resume_action, cancel_action, retry_action});
    menu->addSeparator();
    menu->addActions({play_action, open_folder_action, remove_action});
    menu->addSeparator();
    menu->addActions({pause_all_action, resume_all_action});
    open_menu_ = menu;
    // The view reports the position in its viewport's coordinates; mapping it through the view
    // itself would be off by the height of the header. popup() returns at once, so the menu is
    // still open when this method ends.
    menu->popup(downloads_view->viewport()->mapToGlobal(position));
}

// Takes the larger of two widths: the column's entry times the average character width, or the
// translated heading plus 24 pixels. An entry of 13 with 7-pixel characters gives 91, unless the
// heading is wider than 67. The title column is left out because it stretches. Each call replaces
// widths the user has dragged.
void DownloadsTab::size_columns()
{
    // Wide enough for its heading in the language in use, however short its figures.
    const int char_width = downloads_view->fontMetrics().averageCharWidth();
    const QFontMetrics heading(downloads_view->horizontalHeader()->font());
    for (int column = DownloadListModel::TitleColumn + 1; column < DownloadListModel::ColumnCount; ++column) {
        const QString title = DownloadListModel::column_title(DownloadListModel::Column(column));
        downloads_view->setColumnWidth(
            column, std::max(downloads_column_chars[column] * char_width, heading.horizontalAdvance(title) + 24));
    }
}

void DownloadsTab::update_texts()
{
    for (const ActionText &entry : std::as_const(action_texts_))
        entry.action->setText(TextFormat::caption(orvex::tr(entry.key)));
    downloads_model->retranslate();
    // The headings may be longer or shorter in the new language, so the widths are measured again.
    size_columns();
}

} // namespace orvex
