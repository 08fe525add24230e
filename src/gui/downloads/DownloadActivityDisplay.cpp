/*
 * Carries the queue's running count and overall percentage to the window title and to the tab's
 * caption, tooltip and accessible name. Neither figure is stored here: each activity change, or a
 * direct call to update(), reads both from the queue again.
 */
#include "downloads/DownloadActivityDisplay.h"

#include "downloads/DownloadActivityText.h"
#include "downloads/DownloadQueue.h"
#include "downloads/DownloadsTab.h"
#include "i18n/TextFormat.h"

#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>

namespace orvex {

// Nothing is written until the first signal or update() call. The window, notebook, tab and queue
// are held by reference, so they must outlive any update.
DownloadActivityDisplay::DownloadActivityDisplay(QMainWindow &window, QTabWidget &notebook, DownloadsTab &tab,
                                                 DownloadQueue &queue, QObject *parent)
    : QObject(parent),
      window_(window),
      notebook_(notebook),
      tab_(tab),
      queue_(queue)
{
    connect(&queue_, &DownloadQueue::activity_changed, this, &DownloadActivityDisplay::update);
}

void DownloadActivityDisplay::update()
{
    const int running = queue_.running_count();
    const double percent = queue_.overall_percent();
    window_.setWindowTitle(DownloadActivityText::window_title(running, percent));
    const int index = notebook_.indexOf(&tab_);
    // indexOf gives -1 when the notebook does not hold the tab; the title has been set by then.
    if (index < 0)
        return;
    // The full caption goes in first because the size hint below measures the captions in place.
    // With a hint of 900 and a width of 800, the short one replaces it.
    notebook_.setTabText(index, TextFormat::escaped(DownloadActivityText::tab_caption(running, percent)));
    // The tab row has room for every caption at rest; while downloads run the
    // figures go without the tab's name where the row cannot hold both.
    if (notebook_.tabBar()->sizeHint().width() > notebook_.width())
        notebook_.setTabText(index, TextFormat::escaped(DownloadActivityText::short_tab_caption(running, percent)));
    const QString description = DownloadActivityText::tab_description(running, percent);
    notebook_.setTabToolTip(index, description);
    // QTabWidget has no setter for this, so it goes through the tab bar.
    notebook_.tabBar()->setAccessibleTabName(index, description);
}

} // namespace orvex
