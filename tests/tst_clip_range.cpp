// The part of a video the Download tab downloads: reading the two times,
// refusing what makes no clip, and what the range becomes (command value,
// file name, list text, list-file object).

#include "TestEnvironment.h"

#include "download/ClipRange.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QTest>

#include <optional>

using namespace orvex;
using namespace Qt::StringLiterals;
using Problem = ClipRange::Problem;

Q_DECLARE_METATYPE(ClipRange::Problem)

namespace {

ClipRange range(qint64 from, std::optional<qint64> to)
{
    ClipRange clip;
    clip.from = from;
    clip.to = to;
    return clip;
}

} // namespace

class TestClipRange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }
    void init() { lang().set_current_language(QStringLiteral("en")); }

    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds");   // -1: not a time
        QTest::addColumn<bool>("negative");

        QTest::newRow("seconds") << u"65"_s << qint64(65) << false;
        QTest::newRow("zero") << u"0"_s << qint64(0) << false;
        QTest::newRow("many seconds") << u"4000"_s << qint64(4000) << false;
        QTest::newRow("M:SS") << u"1:05"_s << qint64(65) << false;
        QTest::newRow("MM:SS beyond an hour") << u"90:00"_s << qint64(5400) << false;
        QTest::newRow("H:MM:SS") << u"1:02:05"_s << qint64(3725) << false;
        QTest::newRow("H:MM:SS from zero") << u"0:01:05"_s << qint64(65) << false;
        QTest::newRow("HH:MM:SS") << u"01:02:05"_s << qint64(3725) << false;
        QTest::newRow("one-digit parts") << u"1:2:3"_s << qint64(3723) << false;
        QTest::newRow("spaces around") << u"  1:05 \t"_s << qint64(65) << false;
        QTest::newRow("Arabic-Indic digits") << u"١:٠٥"_s << qint64(65) << false;
        QTest::newRow("Eastern Arabic-Indic digits") << u"۱:۰۲:۰۵"_s << qint64(3725) << false;
        QTest::newRow("the longest time") << u"999:59:59"_s << ClipRange::max_seconds << false;
        QTest::newRow("negative seconds") << u"-5"_s << qint64(-5) << true;
        QTest::newRow("negative M:SS") << u"-0:05"_s << qint64(-5) << true;
        QTest::newRow("minus sign") << u"\u22121:00"_s << qint64(-60) << true;

        QTest::newRow("empty") << QString() << qint64(-1) << false;
        QTest::newRow("blank") << u"   "_s << qint64(-1) << false;
        QTest::newRow("word") << u"start"_s << qint64(-1) << false;
        QTest::newRow("fraction") << u"1.5"_s << qint64(-1) << false;
        QTest::newRow("comma") << u"1,5"_s << qint64(-1) << false;
        QTest::newRow("60 seconds in M:SS") << u"1:60"_s << qint64(-1) << false;
        QTest::newRow("60 minutes in H:MM:SS") << u"1:60:00"_s << qint64(-1) << false;
        QTest::newRow("three-digit seconds") << u"1:005"_s << qint64(-1) << false;
        QTest::newRow("four parts") << u"1:02:03:04"_s << qint64(-1) << false;
        QTest::newRow("empty part") << u"1::05"_s << qint64(-1) << false;
        QTest::newRow("leading colon") << u":30"_s << qint64(-1) << false;
        QTest::newRow("trailing colon") << u"10:"_s << qint64(-1) << false;
        QTest::newRow("minus inside") << u"1:-5"_s << qint64(-1) << false;
        QTest::newRow("lone minus") << u"-"_s << qint64(-1) << false;
        QTest::newRow("plus sign") << u"+5"_s << qint64(-1) << false;
        QTest::newRow("units") << u"5s"_s << qint64(-1) << false;
        QTest::newRow("beyond the longest time") << u"1000:00:00"_s << qint64(-1) << false;
        QTest::newRow("huge number") << u"99999999999999999999"_s << qint64(-1) << false;
    }

    void times()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        QFETCH(bool, negative);
        bool was_negative = !negative;
        const std::optional<qint64> read = ClipRange::parse_time(text, &was_negative);
        if (seconds == -1 && !negative) {
            QVERIFY2(!read, qPrintable(QString::number(read.value_or(0))));
            return;
        }
        QVERIFY(read);
        QCOMPARE(*read, seconds);
        QCOMPARE(was_negative, negative);
    }

    // The two fields of the Download tab: what they make, or why they make no clip.
    void check_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("duration");   // 0: the listing does not know it
        QTest::addColumn<Problem>("problem");
        QTest::addColumn<qint64>("from_seconds");
        QTest::addColumn<qint64>("to_seconds");   // -1: to the end

        QTest::newRow("both empty: the whole video") << QString() << QString() << 180.0 << Problem::None << qint64(0)
                                                     << qint64(-1);
        QTest::newRow("a range") << u"1:05"_s << u"0:02:10"_s << 180.0 << Problem::None << qint64(65) << qint64(130);
        QTest::newRow("from only: to the end") << u"65"_s << QString() << 180.0 << Problem::None << qint64(65)
                                               << qint64(-1);
        QTest::newRow("to only: from the start") << QString() << u"2:10"_s << 180.0 << Problem::None << qint64(0)
                                                 << qint64(130);
        QTest::newRow("to at the very end") << u"0"_s << u"3:00"_s << 180.0 << Problem::None << qint64(0)
                                            << qint64(180);
        QTest::newRow("to at the end of a length with a fraction")
            << u"10"_s << u"3:01"_s << 180.4 << Problem::None << qint64(10) << qint64(181);
        QTest::newRow("unknown length checks no end") << u"5:00"_s << u"9:00:00"_s << 0.0 << Problem::None
                                                      << qint64(300) << qint64(32400);

        QTest::newRow("from unreadable") << u"1:5x"_s << u"2:00"_s << 180.0 << Problem::FromUnreadable << qint64(0)
                                         << qint64(0);
        QTest::newRow("to unreadable") << u"1:00"_s << u"2.5"_s << 180.0 << Problem::ToUnreadable << qint64(0)
                                       << qint64(0);
        QTest::newRow("both unreadable: from first") << u"a"_s << u"b"_s << 180.0 << Problem::FromUnreadable
                                                     << qint64(0) << qint64(0);
        QTest::newRow("negative from") << u"-10"_s << u"20"_s << 180.0 << Problem::Negative << qint64(0) << qint64(0);
        QTest::newRow("negative to") << QString() << u"-0:20"_s << 180.0 << Problem::Negative << qint64(0)
                                     << qint64(0);
        QTest::newRow("from after to") << u"2:10"_s << u"1:05"_s << 180.0 << Problem::FromNotBeforeTo << qint64(0)
                                       << qint64(0);
        QTest::newRow("from equal to to") << u"65"_s << u"1:05"_s << 180.0 << Problem::FromNotBeforeTo << qint64(0)
                                          << qint64(0);
        QTest::newRow("to zero") << QString() << u"0"_s << 180.0 << Problem::FromNotBeforeTo << qint64(0)
                                 << qint64(0);
        QTest::newRow("from beyond the end") << u"3:30"_s << QString() << 180.0 << Problem::FromBeyondEnd
                                             << qint64(0) << qint64(0);
        QTest::newRow("from at the end") << u"3:00"_s << QString() << 180.0 << Problem::FromBeyondEnd << qint64(0)
                                         << qint64(0);
        QTest::newRow("from and to beyond the end") << u"4:00"_s << u"5:00"_s << 180.0 << Problem::FromBeyondEnd
                                                    << qint64(0) << qint64(0);
        QTest::newRow("to beyond the end") << u"1:00"_s << u"3:02"_s << 180.4 << Problem::ToBeyondEnd << qint64(0)
                                           << qint64(0);
    }

    void check()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, duration);
        QFETCH(Problem, problem);
        QFETCH(qint64, from_seconds);
        QFETCH(qint64, to_seconds);

        const ClipRange::Checked checked = ClipRange::check(from, to, duration);
        QCOMPARE(checked.problem, problem);
        if (problem != Problem::None) {
            QVERIFY(!checked.ok());
            QVERIFY(!ClipRange::problem_message(checked).isEmpty());
            return;
        }
        QVERIFY(checked.ok());
        QVERIFY(ClipRange::problem_message(checked).isEmpty());
        QCOMPARE(checked.range, range(from_seconds, to_seconds < 0 ? std::nullopt : std::optional<qint64>(to_seconds)));
        QCOMPARE(checked.range.whole(), from_seconds == 0 && to_seconds < 0);
    }

    // What the user reads: the catalogue's text in the language in use, with
    // the times and forms set apart so that an Arabic sentence keeps their order.
    void messages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");

        // Checked against a video of 180.6 s, which is shown as 0:03:00.
        QTest::newRow("en unreadable from") << u"en"_s << u"x"_s << QString()
                                            << u"“From” is not a time. Write it as H:MM:SS, M:SS or a number of seconds."_s;
        QTest::newRow("ar unreadable to") << u"ar"_s << QString() << u"1:75"_s
                                          << u"«إلى» ليس وقتًا. اكتبه بالشكل H:MM:SS أو M:SS أو عددًا من الثواني."_s;
        QTest::newRow("en negative") << u"en"_s << u"-1"_s << QString() << u"A clip time cannot be negative."_s;
        QTest::newRow("ar negative") << u"ar"_s << u"-1"_s << QString() << u"لا يمكن أن يكون وقت المقطع سالبًا."_s;
        QTest::newRow("en from after to") << u"en"_s << u"20"_s << u"10"_s << u"“From” must come before “To”."_s;
        QTest::newRow("ar from after to") << u"ar"_s << u"20"_s << u"10"_s << u"يجب أن يكون وقت «من» قبل وقت «إلى»."_s;
        QTest::newRow("en from beyond the end")
            << u"en"_s << u"4:00"_s << QString()
            << u"“From” (0:04:00) is at or after the end of the video (0:03:00)."_s;
        QTest::newRow("ar to beyond the end") << u"ar"_s << u"1:00"_s << u"0:05:00"_s
                                              << u"وقت «إلى» (0:05:00) بعد نهاية الفيديو (0:03:00)."_s;
    }

    void messages()
    {
        QFETCH(QString, language);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, expected);
        lang().set_current_language(language);
        const ClipRange::Checked checked = ClipRange::check(from, to, 180.6);
        QVERIFY(!checked.ok());
        const QString message = ClipRange::problem_message(checked);
        QCOMPARE(TextFormat::plain(message), expected);
        // Every time and form in the sentence is a run of its own.
        for (const QString &run : {u"H:MM:SS"_s, u"M:SS"_s, u"0:03:00"_s, u"0:04:00"_s, u"0:05:00"_s}) {
            if (expected.contains(run))
                QVERIFY2(message.contains(TextFormat::isolate(run)), qPrintable(run));
        }
    }

    // The range as the command, the file name and the downloads list carry it.
    void texts_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");   // -1: to the end
        QTest::addColumn<QString>("sections");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("shown_en");
        QTest::addColumn<QString>("shown_ar");

        QTest::newRow("a range") << qint64(65) << qint64(130) << u"*65-130"_s << u" [0.01.05-0.02.10]"_s
                                 << u"0:01:05–0:02:10"_s << u"0:01:05–0:02:10"_s;
        QTest::newRow("from the start") << qint64(0) << qint64(2) << u"*0-2"_s << u" [0.00.00-0.00.02]"_s
                                        << u"0:00:00–0:00:02"_s << u"0:00:00–0:00:02"_s;
        QTest::newRow("to the end") << qint64(3725) << qint64(-1) << u"*3725-3600000"_s << u" [1.02.05-end]"_s
                                    << u"1:02:05–end"_s << u"1:02:05–النهاية"_s;
        QTest::newRow("long hours") << qint64(0) << ClipRange::max_seconds << u"*0-3599999"_s
                                    << u" [0.00.00-999.59.59]"_s << u"0:00:00–999:59:59"_s << u"0:00:00–999:59:59"_s;
    }

    void texts()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(QString, sections);
        QFETCH(QString, suffix);
        QFETCH(QString, shown_en);
        QFETCH(QString, shown_ar);
        const ClipRange clip = range(from, to < 0 ? std::nullopt : std::optional<qint64>(to));
        QCOMPARE(clip.sections_argument(), sections);
        QCOMPARE(clip.file_suffix(), suffix);
        // Nothing a file system or an output template would read otherwise.
        for (const QChar c : {u':', u'/', u'\\', u'%', u'*', u'?', u'"', u'<', u'>', u'|'})
            QVERIFY2(!clip.file_suffix().contains(c), qPrintable(QString(c)));
        QCOMPARE(clip.display_text(), shown_en);
        lang().set_current_language(u"ar"_s);
        QCOMPARE(clip.display_text(), shown_ar);
    }

    // The object of the list file: written and read back alike, and refused
    // whole when it is not a range.
    void list_file_object_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("usable");

        QTest::newRow("a range") << QByteArray(R"({"from":65,"to":130})") << true;
        QTest::newRow("to the end") << QByteArray(R"({"from":65,"to":null})") << true;
        QTest::newRow("from the start") << QByteArray(R"({"from":0,"to":2})") << true;
        QTest::newRow("the whole video is no clip") << QByteArray(R"({"from":0,"to":null})") << false;
        QTest::newRow("end before start") << QByteArray(R"({"from":130,"to":65})") << false;
        QTest::newRow("empty range") << QByteArray(R"({"from":65,"to":65})") << false;
        QTest::newRow("negative start") << QByteArray(R"({"from":-5,"to":65})") << false;
        QTest::newRow("a text") << QByteArray(R"({"from":"1:05","to":130})") << false;
        QTest::newRow("a fraction") << QByteArray(R"({"from":1.5,"to":130})") << false;
        QTest::newRow("no end") << QByteArray(R"({"from":65})") << false;
        QTest::newRow("a key more") << QByteArray(R"({"from":65,"to":130,"x":1})") << false;
        QTest::newRow("beyond the longest time") << QByteArray(R"({"from":0,"to":3600000})") << false;
        QTest::newRow("beyond a signed number") << QByteArray(R"({"from":0,"to":18446744073709551615})") << false;
        QTest::newRow("an array") << QByteArray(R"([65,130])") << false;
    }

    void list_file_object()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, usable);
        const ordered_json value = ordered_json::parse(json.toStdString());
        const std::optional<ClipRange> read = ClipRange::from_json(value);
        QCOMPARE(read.has_value(), usable);
        if (usable) {
            QCOMPARE(QByteArray::fromStdString(read->to_json().dump()), json);
            // Also as built in memory, before any text.
            QCOMPARE(ClipRange::from_json(read->to_json()), read);
        }
    }
};

QTEST_GUILESS_MAIN(TestClipRange)
#include "tst_clip_range.moc"
