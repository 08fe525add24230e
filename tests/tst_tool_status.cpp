/*
 * Checks the parts that tell the user about the external tools and the icon: status and
 * information lines, the PATH handling for FFmpeg, the self-test report, the icon plan and the
 * shared tool answers. Most slots are table driven: a _data slot fills rows, and the slot of the
 * same name runs once per row against a function fed with hand-made values. The last two slots run
 * real shell scripts through ToolAnswers and count the runs from a file each script appends to.
 * That object is one instance for the whole process, as is the environment that publish() changes,
 * so state carries from slot to slot.
 */
#include "StandIn.h"
#include "TestEnvironment.h"

#include "app/AppIcon.h"
#include "app/AppPaths.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "tools/FfmpegEnvironment.h"
#include "tools/SelfTestReport.h"
#include "tools/ToolAnswers.h"
#include "tools/ToolStatus.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;

namespace {

// Builds a check result by hand, so the wording can be tested without starting a process. The
// output is decoded as UTF-8 and is empty unless the caller gives one.
ToolCheck make_check(ToolCheck::State state, const char *output = "")
{
    ToolCheck check;
    check.state = state;
    check.output = QString::fromUtf8(output);
    return check;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase() once before
// them. runs_of() stands outside that section so that it is not taken for a test; it counts the
// lines of the ".runs" file next to a script, one line per run.
class TestToolStatus : public QObject
{
    Q_OBJECT

    static int runs_of(const QString &tool) { return int(test::StandIn::read_lines(tool + QStringLiteral(".runs")).size()); }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
        // The expected texts below are the English ones, so the language is fixed before any row
        // is compared.
        lang().set_current_language(QStringLiteral("en"));
    }

    void status_line_data()
    {
        // The states travel through the table as int and are cast back to ToolCheck::State in
        // status_line().
        QTest::addColumn<int>("ffmpeg");
        QTest::addColumn<bool>("ffplay");
        QTest::addColumn<int>("ytdlp");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        using S = ToolCheck::State;
        // The version goes through TextFormat::isolate() here as well, because the line wraps it
        // the same way and a bare "2024.01.01" would not compare equal.
        QTest::newRow("both working, ffplay") << int(S::Ok) << true << int(S::Ok)
                                              << u"FFmpeg+ffplay: ✅ Installed | ✅ yt-dlp installed ("_qs
                                                     + TextFormat::isolate(u"2024.01.01"_qs) + u")"_qs
                                              << "green";
        // A missing ffplay changes only the caption, and a missing yt-dlp does not touch the
        // colour: the line stays green because FFmpeg works.
        QTest::newRow("no ffplay") << int(S::Ok) << false << int(S::NotFound)
                                   << "FFmpeg (no play): ✅ Installed | ❌ yt-dlp not installed" << "green";
        // The same state reads differently for the two tools. A non-zero exit makes FFmpeg "Not
        // Found" and red even with ffplay present, while yt-dlp still counts as installed with a
        // warning.
        QTest::newRow("ffmpeg exits non-zero") << int(S::NonZero) << true << int(S::NonZero)
                                               << "❌ FFmpeg Not Found | yt-dlp: ⚠️ Installed (cannot verify version)"
                                               << "red";
        // A check that could not run gives FFmpeg a warning in orange, but yt-dlp is shown as
        // installed, just without a version.
        QTest::newRow("ffmpeg cannot run") << int(S::Failed) << false << int(S::Failed)
                                           << "FFmpeg: ⚠️ Installed (cannot verify) | ✅ yt-dlp installed" << "orange";
        QTest::newRow("nothing found") << int(S::NotFound) << false << int(S::NotFound)
                                       << "❌ FFmpeg Not Found | ❌ yt-dlp not installed" << "red";
    }

    void status_line()
    {
        QFETCH(int, ffmpeg);
        QFETCH(bool, ffplay);
        QFETCH(int, ytdlp);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        // Every row hands yt-dlp the same padded output. The Ok row must show it trimmed, "
        // 2024.01.01\n" becoming "2024.01.01", and the other rows must leave it out although it is
        // there.
        const auto line = ToolStatus::status_line(make_check(ToolCheck::State(ffmpeg)), ffplay,
                                                  make_check(ToolCheck::State(ytdlp), "  2024.01.01\n"));
        QCOMPARE(line.text, text);
        QCOMPARE(line.colour, colour);
    }

    void information_lines_data()
    {
        // One state serves both tools in a row. Only the yt-dlp line takes file_exists, so the
        // FFmpeg column does not depend on it. VERSION is a placeholder that information_lines()
        // fills in.
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("file_exists");
        QTest::addColumn<QString>("ytdlp_line");
        QTest::addColumn<QString>("ffmpeg_line");
        using S = ToolCheck::State;
        QTest::newRow("working") << int(S::Ok) << true << "✅ yt-dlp installed (Version: VERSION)"
                                 << "✅ FFmpeg installed (Version: VERSION)";
        // A missing file outweighs a good check result for yt-dlp: the state is Ok here, yet the
        // line reports the file as gone.
        QTest::newRow("file gone") << int(S::Ok) << false << "❌ yt-dlp file not found at specified path"
                                   << "✅ FFmpeg installed (Version: VERSION)";
        QTest::newRow("non-zero") << int(S::NonZero) << true << "⚠️ yt-dlp installed but has issues"
                                  << "⚠️ FFmpeg installed but has issues";
        // With no usable result the lines claim "working" and name no version, even though the
        // test passes an output that holds one.
        QTest::newRow("cannot run") << int(S::Failed) << true << "✅ yt-dlp installed (working)"
                                    << "✅ FFmpeg installed (working)";
        // The file is missing here too, but NotFound is reported as "not installed" and not as a
        // file missing from its path.
        QTest::newRow("no path") << int(S::NotFound) << false << "❌ yt-dlp not installed" << "❌ FFmpeg Not Found";
    }

    void information_lines()
    {
        QFETCH(int, state);
        QFETCH(bool, file_exists);
        QFETCH(QString, ytdlp_line);
        QFETCH(QString, ffmpeg_line);
        const ToolCheck ytdlp = make_check(ToolCheck::State(state), "2024.01.01\n");
        const ToolCheck ffmpeg =
            make_check(ToolCheck::State(state), "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024\n");
        // replace() changes the fetched string in place, which is why these columns are not
        // fetched as const. Rows without the placeholder pass through unchanged.
        QCOMPARE(ToolStatus::ytdlp_info_line(ytdlp, file_exists),
                 ytdlp_line.replace(QStringLiteral("VERSION"), TextFormat::isolate(QStringLiteral("2024.01.01"))));
        QCOMPARE(ToolStatus::ffmpeg_info_line(ffmpeg),
                 ffmpeg_line.replace(QStringLiteral("VERSION"), TextFormat::isolate(QStringLiteral("5.1.6-0+deb12u1"))));
        // Output without a version gives this fixed Arabic word for "unknown", also while the
        // language is English. The check does not depend on the row and simply repeats with each
        // one.
        QCOMPARE(ToolStatus::ffmpeg_version(QStringLiteral("no version here")), QStringLiteral("غير معروف"));
    }

    void ffmpeg_folder_joins_path_once_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("os");
        QTest::addColumn<QString>("expected");
        // The folder goes to the front, so its copy is found before one in /usr/bin.
        QTest::newRow("added in front") << "/usr/bin:/bin" << "/opt/p/ffmpeg/bin" << int(Os::Linux)
                                        << "/opt/p/ffmpeg/bin:/usr/bin:/bin";
        // A folder that is already listed leaves the path exactly as it was, so repeated calls do
        // not make it grow.
        QTest::newRow("already there") << "/opt/p/ffmpeg/bin:/usr/bin" << "/opt/p/ffmpeg/bin" << int(Os::Linux)
                                       << "/opt/p/ffmpeg/bin:/usr/bin";
        QTest::newRow("inside a longer entry") << "/opt/p/ffmpeg/bin/extra:/usr/bin" << "/opt/p/ffmpeg/bin"
                                               << int(Os::Linux) << "/opt/p/ffmpeg/bin/extra:/usr/bin";
        // The separator follows the system passed in, ';' for Windows and ':' for Linux, so this
        // row gives the same result on any host.
        QTest::newRow("windows separator") << "C:\\Windows" << "C:\\p\\ffmpeg\\bin" << int(Os::Windows)
                                           << "C:\\p\\ffmpeg\\bin;C:\\Windows";
        // With nothing to join there must be no separator: "/f:" would carry an empty entry, which
        // Unix shells read as the current directory.
        QTest::newRow("empty path") << "" << "/f" << int(Os::Linux) << "/f";
    }

