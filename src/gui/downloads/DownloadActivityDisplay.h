#pragma once

#include <QObject>

class QMainWindow;
class QTabWidget;

namespace orvex {

class DownloadQueue;
class DownloadsTab;

// Where people look while downloads run: the window title and the Downloads
// tab's caption say how many run and how far they are, and go back to the
// plain texts when none runs.
class DownloadActivityDisplay : public QObject
{
    Q_OBJECT

public:
    DownloadActivityDisplay(QMainWindow &window, QTabWidget &notebook, DownloadsTab &tab, DownloadQueue &queue,
                            QObject *parent = nullptr);

    // Writes both texts anew (also after a language switch).
    void update();

private:
    QMainWindow &window_;
    QTabWidget &notebook_;
    DownloadsTab &tab_;
    DownloadQueue &queue_;
};

} // namespace orvex
