// Conversions with the real ffmpeg, through the command built from the
// converter's positions: every output format with its defaults, a custom
// size, progress with and without a known duration, a failure, and a cancel
// that leaves no child behind.

#include "ConvertInputs.h"
#include "MediaProbe.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "ToolRun.h"

#include "app/ChildProcesses.h"
#include "convert/ConversionOptions.h"
#include "convert/ConversionPlan.h"
#include "convert/ConversionRun.h"
#include "convert/DurationProbe.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::ConvertInputs;
using test::MediaProbe;
using test::StandIn;

namespace {

// What one conversion reported, gathered by convert() from the signals of the run. A refused plan
// leaves everything at its start value except failures, so a test that checks failures first
// learns the reason.
struct Outcome
{
    // Stays false when the plan was refused or the time ran out.
    bool finished = false;
    QString completed;   // the output path
    QStringList failures;
    // In the order of arrival, which progress() relies on to check that the values only grow.
    QList<double> progress;
    // Empty both when the run reported no duration and when it never got as far as reporting one.
    std::optional<double> duration;
    // The run still counted as converting (and so as cancellable) when it reported.
    bool converting_at_report = false;
};

} // namespace

// initTestCase() finds the tools and makes the inputs once, and the tests share them. Most
// conversions go through convert(); tests that need the plan or the run in their own hands, to
// take the output name, name a missing program or cancel, drive ConversionRun directly. cleanup()
// sees that no child of one test reaches the next.
class TestConvertRun : public QObject
{
    Q_OBJECT

    QString ffmpeg_;
    // Holds the shared inputs until the test object goes. Each test writes to a temporary folder
    // of its own, so the inputs stay the same for every row.
    QTemporaryDir inputs_;
    QString tone_;    // 1 s of sound
    QString clip_;    // 1 s of picture and sound, 320x240
    // 20 s long, enough for several progress lines and for a cancel in the middle. The file name
    // contains a space, so the path also has to reach ffmpeg in one piece.
    QString long_clip_;
    // A bare H.264 stream without a container, which gives ffmpeg no duration to report.
    QString raw_;
    QString tiny_clip_;   // 0.4 s, 64x48
    QString tiny_tone_;

    // Runs one conversion to its end.
    Outcome convert(const ConversionChoices &choices, const QString &input, const QString &folder,
                    int timeout_ms = 120000)
    {
        Outcome outcome;
        const ConversionPlan::Result plan = ConversionPlan::build(choices, input, folder);
        // No run is started for a refused plan, so no signal would ever come; the reason goes into
        // failures in place of a wait for the timeout.
        if (!plan.ok()) {
            outcome.failures << u"refused: "_s + plan.arguments.error;
            return outcome;
        }
        // Declared after outcome and so destroyed before it: the lambdas below hold a reference to
        // outcome and cannot outlive it.
        ConversionRun run;
        connect(&run, &ConversionRun::progress, &run, [&outcome](double percent) { outcome.progress << percent; });
        // The state is asked for inside the handler, at the moment of the report; after the wait
        // it would say nothing about that moment.
        connect(&run, &ConversionRun::completed, &run, [&outcome, &run](const QString &path) {
            outcome.completed = path;
            outcome.converting_at_report = run.is_converting();
        });
        connect(&run, &ConversionRun::failed, &run, [&outcome](const QString &text) { outcome.failures << text; });
        connect(&run, &ConversionRun::duration_known, &run,
                [&outcome](std::optional<double> duration) { outcome.duration = duration; });
        // wait() counts signals that arrive while it waits, so the run has to report its end from
        // the event loop, after start() has returned.
        QSignalSpy finished(&run, &ConversionRun::finished);
        run.start(ffmpeg_, input, plan.arguments.arguments, plan.output_path);
        outcome.finished = finished.wait(timeout_ms);
        return outcome;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        // Labels and error texts follow the current language, and the overwrite test compares with
        // such a text.
        lang().set_current_language(u"en"_s);
        ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
        ORVEX_REQUIRE_TOOL("ffprobe");
        QString error;
        // Each maker returns an empty path when it fails and leaves the reason in error. A failed
        // check in initTestCase() makes QTest skip all the tests, so none of them runs with a
        // missing input.
        tone_ = ConvertInputs::audio(inputs_.filePath(u"tone.wav"_s), 1, &error);
        QVERIFY2(!tone_.isEmpty(), qPrintable(error));
        clip_ = ConvertInputs::video(inputs_.filePath(u"clip.mp4"_s), 1, 320, 240, &error);
        QVERIFY2(!clip_.isEmpty(), qPrintable(error));
        long_clip_ = ConvertInputs::video(inputs_.filePath(u"long clip.mp4"_s), 20, 320, 240, &error);
        QVERIFY2(!long_clip_.isEmpty(), qPrintable(error));
        raw_ = ConvertInputs::raw_video(inputs_.filePath(u"raw.h264"_s), 30, &error);
        QVERIFY2(!raw_.isEmpty(), qPrintable(error));
        // Input for the table of codecs and containers, which converts once per row; short and
        // small keeps the slow encoders bearable.
        tiny_clip_ = ConvertInputs::video(inputs_.filePath(u"tiny.mp4"_s), 0.4, 64, 48, &error);
        QVERIFY2(!tiny_clip_.isEmpty(), qPrintable(error));
        tiny_tone_ = ConvertInputs::audio(inputs_.filePath(u"tiny.wav"_s), 0.4, &error);
        QVERIFY2(!tiny_tone_.isEmpty(), qPrintable(error));
    }