    void ffmpeg_folder_joins_path_once()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(int, os);
        QFETCH(QString, expected);
        QCOMPARE(FfmpegEnvironment::path_with_folder(path, folder, Os(os)), expected);
    }

    void publishing_reaches_children()
    {
        QTemporaryDir dir;
        // publish() changes the environment of this process, which is what child processes
        // inherit. Both variables stay set for the slots that follow.
        FfmpegEnvironment::publish(dir.path());
        // The ':' ties this check to a Unix-like host.
        QVERIFY(qEnvironmentVariable("PATH").startsWith(dir.path() + QLatin1Char(':')));
        QCOMPARE(qEnvironmentVariable("FFMPEG_LOCATION"), dir.path());
        // Publishing the same folder again must leave PATH as it is, since the folder is already
        // at its front.
        const QString once = qEnvironmentVariable("PATH");
        FfmpegEnvironment::publish(dir.path());
        QCOMPARE(qEnvironmentVariable("PATH"), once);
    }

    void self_test_report_data()
    {
        QTest::addColumn<bool>("tools");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QStringList>("must_contain");
        QTest::newRow("all there") << true << true
                                   << QStringList{u"✅ yt-dlp: Found"_qs, u"✅ ffmpeg: Found"_qs,
                                                  u"🔍 Icon: Embedded in EXE"_qs, u"✅ Icon: Working properly"_qs};
        // The missing case writes "ytdlp" where the found case writes "yt-dlp", so the two rows
        // cannot share one caption.
        QTest::newRow("nothing there") << false << false
                                       << QStringList{u"❌ ytdlp: Not found"_qs, u"❌ ffmpeg: Not found"_qs,
                                                      u"❌ Icon: File not found"_qs};
    }

    void self_test_report()
    {
        QFETCH(bool, tools);
        QFETCH(bool, icon);
        QFETCH(QStringList, must_contain);
        // The report is built from these facts alone, so the test decides what is "found" whatever
        // the machine has installed. Both tools share one flag, and the folder count of 7 comes
        // back in the count line.
        SelfTestReport::Facts facts;
        facts.system_name = QStringLiteral("Linux");
        facts.ytdlp_known = tools;
        facts.ffmpeg_known = tools;
        facts.icon_held = icon;
        facts.download_folder_exists = true;
        facts.download_folder_entries = 7;
        facts.language = QStringLiteral("en");
        const QString text = SelfTestReport::text(facts);
        // After the split, contains() compares whole lines, so a caption with extra text around it
        // does not pass. The order is checked only for the first three lines and the ending.
        const QStringList lines = text.split(QLatin1Char('\n'));
        QCOMPARE(lines.at(0), QStringLiteral("🔍 Starting comprehensive test..."));
        QCOMPARE(lines.at(1), QString());
        QCOMPARE(lines.at(2), QStringLiteral("✅ Operating System: ") + TextFormat::isolate(QStringLiteral("Linux")));
        for (const QString &line : must_contain)
            QVERIFY2(lines.contains(line), qPrintable(line + QStringLiteral(" in\n") + text));
        // A report without an icon must not also claim success further down.
        if (!icon)
            QVERIFY(!text.contains(QStringLiteral("Working properly")));
        // The count line shows two colons, as the caption ends with one.
        QVERIFY(lines.contains(QStringLiteral("📁 File count:: 7")));
        QVERIFY(lines.contains(QStringLiteral("✅ 🌙 Dark Mode: Available (Current: Light)")));
        // The code "en" from the facts is shown as the name of the language.
        QVERIFY(lines.contains(QStringLiteral("🌐 Current language: English")));
        QVERIFY(text.endsWith(QString(40, QLatin1Char('=')) + QStringLiteral("\n✅ ✅ Test completed successfully!\n")));
    }

    void icon_sources_by_system_data()
    {
        // Each expected source is written as a short string: "<embedded>", a path, or a path with
        // "@width" when the image is to be resized. The list is in order of preference, so a
        // swapped order fails as well.
        QTest::addColumn<int>("os");
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QSize>("fallback");
        // Only the packaged Windows plan starts with the embedded icon. The /u folder comes before
        // /e, and the plain folder /p is not tried.
        QTest::newRow("windows packaged") << int(Os::Windows) << true
                                          << QStringList{u"<embedded>"_qs, u"/u/icon.ico"_qs, u"/e/icon.ico"_qs}
                                          << QSize(64, 64);
        QTest::newRow("windows plain") << int(Os::Windows) << false << QStringList{u"/p/icon.ico"_qs} << QSize(64, 64);
        // The Mac is the one system here that resizes its source, to 128, and its drawn fallback
        // has the same size.
        QTest::newRow("mac") << int(Os::Mac) << false << QStringList{u"/p/icon.png@128"_qs} << QSize(128, 128);
        QTest::newRow("linux packaged") << int(Os::Linux) << true
                                        << QStringList{u"/u/icon.png"_qs, u"/e/icon.png"_qs} << QSize(64, 64);
        QTest::newRow("linux plain") << int(Os::Linux) << false << QStringList{u"/p/icon.png"_qs} << QSize(64, 64);
    }

    void icon_sources_by_system()
    {
        QFETCH(int, os);
        QFETCH(bool, packaged);
        QFETCH(QStringList, sources);
        QFETCH(QSize, fallback);
        // The three folders get different one-letter names, so the expected paths show which one
        // was used and in which order.
        const AppIcon::Plan plan = AppIcon::plan(Os(os), {packaged, u"/u"_qs, u"/e"_qs, u"/p"_qs});
        QStringList got;
        for (const auto &source : plan.sources) {
            // An embedded source is recognised by its kind and its path is not looked at. An
            // invalid resize_to means the image keeps its own size.
            if (source.kind == AppIcon::Source::Kind::Embedded)
                got << QStringLiteral("<embedded>");
            else
                got << source.path + (source.resize_to.isValid() ? QStringLiteral("@%1").arg(source.resize_to.width())
                                                                 : QString());
        }
        QCOMPARE(got, sources);
        QCOMPARE(plan.fallback_size, fallback);
        QVERIFY(plan.set_icon);
        // An unknown system gets no icon at all, whatever the row says.
        QVERIFY(!AppIcon::plan(Os::Other, {}).set_icon);
    }

    void icon_images()
    {
        const QImage drawn = AppIcon::draw_fallback(QSize(64, 64), QPoint(15, 20));
        QCOMPARE(drawn.size(), QSize(64, 64));
        // Opposite corners have the same opaque colour, which shows that the fill reaches the
        // edges and that the letters stay clear of them.
        QCOMPARE(drawn.pixelColor(0, 0), QColor(52, 152, 219, 255));
        QCOMPARE(drawn.pixelColor(63, 63), QColor(52, 152, 219, 255));
        bool has_white = false;
        // Glyph shapes depend on the fonts of the machine, so one bright pixel close to the text
        // position (15, 20) is enough. The background cannot pass by itself: its lightness is (219
        // + 52) / 2 = 135, well under 200.
        for (int y = 18; y < 40 && !has_white; ++y)
            for (int x = 13; x < 40 && !has_white; ++x)
                has_white = drawn.pixelColor(x, y).lightness() > 200;
        QVERIFY2(has_white, "the letters are drawn in white near their position");

        QTemporaryDir dir;
        const QString png = QDir(dir.path()).filePath(QStringLiteral("icon.png"));
        QImage big(256, 256, QImage::Format_ARGB32);
        big.fill(Qt::red);
        QVERIFY(big.save(png));
        // An invalid size loads the file as it is, 256 by 256; the next line asks for 128 and must
        // get it scaled. A missing file gives a null image, which the caller can test for.
        QCOMPARE(AppIcon::load({AppIcon::Source::Kind::File, png, QSize()}).size(), QSize(256, 256));
        QCOMPARE(AppIcon::load({AppIcon::Source::Kind::File, png, QSize(128, 128)}).size(), QSize(128, 128));
        QVERIFY(AppIcon::load({AppIcon::Source::Kind::File, png + QStringLiteral(".missing"), QSize()}).isNull());
    }

    // The window's parts ask the same tool the same question as it opens:
    // one run answers everyone asking meanwhile, and a full answer is handed
    // out again for a while, unless the tool's file changed.
    void one_run_answers_everyone_who_asks()
    {
        QTemporaryDir folder;
        // Each run adds a line to the ".runs" file, which makes runs countable. The sleep keeps
        // the first run going while the others ask, and echoing $1 shows which question an answer
        // belongs to.
        const QByteArray body = "echo run >> \"$0.runs\"\nsleep 0.3\necho \"$1 2099.01.01\"\n";
        const QString tool = test::StandIn::write_script(folder.path(), QStringLiteral("tool"), body);
        QVERIFY(!tool.isEmpty());
        ToolAnswers &answers = ToolAnswers::instance();
        // The instance is shared by the process, so answers from earlier are dropped before runs
        // are counted.
        answers.forget();
        QStringList got;
        // The context object decides whether the callback may still run. The callbacks write into
        // got, which is declared before the contexts and so outlives them.
        auto ask = [&](const QString &argument, QObject *context) {
            answers.ask(tool, {argument}, 5000, context, [&got](const ProcessRunner::Result &result) {
                got << QString::fromUtf8(result.output).trimmed();
            });
        };
        QObject first;
        QObject second;
        auto *gone = new QObject;
        ask(QStringLiteral("--version"), &first);
        ask(QStringLiteral("--version"), &second);
        ask(QStringLiteral("--version"), gone);
        delete gone;
        // Three asked, but the third context was deleted before the run ended, so its callback
        // must be dropped and two answers arrive from one run.
        QTRY_COMPARE(got.size(), 2);
        QCOMPARE(got, (QStringList{QStringLiteral("--version 2099.01.01"), QStringLiteral("--version 2099.01.01")}));
        QCOMPARE(runs_of(tool), 1);

        // Soon after: the same answer, later on the asker's turn, with no run.
        ask(QStringLiteral("--version"), &first);
        // The count must still be 2 right after asking: even a stored answer is not delivered from
        // inside ask(), so a caller can finish its own work first.
        QCOMPARE(got.size(), 2);
        QTRY_COMPARE(got.size(), 3);
        QCOMPARE(runs_of(tool), 1);

        // Another question is run on its own.
        ask(QStringLiteral("-version"), &first);
        // The argument is part of what identifies a question, so "-version" does not get the
        // answer stored for "--version" and the run count goes from 1 to 2.
        QTRY_COMPARE(got.size(), 4);
        QCOMPARE(got.last(), QStringLiteral("-version 2099.01.01"));
        QCOMPARE(runs_of(tool), 2);

        // A tool replaced meanwhile (an update) is asked again.
        QVERIFY(QFile::remove(tool));
        // The path and the content are the same as before, so only the replaced file itself can
        // tell the two apart. The ".runs" file was not removed, so the count goes on from 2 to 3.
        QCOMPARE(test::StandIn::write_script(folder.path(), QStringLiteral("tool"), body), tool);
        ask(QStringLiteral("--version"), &first);
        QTRY_COMPARE(got.size(), 5);
        QCOMPARE(runs_of(tool), 3);

        // Past the time an answer is kept.
        answers.set_reuse_ms(0);
        // With a reuse time of 0 the stored answer is already too old, so this makes run number 4.
        ask(QStringLiteral("--version"), &first);
        QTRY_COMPARE(got.size(), 6);
        QCOMPARE(runs_of(tool), 4);
        // The setting belongs to the shared instance and would otherwise stay at 0 for the next
        // slot.
        answers.set_reuse_ms(ToolAnswers::default_reuse_ms);
    }

    // A run that did not end by itself is no answer to keep.
    void a_run_cut_short_is_not_kept()
    {
        QTemporaryDir folder;
        // exec lets sleep take over the shell's process, so ending the tool at its time limit ends
        // the sleep too, and no child is left running for ten seconds.
        const QString tool = test::StandIn::write_script(folder.path(), QStringLiteral("slow"),
                                                         "echo run >> \"$0.runs\"\nexec sleep 10\n");
        ToolAnswers &answers = ToolAnswers::instance();
        QList<ProcessRunner::Result> got;
        QObject context;
        for (int i = 0; i < 2; ++i) {
            answers.ask(tool, {QStringLiteral("--version")}, 200, &context,
                        [&got](const ProcessRunner::Result &result) { got << result; });
            // Waiting here keeps the second question from joining the first run. It is asked only
            // after the 200 ms limit has cut that run short, and so must start a new one.
            QTRY_COMPARE(got.size(), i + 1);
            QVERIFY(got.last().timed_out);
        }
        QCOMPARE(runs_of(tool), 2);
    }
};

// The include after this macro brings in the meta-object code, needed here because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TestToolStatus)
#include "tst_tool_status.moc"
