// The download history and the schedule as files and lists: their exact
// bytes, what a save keeps, corrupt files, saves that pile up or are killed
// half-way, and the scheduler's and statistics' texts.

#include "FileBytes.h"
#include "TestEnvironment.h"

#include "app/Console.h"
#include "batch/DownloadManager.h"
#include "batch/ScheduleText.h"
#include "batch/ScheduledRun.h"
#include "batch/StatisticsText.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace orvex;
using namespace Qt::StringLiterals;
using orvex::test::FileBytes;

namespace {

// get<std::string>() throws on a value of another type, such as null or a number. Such a value
// becomes an empty string here, so a comparison fails with a readable difference instead of an
// exception.
QString text(const ordered_json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Everything that tells two records apart comes from n: 26 gives the id "0000001a", the title
// "clip 26" and the time 1765900026.0. Passing std::nullopt leaves the size member out altogether,
// which is not the same as a size of 0.
ordered_json completed_record(int n, std::optional<qint64> size = 1000)
{
    ordered_json record = ordered_json::object();
    record["id"] = QString::number(n, 16).rightJustified(8, u'0').toStdString();
    record["title"] = ("clip " + std::to_string(n));
    record["status"] = "completed";
    record["download_time"] = 2.5;
    record["time"] = 1765900000.0 + n;
    if (size)
        record["size"] = *size;
    return record;
}

// Goes through ScheduledRun::failed_record, so these records get their status, error and time from
// the code under test and not from a copy of its layout. Only the title is set beforehand; there
// is no id.
ordered_json failed_record(int n)
{
    ordered_json record = ordered_json::object();
    record["title"] = ("broken " + std::to_string(n));
    return ScheduledRun::failed_record(record, u"Download failed with error code: 1"_s, 1765900000.0 + n);
}

// Numbering starts at 1 and the oldest record comes first, so the number in a title is also its
// position in the list. A count of 0 gives an empty list.
QList<ordered_json> records(int count, ordered_json (*make)(int))
{
    QList<ordered_json> list;
    for (int i = 1; i <= count; ++i)
        list.append(make(i));
    return list;
}

// Default arguments do not apply through a function pointer, so completed_record with its two
// parameters cannot be handed to records() directly. This wrapper has the one-parameter type it
// needs.
ordered_json make_completed(int n)
{
    return completed_record(n);
}

// Run as a child by the kill test: saves a growing history as fast as it can.
int save_loop(const QString &path)
{
    Console::set_quiet(true);
    DownloadHistoryStore store(path);
    // Padding makes each save large, about 200,000 bytes of titles alone once 100 records are
    // kept. The longer a write takes, the likelier the kill lands in the middle of one.
    const std::string long_title(2000, 'x');
    bool told = false;
    // There is no way out of this loop: the process ends when the parent kills it.
    for (int n = 0;; ++n) {
        ordered_json record = completed_record(n);
        record["title"] = "مقطع " + std::to_string(n) + " " + long_title;
        store.add_completed(record);
        // Flushing after each record gives the file a new write on every turn, so the parent meets
        // a steady stream of saves.
        store.flush();
        // With n at 3 four records have been flushed, so a complete file is already in place when
        // the parent learns it may kill. Announcing earlier could let the kill come before the
        // first save and leave nothing to read.
        if (!told && n >= 3) {
            QFile out;
            if (out.open(stdout, QIODevice::WriteOnly)) {
                out.write("ready\n");
                // The output is a pipe to the parent. Without this flush the word could stay in
                // the buffer and the parent would wait until its time limit.
                out.flush();
            }
            told = true;
        }
    }
}

} // namespace

// Each test builds its own DownloadManager on the shared directory, lets it save, and then reads
// the files directly or through a second manager. The functions ending in _data fill the table for
// the test of the same name, which Qt Test runs once for each row. Managers are locals of the
// tests, so they are gone before cleanup() empties the directory.
class TestDownloadHistory : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        QVERIFY(dir_.isValid());
        // The expected statistics and the "Unknown" title are English texts, so the language is
        // fixed once here. A test that switches to another language has to switch back.
        lang().set_current_language(u"en"_s);
    }

    // Qt Test calls this after every test function and every data row. Files left behind,
    // including the .bad copies, would be loaded by the next manager and change its counts.
    void cleanup()
    {
        for (const QString &name : QDir(dir_.path()).entryList(QDir::Files))
            QFile::remove(dir_.filePath(name));
    }

    // The files as other programs and later versions read them: member order,
    // 2 spaces, Arabic as it is, numbers with their fraction, no final line break.
    void exact_bytes_of_both_files()
    {
        // A quarter has an exact binary form, so the fraction can be compared as text. The clock
        // reads this variable by reference, which makes added_time predictable.
        double now = 1765900000.25;
        {
            // The inner scope destroys this manager before the second one opens the same files.
            DownloadManager manager(dir_.path());
            manager.set_clock([&now] { return now; });
            const QString id = manager.add_scheduled_download(u"https://example.com/watch?v=1"_s, u"best"_s,
                                                              u"مقطع تجريبي ✅"_s, 1765990800.0);
            // In a regular expression $ also matches before a final line break, so the pattern
            // alone would accept nine characters. The length check rules that out.
            QCOMPARE(id.size(), 8);
            QVERIFY(QRegularExpression(u"^[0-9a-f]{8}$"_s).match(id).hasMatch());
            // Saves may still be under way after the call that asked for them. Every test here
            // flushes before it looks at a file that a change should have altered.
            manager.flush();
            // The id differs from run to run and is spliced in; all other bytes are fixed. Options
            // that were not passed still appear as an empty object, and a whole number of seconds
            // keeps its ".0".
            const QByteArray expected = "[\n"
                                        "  {\n"
                                        "    \"id\": \"" + id.toUtf8() + "\",\n"
                                        "    \"url\": \"https://example.com/watch?v=1\",\n"
                                        "    \"format_id\": \"best\",\n"
                                        "    \"title\": \"مقطع تجريبي ✅\",\n"
                                        "    \"options\": {},\n"
                                        "    \"schedule_time\": 1765990800.0,\n"
                                        "    \"added_time\": 1765900000.25,\n"
                                        "    \"status\": \"scheduled\"\n"
                                        "  }\n"
                                        "]";
            QCOMPARE(FileBytes::read_all(manager.schedule_file()), expected);

            // The record moves to the history with its outcome appended.
            QList<ordered_json> due = manager.schedule().take_due(1765990800.0);
            // The time asked for equals the due time exactly, so a record counts as due at that
            // very moment and not just after it.
            QCOMPARE(due.size(), 1);
            ordered_json done = due.first();
            // An ordered_json keeps members in order of insertion. Status already exists, so its
            // value changes in place, while the three new members line up behind it in the order
            // they are set here. Swapping those lines would change the expected bytes.
            done["status"] = "completed";
            done["download_time"] = 12.5;
            done["time"] = 1765990812.75;
            done["size"] = 1048576;
            manager.history().add_completed(done);
            // Built from the untouched record, since done is a copy. Its "scheduled" status
            // therefore has to become "failed", followed by the error and the time.
            manager.history().add_failed(
                ScheduledRun::failed_record(due.first(), u"Download failed with error code: 1"_s, 1765990900.5));
            manager.flush();
            // Taking the record out also saved the schedule, so the same download cannot be found
            // due again after a restart.
            QCOMPARE(FileBytes::read_all(manager.schedule_file()), QByteArray("[]"));
            // The same members as in the schedule file, two spaces deeper because the records now
            // sit in a list inside an object.
            const QByteArray record_head = "      \"id\": \"" + id.toUtf8() + "\",\n"
                                           "      \"url\": \"https://example.com/watch?v=1\",\n"
                                           "      \"format_id\": \"best\",\n"
                                           "      \"title\": \"مقطع تجريبي ✅\",\n"
                                           "      \"options\": {},\n"
                                           "      \"schedule_time\": 1765990800.0,\n"
                                           "      \"added_time\": 1765900000.25,\n";
            const QByteArray history = "{\n"
                                       "  \"completed\": [\n"
                                       "    {\n" + record_head +
                                       "      \"status\": \"completed\",\n"
                                       "      \"download_time\": 12.5,\n"
                                       "      \"time\": 1765990812.75,\n"
                                       "      \"size\": 1048576\n"
                                       "    }\n"
                                       "  ],\n"
                                       "  \"failed\": [\n"
                                       "    {\n" + record_head +
                                       "      \"status\": \"failed\",\n"
                                       "      \"error\": \"Download failed with error code: 1\",\n"
                                       "      \"time\": 1765990900.5\n"
                                       "    }\n"
                                       "  ]\n"
                                       "}";
            QCOMPARE(FileBytes::read_all(manager.download_history_file()), history);
        }
        // Read back as written.
        DownloadManager again(dir_.path());
        QCOMPARE(again.completed_downloads().size(), 1);
        QCOMPARE(again.failed_downloads().size(), 1);
        QCOMPARE(text(again.completed_downloads().first()["title"]), u"مقطع تجريبي ✅"_s);
        QVERIFY(again.scheduled_downloads().isEmpty());
    }

    // The file keeps the last 100 completed and 50 failed records; the session
    // keeps counting all of them until the next start.
    void a_save_keeps_the_last_records()
    {
        {
            DownloadManager manager(dir_.path());
            for (int i = 1; i <= 120; ++i)
                manager.history().add_completed(completed_record(i));
            for (int i = 1; i <= 60; ++i)
                manager.history().add_failed(failed_record(i));
            manager.flush();
            // Saving trims only what goes into the file; the lists in memory still hold all 120
            // and 60 records after the flush.
            QCOMPARE(manager.get_download_statistics().completed, 120);
            QCOMPARE(manager.get_download_statistics().failed, 60);
            const std::optional<ordered_json> file = JsonFile::read(manager.download_history_file());
            QVERIFY(file);
            QCOMPARE((*file)["completed"].size(), size_t(100));
            // The oldest records are dropped: 120 - 100 = 20 are left out, so the file begins with
            // clip 21. In the same way 60 - 50 = 10 makes broken 11 the first failed one.
            QCOMPARE(text((*file)["completed"][0]["title"]), QStringLiteral("clip 21"));
            QCOMPARE(text((*file)["completed"][99]["title"]), QStringLiteral("clip 120"));
            QCOMPARE((*file)["failed"].size(), size_t(50));
            QCOMPARE(text((*file)["failed"][0]["title"]), QStringLiteral("broken 11"));
        }
        DownloadManager next(dir_.path());
        // A new manager knows only what the file held, so its totals are 100 completed and 100 +
        // 50 = 150 overall.
        QCOMPARE(next.get_download_statistics().completed, 100);
        QCOMPARE(next.get_download_statistics().total_downloads, 150);
    }

    // Saves asked for in quick succession are written in order: the file ends
    // with the last state, never an older one written late.
    void saves_in_quick_succession_end_with_the_last_state()
    {
        // 600 changes are made with no flush between them, 300 to each file, so saves can pile up
        // behind the loops.
        DownloadManager manager(dir_.path());
        for (int i = 1; i <= 300; ++i)
            manager.add_scheduled_download(u"https://example.com/"_s + QString::number(i), u"best"_s, u"t"_s,
                                           1765990800.0 + i);
        for (int i = 1; i <= 300; ++i)
            manager.history().add_completed(completed_record(i));
        manager.flush();
        const std::optional<ordered_json> schedule = JsonFile::read(manager.schedule_file());
        QVERIFY(schedule);
        QCOMPARE(schedule->size(), size_t(300));
        QCOMPARE(text((*schedule)[299]["url"]), QStringLiteral("https://example.com/300"));
        const std::optional<ordered_json> history = JsonFile::read(manager.download_history_file());
        QVERIFY(history);
        // The history holds 100 records at most, here clip 201 to clip 300, so index 99 is the
        // newest. The schedule has no such limit in this test and keeps all 300.
        QCOMPARE(text((*history)["completed"][99]["title"]), QStringLiteral("clip 300"));
    }

    void unusable_files_are_kept_aside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // The rows cover two kinds of damage: bytes that do not parse, and valid JSON whose shape
        // is wrong. Both must be treated the same way.
        QTest::newRow("history not JSON") << u"download_history.json"_s << QByteArray("{\"completed\": [");
        QTest::newRow("history of the wrong shape") << u"download_history.json"_s << QByteArray("[1, 2]");
        // The outer object and both lists are right here; only the element is not a record. A
        // check that stopped at the lists would let it through.
        QTest::newRow("history list of numbers") << u"download_history.json"_s
                                                 << QByteArray("{\"completed\": [1], \"failed\": []}");
        QTest::newRow("schedule not JSON") << u"schedule.json"_s << QByteArray("\xff\xfe garbage");
        // One record without a due time is enough to make the whole schedule unusable; it is not
        // skipped on its own.
        QTest::newRow("schedule record without due time")
            << u"schedule.json"_s << QByteArray("[{\"id\": \"a\", \"url\": \"https://example.com/v\"}]");
        QTest::newRow("schedule due time as text")
            << u"schedule.json"_s
            << QByteArray("[{\"id\": \"a\", \"url\": \"https://example.com/v\", \"schedule_time\": \"soon\"}]");
    }

    // A file that cannot be used never stops the program and is never lost.
    void unusable_files_are_kept_aside()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = dir_.filePath(name);
        // Written before the manager exists, because its constructor loads the files.
        FileBytes::write(path, content);
        // The other file is fine and is read as usual.
        const bool history_bad = name == u"download_history.json"_s;
        FileBytes::write(dir_.filePath(history_bad ? u"schedule.json"_s : u"download_history.json"_s),
                   history_bad ? QByteArray("[{\"id\": \"b\", \"url\": \"https://e.com/w\", \"schedule_time\": 5.0}]")
                               : QByteArray("{\"completed\": [{\"title\": \"kept\"}], \"failed\": []}"));
        DownloadManager manager(dir_.path());
        // The copy must match byte for byte, so the original has to be set aside before anything
        // new is written under its name.
        QCOMPARE(FileBytes::read_all(path + u".bad"_s), content);
        if (history_bad) {
            QVERIFY(manager.completed_downloads().isEmpty());
            // There is no flush before this read: the empty replacement must already be on disk
            // when the constructor returns.
            QCOMPARE(FileBytes::read_all(path), QByteArray("{\n  \"completed\": [],\n  \"failed\": []\n}"));
            QCOMPARE(manager.scheduled_downloads().size(), 1);
        } else {
            QVERIFY(manager.scheduled_downloads().isEmpty());
            QCOMPARE(FileBytes::read_all(path), QByteArray("[]"));
            QCOMPARE(manager.completed_downloads().size(), 1);
        }
    }

    void missing_members_and_files_are_empty_lists()
    {
        // A history without its "failed" member is still usable. It loads as an empty list, and
        // the file is not set aside as broken.
        FileBytes::write(dir_.filePath(u"download_history.json"_s), "{\"completed\": [{\"title\": \"a\"}]}");
        DownloadManager manager(dir_.path());
        QCOMPARE(manager.completed_downloads().size(), 1);
        QVERIFY(manager.failed_downloads().isEmpty());
        QVERIFY(manager.scheduled_downloads().isEmpty());
        // A missing file is not written by loading.
        QVERIFY(!QFileInfo::exists(manager.schedule_file()));
        QVERIFY(!QFileInfo::exists(manager.download_history_file() + u".bad"_s));
    }

    // Killing the program in the middle of a save leaves the previous file whole.
    void a_kill_during_a_save_leaves_a_whole_file()
    {
        // All six rounds use the same path, so later children start with the file an earlier kill
        // left behind.
        const QString path = dir_.filePath(u"download_history.json"_s);
        for (int round = 0; round < 6; ++round) {
            QProcess child;
            // The child is this same test program; main() sees the flag and runs save_loop()
            // instead of the tests. If a check fails before the kill, the QProcess destructor ends
            // the child.
            child.start(QCoreApplication::applicationFilePath(), {u"--save-loop"_s, path});
            QVERIFY(child.waitForStarted());
            QByteArray said;
            // The macro evaluates this expression again and again, and each read returns only new
            // bytes. They are collected in said so that a word arriving in pieces is still found,
            // and so that a timeout can show all the output.
            QTRY_VERIFY2_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("ready"),
                                      qPrintable(QString::fromUtf8(said + child.readAllStandardError())), 20000);
            // A random pause of 5 to 59 ms makes each round hit a different point of a save.
            // SIGKILL cannot be caught, so the child gets no chance to finish a write or tidy up.
            QTest::qWait(int(QRandomGenerator::global()->bounded(5, 60)));
            ::kill(pid_t(child.processId()), SIGKILL);
            // The child must be gone before the file is read, or the read could race with its last
            // write.
            QVERIFY(child.waitForFinished(10000));
            const std::optional<ordered_json> value = JsonFile::read(path);
            QVERIFY2(value, "the history file is not whole");
            // Parsing alone is not enough: the content must also have the shape the store accepts
            // when it loads.
            QVERIFY(DownloadHistoryStore::usable(*value));
            QVERIFY((*value)["completed"].size() >= 1);
        }
    }

    void dates_and_times_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("moment");   // empty: refused
        QTest::newRow("plain") << u"2027-03-04"_s << u"09:05"_s << u"2027-03-04 09:05"_s;
        // Missing leading zeros are accepted on input, but the formatted moment has them again.
        QTest::newRow("single digits") << u"2027-3-4"_s << u"9:5"_s << u"2027-03-04 09:05"_s;
        QTest::newRow("month 13") << u"2027-13-01"_s << u"10:00"_s << QString();
        QTest::newRow("hour 25") << u"2027-01-01"_s << u"25:00"_s << QString();
        QTest::newRow("minute 60") << u"2027-01-01"_s << u"10:60"_s << QString();
        // Each number is in its usual range here, so this needs a check against the calendar and
        // not just limits for month and day.
        QTest::newRow("february 30") << u"2027-02-30"_s << u"10:00"_s << QString();
        QTest::newRow("seconds") << u"2027-01-01"_s << u"10:00:00"_s << QString();
        QTest::newRow("other order") << u"01-02-2027"_s << u"10:00"_s << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("spaces around") << u" 2027-01-01"_s << u"10:00"_s << QString();
        QTest::newRow("Arabic digits") << u"٢٠٢٧-٠١-٠١"_s << u"10:00"_s << QString();
    }

    void dates_and_times()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, moment);
        const std::optional<QDateTime> parsed = ScheduleText::parse_moment(date, time);
        // Returning here keeps the lines below from reading an empty optional.
        if (moment.isEmpty()) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        QCOMPARE(parsed->toString(u"yyyy-MM-dd HH:mm"_s), moment);
        // Formatting the parsed moment must give the same text back. Both directions use local
        // time, so the expected text does not depend on the machine's time zone.
        QCOMPARE(ScheduleText::format_moment(double(parsed->toSecsSinceEpoch())), moment);
    }

    void time_left_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("ahead");
        QTest::addColumn<QString>("suffix");
        // Seconds are cut off, not rounded: 90 s is 1 minute and the other 30 s vanish. Likewise
        // 7500 s is 2 × 3600 + 5 × 60, shown as 2 hours and 5 minutes.
        QTest::newRow("90 seconds") << u"ar"_s << 90.0 << u" "_s + TextFormat::isolate(u"(1د متبقي)"_s);
        QTest::newRow("2 h 5 min") << u"ar"_s << 7500.0 << u" "_s + TextFormat::isolate(u"(2س 5د متبقي)"_s);
        // Once there are hours, the minutes are shown even when they are 0.
        QTest::newRow("exactly 1 h") << u"ar"_s << 3600.0 << u" "_s + TextFormat::isolate(u"(1س 0د متبقي)"_s);
        QTest::newRow("under a minute") << u"ar"_s << 30.0 << u" "_s + TextFormat::isolate(u"(0د متبقي)"_s);
        // With nothing left there is no suffix at all, unlike 30 s, which still shows 0 minutes.
        QTest::newRow("due now") << u"ar"_s << 0.0 << QString();
        QTest::newRow("passed") << u"ar"_s << -600.0 << QString();
        QTest::newRow("English, 90 seconds") << u"en"_s << 90.0 << u" "_s + TextFormat::isolate(u"(1m left)"_s);
        QTest::newRow("English, 2 h 5 min") << u"en"_s << 7500.0 << u" "_s + TextFormat::isolate(u"(2h 5m left)"_s);
        QTest::newRow("English, passed") << u"en"_s << -600.0 << QString();
    }

    void time_left()
    {
        QFETCH(QString, language);
        QFETCH(double, ahead);
        QFETCH(QString, suffix);
        lang().set_current_language(language);
        // A failing QCOMPARE returns from the function at once. The guard restores English on that
        // path too; otherwise the later tests would compare English texts with Arabic ones.
        const auto back_to_english = qScopeGuard([] { lang().set_current_language(u"en"_s); });
        const double now = 1765900000.5;
        const double due = now + ahead;
        QCOMPARE(ScheduleText::time_column(due, now), ScheduleText::format_moment(due) + suffix);
    }

    void titles_from_ytdlp_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("title");   // empty: none found
        QTest::newRow("one record") << QByteArray("{\"id\": \"x\", \"title\": \"مقطع \\\"1\\\"\"}" "\n") << u"مقطع \"1\""_s;
        // Two records leave no single title to choose, so none is taken rather than the first.
        QTest::newRow("a list prints several") << QByteArray("{\"title\": \"a\"}\n{\"title\": \"b\"}\n") << QString();
        QTest::newRow("null title") << QByteArray("{\"title\": null}") << QString();
        QTest::newRow("no title") << QByteArray("{\"id\": \"x\"}") << QString();
        QTest::newRow("not JSON") << QByteArray("ERROR: Unsupported URL") << QString();
        QTest::newRow("nothing") << QByteArray() << QString();
    }

    void titles_from_ytdlp()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, title);
        const std::optional<QString> found = ScheduleText::title_from_output(output);
        QCOMPARE(found.value_or(QString()), title);
    }

    void quality_labels_give_their_selector_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("selector");
        QTest::newRow("English") << u"bestaudio (Audio only)"_s << u"bestaudio"_s;
        // The label starts with an invisible right-to-left mark. Left in place, it would become
        // part of the selector, which would then no longer equal "worst".
        QTest::newRow("Arabic with a direction mark") << u"\u200Fworst (أصغر حجم)"_s << u"worst"_s;
        QTest::newRow("empty") << QString() << QString();
    }

    void quality_labels_give_their_selector()
    {
        QFETCH(QString, label);
        QFETCH(QString, selector);
        QCOMPARE(ScheduleText::format_id_of(label), selector);
    }

    void due_records_leave_in_order_and_deletes_go_by_id_prefix()
    {
        // The clock moves on by a second before each later addition, so the three records have
        // different added times.
        double now = 1000.0;
        DownloadManager manager(dir_.path());
        manager.set_clock([&now] { return now; });
        // Added first but due last, so it must stay behind when the other two are taken.
        const QString late = manager.add_scheduled_download(u"https://e.com/late"_s, u"best"_s, u"late"_s, 3000.0);
        now = 1001.0;
        manager.add_scheduled_download(u"https://e.com/first"_s, u"best"_s, u"first"_s, 2000.0);
        now = 1002.0;
        // Due at the same moment as "first". The tie has to keep the order in which they were
        // added.
        const QString second =
            manager.add_scheduled_download(u"https://e.com/second"_s, u"worst"_s, u"second"_s, 2000.0);
        // One second too early takes nothing and leaves the list as it was.
        QVERIFY(manager.schedule().take_due(1999.0).isEmpty());
        const QList<ordered_json> due = manager.schedule().take_due(2000.0);
        QCOMPARE(due.size(), 2);
        QCOMPARE(text(due[0]["title"]), QStringLiteral("first"));
        QCOMPARE(text(due[1]["title"]), QStringLiteral("second"));
        QCOMPARE(text(due[1]["id"]), second);
        QCOMPARE(manager.scheduled_downloads().size(), 1);
        // Every id starts with the empty string, so an empty prefix must be ignored; treated as a
        // match it would delete the whole schedule.
        QCOMPARE(manager.schedule().remove_with_id_prefixes({QString(), u"no-such"_s}), 0);
        // Ids are eight characters long, so this prefix is the complete id and matches one record.
        QCOMPARE(manager.schedule().remove_with_id_prefix(late.left(8)), 1);
        QVERIFY(manager.schedule().is_empty());
        manager.flush();
        QCOMPARE(FileBytes::read_all(manager.schedule_file()), QByteArray("[]"));
    }

    void statistics_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first_row");
        QTest::addColumn<QString>("first_failed_row");
        // With no downloads the rate must be a plain 0.0%, not the result of dividing by zero.
        QTest::newRow("empty") << 0 << 0 << u"0.0%"_s << 0 << QString() << QString();
        QTest::newRow("3 and 1") << 3 << 1 << u"75.0%"_s << 4 << u"clip 1"_s << u"broken 1"_s;
        // The rate is 25 / 37 = 67.57%, rounded to 67.6%. The list shows the last 20 completed and
        // last 10 failed records, 30 rows in all, beginning with clip 6 and broken 3.
        QTest::newRow("25 and 12") << 25 << 12 << u"67.6%"_s << 30 << u"clip 6"_s << u"broken 3"_s;
    }

    void statistics()
    {
        QFETCH(int, completed);
        QFETCH(int, failed);
        QFETCH(QString, rate);
        QFETCH(int, rows);
        QFETCH(QString, first_row);
        QFETCH(QString, first_failed_row);
        const QList<ordered_json> done = records(completed, make_completed);
        const QList<ordered_json> broken = records(failed, failed_record);
        const DownloadStatistics totals = DownloadStatistics::of(done, broken);
        QCOMPARE(totals.total_downloads, completed + failed);
        // This local hides the helper function text() for the rest of the test.
        const QString text = StatisticsText::totals(totals);
        QVERIFY2(text.contains(u"📈 Success rate: "_s + TextFormat::isolate(rate) + u'\n'), qPrintable(text));
        // The block sits at the group's edge: no blank line before it, no indent, nothing after it.
        QVERIFY(text.startsWith(u"📊 Total downloads: "_s + QString::number(completed + failed) + u'\n'));
        QVERIFY(!text.contains(u"\n "_s));
        QVERIFY(text.section(u'\n', -1).startsWith(u"⏱️ Total time: "_s));
        // Five line breaks mean six lines, the last one without a break.
        QCOMPARE(text.count(u'\n'), 5);
        const QList<StatisticsText::Row> list = StatisticsText::recent_rows(done, broken);
        QCOMPARE(list.size(), rows);
        // first() and last() need a list that is not empty, so the empty case ends here.
        if (rows == 0) {
            QVERIFY(text.contains(u"💾 Total size: "_s + TextFormat::isolate(u"0 B"_s) + u'\n'));
            QVERIFY(text.endsWith(u"⏱️ Total time: "_s + TextFormat::isolate(u"00:00"_s)));
            return;
        }
        QCOMPARE(list.first().title, first_row);
        QCOMPARE(list.first().status, u"✅"_s);
        // Completed rows come first, then the failed ones. With 25 and 12, rows 0 to 19 are clip 6
        // to clip 25 and row 20 is broken 3, which makes this count the index of the first failed
        // row.
        const int completed_rows = std::min(completed, 20);
        QCOMPARE(list[completed_rows - 1].title, u"clip "_s + QString::number(completed));
        QCOMPARE(list[completed_rows].title, first_failed_row);
        QCOMPARE(list[completed_rows].size, u"-"_s);
        QCOMPARE(list.last().status, u"❌"_s);
        QCOMPARE(list.last().title, u"broken "_s + QString::number(failed));
    }

    // Records as older files or other programs may hold them.
    void statistics_of_sparse_records()
    {
        // Four records, each lacking something: no size, a title that is too long, no members at
        // all, and a size that is text.
        ordered_json no_size = completed_record(1, std::nullopt);
        ordered_json long_title = completed_record(2, 2048);
        long_title["title"] = std::string(40, 'a');
        ordered_json bare = ordered_json::object();
        ordered_json text_size = completed_record(3);
        text_size["size"] = "big";
        const QList<ordered_json> done{no_size, long_title, bare, text_size};
        const DownloadStatistics totals = DownloadStatistics::of(done, {});
        // Only the second record has a usable size; a missing size or one that is text adds
        // nothing. The time is 3 × 2.5 = 7.5 because the bare record has none.
        QCOMPARE(totals.total_size, qint64(2048));
        QCOMPARE(totals.total_time, 7.5);
        const QList<StatisticsText::Row> rows = StatisticsText::recent_rows(done, {});
        QCOMPARE(rows[0].size, u"0 B"_s);
        // 40 letters are cut to 30, with no dots added.
        QCOMPARE(rows[1].title, QString(30, u'a'));
        QCOMPARE(rows[2].title, u"Unknown"_s);
        // A missing time is treated as 0 and shown as the start of the Unix epoch in local time.
        QCOMPARE(rows[2].time, ScheduleText::format_moment(0));
        QCOMPARE(rows[3].size, u"0 B"_s);
        // The fallback title is looked up when the rows are made, so the same bare record now
        // gives the Arabic word.
        lang().set_current_language(u"ar"_s);
        QCOMPARE(StatisticsText::recent_rows({bare}, {}).first().title, u"غير معروف"_s);
        // "2.0 KB" keeps its order inside the Arabic line.
        QVERIFY(StatisticsText::totals(totals).contains(u"💾 الحجم الإجمالي: "_s + TextFormat::isolate(u"2.0 KB"_s)));
        lang().set_current_language(u"en"_s);
    }
};

int main(int argc, char **argv)
{
    // Checked before Qt Test sees the arguments, since it would reject the unknown option. The
    // child needs no application object: it only saves until it is killed.
    if (argc == 3 && qstrcmp(argv[1], "--save-loop") == 0)
        return save_loop(QString::fromLocal8Bit(argv[2]));
    // Must exist before the tests run: applicationFilePath(), which the kill test uses to start
    // its child, depends on it.
    QCoreApplication app(argc, argv);
    TestDownloadHistory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_download_history.moc"
