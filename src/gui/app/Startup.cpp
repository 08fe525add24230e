#include "app/Startup.h"

#include "app/AppPaths.h"
#include "app/Console.h"
#include "app/InstanceLock.h"
#include "app/WindowDirection.h"
#include "app/WindowPlacement.h"
#include "app/YouTubeDownloaderApp.h"
#include "desktop/AddressOpener.h"
#include "desktop/InstanceHandOff.h"
#include "desktop/InstanceServer.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/QtTranslations.h"
#include "i18n/TextFormat.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <exception>
#include <memory>

namespace orvex {

namespace {

QString bullet(const char *key)
{
    return QStringLiteral("• ") + orvex::tr(key);
}

} // namespace

QString Startup::ytdlp_question_text()
{
    return QStringList{orvex::tr("ytdlp_not_found_warning"),
                       QString(),
                       orvex::tr("ytdlp_required_for"),
                       bullet("downloading_videos"),
                       bullet("fetching_qualities"),
                       bullet("playlist_downloads"),
                       bullet("subtitle_downloads"),
                       QString(),
                       orvex::tr("ask_download_ytdlp"),
                       QString(),
                       orvex::tr("click_yes_to_download")}
        .join(QLatin1Char('\n'));
}

QString Startup::limited_functionality_text()
{
    return QStringList{orvex::tr("limited_functionality"),
                       QString(),
                       orvex::tr("without_ytdlp_cannot"),
                       bullet("download_videos"),
                       bullet("search_videos"),
                       bullet("download_playlists"),
                       QString(),
                       orvex::tr("still_can_use"),
                       bullet("file_converter"),
                       bullet("file_organizer"),
                       bullet("statistics"),
                       QString(),
                       orvex::tr("install_ytdlp_later")}
        .join(QLatin1Char('\n'));
}

Startup::DataFolderUse Startup::claim_data_folder(InstanceLock &lock, const QStringList &addresses, int patience_ms,
                                                   QWidget *parent)
{
    const QString folder = QFileInfo(lock.path()).absolutePath();
    const QString socket = InstanceServer::socket_path(folder);
    switch (lock.acquire()) {
    case InstanceLock::Claim::Held:
        return DataFolderUse::Own;
    case InstanceLock::Claim::Unavailable:
        // Nothing tells whether another copy runs: one that listens gets the
        // addresses, else the program goes on as the only one.
        Console::line(QStringLiteral("⚠️ Cannot make the instance lock ") + lock.path());
        return hand_over(socket, addresses, 0) ? DataFolderUse::HandedOver : DataFolderUse::Own;
    case InstanceLock::Claim::HeldElsewhere:
        break;
    }
    const qint64 pid = lock.holder_pid();
    if (hand_over(socket, addresses, patience_ms)) {
        Console::line(QStringLiteral("📨 Handed over to the running copy of the program")
                      + (pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString()));
        return DataFolderUse::HandedOver;
    }
    Console::line(QStringLiteral("⚠️ Another copy of the program") +
                  (pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString()) +
                  QStringLiteral(" holds ") + lock.path() + QStringLiteral(" and does not answer at ") + socket);
    const QString text = TextFormat::fill(orvex::tr("another_copy_unreachable"),
                                          {{QStringLiteral("folder"), TextFormat::isolate(folder)}});
    QMessageBox::warning(parent, orvex::tr("another_copy_running_title"), text);
    return DataFolderUse::Unreachable;
}

bool Startup::hand_over(const QString &socket, const QStringList &addresses, int patience_ms)
{
    InstanceHandOff hand_off(socket, addresses, patience_ms);
    QEventLoop loop;
    QObject::connect(&hand_off, &InstanceHandOff::done, &loop, &QEventLoop::quit);
    hand_off.start();
    // Before any window: nothing is on the screen to freeze.
    if (!hand_off.finished())
        loop.exec();
    return hand_off.outcome() == InstanceHandOff::Outcome::Delivered;
}

void Startup::serve(InstanceServer &server, YouTubeDownloaderApp &app)
{
    // One address a start: the Download tab takes one.
    QObject::connect(&server, &InstanceServer::addresses_received, &app,
                     [&app](const QStringList &handed) { AddressOpener::open(app, handed.value(0)); });
}

void Startup::check_ytdlp(YouTubeDownloaderApp &app)
{
    DownloadTab *tab = app.download_tab;
    if (!app.ytdlp_exec_path.isEmpty()) {
        Console::line(QStringLiteral("✅ yt-dlp found at: ") + app.ytdlp_exec_path);
        tab->status_label->setText(orvex::tr("status_ready_ytdlp"));
        return;
    }
    const auto answer = QMessageBox::question(app.root, orvex::tr("warning"), ytdlp_question_text(),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        tab->status_label->setText(orvex::tr("downloading_ytdlp"));
        tab->progress_bar->setRange(0, 100);
        tab->progress_bar->setValue(0);
        tab->progress_label->setText(QStringLiteral("0%"));
        app.notebook->setCurrentWidget(app.download_tab);
        app.download_ytdlp_thread();
        return;
    }
    tab->status_label->setText(orvex::tr("status_ytdlp_missing"));
    QMessageBox::warning(app.root, orvex::tr("warning"), limited_functionality_text());
}

void Startup::place_window(QMainWindow &window)
{
    const QSize size = WindowPlacement::final_size();
    QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QSize screen_size = screen ? screen->geometry().size() : size;
    const QRect rect = WindowPlacement::centred(size, screen_size);
    window.setFixedSize(size);
    window.move(rect.topLeft() + (screen ? screen->geometry().topLeft() : QPoint()));
}

void Startup::show_construction_error(QMainWindow &window, const QString &error)
{
    auto *label = new QLabel(orvex::tr("error_starting_app") + QStringLiteral(":\n") + error.left(100), &window);
    label->setObjectName(QStringLiteral("startup_error_label"));
    label->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
}

int Startup::run(const QStringList &addresses)
{
    // The question below is the first window: Qt's own texts and the
    // direction of the chosen language are in place before it.
    QtTranslations::use_language(lang().current_language());
    WindowDirection::apply();
    // Held for the whole run: the schedule and the history belong to one copy.
    const QString data_dir = AppPaths::get_ffmpeg_bin_dir();
    InstanceLock lock(data_dir);
    switch (claim_data_folder(lock, addresses)) {
    case DataFolderUse::Own:
        break;
    case DataFolderUse::HandedOver:
        return 0;
    case DataFolderUse::Unreachable:
        return 1;
    }
    // Later starts hand their addresses to this copy. It listens before the
    // window is built: a start meanwhile is answered once the event loop runs.
    InstanceServer server(InstanceServer::socket_path(data_dir));
    if (!server.listen())
        Console::line(QStringLiteral("⚠️ Later starts cannot reach this window: ") + server.path()
                      + QStringLiteral(": ") + server.error_text());
    QMainWindow window;
    std::unique_ptr<YouTubeDownloaderApp> app;
    try {
        app = std::make_unique<YouTubeDownloaderApp>(&window);
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        Console::line(QStringLiteral("❌ Error creating application: ") + error);
        app.reset();
        show_construction_error(window, error);
        window.show();
        QApplication::exec();
        return 1;
    }
    serve(server, *app);
    check_ytdlp(*app);
    place_window(window);
    window.show();
    if (!addresses.isEmpty()) {
        const QString address = addresses.first();
        QTimer::singleShot(0, app.get(), [&app, address] { AddressOpener::open(*app, address); });
    }
    return QApplication::exec();
}

} // namespace orvex
