// A batch of three loopback clips through the batch tab against the same
// downloads run directly, measured in the same run:
//  - reference: the Download tab's yt-dlp command for each address, one after
//    the other (the tab runs them side by side, up to the downloads list's limit);
//  - batch: from the start button to the run's end on the Download tab;
//  - the longest stall of the window's event loop meanwhile (10 ms timer).
//
// Run: QT_QPA_PLATFORM=offscreen build-release/bench/bench_batch [repeats]

#include "BenchKit.h"
#include "MediaFixture.h"
#include "StallMeter.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/AppPaths.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/BatchDownloadTab.h"
#include "batch/MultiItemJobs.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace orvex;
using bench::BenchKit;
using bench::StallMeter;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    test::TestEnvironment::isolate();
    lang().set_current_language(QStringLiteral("en"));
    BenchKit::auto_accept_boxes();
    const test::MediaFixture &media = test::MediaFixture::instance();
    if (!media.ok()) {
        std::printf("media: %s\n", qPrintable(media.error()));
        return 1;
    }
    test::TestHttpServer server;
    media.serve(server);
    QStringList addresses;
    for (const char *name : {"clip1.mp4", "clip2.mp4", "progressive.mp4"})
        addresses.append(server.url(test::MediaFixture::url_path(QString::fromLatin1(name))).toString());
    const QString ytdlp = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));

    AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
    QMainWindow window;
    auto *app = new YouTubeDownloaderApp(&window);
    app->ytdlp_exec_path = ytdlp;
    app->ffmpeg_exec_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    window.show();

    QList<double> reference, batch;
    qint64 worst_stall = 0;
    StallMeter stalls;
    for (int round = 0; round < repeats; ++round) {
        // The same command the tab builds, into a fresh folder.
        QTemporaryDir direct_folder;
        double direct_seconds = 0.0;
        for (const QString &address : std::as_const(addresses)) {
            YtdlpDownloadRequest request;
            request.url = address;
            request.format = QStringLiteral("best");
            request.output_folder = direct_folder.path();
            request.ffmpeg_path = app->ffmpeg_exec_path;
            direct_seconds += BenchKit::run_program(ytdlp, YtdlpCommand::download(request).arguments);
        }
        reference.append(direct_seconds);

        QTemporaryDir program_folder;
        app->set_download_directory(program_folder.path());
        app->notebook->setCurrentIndex(3);
        app->plugins_notebook->setCurrentWidget(app->batch_tab);
        app->batch_tab->batch_links_text->setPlainText(addresses.join(u'\n'));
        QEventLoop loop;
        MultiItemJobs::Outcome outcome;
        QObject::connect(app->multi_item_jobs, &MultiItemJobs::run_finished, &loop,
                         [&](MultiItemJobs::Kind, const MultiItemJobs::Outcome &result) {
                             outcome = result;
                             loop.quit();
                         });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        stalls.start();
        clock.start();
        app->batch_tab->start_button->click();
        loop.exec();
        batch.append(clock.elapsed() / 1000.0);
        worst_stall = std::max(worst_stall, stalls.stop());
        if (outcome.completed != int(addresses.size())) {
            std::printf("round %d: %d of %lld files\n", round, outcome.completed, static_cast<long long>(addresses.size()));
            return 1;
        }
    }
    const double ref = BenchKit::median(reference);
    std::printf("batch of %lld loopback clips, median of %d rounds\n", static_cast<long long>(addresses.size()), repeats);
    std::printf("  yt-dlp runs one by one    %.3f s\n", ref);
    std::printf("  through the batch tab     %.3f s   ratio %.2f (goal <= 1.05)\n", BenchKit::median(batch),
                BenchKit::median(batch) / ref);
    std::printf("  longest UI stall          %lld ms (goal <= 100 ms)\n", static_cast<long long>(worst_stall));
    return 0;
}
