// "Get Formats" after a paste, against a plain "Get Formats", measured in the
// same run on a page of the loopback server:
//  - reference: the address typed in (no listing ahead), then the press: the
//    time from the press to the filled quality boxes, about one yt-dlp run;
//  - pasted: the address pasted with the paste button, the press 1.5 s later:
//    the time from the press to the filled quality boxes (aim <= 50 ms).
// Also the longest stall of the window's event loop during either wait.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_prefetch [repeats]

#include "BenchKit.h"
#include "MediaFixture.h"
#include "StallMeter.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/AppPaths.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"
#include "download/FormatPrefetch.h"
#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace orvex;
using bench::BenchKit;
using bench::StallMeter;

namespace {

void wait_ms(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Seconds from the press to the end of the listing it shows; negative when it filled no box.
double press(YouTubeDownloaderApp *app, StallMeter &stalls, qint64 *stall)
{
    DownloadTab *tab = app->download_tab;
    QEventLoop loop;
    bool listed = false;
    QObject::connect(app->download_jobs, &DownloadJobs::listing_finished, &loop, [&] {
        listed = true;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    stalls.start();
    clock.start();
    tab->get_formats_button->click();
    // A listing made ahead is shown during the press itself.
    if (!listed)
        loop.exec();
    const double seconds = clock.elapsed() / 1000.0;
    *stall = std::max(*stall, stalls.stop());
    return listed && tab->format_combobox->count() > 0 ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    test::TestEnvironment::isolate();

    const test::MediaFixture &fixture = test::MediaFixture::instance();
    if (!fixture.ok()) {
        std::fprintf(stderr, "media fixture: %s\n", qPrintable(fixture.error()));
        return 1;
    }
    test::TestHttpServer server;
    fixture.serve(server);
    const QString page = server.url(test::MediaFixture::url_path(QStringLiteral("page.html"))).toString();

    AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
    lang().set_current_language(QStringLiteral("en"));
    QMainWindow window;
    auto *app = new YouTubeDownloaderApp(&window);
    app->ytdlp_exec_path = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    if (app->ytdlp_exec_path.isEmpty()) {
        std::fprintf(stderr, "yt-dlp is not on the PATH\n");
        return 1;
    }
    window.show();
    BenchKit::auto_accept_boxes();
    // The window's start-up checks run child programs for a second or two.
    wait_ms(3000);

    DownloadTab *tab = app->download_tab;
    StallMeter stalls;
    qint64 worst_stall = 0;
    QList<double> plain, pasted, pasted_ready;
    for (int round = 0; round < repeats; ++round) {
        tab->url_entry->setText(page);
        tab->format_combobox->clear();
        const double reference = press(app, stalls, &worst_stall);

        tab->url_entry->clear();
        tab->format_combobox->clear();
        QApplication::clipboard()->setText(page);
        tab->paste_button->click();
        wait_ms(1500);
        // On a busy machine one yt-dlp run may take longer than the wait.
        const bool ready = !app->download_jobs->prefetch()->is_running();
        const double ahead = press(app, stalls, &worst_stall);
        if (reference < 0 || ahead < 0) {
            std::fprintf(stderr, "round %d: a listing filled no quality box: %s\n", round,
                         qPrintable(tab->status_label->text()));
            return 1;
        }
        plain.append(reference);
        pasted.append(ahead);
        if (ready)
            pasted_ready.append(ahead);
    }

    const double reference = BenchKit::median(plain);
    const double ahead = BenchKit::median(pasted);
    std::printf("Get Formats on a loopback page, median of %d rounds\n", repeats);
    std::printf("  plain press (one yt-dlp run)        %.3f s\n", reference);
    std::printf("  press 1.5 s after a paste           %.3f s   ratio %.3f (aim <= 50 ms)\n", ahead,
                ahead / reference);
    if (pasted_ready.size() < repeats)
        std::printf("  (the listing ahead was still running at %lld of %d presses; one yt-dlp run took longer "
                    "than 1.5 s)\n",
                    static_cast<long long>(repeats - pasted_ready.size()), repeats);
    if (!pasted_ready.isEmpty() && pasted_ready.size() < repeats)
        std::printf("  press with the listing ahead done   %.3f s   ratio %.3f\n", BenchKit::median(pasted_ready),
                    BenchKit::median(pasted_ready) / reference);
    std::printf("  longest UI stall                    %lld ms\n", static_cast<long long>(worst_stall));
    return 0;
}
