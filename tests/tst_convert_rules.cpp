// The converter's rules without a window: the option lists in both
// languages, the command built from chosen positions (with the codec a
// container can hold), output names that never overwrite, and the progress
// read from ffmpeg's lines.

#include "TestEnvironment.h"

#include "convert/ContainerCodecs.h"
#include "convert/ConversionOptions.h"
#include "convert/ConversionOutput.h"
#include "convert/ConversionPlan.h"
#include "convert/ConversionProgress.h"
#include "i18n/LanguageManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Lets the test tables carry ConversionChoices as a column type, as addColumn and QFETCH in
// command_from_positions need. The macro specializes a template of Qt's, so it stands at global
// scope with the qualified name, before the first use.
Q_DECLARE_METATYPE(orvex::ConversionChoices)

using namespace orvex;
using namespace Qt::StringLiterals;

namespace {

// Keeps the order and the length of the list, so one comparison of the result catches a moved,
// missing or extra entry as well as a wrong text.
QStringList labels(const ConversionOptionList &list)
{
    QStringList result;
    for (const ConversionOption &option : list)
        result << option.label;
    return result;
}

QStringList values(const ConversionOptionList &list)
{
    QStringList result;
    for (const ConversionOption &option : list)
        result << option.value;
    return result;
}

// Builds the expected labels. A key that begins with "=" is literal text, so "=480p (SD)" gives
// "480p (SD)"; the others are looked up in the current language, so the call has to come after
// set_current_language().
QStringList from_keys(const QStringList &keys)
{
    QStringList result;
    for (const QString &key : keys)
        result << (key.startsWith(u'=') ? key.mid(1) : lang().get(QStringView(key)));
    return result;
}

// Makes an empty file, and empties one already there. QVERIFY leaves just this helper when the
// open fails: the test is marked as failed, but the caller's next lines still run.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// A line as ffmpeg 5.1 writes it while converting.
QString stats_line(const QString &time)
{
    // The time is the one part that varies, so the progress rows below turn on it alone.
    return u"size=     256kB time="_s + time + u" bitrate= 123.4kbits/s speed=2.01x"_s;
}

} // namespace

