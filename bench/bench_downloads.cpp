// Downloads list timings against plain tools, measured in the same run:
//  1. three loopback downloads at once through the list, against three plain
//     yt-dlp runs of the same command started together;
//  2. a thousand rows added at once (as a batch adds them) while three run,
//     with the Downloads tab shown and scrolled from top to bottom: the longest
//     stall of the window's event loop.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_downloads [repeats] [parallel|rows]

#include "BenchKit.h"
#include "StallMeter.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/AppPaths.h"
#include "app/YouTubeDownloaderApp.h"
#include "downloads/DownloadQueue.h"
#include "i18n/LanguageManager.h"
#include "tools/YtdlpCommand.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace orvex;
using bench::BenchKit;
using bench::StallMeter;

namespace {

// 24 MiB, or 25,165,824 bytes. main() writes it in blocks of 1 MiB, so it has to stay a multiple
// of that for the file to come out at exactly this size.
constexpr qint64 file_size = 24 * 1024 * 1024;

// Waits with the event loop turning until `done` holds or the time is up.
bool wait_until(const std::function<bool()> &done, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the time, so one that already holds returns true without
    // turning the loop. Otherwise each pass runs a nested loop that a 5 ms single shot ends, which
    // lets sockets, timers and child processes be served between two tests.
    while (!done()) {
        if (clock.elapsed() > timeout_ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The format has to match the request built in plain_runs(), or the two sides would be timed on
// different work.
DownloadRecord row_for(const QString &url, const QString &folder)
{
    DownloadRecord record;
    record.url = url;
    record.folder = folder;
    record.format = QStringLiteral("best");
    record.origin = QStringLiteral("batch");
    return record;
}

// Three plain yt-dlp runs started together, with the command the list gives each row.
double plain_runs(const QString &ytdlp, const QString &ffmpeg, const QStringList &urls, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    // A QProcess can be neither copied nor moved, so the vector holds pointers; they also keep the
    // processes alive until the function returns.
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QString &url : urls) {
        YtdlpDownloadRequest request;
        request.url = url;
        request.format = QStringLiteral("best");
        request.output_folder = folder;
        request.ffmpeg_path = ffmpeg;
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(QDir::tempPath());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(ytdlp, YtdlpCommand::download(request).arguments);
        processes.push_back(std::move(process));
    }
    // -1 marks a process whose end has not been seen yet, so that later polls do not overwrite the
    // first end time.
    QList<qint64> ends(int(processes.size()), -1);
    wait_until(
        [&] {
            bool all = true;
            for (size_t i = 0; i < processes.size(); ++i) {
                // Takes and drops the merged output at each poll, so that it does not pile up in
                // the process object during the run.
                processes[i]->readAll();
                if (processes[i]->state() != QProcess::NotRunning)
                    all = false;
                else if (ends[int(i)] < 0)
                    ends[int(i)] = clock.elapsed();
            }
            return all;
        },
        600000);
    if (qEnvironmentVariableIsSet("ORVEX_BENCH_DETAIL"))
        std::printf("plain ends: %lld %lld %lld\n", ends[0], ends[1], ends[2]);
    return clock.elapsed() / 1000.0;
}

// Adds one row per address in a single call and waits until none is unfinished. The add() call is
// inside the measured time, just as plain_runs() counts the starting of its processes, and both
// wait through wait_until(), so both carry the same polling delay.
double list_runs(DownloadQueue &queue, const QStringList &urls, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    QList<DownloadRecord> rows;
    for (const QString &url : urls)
        rows << row_for(url, folder);
    const QList<quint64> ids = queue.add(rows);
    QList<qint64> ends(int(ids.size()), -1);
    QList<qint64> downloading(int(ids.size()), -1);
    const QMetaObject::Connection watch = QObject::connect(&queue, &DownloadQueue::row_changed, &queue, [&](int row) {
        // The signal names a row by position, while the rows of this run are known by id. A row
        // that is not among them gives -1 and is ignored. The times gathered here feed only the
        // detail line; the result comes from the wait below.
        const int index = int(ids.indexOf(queue.at(row).id));
        if (index < 0)
            return;
        if (queue.at(row).state == DownloadRecord::State::Downloading && downloading[index] < 0)
            downloading[index] = clock.elapsed();
        if (!queue.at(row).unfinished() && ends[index] < 0)
            ends[index] = clock.elapsed();
    });
    wait_until(
        [&] {
            return std::all_of(ids.begin(), ids.end(), [&](quint64 id) { return !queue.find(id)->unfinished(); });
        },
        600000);
    const double seconds = clock.elapsed() / 1000.0;
    // The handler refers to local variables of this function, while the queue lives on. Left
    // connected, it would write to dead variables at the next row change.
    QObject::disconnect(watch);
    if (qEnvironmentVariableIsSet("ORVEX_BENCH_DETAIL"))
        std::printf("list downloading from: %lld %lld %lld, ends: %lld %lld %lld\n", downloading[0], downloading[1],
                    downloading[2], ends[0], ends[1], ends[2]);
    // State and error have to be read before the rows are removed below, because find() is
    // dereferenced here without a check.
    for (quint64 id : ids)
        if (queue.find(id)->state != DownloadRecord::State::Completed)
            std::fprintf(stderr, "a row ended %s: %s\n", qPrintable(DownloadRecord::state_name(queue.find(id)->state)),
                         qPrintable(queue.find(id)->error));
    for (quint64 id : ids)
        queue.remove(id);
    return seconds;
}

bool bench_parallel(YouTubeDownloaderApp *app, test::TestHttpServer &server, const QString &source, int repeats)
{
    QStringList urls;
    for (int i = 0; i < 3; ++i) {
        // One source under three paths, file0.mp4 to file2.mp4, gives each download its own
        // address while the bytes stay the same.
        const QString path = QStringLiteral("/big/file%1.mp4").arg(i);
        server.serve_file(path, source);
        urls << server.url(path).toString();
    }
    QList<double> plain, listed;
    for (int i = 0; i < repeats; ++i) {
        // Fresh folders for each side and each round, since yt-dlp skips a download whose file is
        // already there and would then look far too fast.
        QTemporaryDir a, b;
        plain.append(plain_runs(app->ytdlp_exec_path, app->ffmpeg_exec_path, urls, a.path()));
        listed.append(list_runs(*app->download_queue, urls, b.path()));
    }
    // Above 1 the list is slower: 2.10 s against 2.00 s gives 1.05, just within the aim.
    const double ratio = BenchKit::median(listed) / BenchKit::median(plain);
    std::printf("three downloads at once through the list: %.3f s, three plain yt-dlp together: %.3f s, "
                "ratio %.2f (aim <= 1.05)\n",
                BenchKit::median(listed), BenchKit::median(plain), ratio);
    return true;
}

// Changes the queue's limit and leaves its thousand rows in place, so main() runs it after
// bench_parallel(), whose timing would otherwise share the queue with them.
bool bench_rows(YouTubeDownloaderApp *app, test::TestHttpServer &server, const QString &source, StallMeter &stalls)
{
    QTemporaryDir folder;
    QList<DownloadRecord> rows;
    for (int i = 0; i < 1000; ++i) {
        const QString path = QStringLiteral("/rows/clip%1.mp4").arg(i);
        // All the addresses lead to one 24 MiB file on disk; a thousand copies would take about 23
        // GiB.
        server.serve_file(path, source);
        rows << row_for(server.url(path).toString(), folder.path());
    }
    QWidget *tab = nullptr;
    // Looks for the tab by the object name of its view, so the order of the tabs does not matter.
    // The name has to stay the same in the program, or this half ends with an error.
    for (int i = 0; i < app->notebook->count(); ++i)
        if (app->notebook->widget(i)->findChild<QAbstractItemView *>(QStringLiteral("downloads_view")))
            tab = app->notebook->widget(i);
    auto *view = tab ? tab->findChild<QAbstractItemView *>(QStringLiteral("downloads_view")) : nullptr;
    if (!view) {
        std::fprintf(stderr, "no Downloads tab with a view named downloads_view\n");
        return false;
    }
    // Shown before the rows are added, so that the work of the visible view counts in the stall.
    app->notebook->setCurrentWidget(tab);
    app->download_queue->set_limit(3);

    // Started ahead of add(), which runs on this thread: no tick can come while it works, so its
    // whole length shows up as one gap.
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    app->download_queue->add(rows);
    const double added = clock.elapsed() / 1000.0;
    // Scrolls through the list while three run, a page every 20 ms.
    QScrollBar *bar = view->verticalScrollBar();
    wait_until([&] { return app->download_queue->running_count() == 3; }, 60000);
    wait_until(
        [&] {
            // setValue() stops at the maximum, so a short last step still meets the condition:
            // with a maximum of 1000 and pages of 300 the bar goes 300, 600, 900, 1000. The
            // maximum is read anew each time, so a range that grows is still followed to its end.
            bar->setValue(bar->value() + bar->pageStep());
            return bar->value() >= bar->maximum();
        },
        120000);
    // The condition never holds, so this turns the loop for three more seconds with the meter
    // still running.
    wait_until([&] { return false; }, 3000);
    const qint64 worst = stalls.stop();
    std::printf("1000 rows added in %.3f s; scrolled through them with 3 running; longest UI stall %lld ms "
                "(aim <= 100 ms)\n",
                added, static_cast<long long>(worst));
    // Comes before the temporary folder goes out of scope, as its destructor deletes the directory
    // the rows download into.
    app->download_queue->pause_all();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt reads this variable while QApplication is being built, so it has to be set first. A value
    // given by the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    // atoi() gives 0 for text that is not a number, which becomes one round.
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    test::TestEnvironment::isolate();

    QTemporaryDir sources;
    const QString source = sources.filePath(QStringLiteral("big.mp4"));
    {
        // The inner scope closes the file, and so flushes it, before any server hands it out.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < file_size; written += block.size()) {
            // fillRange() counts 32-bit words, so a block of 1,048,576 bytes takes 262,144 of
            // them. Each block is filled before it is written, which is why it can start
            // uninitialized.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
        }
    }
    test::TestHttpServer server;
    AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
    lang().set_current_language(QStringLiteral("en"));
    QMainWindow window;
    auto *app = new YouTubeDownloaderApp(&window);
    app->ytdlp_exec_path = QStandardPaths::findExecutable(QStringLiteral("yt-dlp"));
    app->ffmpeg_exec_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    window.show();
    BenchKit::auto_accept_boxes();
    StallMeter stalls;
    // The window's start-up checks run child programs for a second or two.
    wait_until([] { return false; }, 3000);

    if ((only.isEmpty() || only == "parallel") && !bench_parallel(app, server, source, repeats))
        return 1;
    if ((only.isEmpty() || only == "rows") && !bench_rows(app, server, source, stalls))
        return 1;
    return 0;
}
