/*
 * Feeds single lines of yt-dlp and FFmpeg output to ProgressParser and compares what it reads with
 * tables of expected values. Each slot ending in _data fills a table, and Qt Test runs the slot of
 * the same name once for each row of it. The lines are literals, so no tool runs and no network is
 * used. Many rows hold file names, titles or error messages that look like progress, since the
 * parser must tell the tool's own wording from text it merely repeats. The status text rows also
 * depend on the program's current language, which the test sets before each comparison.
 */
#include "TestEnvironment.h"

#include "download/ProgressParser.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QTest>

#include <optional>

using namespace orvex;


class TestProgressParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, ahead of the first table, so that whatever the tests touch is set up apart from
    // the user's own environment.
    void initTestCase() { test::TestEnvironment::isolate(); }

    // A percent of -1 stands for "no percentage read", and a null QString for a speed, size or ETA
    // that must stay empty. Values follow the order of the addColumn calls, so a new column needs
    // a value in each row.
    void parse_line_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("eta");
        QTest::addColumn<bool>("already");
        QTest::addColumn<bool>("complete");

        // The parser puts one space between number and unit: "150.50MiB" in the line becomes
        // "150.50 MiB" in the result. The padding before the numbers is dropped.
        QTest::newRow("template line") << QStringLiteral("[download]  45.3% of  150.50MiB at    2.50MiB/s ETA 00:42")
                                       << 45.3 << QStringLiteral("2.50 MiB/s") << QStringLiteral("150.50 MiB")
                                       << QStringLiteral("00:42") << false << false;
        QTest::newRow("KiB") << QStringLiteral("[download]   5.0% of 512.00KiB at 100.00KiB/s ETA 00:04") << 5.0
                             << QStringLiteral("100.00 KiB/s") << QStringLiteral("512.00 KiB") << QStringLiteral("00:04")
                             << false << false;
        // A space already there is not doubled, and an ETA with an hours part is kept whole.
        QTest::newRow("GiB with spaces before the units")
            << QStringLiteral("[download]  12.5% of 1.50 GiB at 10.5 MiB/s ETA 01:02:03") << 12.5
            << QStringLiteral("10.5 MiB/s") << QStringLiteral("1.50 GiB") << QStringLiteral("01:02:03") << false << false;
        // Units are passed on, not converted: 3.00GB stays "3.00 GB" and is not worked out in GiB.
        QTest::newRow("decimal units") << QStringLiteral("[download]  99.9% of 3.00GB at 20.00MB/s ETA 00:01") << 99.9
                                       << QStringLiteral("20.00 MB/s") << QStringLiteral("3.00 GB")
                                       << QStringLiteral("00:01") << false << false;
        // The words "of", "at" and "ETA" match in either case, while the unit keeps the spelling
        // it had in the line.
        QTest::newRow("units kept as written") << QStringLiteral("[download] 7.25% OF 2.0mib AT 3.1kib/s eta 00:10")
                                               << 7.25 << QStringLiteral("3.1 kib/s") << QStringLiteral("2.0 mib")
                                               << QStringLiteral("00:10") << false << false;
        QTest::newRow("bytes") << QStringLiteral("[download]   0.1% of 900B at 12B/s ETA 01:15") << 0.1
                               << QStringLiteral("12 B/s") << QStringLiteral("900 B") << QStringLiteral("01:15") << false
                               << false;
        // Each value is looked for by itself, so an N/A size leaves only the size empty and the
        // speed is still read.
        QTest::newRow("size unknown, speed known")
            << QStringLiteral("[download]  25.0% of        N/A at  243.35KiB/s ETA 00:00") << 25.0
            << QStringLiteral("243.35 KiB/s") << QString() << QStringLiteral("00:00") << false << false;
        // The "~" in front of the number keeps the size from matching; percentage, speed and ETA
        // are unaffected.
        QTest::newRow("estimated size is not read")
            << QStringLiteral("[download]  30.0% of ~  10.00MiB at  1.00MiB/s ETA 00:07") << 30.0
            << QStringLiteral("1.00 MiB/s") << QString() << QStringLiteral("00:07") << false << false;
        // The line has the full shape of a progress line but no numbers, so the result holds no
        // value at all.
        QTest::newRow("nothing known yet") << QStringLiteral("[download]    N/A% of        N/A at        N/A ETA Unknown")
                                           << -1.0 << QString() << QString() << QString() << false << false;
        // "100.0%" is no "100%": a template line at its end does not mark completion.
        QTest::newRow("template line at 100.0%") << QStringLiteral("[download] 100.0% of   61.78KiB at 3.04MiB/s ETA NA")
                                                 << 100.0 << QStringLiteral("3.04 MiB/s") << QStringLiteral("61.78 KiB")
                                                 << QString() << false << false;
        // Completion comes from "100%" without decimals. The same text gives no percentage,
        // because that needs a decimal part, and the elapsed "in 00:00:03" is not taken for an
        // ETA.
        QTest::newRow("plain 100% line") << QStringLiteral("[download] 100% of   10.00MiB in 00:00:03 at 3.20MiB/s")
                                         << -1.0 << QStringLiteral("3.20 MiB/s") << QStringLiteral("10.00 MiB")
                                         << QString() << false << true;
        QTest::newRow("100% in the middle") << QStringLiteral("[download] 100% done") << -1.0 << QString() << QString()
                                            << QString() << false << true;
        // yt-dlp's words about a broken transfer are no sign of completion.
        QTest::newRow("error that says Downloaded")
            << QStringLiteral("[download] Got error: Downloaded 149839 bytes, expected 299679 bytes. Retrying (1/10)...")
            << -1.0 << QString() << QString() << QString() << false << false;
        // The line has a percentage, a speed and an ETA in the right wording, yet none is read
        // because it does not begin with "[download]".
        QTest::newRow("error line with a percentage")
            << QStringLiteral("ERROR: unable to download video data: 100% of 99.5% at 1.00MiB/s ETA 00:01") << -1.0
            << QString() << QString() << QString() << false << false;
        // A file that was there before sets its own flag and leaves "complete" false, so a caller
        // can tell it from a transfer that has just ended.
        QTest::newRow("has already been downloaded")
            << QStringLiteral("[download] /tmp/out/clip.mp4 has already been downloaded") << -1.0 << QString()
            << QString() << QString() << true << false;
        QTest::newRow("the words alone are not yt-dlp's line") << QStringLiteral("clip.mp4 already been downloaded")
                                                                << -1.0 << QString() << QString() << QString() << false
                                                                << false;
        // The words count at the end of the line; with more text after them the flag stays false.
        QTest::newRow("nor in the middle of one")
            << QStringLiteral("[download] has already been downloaded: see the log") << -1.0 << QString() << QString()
            << QString() << false << false;
        // Titles reach the output in the lines that name files and in the
        // extractors' messages; whatever they hold, they are no progress.
        QTest::newRow("title in a destination line")
            << QStringLiteral("[download] Destination: /tmp/out/Clip has already been downloaded 99.5% of 3.00MiB at "
                              "1.00MiB/s ETA 00:01 100%.mp4")
            << -1.0 << QString() << QString() << QString() << false << false;
        QTest::newRow("title in an extractor message")
            << QStringLiteral("[info] Clip 99.5% of 3.00MiB at 1.00MiB/s ETA 00:01: Downloading 1 format(s): 0") << -1.0
            << QString() << QString() << QString() << false << false;
        // The title brings both a percentage and the words themselves. The line's real ending
        // still sets the flag, while 99.5 is not read as progress.
        QTest::newRow("title that says it was downloaded, in the existing-file line")
            << QStringLiteral("[download] /tmp/out/Clip 99.5% has already been downloaded.mp4 has already been downloaded")
            << -1.0 << QString() << QString() << QString() << true << false;
        QTest::newRow("no match") << QStringLiteral("[generic] manifest: Extracting information") << -1.0 << QString()
                                  << QString() << QString() << false << false;
        QTest::newRow("merger line") << QStringLiteral("[Merger] Merging formats into \"/tmp/out/clip.mp4\"") << -1.0
                                     << QString() << QString() << QString() << false << false;
        QTest::newRow("empty") << QString() << -1.0 << QString() << QString() << QString() << false << false;
        // Nothing is left once the carriage return is taken away, so the line counts as empty.
        QTest::newRow("only a carriage return") << QStringLiteral("\r") << -1.0 << QString() << QString() << QString()
                                                << false << false;
        // yt-dlp redraws its progress by returning to the start of the line, so a piece of output
        // can carry "\r" at either end. The ETA must not pick it up.
        QTest::newRow("ends with a carriage return")
            << QStringLiteral("[download]  45.3% of  150.50MiB at    2.50MiB/s ETA 00:42\r") << 45.3
            << QStringLiteral("2.50 MiB/s") << QStringLiteral("150.50 MiB") << QStringLiteral("00:42") << false << false;
        QTest::newRow("between carriage returns") << QStringLiteral("\r[download]  12.0% of 1.00KiB at 1.00B/s ETA 17:04\r")
                                                  << 12.0 << QStringLiteral("1.00 B/s") << QStringLiteral("1.00 KiB")
                                                  << QStringLiteral("17:04") << false << false;
        // With two candidates the search stops at the first, giving 10.5 and not 20.5.
        QTest::newRow("first percentage wins") << QStringLiteral("[download] 10.5% then 20.5%") << 10.5 << QString()
                                               << QString() << QString() << false << false;
        // "45%" has no decimal part and gives no percentage, but the size behind it is still
        // found.
        QTest::newRow("percentage without decimals is not read") << QStringLiteral("[download]  45% of 1.00MiB") << -1.0
                                                                 << QString() << QStringLiteral("1.00 MiB") << QString()
                                                                 << false << false;
    }

    void parse_line()
    {
        QFETCH(QString, line);
        QFETCH(double, percent);
        QFETCH(QString, speed);
        QFETCH(QString, size);
        QFETCH(QString, eta);
        QFETCH(bool, already);
        QFETCH(bool, complete);

        const ProgressParser::Update update = ProgressParser::parse_line(line);
        // The -1 of the table turns into "no value expected" here, so a percentage that is wrongly
        // present fails as well as one that is missing.
        QCOMPARE(update.percent.has_value(), percent >= 0);
        // The optional may be dereferenced only when it holds a value; the comparison above has
        // already settled whether it should.
        if (update.percent)
            QCOMPARE(*update.percent, percent);
        QCOMPARE(update.speed, speed);
        QCOMPARE(update.size, size);
        QCOMPARE(update.eta, eta);
        QCOMPARE(update.already_downloaded, already);
        QCOMPARE(update.complete, complete);
        // Blank characters and carriage returns at the ends must make no difference, so each row
        // is parsed a second time trimmed and the two updates are compared as a whole.
        QVERIFY(update == ProgressParser::parse_line(line.trimmed()));
    }

    void named_files_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("file");
        // The role is kept as an int in the table and the parser's value is cast the same way
        // before comparing.
        QTest::addColumn<int>("role");
        using Role = ProgressParser::FileRole;

        QTest::newRow("destination") << QStringLiteral("[download] Destination: /tmp/out/clip.f1.mp4")
                                     << QStringLiteral("/tmp/out/clip.f1.mp4") << int(Role::Destination);
        // The "99.5%" belongs to the path; it must come back inside the file name and not as
        // progress.
        QTest::newRow("destination with a percentage in the title")
            << QStringLiteral("[download] Destination: /tmp/out/Clip 99.5%.mp4") << QStringLiteral("/tmp/out/Clip 99.5%.mp4")
            << int(Role::Destination);
        QTest::newRow("existing file") << QStringLiteral("[download] /tmp/out/clip.mp4 has already been downloaded")
                                       << QStringLiteral("/tmp/out/clip.mp4") << int(Role::Existing);
        // Only the last occurrence of the words is cut off. Cutting at the first would leave
        // "/tmp/out/" as the path.
        QTest::newRow("existing file whose title repeats the words")
            << QStringLiteral("[download] /tmp/out/has already been downloaded.mp4 has already been downloaded")
            << QStringLiteral("/tmp/out/has already been downloaded.mp4") << int(Role::Existing);
        // The ending may go on with "and merged"; the path stops before the words in this form
        // too.
        QTest::newRow("existing merged file, older wording")
            << QStringLiteral("[download] /tmp/out/clip.mp4 has already been downloaded and merged")
            << QStringLiteral("/tmp/out/clip.mp4") << int(Role::Existing);
        // The path runs from the first quote to the last one, so quotes inside the name stay part
        // of it.
        QTest::newRow("merge") << QStringLiteral("[Merger] Merging formats into \"/tmp/out/a \"quoted\" clip.mp4\"")
                               << QStringLiteral("/tmp/out/a \"quoted\" clip.mp4") << int(Role::Merged);
        QTest::newRow("progress names nothing") << QStringLiteral("[download]  45.3% of 1.00MiB at 1.00MiB/s ETA 00:01")
                                                << QString() << int(Role::None);
        // "Destination:" counts behind "[download]" only; another tag in front of it names no
        // file.
        QTest::newRow("words of a file line elsewhere")
            << QStringLiteral("[generic] Destination: /tmp/out/clip.mp4") << QString() << int(Role::None);
        QTest::newRow("an indented destination is someone else's")
            << QStringLiteral("echo [download] Destination: /etc/passwd") << QString() << int(Role::None);
    }

    void named_files()
    {
        QFETCH(QString, line);
        QFETCH(QString, file);
        QFETCH(int, role);
        const ProgressParser::Update update = ProgressParser::parse_line(line);
        QCOMPARE(update.file, file);
        QCOMPARE(int(update.file_role), role);
        // A line that names a file is about that file only.
        if (!file.isEmpty()) {
            // Checked for each row with a path, including the one with a percentage in its title.
            // The already_downloaded flag is left out, because the lines with the Existing role do
            // set it.
            QVERIFY(!update.percent);
            QVERIFY(update.speed.isEmpty() && update.size.isEmpty() && update.eta.isEmpty());
            QVERIFY(!update.complete);
        }
    }

    void status_text_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("eta");
        QTest::addColumn<QString>("expected");
        // Each value stands apart from the sentence, so "2.50 MiB/s" keeps its order in Arabic.
        const auto i = [](const char *run) { return TextFormat::isolate(QString::fromUtf8(run)); };
        QTest::newRow("english, all known")
            << QStringLiteral("en") << QStringLiteral("2.50 MiB/s") << QStringLiteral("150.50 MiB") << QStringLiteral("00:42")
            << u"⏳ Downloading... | Speed:: "_qs + i("2.50 MiB/s") + u" | Total: "_qs + i("150.50 MiB") + u" | ETA: "_qs
                   + i("00:42");
        // An empty value is shown as "--", and that placeholder is set apart from the sentence
        // just like a real value.
        QTest::newRow("english, nothing known")
            << QStringLiteral("en") << QString() << QString() << QString()
            << u"⏳ Downloading... | Speed:: "_qs + i("--") + u" | Total: "_qs + i("--") + u" | ETA: "_qs + i("--");
        QTest::newRow("english, only the speed")
            << QStringLiteral("en") << QStringLiteral("1.00 KiB/s") << QString() << QString()
            << u"⏳ Downloading... | Speed:: "_qs + i("1.00 KiB/s") + u" | Total: "_qs + i("--") + u" | ETA: "_qs + i("--");
        // Checks the translated wording with a mix of known and missing values, where the
        // direction of the text matters most.
        QTest::newRow("arabic")
            << QStringLiteral("ar") << QStringLiteral("2.50 MiB/s") << QString() << QStringLiteral("00:42")
            << u"⏳ جاري التنزيل... | السرعة:: "_qs + i("2.50 MiB/s") + u" | الإجمالي: "_qs + i("--")
                   + u" | الوقت المتبقي: "_qs + i("00:42");
    }

    void status_text()
    {
        QFETCH(QString, language);
        QFETCH(QString, speed);
        QFETCH(QString, size);
        QFETCH(QString, eta);
        QFETCH(QString, expected);
        // Has to come before status_text(), which takes its wording from the current language. The
        // setting is shared by the whole program and outlasts the row, so each row sets its own.
        lang().set_current_language(language);
        QCOMPARE(ProgressParser::status_text(speed, size, eta), expected);
    }

    // FFmpeg's own status line while it cuts a clip, and nothing else.
    void ffmpeg_output_time_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("seconds");   // -1: not FFmpeg's time
        QTest::newRow("video") << QStringLiteral("frame=   36 fps= 19 q=0.0 size=       0kB time=00:00:01.43 "
                                                 "bitrate=   0.3kbits/s speed=0.778x")
                               << 1.43;
        // Hours and minutes are added up to seconds: 1 * 3600 + 2 * 60 + 5.5 = 3725.5. No "frame="
        // is needed in front.
        QTest::newRow("sound only") << QStringLiteral("size=     512kB time=01:02:05.50 bitrate= 128.0kbits/s speed=40x")
                                    << 3725.5;
        // The closing line writes "Lsize=" and may have a negative q; its time is read like the
        // others.
        QTest::newRow("last line of a run")
            << QStringLiteral("frame=   50 fps= 23 q=-1.0 Lsize=      32kB time=00:00:02.02 bitrate= 130.6kbits/s "
                              "speed=0.923x")
            << 2.02;
        QTest::newRow("with a carriage return") << QStringLiteral("frame=1 time=00:00:00.02 bitrate=N/A\r") << 0.02;
        // N/A must give no value. Zero would look like a real position at the start of the clip.
        QTest::newRow("time not known yet") << QStringLiteral("frame=    0 fps=0.0 q=0.0 size=0kB time=N/A bitrate=N/A")
                                            << -1.0;
        // The file name holds both "frame=" and a valid time, but the line starts with
        // "[download]" and so is not FFmpeg's.
        QTest::newRow("a title with FFmpeg's words")
            << QStringLiteral("[download] Destination: frame= time=00:10:00.00 .mp4") << -1.0;
        QTest::newRow("yt-dlp's progress") << QStringLiteral("[download]  45.3% of 1.00MiB at 2.00MiB/s ETA 00:01") << -1.0;
        QTest::newRow("FFmpeg's other lines") << QStringLiteral("video:12kB audio:17kB subtitle:0kB muxing overhead: 10.4%")
                                              << -1.0;
    }

    void ffmpeg_output_time()
    {
        QFETCH(QString, line);
        QFETCH(double, seconds);
        const std::optional<double> read = ProgressParser::ffmpeg_output_time(line);
        // As with the percentages, -1 means that the optional must be empty.
        QCOMPARE(read.has_value(), seconds >= 0);
        if (read)
            QCOMPARE(*read, seconds);
    }
};

QTEST_GUILESS_MAIN(TestProgressParser)
#include "tst_progress_parser.moc"