    // Also runs after a failed check, when a conversion may still be going. The count of children
    // is shared by the whole process, and cancel() expects it to be zero, so leftovers are ended
    // and waited for here.
    void cleanup()
    {
        ChildProcesses::instance().kill_all();
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
    }

    void every_format_with_its_defaults_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("streams");
        // Indexed by position in the format list, so the two must keep the same order and length.
        // wav and m4a hold the default AAC as it is; mp3, ogg, flac and opus show the codec that
        // stands in for it.
        const QStringList audio{u"audio:mp3"_s, u"audio:aac"_s, u"audio:vorbis"_s, u"audio:aac"_s, u"audio:flac"_s,
                                u"audio:aac"_s, u"audio:opus"_s};
        const SupportedFormats formats = get_supported_formats();
        for (int i = 0; i < formats.audio.size(); ++i)
            QTest::addRow("%s", qPrintable(formats.audio.at(i).value)) << false << i << QStringList{audio.at(i)};
        // The same by video position, with the audio stream named before the picture. The size is
        // 320x240 throughout because the default resolution keeps that of the clip.
        const QList<QStringList> video{
            {u"audio:aac"_s, u"video:h264:320x240"_s},    {u"audio:vorbis"_s, u"video:h264:320x240"_s},
            {u"audio:mp3"_s, u"video:mpeg4:320x240"_s},   {u"audio:aac"_s, u"video:h264:320x240"_s},
            {u"audio:wmav2"_s, u"video:msmpeg4v3:320x240"_s},  {u"audio:mp3"_s, u"video:flv1:320x240"_s},
            {u"audio:opus"_s, u"video:vp9:320x240"_s},    {u"audio:aac"_s, u"video:h264:320x240"_s}};
        for (int i = 0; i < formats.video.size(); ++i)
            QTest::addRow("%s", qPrintable(formats.video.at(i).value)) << true << i << video.at(i);
    }

    // What a new user gets without touching a choice: a file that plays, in every format of the list.
    void every_format_with_its_defaults()
    {
        QFETCH(bool, video);
        QFETCH(int, format);
        QFETCH(QStringList, streams);
        ConversionChoices choices;
        // Set for video rows as well, where the codec of the sound comes from video_audio_codec
        // instead: the avi row expects mp3 and the webm row opus, not this default of AAC.
        choices.audio_bitrate = ConversionDefaults::audio_bitrate;
        choices.audio_codec = ConversionDefaults::audio_codec;
        if (video) {
            choices.kind = ConversionKind::Video;
            choices.video_format = format;
        } else {
            choices.audio_format = format;
        }
        QTemporaryDir out;
        const Outcome outcome = convert(choices, video ? clip_ : tone_, out.path());
        // Checked first: after a timeout the other fields hold whatever had arrived by then.
        QVERIFY(outcome.finished);
        QVERIFY2(outcome.failures.isEmpty(), qPrintable(outcome.failures.join(u'\n')));
        QVERIFY(!outcome.completed.isEmpty());
        // The run has to leave its converting state before it reports success, so that whoever
        // reacts to the report finds nothing left to cancel.
        QVERIFY(!outcome.converting_at_report);
        const MediaProbe::Result probe = MediaProbe::probe(outcome.completed);
        QCOMPARE(probe.summaries(), streams);
        // Encoders work in whole frames and may pad the ends, so a second of input does not come
        // back as exactly 1.0.
        QVERIFY2(qAbs(probe.duration - 1.0) < 0.2, qPrintable(QString::number(probe.duration)));
        // The input is still there, untouched, beside nothing else but the output.
        QVERIFY(QFileInfo(video ? clip_ : tone_).size() > 0);
        // One file exactly: neither a second result nor a temporary file is left beside it.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 1);
    }

    // 7 audio formats with 5 audio codecs make 35 rows, and 8 video formats with 4 video and 5
    // audio codecs make 72, so 107 in all. The video_codec column says which of the two codec
    // lists the position belongs to.
    void every_codec_in_every_container_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("video_codec");   // the position is one of the video codec list
        QTest::addColumn<int>("codec");
        const SupportedFormats formats = get_supported_formats();
        for (int format = 0; format < formats.audio.size(); ++format) {
            // Starts at 1, since position 0 is "keep" and names no codec to look for in the
            // result.
            for (int codec = 1; codec < get_audio_codecs().size(); ++codec)
                QTest::addRow("%s %s", qPrintable(formats.audio.at(format).value),
                              qPrintable(get_audio_codecs().at(codec).value))
                    << false << format << false << codec;
        }
        for (int format = 0; format < formats.video.size(); ++format) {
            for (int codec = 1; codec < get_video_codecs().size(); ++codec)
                QTest::addRow("%s %s", qPrintable(formats.video.at(format).value),
                              qPrintable(get_video_codecs().at(codec).value))
                    << true << format << true << codec;
            // The sound of a video gets rows of its own, with the picture left at "keep", so a
            // failing row points to one codec.
            for (int codec = 1; codec < get_audio_codecs().size(); ++codec)
                QTest::addRow("%s %s", qPrintable(formats.video.at(format).value),
                              qPrintable(get_audio_codecs().at(codec).value))
                    << true << format << false << codec;
        }
    }

    // Whatever codec is chosen, the file comes out, holding the chosen codec
    // where its container can, and the container's own where it cannot.
    void every_codec_in_every_container()
    {
        QFETCH(bool, video);
        QFETCH(int, format);
        QFETCH(bool, video_codec);
        QFETCH(int, codec);
        // From the encoder name in the command to the codec name read back from the file. They
        // often differ: libx265 writes hevc, and msmpeg4 comes back as msmpeg4v3. Being static,
        // the table is built once for all the rows.
        static const QHash<QString, QString> codec_names{
            {u"libx264"_s, u"h264"_s},     {u"libx265"_s, u"hevc"_s},     {u"libvpx-vp9"_s, u"vp9"_s},
            {u"libaom-av1"_s, u"av1"_s},   {u"aac"_s, u"aac"_s},          {u"libmp3lame"_s, u"mp3"_s},
            {u"libopus"_s, u"opus"_s},     {u"libvorbis"_s, u"vorbis"_s}, {u"flac"_s, u"flac"_s},
            {u"pcm_s16le"_s, u"pcm_s16le"_s}, {u"msmpeg4"_s, u"msmpeg4v3"_s}, {u"wmav2"_s, u"wmav2"_s},
            {u"flv"_s, u"flv1"_s},         {u"mpeg4"_s, u"mpeg4"_s}};
        ConversionChoices choices;
        choices.kind = video ? ConversionKind::Video : ConversionKind::Audio;
        (video ? choices.video_format : choices.audio_format) = format;
        // The conditional operator yields the field itself, so it can stand on the left of an
        // assignment. The sound of a video is chosen through video_audio_codec, that of an audio
        // file through audio_codec.
        if (video_codec)
            choices.video_codec = codec;
        else
            (video ? choices.video_audio_codec : choices.audio_codec) = codec;
        QTemporaryDir out;
        // Built here to look at the arguments; convert() builds its own from the same choices.
        // Nothing is written in between, so both plans agree.
        const ConversionPlan::Result plan = ConversionPlan::build(choices, video ? tiny_clip_ : tiny_tone_, out.path());
        QVERIFY(plan.ok());
        const QStringList &arguments = plan.arguments.arguments;
        const QString option = video_codec ? u"-c:v"_s : u"-c:a"_s;
        // The word after the option is the encoder in use. If the option were missing, indexOf()
        // would give -1 and this would read "-i", the first argument, and the next comparison
        // would fail.
        const QString used = arguments.value(arguments.indexOf(option) + 1);
        const QString chosen = (video_codec ? get_video_codecs() : get_audio_codecs()).at(codec).value;
        // Holds both ways: a swapped codec has to be listed, and a kept one must not be.
        QCOMPARE(plan.replaced_codecs.contains(used), used != chosen);
        const Outcome outcome = convert(choices, video ? tiny_clip_ : tiny_tone_, out.path());
        QVERIFY2(outcome.failures.isEmpty(), qPrintable(outcome.failures.join(u'\n') + u" "_s + arguments.join(u' ')));
        QVERIFY(!outcome.completed.isEmpty());
        // A picture summary goes on with its size, as in video:hevc:64x48, so only its beginning
        // is compared. The file may hold a second stream, hence the search for one that matches.
        const QString prefix = (video_codec ? u"video:"_s : u"audio:"_s) + codec_names.value(used, used);
        const QStringList summaries = MediaProbe::probe(outcome.completed).summaries();
        QVERIFY2(std::any_of(summaries.cbegin(), summaries.cend(),
                             [&prefix](const QString &summary) { return summary.startsWith(prefix); }),
                 qPrintable(summaries.join(u' ') + u" lacks "_s + prefix));
    }

    void custom_size()
    {
        ConversionChoices choices;
        choices.kind = ConversionKind::Video;
        choices.video_format = 1;   // mkv
        // "custom" is the last entry of the list.
        choices.video_resolution = int(get_video_resolutions().size()) - 1;
        // 320x180 differs from the clip's 320x240 in shape too, so a size that was merely kept
        // cannot pass.
        choices.custom_width = u"320"_s;
        choices.custom_height = u"180"_s;
        QTemporaryDir out;
        const Outcome outcome = convert(choices, clip_, out.path());
        QVERIFY2(outcome.failures.isEmpty(), qPrintable(outcome.failures.join(u'\n')));
        QCOMPARE(MediaProbe::probe(outcome.completed).sizes(), (QStringList{u"audio"_s, u"video:320x180"_s}));
    }

    // A second conversion of the same file neither overwrites the first nor the input.
    void second_conversion_beside_the_first()
    {
        QTemporaryDir out;
        // A copy of the shared tone inside the output folder, so that input and output really
        // compete for names there.
        const QString input = QDir(out.path()).filePath(u"tone.wav"_s);
        QVERIFY(QFile::copy(tone_, input));
        ConversionChoices choices;
        choices.audio_format = 3;   // wav, into the input's own folder
        // convert() returns when the run is over, so the first result is on disk before the second
        // plan looks for a free name.
        const Outcome first = convert(choices, input, out.path());
        const Outcome second = convert(choices, input, out.path());
        QCOMPARE(QFileInfo(first.completed).fileName(), u"tone_converted.wav"_s);
        QCOMPARE(QFileInfo(second.completed).fileName(), u"tone_converted_1.wav"_s);
        QCOMPARE(QFileInfo(input).size(), QFileInfo(tone_).size());
    }

    // A file that takes the chosen name after it was chosen (another program,
    // a second conversion) is never written over: ffmpeg refuses, the run
    // fails and says why, and the file stays as it was.
    void a_file_that_takes_the_name_meanwhile_is_kept()
    {
        QTemporaryDir out;
        ConversionChoices choices;
        choices.audio_format = 3;   // wav
        // The order is the point: the plan picks its name while the folder is empty, and the other
        // file takes that name afterwards. The other way round the plan would move on to a
        // numbered name.
        const ConversionPlan::Result plan = ConversionPlan::build(choices, tone_, out.path());
        QVERIFY(plan.ok());
        QFile other(plan.output_path);
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("another program's file\n");
        other.close();

        // Driven by hand, because convert() would build a new plan and find a free name.
        ConversionRun run;
        QSignalSpy completed(&run, &ConversionRun::completed);
        QSignalSpy failed(&run, &ConversionRun::failed);
        QSignalSpy finished(&run, &ConversionRun::finished);
        // The planned arguments contain "-n", with which ffmpeg refuses to write over an existing
        // file and does not ask.
        run.start(ffmpeg_, tone_, plan.arguments.arguments, plan.output_path);
        QVERIFY(finished.wait(60000));
        QCOMPARE(completed.size(), 0);
        QCOMPARE(failed.size(), 1);
        // orvex::tr is written out in full because plain tr inside a QObject class means
        // QObject::tr. The path is isolated as left-to-right text, just as the run is expected to
        // show it.
        QCOMPARE(failed.first().first().toString(),
                 TextFormat::fill(orvex::tr("conversion_output_exists"),
                                  {{u"file"_s, TextFormat::isolate_ltr(plan.output_path)}}));
        // A failed run removes what ffmpeg began to write, as the test of the exit code shows;
        // this file belongs to someone else and has to survive with its content.
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("another program's file\n"));
    }

    void progress_data()
    {
        QTest::addColumn<bool>("known_duration");
        QTest::newRow("known duration") << true;
        QTest::newRow("no known duration") << false;
    }

    // The bar only grows, stays below 100 until the end, and moves even without a duration.
    void progress()
    {
        QFETCH(bool, known_duration);
        ConversionChoices choices;
        choices.kind = ConversionKind::Video;
        choices.video_format = 0;
        choices.video_codec = 1;   // H.264: the raw stream is re-encoded, which takes a while
        QTemporaryDir out;
        const Outcome outcome = convert(choices, known_duration ? long_clip_ : raw_, out.path());
        QVERIFY2(outcome.failures.isEmpty(), qPrintable(outcome.failures.join(u'\n')));
        QVERIFY(!outcome.completed.isEmpty());
        // The raw stream has to report an empty duration; if one were found, the second row would
        // test the same path as the first.
        QCOMPARE(outcome.duration.has_value(), known_duration);
        // At least two values, or the loop below would have nothing to compare.
        QVERIFY2(outcome.progress.size() >= 2, qPrintable(QString::number(outcome.progress.size())));
        for (int i = 1; i < outcome.progress.size(); ++i)
            QVERIFY(outcome.progress.at(i) > outcome.progress.at(i - 1));
        QVERIFY(outcome.progress.first() > 0);
        // 100 is never sent as progress: the end is told by completed, and the last value before
        // it is 99.9.
        QVERIFY(outcome.progress.last() < 100);
        // The summary line comes last.
        QCOMPARE(outcome.progress.last(), 99.9);
    }

    void failure_reports_the_exit_code()
    {
        QTemporaryDir out;
        // The extension promises mp3 and the content is plain text, so ffmpeg starts normally and
        // then fails on the input.
        const QString input = QDir(out.path()).filePath(u"not sound.mp3"_s);
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is text, not sound\n");
        file.close();
        const Outcome outcome = convert(ConversionChoices(), input, out.path());
        QVERIFY(outcome.finished);
        QVERIFY(outcome.completed.isEmpty());
        // One failure and no more, even if ffmpeg printed several error lines.
        QCOMPARE(outcome.failures.size(), 1);
        // Compares the beginning only; the code that follows is ffmpeg's own.
        QVERIFY2(outcome.failures.first().startsWith(u"فشل التحويل برمز خروج: "_s), qPrintable(outcome.failures.first()));
        QVERIFY(!outcome.duration);
        // Whatever ffmpeg began to write is gone; the input stays.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{u"not sound.mp3"_s});
    }

    void failure_to_start()
    {
        QTemporaryDir out;
        ConversionRun run;
        QSignalSpy failed(&run, &ConversionRun::failed);
        QSignalSpy finished(&run, &ConversionRun::finished);
        // The arguments are written by hand, since the path of the program is what is wrong here
        // and not the plan. No child ever ends in this case, so the run has to send finished
        // itself, or its caller would wait forever.
        run.start(out.filePath(u"no-ffmpeg-here"_s), tone_, {u"-i"_s, tone_, out.filePath(u"x.wav"_s)},
                  out.filePath(u"x.wav"_s));
        QVERIFY(finished.wait(20000));
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed.first().first().toString().isEmpty());
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("while_probing");
        QTest::newRow("while converting") << false;
        QTest::newRow("while the duration is looked up") << true;
    }

    // Cancel ends the child at once (or after half a second) and reports nothing but the end.
    void cancel()
    {
        QFETCH(bool, while_probing);
        ConversionChoices choices;
        // Positions: mkv, libx265 and 3840x2160. The 20 s clip is scaled up from 320x240, which
        // keeps the encoder busy well past the first progress line.
        choices.kind = ConversionKind::Video;
        choices.video_format = 1;
        choices.video_codec = 2;        // H.265 at 4K: slow enough to be still running
        choices.video_resolution = 5;
        QTemporaryDir out;
        const ConversionPlan::Result plan = ConversionPlan::build(choices, long_clip_, out.path());
        QVERIFY(plan.ok());
        ConversionRun run;
        QSignalSpy completed(&run, &ConversionRun::completed);
        QSignalSpy failed(&run, &ConversionRun::failed);
        QSignalSpy progress(&run, &ConversionRun::progress);
        QSignalSpy finished(&run, &ConversionRun::finished);
        run.start(ffmpeg_, long_clip_, plan.arguments.arguments, plan.output_path);
        qint64 pid = 0;
        // The first progress value shows that ffmpeg is converting and the output has been begun.
        // In the other row cancel() follows start() directly, with no event loop in between, so
        // the run is caught at its first step and pid stays 0.
        if (!while_probing) {
            QTRY_VERIFY_WITH_TIMEOUT(run.process_id() > 0, 20000);
            pid = run.process_id();
            QVERIFY(progress.wait(60000));
        }
        QElapsedTimer clock;
        clock.start();
        run.cancel();
        // The limit here is longer than the one checked next, so a slow cancel fails with the time
        // it took and not just as a missing signal.
        QVERIFY(finished.wait(10000));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Asks the system about the child itself. The probing row has no process id, and there the
        // shared count below covers the child.
        if (pid > 0)
            QVERIFY(!StandIn::process_alive(pid));
        QCOMPARE(ChildProcesses::instance().running_count(), 0);
        // Lets the event loop run on, so that a late completed or failed from the ended child
        // would arrive before the counts are checked.
        QTest::qWait(300);
        QCOMPARE(completed.size(), 0);
        QCOMPARE(failed.size(), 0);
        // Both the cancel and the exit of the child could announce the end; the caller must hear
        // it once.
        QCOMPARE(finished.size(), 1);
        QVERIFY(!run.is_running());
        // No half-written file stays behind.
        QVERIFY(!QFileInfo::exists(plan.output_path));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    }

    // One probe object is started twice, so a lookup must leave nothing behind that disturbs the
    // next. A missing file still ends with finished, carrying an empty optional.
    void duration_probe()
    {
        DurationProbe probe;
        QSignalSpy finished(&probe, &DurationProbe::finished);
        probe.start(ffmpeg_, long_clip_);
        QVERIFY(finished.wait(20000));
        // The spy keeps each signal's arguments as QVariant, so the optional is taken out by its
        // exact type. It gathers both lookups: first() is the long clip and last() the missing
        // file.
        const auto duration = finished.first().first().value<std::optional<double>>();
        QVERIFY(duration.has_value());
        QVERIFY(qAbs(*duration - 20.0) < 0.2);
        probe.start(ffmpeg_, inputs_.filePath(u"missing.mp4"_s));
        QVERIFY(finished.wait(20000));
        QVERIFY(!finished.last().first().value<std::optional<double>>().has_value());
    }
};

// A QCoreApplication is enough: the signals and the child processes need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestConvertRun)
#include "tst_convert_run.moc"
