#include "desktop/AddressOpener.h"

#include "app/AddressRedaction.h"
#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"

#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace orvex {

void AddressOpener::bring_forward(QWidget &window)
{
    if (window.isMinimized())
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!window.isVisible())
        window.show();
    window.raise();
    window.activateWindow();
}

void AddressOpener::open(YouTubeDownloaderApp &app, const QString &address)
{
    if (app.root)
        bring_forward(*app.root);
    if (address.isEmpty() || !app.download_tab)
        return;
    Console::line(QStringLiteral("📨 Address handed to the window: ") + AddressRedaction::address(address));
    app.notebook->setCurrentWidget(app.download_tab);
    app.download_tab->url_entry->setText(address);
    // A listing that runs already keeps going; the new address waits in the
    // field for the user's Get Formats.
    if (!app.download_tab->get_formats_button->isEnabled())
        return;
    // Listed from the event loop, not from inside the caller (a socket's or
    // a button's signal): the listing may ask a question.
    QPointer<DownloadJobs> jobs = app.download_jobs;
    QPointer<DownloadTab> tab = app.download_tab;
    QTimer::singleShot(0, jobs, [jobs, tab, address] {
        if (jobs && tab && tab->url_entry->text().trimmed() == address)
            jobs->get_formats();
    });
}

} // namespace orvex
