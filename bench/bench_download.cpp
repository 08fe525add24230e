// Download tab timings against plain tools, measured in the same run:
//  1. "Get Formats" to filled quality boxes, against one plain
//     `yt-dlp --dump-single-json` of the same address;
//  2. a direct download of a 200 MB file, against `curl -o` of the same file.
// While the program works, a 10 ms timer measures the longest stall of the
// window's event loop.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_download [repeats]

#include "MediaFixture.h"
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

using namespace orvex;

namespace {

// Longest gap between two ticks of a 10 ms timer on the UI thread.
class StallMeter
{
public:
    StallMeter()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            worst_ = std::max(worst_, clock_.restart());
        });
    }
    void start()
    {
        worst_ = 0;
        clock_.start();
        timer_.start();
    }
    qint64 stop()
    {
        timer_.stop();
        return worst_;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 worst_ = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

// Runs a program to its end with the event loop turning; returns the seconds it took.
double run_program(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    loop.exec();
    return clock.elapsed() / 1000.0;
}

// Accepts whatever message box a run shows.
void auto_accept_boxes()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
            else
                box->accept();
        }
    });
    timer->start(20);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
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
    auto_accept_boxes();
    StallMeter stalls;

    // 1. Listing.
    const QString page = server.url(test::MediaFixture::url_path(QStringLiteral("dash/manifest.mpd"))).toString();
    QList<double> listing, reference;
    qint64 listing_stall = 0;
    for (int i = 0; i < repeats; ++i) {
        reference.append(run_program(app->ytdlp_exec_path,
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
            return 1;
        }
    }
    std::printf("listing: %.3f s, plain yt-dlp --dump-single-json: %.3f s, ratio %.2f (aim <= 1.05); "
                "longest UI stall %lld ms\n",
                median(listing), median(reference), median(listing) / median(reference), listing_stall);

    // 2. Direct download of a 200 MB file.
    QTemporaryDir work;
    const QString big = QDir(work.path()).filePath(QStringLiteral("big.bin"));
    {
        QFile file(big);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31);
        for (int i = 0; i < 200; ++i)
            file.write(block);
    }
    server.serve_file(QStringLiteral("/big/big.bin"), big);
    const QString url = server.url(QStringLiteral("/big/big.bin")).toString();
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    QList<double> direct, curl_times;
    qint64 direct_stall = 0;
    for (int i = 0; i < repeats; ++i) {
        QTemporaryDir target;
        if (!curl.isEmpty()) {
            curl_times.append(run_program(curl, {QStringLiteral("-s"), QStringLiteral("-o"),
                                                 QDir(target.path()).filePath(QStringLiteral("curl.bin")), url}));
        }
        app->set_download_directory(target.path());
        QEventLoop loop;
        QObject::connect(app->download_jobs, &DownloadJobs::download_finished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        stalls.start();
        clock.start();
        app->download_jobs->download_direct_file(url);
        loop.exec();
        direct.append(clock.elapsed() / 1000.0);
        direct_stall = std::max(direct_stall, stalls.stop());
    }
    if (curl_times.isEmpty()) {
        std::printf("direct download: %.3f s (curl not installed: no reference); longest UI stall %lld ms\n",
                    median(direct), direct_stall);
    } else {
        std::printf("direct download of 200 MB: %.3f s, curl -o: %.3f s, ratio %.2f (aim <= 1.10); "
                    "longest UI stall %lld ms\n",
                    median(direct), median(curl_times), median(direct) / median(curl_times), direct_stall);
    }
    return 0;
}
