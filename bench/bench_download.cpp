// Download tab timings against plain tools, measured in the same run:
//  1. "Get Formats" to filled quality boxes, against one plain
//     `yt-dlp --dump-single-json` of the same address;
//  2. a direct download of a 200 MB file, against `curl -o` of the same file.
// While the program works (and for 100 ms after a download, while it winds
// down), a 10 ms timer measures the longest stall of the window's event loop.
// The direct download also reports the CPU time both sides used.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_download [repeats] [listing|direct]
// (a second argument runs only that half).

#include "BenchKit.h"
#include "MediaFixture.h"
#include "StallMeter.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/AppPaths.h"
#include "app/Console.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

using namespace orvex;
using bench::BenchKit;
using bench::StallMeter;

namespace {

// 1. "Get Formats" on a DASH page against plain yt-dlp.
bool bench_listing(YouTubeDownloaderApp *app, StallMeter &stalls, test::TestHttpServer &server, int repeats)
{
    const QString page = server.url(test::MediaFixture::url_path(QStringLiteral("dash/manifest.mpd"))).toString();
    QList<double> listing, reference;
    qint64 listing_stall = 0;
    for (int i = 0; i < repeats; ++i) {
        reference.append(BenchKit::run_program(app->ytdlp_exec_path,
                                     {QStringLiteral("--ignore-config"), QStringLiteral("--dump-single-json"),
                                      QStringLiteral("--no-warnings"), QStringLiteral("--"), page}));
        app->download_tab->url_entry->setText(page);
        app->download_tab->format_combobox->clear();
        QEventLoop loop;
        QObject::connect(app->download_jobs, &DownloadJobs::listing_finished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        stalls.start();
        clock.start();
        app->download_tab->get_formats_button->click();
        loop.exec();
        listing.append(clock.elapsed() / 1000.0);
        listing_stall = std::max(listing_stall, stalls.stop());
        if (app->download_tab->format_combobox->count() == 0) {
            std::fprintf(stderr, "the listing filled no quality box\n");
            return false;
        }
    }
    std::printf("listing: %.3f s, plain yt-dlp --dump-single-json: %.3f s, ratio %.2f (aim <= 1.05); "
                "longest UI stall %lld ms\n",
                BenchKit::median(listing), BenchKit::median(reference), BenchKit::median(listing) / BenchKit::median(reference), listing_stall);
    return true;
}

// 2. Direct download of a 200 MB file against curl -o.
bool bench_direct(YouTubeDownloaderApp *app, StallMeter &stalls, test::TestHttpServer &server, int repeats)
{
    QTemporaryDir work;
    const QString big = QDir(work.path()).filePath(QStringLiteral("big.bin"));
    {
        QFile file(big);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        QByteArray block(1024 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31);
        for (int i = 0; i < 200; ++i)
            file.write(block);
    }
    server.serve_file(QStringLiteral("/big/big.bin"), big);
    const QString url = server.url(QStringLiteral("/big/big.bin")).toString();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    QList<double> direct, curl_times, direct_cpu, curl_cpu;
    qint64 direct_stall = 0;
    for (int i = 0; i < repeats; ++i) {
        QTemporaryDir target;
        if (!curl.isEmpty()) {
            const double cpu = BenchKit::cpu_seconds();
            curl_times.append(BenchKit::run_program(curl, {QStringLiteral("-s"), QStringLiteral("-o"),
                                                 QDir(target.path()).filePath(QStringLiteral("curl.bin")), url}));
            curl_cpu.append(BenchKit::cpu_seconds() - cpu);
        }
        app->set_download_directory(target.path());
        QEventLoop loop;
        bool ok = false;
        QObject::connect(app->download_jobs, &DownloadJobs::download_finished, &loop, [&loop, &ok](bool done) {
            ok = done;
            loop.quit();
        });
        QElapsedTimer clock;
        stalls.start();
        const double cpu = BenchKit::cpu_seconds();
        clock.start();
        app->download_jobs->download_direct_file(url);
        loop.exec();
        direct.append(clock.elapsed() / 1000.0);
        direct_cpu.append(BenchKit::cpu_seconds() - cpu);
        // What the program does once the file is complete (ending the transfer's
        // threads) happens on later turns of the event loop: the window must not
        // wait for it either.
        QEventLoop settle;
        QTimer::singleShot(100, &settle, &QEventLoop::quit);
        settle.exec();
        direct_stall = std::max(direct_stall, stalls.stop());
        // Only a whole file counts, for either side.
        const qint64 expected = QFileInfo(big).size();
        const auto size_of = [&target](const char *name) {
            return QFileInfo(QDir(target.path()).filePath(QLatin1String(name))).size();
        };
        if (!ok || size_of("big.bin") != expected || (!curl.isEmpty() && size_of("curl.bin") != expected)) {
            std::fprintf(stderr, "a download is incomplete\n");
            return false;
        }
    }
    if (curl_times.isEmpty()) {
        std::printf("direct download: %.3f s (curl not installed: no reference); longest UI stall %lld ms\n",
                    BenchKit::median(direct), direct_stall);
    } else {
        std::printf("direct download of 200 MB: %.3f s, curl -o: %.3f s, ratio %.2f (aim <= 1.10); "
                    "longest UI stall %lld ms\n",
                    BenchKit::median(direct), BenchKit::median(curl_times), BenchKit::median(direct) / BenchKit::median(curl_times), direct_stall);
        // Both include the loopback server's share, the same for either side.
        std::printf("CPU time of the direct download (program and server): %.3f s, of curl -o (curl and server): "
                    "%.3f s, ratio %.2f\n",
                    BenchKit::median(direct_cpu), BenchKit::median(curl_cpu), BenchKit::median(direct_cpu) / BenchKit::median(curl_cpu));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const bool run_listing = only.isEmpty() || only == "listing";
    const bool run_direct = only.isEmpty() || only == "direct";
    test::TestEnvironment::isolate();

    const test::MediaFixture &fixture = test::MediaFixture::instance();
    if (!fixture.ok()) {
        std::fprintf(stderr, "media fixture: %s\n", qPrintable(fixture.error()));
        return 1;
    }
    test::TestHttpServer server;
    fixture.serve(server);

    AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
    lang().set_current_language(QStringLiteral("en"));
    QMainWindow window;
    auto *app = new YouTubeDownloaderApp(&window);
    app->ytdlp_exec_path = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    app->ffmpeg_exec_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    window.show();
    BenchKit::auto_accept_boxes();
    StallMeter stalls;

    if (run_listing && !bench_listing(app, stalls, server, repeats))
        return 1;
    if (!run_listing) {
        // The window's start-up checks (tool versions and the like) run child programs
        // for a second or two; in a full run the listing half covers that time.
        QEventLoop settle;
        QTimer::singleShot(3000, &settle, &QEventLoop::quit);
        settle.exec();
    }
    if (run_direct && !bench_direct(app, stalls, server, repeats))
        return 1;
    return 0;
}
