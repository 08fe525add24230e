/*
 * Checks which format string or warning key comes out of the state of two selection boxes, one for
 * video and one for audio. Each row of choice_data() names an action, fills a Boxes value through
 * boxes() and states the format and the warning it expects. choice() turns the action into one of
 * three calls on SearchFormatSelection and compares the result. No process, network or shared
 * state takes part, so the rows can run in any order.
 */
#include "TestEnvironment.h"

#include "search/SearchFormatSelection.h"

#include <QTest>

using namespace orvex;
using Boxes = SearchFormatSelection::Boxes;

// Boxes travels through the data table as a QVariant, in addColumn<Boxes> and QFETCH. The macro
// has to stand outside every namespace, because it specialises a Qt template.
Q_DECLARE_METATYPE(SearchFormatSelection::Boxes)

namespace {

// boxes() passes a flag, a text and an id for each side and no separate field for the kind of
// format. Beside the id, the label is all that tells a combined row from a video-only one.
const QString combined = QStringLiteral("[ID: 18] ✅ Video+Audio | 640x360 | MP4");
const QString video_only = QStringLiteral("[ID: 137] 🎥 Video only | 1920x1080 | MP4 | 💾 12.0 MIB");
const QString audio = QStringLiteral("[ID: 140] 🎵 Audio only | 129.5kbps | M4A");

// The flag comes first for each side in Boxes but last in these parameters, and the return fills
// the fields by position. The flags are independent of the texts, so a row can have a box whose id
// is empty.
Boxes boxes(const QString &video_text, const QString &video_id, const QString &audio_text, const QString &audio_id,
            bool video_box = true, bool audio_box = true)
{
    return {video_box, video_text, video_id, audio_box, audio_text, audio_id};
}

} // namespace

class TestSearchFormatSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }

    // action: "download", "download audio", "play audio", "play video".
    void choice_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Boxes>("boxes");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("warning");

        QTest::newRow("combined download") << u"download"_qs << boxes(combined, u"18"_qs, audio, u"140"_qs) << u"18"_qs << u""_qs;
        // A video-only format is paired with the selected audio: ids 137 and 140 become "137+140",
        // the form in which yt-dlp takes two formats to merge.
        QTest::newRow("video only gets the audio") << u"download"_qs << boxes(video_only, u"137"_qs, audio, u"140"_qs) << u"137+140"_qs << u""_qs;
        QTest::newRow("video only without an audio box")
            << u"download"_qs << boxes(video_only, u"137"_qs, QString(), QString(), true, false) << u""_qs << u"video_only_format_warning"_qs;
        QTest::newRow("no video box") << u"download"_qs << boxes(QString(), QString(), audio, u"140"_qs, false, true) << u""_qs
                                      << u"please_select_video_quality"_qs;
        // A box that is present but has no id gets its own warning, different from the one for a
        // missing box in the row above.
        QTest::newRow("video box without a choice id") << u"download"_qs << boxes(combined, QString(), audio, u"140"_qs) << u""_qs
                                                       << u"format_id_not_found"_qs;
        QTest::newRow("audio download") << u"download audio"_qs << boxes(combined, u"18"_qs, audio, u"140"_qs) << u"140"_qs << u""_qs;
        QTest::newRow("audio download without audio box")
            << u"download audio"_qs << boxes(combined, u"18"_qs, QString(), QString(), true, false) << u""_qs
            << u"please_select_audio_quality"_qs;
        QTest::newRow("play audio") << u"play audio"_qs << boxes(video_only, u"137"_qs, audio, u"140"_qs) << u"140"_qs << u""_qs;
        QTest::newRow("play audio without audio box")
            << u"play audio"_qs << boxes(combined, u"18"_qs, QString(), QString(), true, false) << u""_qs << u"please_select_audio_to_play"_qs;
        QTest::newRow("play audio without its id") << u"play audio"_qs << boxes(combined, u"18"_qs, audio, QString()) << u""_qs
                                                   << u"audio_format_id_not_found"_qs;
        QTest::newRow("play combined video") << u"play video"_qs << boxes(combined, u"18"_qs, audio, u"140"_qs) << u"18"_qs << u""_qs;
        QTest::newRow("play video only with audio") << u"play video"_qs << boxes(video_only, u"137"_qs, audio, u"140"_qs) << u"137+140"_qs
                                                    << u""_qs;
        QTest::newRow("play video only without audio box")
            << u"play video"_qs << boxes(video_only, u"137"_qs, QString(), QString(), true, false) << u""_qs << u"video_only_play_warning"_qs;
        // The audio box exists here but its id is empty, so the warning differs from the row
        // above, where the box itself is missing.
        QTest::newRow("play video only without audio id") << u"play video"_qs << boxes(video_only, u"137"_qs, audio, QString())
                                                          << u""_qs << u"format_ids_not_found"_qs;
        QTest::newRow("play without video box")
            << u"play video"_qs << boxes(QString(), QString(), audio, u"140"_qs, false, true) << u""_qs << u"please_select_video_first"_qs;
    }

    void choice()
    {
        QFETCH(QString, action);
        QFETCH(Boxes, boxes);
        QFETCH(QString, format);
        QFETCH(QString, warning);
        SearchFormatSelection::Choice chosen;
        // Whatever is not one of the first three action names goes to for_play_video(), so a new
        // action needs its own branch here.
        if (action == QLatin1String("download"))
            chosen = SearchFormatSelection::for_download(QStringLiteral("video_and_audio"), boxes);
        else if (action == QLatin1String("download audio"))
            chosen = SearchFormatSelection::for_download(QStringLiteral("audio_only"), boxes);
        else if (action == QLatin1String("play audio"))
            chosen = SearchFormatSelection::for_play_audio(boxes);
        else
            chosen = SearchFormatSelection::for_play_video(boxes);
        QCOMPARE(chosen.format, format);
        QCOMPARE(chosen.warning, warning);
        // In each row exactly one of format and warning is empty, so ok() has to agree with an
        // empty warning.
        QCOMPARE(chosen.ok(), warning.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSearchFormatSelection)
#include "tst_search_format_selection.moc"