// QTest pairs each slot with the "_data" slot of the same name, which fills the table first; the
// test then runs once per row. The tables name choices by position in the option lists, so
// option_lists() pins down the order the other tests build on.
class TestConvertRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once, before the first test, so every language change and temporary file below
        // comes after it.
        test::TestEnvironment::isolate();
    }

    // Runs after each test and each data row, also when a check has failed halfway. That is why
    // tests may switch to Arabic and leave the reset to this place.
    void cleanup() { lang().set_current_language(u"en"_s); }

    void option_lists_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << u"en"_s;
        QTest::newRow("Arabic") << u"ar"_s;
    }

    // Labels follow the language of the moment of the call; values and order never change.
    void option_lists()
    {
        QFETCH(QString, language);
        lang().set_current_language(language);
        // Fetched after the switch, since the labels are filled in during the call; a list held
        // from before would still carry the earlier language.
        const SupportedFormats formats = get_supported_formats();
        // The order is part of the contract: the command tests rely on 0 for mp3, 1 for aac, 2 for
        // ogg, 4 for flac and 6 for opus. A format put in between shifts the meaning of every
        // later position.
        QCOMPARE(values(formats.audio), (QStringList{u"mp3"_s, u"aac"_s, u"ogg"_s, u"wav"_s, u"flac"_s, u"m4a"_s,
                                                     u"opus"_s}));
        QCOMPARE(labels(formats.audio), from_keys({u"mp3_desc"_s, u"aac_desc"_s, u"ogg_desc"_s, u"wav_desc"_s,
                                                   u"flac_desc"_s, u"m4a_desc"_s, u"opus_desc"_s}));
        // Here the tests below use 0 for mp4, 1 for mkv, 6 for webm and 7 for 3gp.
        QCOMPARE(values(formats.video), (QStringList{u"mp4"_s, u"mkv"_s, u"avi"_s, u"mov"_s, u"wmv"_s, u"flv"_s,
                                                     u"webm"_s, u"3gp"_s}));
        QCOMPARE(labels(formats.video), from_keys({u"mp4_desc"_s, u"mkv_desc"_s, u"avi_desc"_s, u"mov_desc"_s,
                                                   u"wmv_desc"_s, u"flv_desc"_s, u"webm_desc"_s, u"3gp_desc"_s}));
        // "custom" has to stay last: these tests reach it as position 6, and the tests with the
        // real ffmpeg as the size of the list minus one.
        QCOMPARE(values(get_video_resolutions()), (QStringList{u"keep"_s, u"854x480"_s, u"1280x720"_s,
                                                               u"1920x1080"_s, u"2560x1440"_s, u"3840x2160"_s,
                                                               u"custom"_s}));
        QCOMPARE(labels(get_video_resolutions()),
                 from_keys({u"keep_original"_s, u"=480p (SD)"_s, u"=720p (HD)"_s, u"=1080p (Full HD)"_s,
                            u"=1440p (2K)"_s, u"=2160p (4K)"_s, u"custom"_s}));
        QCOMPARE(values(get_audio_bitrates()),
                 (QStringList{u"keep"_s, u"64k"_s, u"128k"_s, u"192k"_s, u"256k"_s, u"320k"_s}));
        QCOMPARE(labels(get_audio_bitrates()), from_keys({u"keep_original"_s, u"bitrate_64"_s, u"bitrate_128"_s,
                                                          u"bitrate_192"_s, u"bitrate_256"_s, u"bitrate_320"_s}));
        // "keep" holds position 0 in the codec, bitrate and resolution lists alike, which lets an
        // untouched choice mean that nothing is asked for.
        QCOMPARE(values(get_video_codecs()),
                 (QStringList{u"keep"_s, u"libx264"_s, u"libx265"_s, u"libvpx-vp9"_s, u"libaom-av1"_s}));
        QCOMPARE(labels(get_video_codecs()), from_keys({u"keep_original"_s, u"codec_h264"_s, u"codec_h265"_s,
                                                        u"codec_vp9"_s, u"codec_av1"_s}));
        QCOMPARE(values(get_audio_codecs()), (QStringList{u"keep"_s, u"aac"_s, u"libmp3lame"_s, u"libopus"_s,
                                                          u"libvorbis"_s, u"flac"_s}));
        QCOMPARE(labels(get_audio_codecs()),
                 from_keys({u"keep_original"_s, u"audio_codec_aac"_s, u"audio_codec_mp3"_s, u"audio_codec_opus"_s,
                            u"audio_codec_vorbis"_s, u"audio_codec_flac"_s}));
        // Every key has its text in this language (a missing key would show itself).
        for (const ConversionOptionList &list : {formats.audio, formats.video, get_audio_bitrates(),
                                                 get_video_codecs(), get_audio_codecs()}) {
            // An underscore gives away a key that came back untranslated, since each key of these
            // lists contains one. "custom" has none and would slip through, so english_labels()
            // compares that text in both languages.
            for (const ConversionOption &option : list)
                QVERIFY2(!option.label.contains(u'_'), qPrintable(option.label));
        }
    }

    // Compares with fixed texts. option_lists() takes both sides from the same translations, so a
    // wrong text under a right key would pass there.
    void english_labels()
    {
        QCOMPARE(get_supported_formats().audio.at(0).label, u"MP3 (High quality)"_s);
        QCOMPARE(get_supported_formats().video.at(7).label, u"3GP (Mobile)"_s);
        // The defaults are positions, not values: this label belongs to "128k" at position 2, and
        // the next one to "aac" at position 1. An entry inserted before them has to move the
        // constants too.
        QCOMPARE(get_audio_bitrates().at(ConversionDefaults::audio_bitrate).label, u"128 kbps (Standard)"_s);
        QCOMPARE(get_audio_codecs().at(ConversionDefaults::audio_codec).label, u"AAC (Best compatibility)"_s);
        QCOMPARE(get_video_resolutions().at(6).label, u"Custom"_s);
        // The same position is asked for again after the switch, which shows that the list is not
        // kept from the first call; cleanup() brings English back.
        lang().set_current_language(u"ar"_s);
        QCOMPARE(get_video_resolutions().at(6).label, u"مخصص"_s);
    }

    void command_from_positions_data()
    {
        QTest::addColumn<ConversionChoices>("choices");
        QTest::addColumn<QStringList>("options");   // between "-n" and the output
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("replaced");

        // The kind and the format are left alone: a fresh ConversionChoices is an audio conversion
        // to position 0, as the expected mp3 shows. The other audio rows start as copies of this
        // one.
        ConversionChoices audio;   // the converter's audio defaults, MP3 out
        audio.audio_bitrate = ConversionDefaults::audio_bitrate;
        audio.audio_codec = ConversionDefaults::audio_codec;
        // The default codec is AAC, which an MP3 file does not take, so libmp3lame stands in and
        // is listed as replaced. The bitrate of 128k is untouched by the swap.
        const QStringList mp3_defaults{u"-c:a"_s, u"libmp3lame"_s, u"-b:a"_s, u"128k"_s};
        QTest::newRow("mp3, defaults: its own codec") << audio << mp3_defaults << u"mp3"_s
                                                      << QStringList{u"libmp3lame"_s};
        ConversionChoices aac = audio;
        // The chosen AAC fits its own container, so the command has the same shape but the list of
        // replaced codecs stays empty.
        aac.audio_format = 1;
        QTest::newRow("aac, defaults") << aac << QStringList{u"-c:a"_s, u"aac"_s, u"-b:a"_s, u"128k"_s} << u"aac"_s
                                       << QStringList();
        // Positions of ogg, flac and opus with the codec each falls back to when AAC is chosen.
        // The value at the position also serves as the row name and as the expected extension.
        const QList<std::pair<int, QString>> own{{2, u"libvorbis"_s}, {4, u"flac"_s}, {6, u"libopus"_s}};
        for (const auto &[position, codec] : own) {
            ConversionChoices choice = audio;
            choice.audio_format = position;
            QTest::addRow("%s, defaults: its own codec", qPrintable(values(get_supported_formats().audio).at(position)))
                << choice << QStringList{u"-c:a"_s, codec, u"-b:a"_s, u"128k"_s}
                << values(get_supported_formats().audio).at(position) << QStringList{codec};
        }
        // Ogg falls back to libvorbis, yet holds Opus too, so the choice at position 3 stands and
        // nothing is replaced. Bitrate position 0 is "keep", which leaves out "-b:a" altogether.
        ConversionChoices ogg_opus = audio;
        ogg_opus.audio_format = 2;
        ogg_opus.audio_codec = 3;
        ogg_opus.audio_bitrate = 0;
        QTest::newRow("ogg holds opus; kept bitrate") << ogg_opus << QStringList{u"-c:a"_s, u"libopus"_s} << u"ogg"_s
                                                      << QStringList();
        // With both at "keep" no option is written, and ffmpeg picks the encoder from the
        // extension of the output.
        ConversionChoices keep_all = audio;
        keep_all.audio_codec = 0;
        keep_all.audio_bitrate = 0;
        QTest::newRow("mp3, keep everything") << keep_all << QStringList() << u"mp3"_s << QStringList();

        // Both codecs and the size stay at "keep", so only the quality options are left. They end
        // the options of every video row, after any codec and scale options.
        ConversionChoices video;
        video.kind = ConversionKind::Video;
        const QStringList quality{u"-preset"_s, u"medium"_s, u"-crf"_s, u"23"_s};
        QTest::newRow("mp4, defaults") << video << quality << u"mp4"_s << QStringList();
        // "keep" is no promise that nothing is named: for 3gp both codecs are written out, and
        // both count as replaced although the user chose neither.
        ConversionChoices three_gp = video;
        three_gp.video_format = 7;
        QTest::newRow("3gp, defaults: H.264 and AAC")
            << three_gp << QStringList{u"-c:v"_s, u"libx264"_s, u"-c:a"_s, u"aac"_s} + quality << u"3gp"_s
            << QStringList{u"libx264"_s, u"aac"_s};
        // Both codecs are swapped in one plan, each for its own kind of stream, while the chosen
        // size is kept. The expected order is video codec, audio codec, filter, quality.
        ConversionChoices webm = video;
        webm.video_format = 6;
        webm.video_codec = 1;          // H.264
        webm.video_audio_codec = 1;    // AAC
        webm.video_resolution = 2;     // 720p
        QTest::newRow("webm cannot hold H.264 and AAC")
            << webm << QStringList{u"-c:v"_s, u"libvpx-vp9"_s, u"-c:a"_s, u"libopus"_s, u"-vf"_s, u"scale=1280x720"_s}
                           + quality
            << u"webm"_s << QStringList{u"libvpx-vp9"_s, u"libopus"_s};
        // Resolution position 6 is "custom", so the size comes from the two text fields, joined by
        // a colon as scale=1280:720. A listed size keeps the "x" of its value, as in
        // scale=1280x720 above.
        ConversionChoices mkv = video;
        mkv.video_format = 1;
        mkv.video_codec = 2;
        mkv.video_audio_codec = 5;
        mkv.video_resolution = 6;
        mkv.custom_width = u"1280"_s;
        mkv.custom_height = u"720"_s;
        QTest::newRow("mkv, H.265, FLAC, custom size")
            << mkv << QStringList{u"-c:v"_s, u"libx265"_s, u"-c:a"_s, u"flac"_s, u"-vf"_s, u"scale=1280:720"_s}
                          + quality
            << u"mkv"_s << QStringList();
    }

    // The positions give the values; a codec the container cannot hold gives way to the container's own.
    void command_from_positions()
    {
        QFETCH(ConversionChoices, choices);
        QFETCH(QStringList, options);
        QFETCH(QString, extension);
        QFETCH(QStringList, replaced);
        QTemporaryDir folder;
        // The leading dash tests the option mix-up, and the extension matches no format, so the
        // expected output extension can come from the choices alone.
        const QString input = folder.filePath(u"-clip.source"_s);
        touch(input);
        const ConversionPlan::Result english = ConversionPlan::build(choices, input, folder.path());
        QVERIFY(english.ok());
        // Worked out by hand: the input's name without its extension, "_converted", then the new
        // extension. The folder holds nothing but the input, so no number is added.
        const QString output = QDir(folder.path()).filePath(u"-clip_converted."_s + extension);
        QCOMPARE(english.output_path, output);
        // An absolute input: a name that begins with "-" is never read as an option.
        const QStringList expected = QStringList{u"-i"_s, input, u"-n"_s} + options
                                     + QStringList{output, u"-stats"_s, u"-loglevel"_s, u"info"_s};
        // The whole list is compared, order included. ffmpeg applies the options that stand
        // between the input and the output to that output, so the codec, bitrate and filter
        // options have to stay there.
        QCOMPARE(english.arguments.arguments, expected);
        QCOMPARE(english.replaced_codecs, replaced);
        // The choices hold positions and no labels, so the language must not reach the command.
        // Building a plan creates no file, so the second one finds the same output name free and
        // the lists can be compared whole.
        lang().set_current_language(u"ar"_s);
        const ConversionPlan::Result arabic = ConversionPlan::build(choices, input, folder.path());
        QCOMPARE(arabic.arguments.arguments, english.arguments.arguments);
    }

    // In ffmpeg's filter syntax a comma starts another filter and a semicolon another chain.
    // "iw/2" and "-2" are sizes the scale filter itself understands, and they are refused all the
    // same.
    void refused_sizes_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::newRow("filter added") << u"320,drawtext=text=x"_s << u"180"_s;
        QTest::newRow("second graph") << u"320"_s << u"180;[in]null"_s;
        QTest::newRow("fraction") << u"320.5"_s << u"180"_s;
        QTest::newRow("empty") << QString() << u"180"_s;
        QTest::newRow("expression") << u"iw/2"_s << u"-2"_s;
    }

    // Whatever reaches the scale filter is a whole number: anything else runs nothing.
    void refused_sizes()
    {
        QFETCH(QString, width);
        QFETCH(QString, height);
        ConversionChoices custom;
        custom.kind = ConversionKind::Video;
        // Position 6 is "custom", which brings the two text fields into play.
        custom.video_resolution = 6;
        custom.custom_width = width;
        custom.custom_height = height;
        QTemporaryDir folder;
        const ConversionPlan::Result plan = ConversionPlan::build(custom, folder.filePath(u"a.mp4"_s), folder.path());
        // The three checks belong together: the plan says no, it holds no arguments that a caller
        // could run by mistake, and the error is an identifier that names the size as the reason.
        QVERIFY(!plan.ok());
        QVERIFY(plan.arguments.arguments.isEmpty());
        QCOMPARE(plan.arguments.error, u"invalid_custom_size"_s);
    }

    // The audio formats run from 0 to 6, so 7 is one past the end, and -1 lies before the start of
    // the codecs. Both ends need a check before a list is read by position.
    void positions_outside_the_lists_are_refused()
    {
        ConversionChoices choices;
        choices.audio_format = 7;
        QTemporaryDir folder;
        QVERIFY(!ConversionPlan::build(choices, folder.filePath(u"a.wav"_s), folder.path()).ok());
        // Puts the format back in range, so that the second refusal can come from the codec alone.
        choices.audio_format = 0;
        choices.audio_codec = -1;
        QVERIFY(!ConversionPlan::build(choices, folder.filePath(u"a.wav"_s), folder.path()).ok());
    }

    // Asks ContainerCodecs directly, by extension and encoder name, without a plan around it. The
    // last two columns are what should be used; a value equal to the chosen one means the choice
    // was kept.
    void codec_fit_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("video_used");
        QTest::addColumn<QString>("audio_used");
        // mp4 leaves "keep" as it is, unlike 3gp in the command table, where it turns into named
        // codecs.
        QTest::newRow("mp4 keeps ffmpeg's pick") << u"mp4"_s << u"keep"_s << u"keep"_s << u"keep"_s << u"keep"_s;
        QTest::newRow("wav holds aac") << u"wav"_s << u"keep"_s << u"aac"_s << u"keep"_s << u"aac"_s;
        // The fallback is for codecs that do not fit: wav gives Opus up for pcm_s16le but keeps
        // AAC in the row above.
        QTest::newRow("wav, opus") << u"wav"_s << u"keep"_s << u"libopus"_s << u"keep"_s << u"pcm_s16le"_s;
        QTest::newRow("m4a, mp3") << u"m4a"_s << u"keep"_s << u"libmp3lame"_s << u"keep"_s << u"aac"_s;
        QTest::newRow("flv, vp9 and opus") << u"flv"_s << u"libvpx-vp9"_s << u"libopus"_s << u"flv"_s
                                           << u"libmp3lame"_s;
        // The two streams are judged apart: AV1 gives way to H.264 here, while AAC stays.
        QTest::newRow("mov, av1") << u"mov"_s << u"libaom-av1"_s << u"aac"_s << u"libx264"_s << u"aac"_s;
        QTest::newRow("mkv holds everything") << u"mkv"_s << u"libaom-av1"_s << u"flac"_s << u"libaom-av1"_s
                                              << u"flac"_s;
        QTest::newRow("upper-case extension") << u"WEBM"_s << u"libx264"_s << u"keep"_s << u"libvpx-vp9"_s
                                              << u"keep"_s;
    }

    void codec_fit()
    {
        QFETCH(QString, extension);
        QFETCH(QString, video);
        QFETCH(QString, audio);
        QFETCH(QString, video_used);
        QFETCH(QString, audio_used);
        const ContainerCodecs::Fit fit = ContainerCodecs::fit(extension, video, audio);
        QCOMPARE(fit.video_codec, video_used);
        QCOMPARE(fit.audio_codec, audio_used);
    }

    // The converted file never takes the place of the input or of a file already there.
    void output_names()
    {
        QTemporaryDir folder;
        // The name has two dots, and just the last part counts as the extension: "song.v2" has to
        // survive whole.
        const QString input = folder.filePath(u"song.v2.mp3"_s);
        touch(input);
        QCOMPARE(ConversionOutput::output_path(input, folder.path(), u"mp3"_s),
                 folder.filePath(u"song.v2_converted.mp3"_s));
        // Takes the name the call above returned, so the next call has to count on. The steps
        // build on each other: no number, then _1, then _2.
        touch(folder.filePath(u"song.v2_converted.mp3"_s));
        QCOMPARE(ConversionOutput::output_path(input, folder.path(), u"mp3"_s),
                 folder.filePath(u"song.v2_converted_1.mp3"_s));
        touch(folder.filePath(u"song.v2_converted_1.mp3"_s));
        QCOMPARE(ConversionOutput::output_path(input, folder.path(), u"mp3"_s),
                 folder.filePath(u"song.v2_converted_2.mp3"_s));
        // The number belongs to a full name with its extension. The mp3 names are taken up to _1,
        // yet the ogg name starts without a number.
        QCOMPARE(ConversionOutput::output_path(input, folder.path(), u"ogg"_s),
                 folder.filePath(u"song.v2_converted.ogg"_s));
        // An input that already carries the name converts beside itself.
        const QString converted = folder.filePath(u"song.v2_converted.mp3"_s);
        // The suffix is added again, not recognized and reused, so the result differs from the
        // input even with the same folder and format.
        QCOMPARE(ConversionOutput::output_path(converted, folder.path(), u"mp3"_s),
                 folder.filePath(u"song.v2_converted_converted.mp3"_s));
        // A dangling link is a name taken too.
        QVERIFY(QFile::link(folder.filePath(u"nowhere"_s), folder.filePath(u"song.v2_converted.wav"_s)));
        // A check that follows links would find no target and call the name free, so the link
        // itself has to be looked at. The name is taken, and the answer is _1.
        QCOMPARE(ConversionOutput::output_path(input, folder.path(), u"wav"_s),
                 folder.filePath(u"song.v2_converted_1.wav"_s));
    }

    void durations_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<double>("seconds");   // 0: unknown
        // 3 minutes and 20.5 seconds make 3 * 60 + 20.5 = 200.5.
        QTest::newRow("ffmpeg -i")
            << u"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':\n  Duration: 00:03:20.50, start: 0.000000, bitrate: 5 kb/s\n"_s
            << 200.5;
        // 3600 + 2 * 60 + 3.25 = 3723.25. A carriage return ends a line here just as a newline
        // does.
        QTest::newRow("hours, CR ends") << u"x\r  Duration: 01:02:03.25, start\r"_s << 3723.25;
        QTest::newRow("not available") << u"  Duration: N/A, bitrate: N/A\n"_s << 0.0;
        QTest::newRow("first matching line") << u"Duration of nothing\n  Duration: 00:00:01.00, start\n"_s << 1.0;
        // A length of zero counts as unknown, since a share of the whole cannot be worked out from
        // it.
        QTest::newRow("zero") << u"  Duration: 00:00:00.00, start\n"_s << 0.0;
        QTest::newRow("no such file") << u"a.mp4: No such file or directory\n"_s << 0.0;
    }

    void durations()
    {
        QFETCH(QString, output);
        QFETCH(double, seconds);
        const std::optional<double> duration = ConversionProgress::parse_duration(output);
        // The 0 of the table stands for an empty optional. In the other branch a missing duration
        // becomes -1, which no row expects, so the comparison fails with a readable value.
        if (seconds == 0)
            QVERIFY(!duration);
        else
            QCOMPARE(duration.value_or(-1), seconds);
    }

    void progress_data()
    {
        QTest::addColumn<double>("duration");           // 0: unknown
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<double>>("elapsed");     // seconds since the run started, per line
        QTest::addColumn<QList<double>>("shown");       // what the bar shows after each line
        // 1 minute 40 is 100 s, half of the 200 s.
        QTest::newRow("half of 200 s") << 200.0 << QStringList{stats_line(u"00:01:40.00"_s)} << QList<double>{1}
                                       << QList<double>{50.0};
        // 10 s would be 5%, so the bar stays at 50; 300 s would be 150% and is held at 99.9. The
        // closing summary then has nothing to add.
        QTest::newRow("never back, held below 100")
            << 200.0
            << QStringList{stats_line(u"00:01:40.00"_s), stats_line(u"00:00:10.00"_s), stats_line(u"00:05:00.00"_s),
                           u"video:0kB audio:1kB subtitle:0kB other streams:0kB global headers:0kB"_s}
            << QList<double>{1, 2, 3, 4} << QList<double>{50.0, 50.0, 99.9, 99.9};
        // Without a duration the elapsed seconds count, ten percent for each: 1 s gives 10, 3.2 s
        // gives 32, and 12 s is held at 95. The summary line lifts the bar to 99.9. Its elapsed
        // time is not listed, so the last one is used again.
        QTest::newRow("unknown duration moves with the clock")
            << 0.0
            << QStringList{stats_line(u"00:00:00.50"_s), stats_line(u"00:00:01.00"_s), stats_line(u"00:00:02.00"_s),
                           stats_line(u"00:00:03.00"_s), u"video:10kB audio:1kB subtitle:0kB"_s}
            << QList<double>{1, 3.2, 9.5, 12} << QList<double>{10.0, 32.0, 95.0, 95.0, 99.9};
        // The last line begins like ffmpeg's closing summary but has no audio part, so "video:"
        // alone must not count as the end.
        QTest::newRow("other lines change nothing")
            << 10.0
            << QStringList{u"Stream #0:0: Video: h264"_s, u"   "_s, u"size=N/A time=N/A bitrate=N/A"_s,
                           u"video:1kB but no sound"_s}
            << QList<double>{1, 1, 1, 1} << QList<double>{0, 0, 0, 0};
    }

    void progress()
    {
        QFETCH(double, duration);
        QFETCH(QStringList, lines);
        QFETCH(QList<double>, elapsed);
        QFETCH(QList<double>, shown);
        ConversionProgress progress(duration > 0 ? std::optional<double>(duration) : std::nullopt);
        double last = 0;
        for (int i = 0; i < lines.size(); ++i) {
            // value() falls back to the last elapsed time when a row lists fewer times than lines.
            const std::optional<double> posted = progress.feed(lines.at(i), elapsed.value(i, elapsed.last()));
            // Only a value above the last one is handed to the bar.
            if (posted) {
                // feed() stays silent when the bar would not move: in the "never back" row just
                // the first and the third line give a value.
                QVERIFY(*posted > last);
                last = *posted;
            }
            // qFuzzyCompare works relative to the size of its arguments and is of no use against
            // 0, which some rows expect; adding 1 to both sides avoids that.
            QVERIFY2(qFuzzyCompare(1 + progress.shown(), 1 + shown.at(i)),
                     qPrintable(u"line %1: %2"_s.arg(i).arg(progress.shown())));
        }
        // One decimal is written even for a whole number, so the width of the text does not jump
        // as the bar moves.
        QCOMPARE(ConversionProgress::percent_text(50), u"50.0%"_s);
    }
};


// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConvertRules)
#include "tst_convert_rules.moc"
