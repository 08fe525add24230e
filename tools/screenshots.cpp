// Pictures of the main window for the README: every main tab, in Arabic and in
// English, at the window's fixed size. Run under a display (xvfb-run) so that
// the real fonts are used:
//   xvfb-run -a build/tools/orvex_screenshots docs
// Writes <folder>/<tab>-<language>.png. Every web host points at a closed
// port on this machine, so nothing leaves it.

#include "TestEnvironment.h"

#include "app/AppPaths.h"
#include "app/WindowPlacement.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QPixmap>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace orvex;

namespace {

void settle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs");
    const QStringList only = argc > 2 ? QString::fromLocal8Bit(argv[2]).split(u',') : QStringList();
    test::TestEnvironment::isolate();
    QDir().mkpath(folder);

    const char *names[] = {"download", "search", "convert", "plugins", "tools"};
    for (const char *language : {"ar", "en"}) {
        // A program folder with a name a reader recognises, in the isolated home folder.
        const QString program = QDir::home().filePath(QStringLiteral("Orvex Downloader Pro"));
        QDir().mkpath(program);
        AppPaths::set_script_dir(program);
        lang().set_current_language(QLatin1String(language));
        QMainWindow window;
        auto *app = new YouTubeDownloaderApp(&window);
        app->ytdlp_exec_path = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
        app->setup_ffmpeg_environment();
        window.setFixedSize(WindowPlacement::final_size());
        window.show();
        settle(3000);   // the tool checks and the connection indicator
        for (int tab = 0; tab < app->notebook->count() && tab < int(std::size(names)); ++tab) {
            const QString name = QLatin1String(names[tab]);
            if (!only.isEmpty() && !only.contains(name))
                continue;
            app->notebook->setCurrentIndex(tab);
            settle(300);
            const QString file = QDir(folder).filePath(name + u'-' + QLatin1String(language) + QStringLiteral(".png"));
            if (!window.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
        }
    }
    return 0;
}
