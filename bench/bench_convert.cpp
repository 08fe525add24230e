// A conversion through the Convert tab against the same ffmpeg command run
// directly, measured in the same run:
//  - reference: ffmpeg with the tab's own arguments, to its end;
//  - tab: from the start button to the completion line (duration probe,
//    conversion, progress, the completion report);
//  - the longest stall of the window's event loop meanwhile (10 ms timer).
//
// Run: QT_QPA_PLATFORM=offscreen build-release/bench/bench_convert [repeats] [seconds of input]

#include "BenchKit.h"
#include "ConvertInputs.h"
#include "StallMeter.h"
#include "TestEnvironment.h"

#include "app/AppPaths.h"
#include "app/YouTubeDownloaderApp.h"
#include "convert/ConversionPlan.h"
#include "convert/ConversionRun.h"
#include "convert/ConvertTab.h"
#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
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
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 30;
    test::TestEnvironment::isolate();
    lang().set_current_language(QStringLiteral("en"));
    BenchKit::auto_accept_boxes();
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QTemporaryDir inputs;
    QString error;
    const QString input =
        test::ConvertInputs::video(QDir(inputs.path()).filePath(QStringLiteral("input.mp4")), seconds, 640, 360, &error);
    if (input.isEmpty()) {
        std::printf("input: %s\n", qPrintable(error));
        return 1;
    }

    AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
    QMainWindow window;
    auto *app = new YouTubeDownloaderApp(&window);
    app->ffmpeg_exec_path = ffmpeg;
    window.show();
    ConvertTab *tab = app->convert_view;
    app->notebook->setCurrentWidget(tab);

    QList<double> reference, through_tab, to_run_end;
    qint64 worst_stall = 0;
    StallMeter stalls;
    for (int round = 0; round < repeats; ++round) {
        tab->choose_file(input);
        tab->video_format_combo->setCurrentIndex(1);   // MKV, H.264 and Vorbis: a real re-encode
        tab->video_codec_combo->setCurrentIndex(1);

        // The same command the tab builds, into a fresh folder.
        QTemporaryDir direct_folder;
        const ConversionPlan::Result plan = ConversionPlan::build(tab->choices(), input, direct_folder.path());
        reference.append(BenchKit::run_program(ffmpeg, plan.arguments.arguments));

        QTemporaryDir tab_folder;
        tab->save_path_entry->setText(tab_folder.path());
        QEventLoop loop;
        QElapsedTimer clock;
        double run_end = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (tab->convert_status_label->text().startsWith(QStringLiteral("✅ Conversion completed"))
                || tab->convert_status_label->text().startsWith(QStringLiteral("❌")))
                loop.quit();
        });
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        stalls.start();
        clock.start();
        tab->convert_button->click();
        if (ConversionRun *run = tab->convert_process())
            QObject::connect(run, &ConversionRun::completed, &loop, [&] { run_end = clock.elapsed() / 1000.0; });
        poll.start(5);
        loop.exec();
        through_tab.append(clock.elapsed() / 1000.0);
        to_run_end.append(run_end);
        worst_stall = std::max(worst_stall, stalls.stop());
        if (!tab->convert_status_label->text().startsWith(QStringLiteral("✅ Conversion completed"))) {
            std::printf("round %d: %s\n", round, qPrintable(tab->convert_status_label->text()));
            return 1;
        }
        // Both runs must have made the same file, or the comparison means nothing.
        const qint64 direct_size = QFileInfo(plan.output_path).size();
        const qint64 tab_size = QFileInfo(QDir(tab_folder.path()).filePath(QFileInfo(plan.output_path).fileName())).size();
        if (direct_size <= 0 || tab_size <= 0 || qAbs(direct_size - tab_size) > direct_size / 10) {
            std::printf("round %d: outputs differ: %lld and %lld bytes\n", round, static_cast<long long>(direct_size),
                        static_cast<long long>(tab_size));
            return 1;
        }
        // The buttons come back after the report.
        QEventLoop settle;
        QTimer::singleShot(300, &settle, &QEventLoop::quit);
        settle.exec();
    }
    const double ref = BenchKit::median(reference);
    std::printf("conversion of a %d s 640x360 clip to MKV (H.264), median of %d rounds\n", seconds, repeats);
    std::printf("  ffmpeg alone                    %.3f s\n", ref);
    std::printf("  through the tab, to ffmpeg's end %.3f s   ratio %.3f\n", BenchKit::median(to_run_end),
                BenchKit::median(to_run_end) / ref);
    std::printf("  through the tab, to the report  %.3f s   ratio %.3f (goal <= 1.02)\n",
                BenchKit::median(through_tab), BenchKit::median(through_tab) / ref);
    std::printf("  longest UI stall                %lld ms (goal <= 100 ms)\n", static_cast<long long>(worst_stall));
    return 0;
}
