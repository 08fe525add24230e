// Search tab timings against the extractor run alone, measured in the same run:
// a search of 50 results whose flat JSON comes from a stand-in for yt-dlp
// (site searches need the internet; the stand-in loads yt-dlp's own module, so
// it starts as slowly as yt-dlp does, then prints a prepared answer), each
// result with its own thumbnail on a loopback server.
//  - reference: the stand-in run alone, to its end;
//  - cards: from the search button to all 50 cards shown;
//  - thumbnails: from the search button to all 50 pictures shown;
//  - the longest stall of the window's event loop meanwhile (10 ms timer).
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_search [repeats]

#include "BenchKit.h"
#include "StallMeter.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/AppPaths.h"
#include "app/YouTubeDownloaderApp.h"
#include "i18n/LanguageManager.h"
#include "search/SearchResultCard.h"
#include "search/SearchRun.h"
#include "search/SearchTab.h"
#include "search/ThumbnailQueue.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace orvex;
using bench::BenchKit;
using bench::StallMeter;

namespace {

constexpr int result_count = 50;

// 50 different 320×180 JPEG pictures under /thumbs/, and the flat answer naming them.
QByteArray prepare_results(test::TestHttpServer &server, const QString &folder)
{
    const QString thumbs = QDir(folder).filePath(QStringLiteral("thumbs"));
    QDir().mkpath(thumbs);
    QJsonArray entries;
    for (int i = 0; i < result_count; ++i) {
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((i * 7) % 360, 200, 200));
        QPainter(&picture).drawText(20, 90, QStringLiteral("Result %1").arg(i));
        picture.save(QDir(thumbs).filePath(QStringLiteral("%1.jpg").arg(i)), "JPEG", 85);
        entries.append(QJsonObject{
            {QStringLiteral("title"), QStringLiteral("Loopback result number %1 with a title long enough to be cut").arg(i)},
            {QStringLiteral("duration"), 60 + i * 37},
            {QStringLiteral("uploader"), QStringLiteral("Uploader %1").arg(i)},
            {QStringLiteral("url"), server.url(QStringLiteral("/watch/%1").arg(i)).toString()},
            {QStringLiteral("thumbnail"), server.url(QStringLiteral("/thumbs/%1.jpg").arg(i)).toString()},
        });
    }
    server.serve_directory(QStringLiteral("/thumbs"), thumbs);
    return QJsonDocument(QJsonObject{{QStringLiteral("_type"), QStringLiteral("playlist")},
                                     {QStringLiteral("entries"), entries}})
        .toJson(QJsonDocument::Compact);
}

// The stand-in: starts Python with yt-dlp's module loaded, as yt-dlp does, and prints the answer.
QString write_stand_in(const QString &folder, const QByteArray &answer)
{
    const QString answer_file = QDir(folder).filePath(QStringLiteral("answer.json"));
    QFile json(answer_file);
    json.open(QIODevice::WriteOnly);
    json.write(answer);
    json.close();
    const QString path = QDir(folder).filePath(QStringLiteral("yt-dlp"));
    QFile script(path);
    script.open(QIODevice::WriteOnly);
    script.write("#!/usr/bin/python3\nimport sys\nimport yt_dlp\nsys.stdout.write(open(" +
                 QJsonDocument(QJsonArray{answer_file}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
                 ").read())\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

int thumbnails_shown(const SearchTab *tab)
{
    int shown = 0;
    for (const SearchResultCard *card : tab->cards())
        shown += card->has_thumbnail() ? 1 : 0;
    return shown;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    test::TestEnvironment::isolate();
    lang().set_current_language(QStringLiteral("en"));
    BenchKit::auto_accept_boxes();

    QTemporaryDir scratch;
    test::TestHttpServer server;
    const QString stand_in = write_stand_in(scratch.path(), prepare_results(server, scratch.path()));

    AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
    QMainWindow window;
    auto *app = new YouTubeDownloaderApp(&window);
    app->ytdlp_exec_path = stand_in;
    window.show();
    SearchTab *tab = app->search_tab;
    app->notebook->setCurrentWidget(tab);

    QList<double> reference, answers, cards, thumbnails;
    qint64 worst_stall = 0;
    StallMeter stalls;
    for (int round = 0; round < repeats; ++round) {
        reference.append(BenchKit::run_program(stand_in, {QStringLiteral("ytsearch50:loopback")}));

        tab->search_entry->setText(QStringLiteral("loopback"));
        tab->search_count_combo->setCurrentText(QStringLiteral("50"));
        QElapsedTimer clock;
        double cards_at = 0;
        QEventLoop loop;
        double results_at = 0;
        QObject::connect(tab, &SearchTab::cards_shown, &loop, [&] { cards_at = clock.elapsed() / 1000.0; });
        QObject::connect(tab->search_run(), &SearchRun::results, &loop, [&] { results_at = clock.elapsed() / 1000.0; });
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cards_at > 0 && thumbnails_shown(tab) == result_count)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        stalls.start();
        clock.start();
        tab->search_btn->click();
        poll.start();
        loop.exec();
        const double thumbnails_at = clock.elapsed() / 1000.0;
        worst_stall = std::max(worst_stall, stalls.stop());
        if (tab->cards().size() != result_count || thumbnails_shown(tab) != result_count) {
            std::printf("round %d: %lld cards, %d thumbnails: %s\n", round, static_cast<long long>(tab->cards().size()),
                        thumbnails_shown(tab), qPrintable(tab->search_status_lbl->text()));
            return 1;
        }
        cards.append(cards_at);
        answers.append(results_at);
        thumbnails.append(thumbnails_at);
    }

    const double ref = BenchKit::median(reference);
    std::printf("search of %d loopback results, median of %d rounds\n", result_count, repeats);
    std::printf("  stand-in run alone        %.3f s\n", ref);
    std::printf("  answer read               %.3f s   ratio %.2f\n", BenchKit::median(answers),
                BenchKit::median(answers) / ref);
    std::printf("  cards shown               %.3f s   ratio %.2f (goal <= 1.20)\n", BenchKit::median(cards),
                BenchKit::median(cards) / ref);
    std::printf("  thumbnails shown          %.3f s   ratio %.2f\n", BenchKit::median(thumbnails),
                BenchKit::median(thumbnails) / ref);
    std::printf("  longest UI stall          %lld ms (goal <= 100 ms)\n", static_cast<long long>(worst_stall));
    std::printf("  most thumbnail transfers at once: %d\n", tab->thumbnails()->peak_in_flight());
    return 0;
}
