#include "app/Startup.h"

#include "app/AppPaths.h"
#include "app/Console.h"
#include "app/InstanceLock.h"
#include "app/WindowDirection.h"
#include "app/WindowPlacement.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/QtTranslations.h"
#include "i18n/TextFormat.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>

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

Startup::DataFolderUse Startup::claim_data_folder(InstanceLock &lock, QWidget *parent)
{
    switch (lock.acquire()) {
    case InstanceLock::Claim::Held:
        return DataFolderUse::Own;
    case InstanceLock::Claim::Unavailable:
        // Nothing tells whether another copy runs; the program goes on as the
        // only one, as it did before it could tell.
        Console::line(QStringLiteral("⚠️ Cannot make the instance lock ") + lock.path());
        return DataFolderUse::Own;
    case InstanceLock::Claim::HeldElsewhere:
        break;
    }
    const qint64 pid = lock.holder_pid();
    Console::line(QStringLiteral("⚠️ Another copy of the program") +
                  (pid > 0 ? QStringLiteral(" (process %1)").arg(pid) : QString()) +
                  QStringLiteral(" holds ") + lock.path());
    const QString folder = QFileInfo(lock.path()).absolutePath();
    const QString text = TextFormat::fill(orvex::tr("another_copy_running"),
                                          {{QStringLiteral("folder"), TextFormat::isolate(folder)}});
    const auto answer = QMessageBox::question(parent, orvex::tr("another_copy_running_title"), text,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::No ? DataFolderUse::Shared : DataFolderUse::Exit;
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

int Startup::run()
{
    // The question below is the first window: Qt's own texts and the
    // direction of the chosen language are in place before it.
    QtTranslations::use_language(lang().current_language());
    WindowDirection::apply();
    // Held for the whole run: the schedule and the history belong to one copy.
    InstanceLock lock(AppPaths::get_ffmpeg_bin_dir());
    const DataFolderUse use = claim_data_folder(lock);
    if (use == DataFolderUse::Exit)
        return 0;
    QMainWindow window;
    std::unique_ptr<YouTubeDownloaderApp> app;
    try {
        app = std::make_unique<YouTubeDownloaderApp>(&window, use == DataFolderUse::Shared);
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        Console::line(QStringLiteral("❌ Error creating application: ") + error);
        app.reset();
        show_construction_error(window, error);
        window.show();
        QApplication::exec();
        return 1;
    }
    check_ytdlp(*app);
    place_window(window);
    window.show();
    return QApplication::exec();
}

} // namespace orvex
