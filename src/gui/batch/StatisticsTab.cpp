/*
 * Shows download totals and a list of recent downloads, both read from the download manager once,
 * while the tab is being built. The totals are kept in a member so that update_texts can write
 * them again in another language without asking the manager. The rows are not reread later; after
 * construction they change only when the user confirms clearing, which also empties the stored
 * history.
 */
#include "batch/StatisticsTab.h"

#include "app/WidgetFactory.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/DownloadManager.h"
#include "batch/StatisticsText.h"
#include "i18n/LanguageManager.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvex {

namespace {

// A heading's translation key and the column's starting width in pixels.
struct StatisticsColumn
{
    const char *heading;
    int width;
};
// The order must match the texts given to each row in the constructor: title, time, size, status.
constexpr StatisticsColumn statistics_columns[] = {{"title", 250}, {"time", 120}, {"size", 100}, {"status", 80}};

} // namespace

// The figures are read before update_texts runs, because that call writes the totals label from
// them.
StatisticsTab::StatisticsTab(YouTubeDownloaderApp &app, QWidget *parent)
    : QWidget(parent),
      app_(app)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    clear_button = WidgetFactory::make_button(this, "clear_statistics_button", "clear_statistics", "#e74c3c", 10);
    auto *button_row = new QHBoxLayout();
    button_row->addWidget(clear_button);
    button_row->addStretch(1);
    layout->addLayout(button_row);

    general_group = WidgetFactory::named(new QGroupBox(this), "general_statistics_group", "general_statistics");
    auto *general_layout = new QVBoxLayout(general_group);
    totals_label = new QLabel(general_group);
    totals_label->setObjectName(QStringLiteral("totals_label"));
    totals_label->setStyleSheet(QStringLiteral("QLabel { font: 11pt 'Arial'; }"));
    totals_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    totals_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    general_layout->addWidget(totals_label);
    layout->addWidget(general_group);

    recent_group = WidgetFactory::named(new QGroupBox(this), "recent_downloads_group", "recent_downloads");
    auto *recent_layout = new QVBoxLayout(recent_group);
    stats_tree = WidgetFactory::named(new QTreeWidget(recent_group), "stats_tree", "recent_downloads");
    stats_tree->setRootIsDecorated(false);
    stats_tree->setUniformRowHeights(true);
    stats_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stats_tree->setColumnCount(int(std::size(statistics_columns)));
    for (int i = 0; i < int(std::size(statistics_columns)); ++i)
        stats_tree->setColumnWidth(i, statistics_columns[i].width);
    // The status column, being last, takes the width the others leave.
    stats_tree->header()->setStretchLastSection(true);
    stats_tree->setMinimumHeight(stats_tree->fontMetrics().lineSpacing() * 10 + 40);
    recent_layout->addWidget(stats_tree);
    layout->addWidget(recent_group, 1);

    // Without a manager the list stays empty and the totals are written from statistics_ as it was
    // initialised.
    if (app_.download_manager) {
        statistics_ = app_.download_manager->get_download_statistics();
        const QList<ordered_json> completed = app_.download_manager->completed_downloads();
        const QList<ordered_json> failed = app_.download_manager->failed_downloads();
        // Each row is made with the tree as its parent, which adds it at the end and hands over
        // ownership, so the order of recent_rows is the order on show.
        for (const StatisticsText::Row &row : StatisticsText::recent_rows(completed, failed))
            new QTreeWidgetItem(stats_tree, {row.title, row.time, row.size, row.status});
    }
    update_texts();

    connect(clear_button, &QPushButton::clicked, this, &StatisticsTab::clear_statistics);
}

// Safe to repeat: headings and totals are replaced, and the rows keep the texts they were built
// with.
void StatisticsTab::update_texts()
{
    QStringList headings;
    for (const StatisticsColumn &column : statistics_columns)
        headings << orvex::tr(column.heading);
    stats_tree->setHeaderLabels(headings);
    // The totals as they stood when the tab was built, in the language now in use.
    totals_label->setText(StatisticsText::totals(statistics_));
}

// Any answer but Yes, closing the box included, leaves the history and the list as they are.
void StatisticsTab::clear_statistics()
{
    QWidget *window = app_.root;
    if (QMessageBox::question(window, orvex::tr("warning"), orvex::tr("confirm_clear_stats"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (app_.download_manager)
        app_.download_manager->history().clear();
    stats_tree->clear();
    QMessageBox::information(window, orvex::tr("success"), orvex::tr("statistics_cleared"));
}

} // namespace orvex
