// The scheduler and statistics sub-tabs as a user meets them: adding a
// scheduled download (its title looked up by the real yt-dlp), refused
// inputs, the list with the time left, deleting, the tick that starts due
// downloads against loopback clips (also those due while the program was
// closed), the history they leave, the notices, the statistics after the next
// start, and closing the window during a run.

#include "FileBytes.h"
#include "MediaFixture.h"
#include "ModalAnswerer.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/ChildProcesses.h"
#include "app/YouTubeDownloaderApp.h"
#include "batch/DownloadManager.h"
#include "batch/ScheduleText.h"
#include "batch/ScheduledJobs.h"
#include "batch/ScheduledRun.h"
#include "batch/SchedulerTab.h"
#include "batch/StatisticsTab.h"
#include "download/DownloadTab.h"
#include "downloads/DownloadQueue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::MediaFixture;
using test::ModalAnswerer;
using test::ScriptedReply;
using test::StandIn;
using test::TestHttpServer;

namespace {

// Gives an empty string for a number, null or any other type, so a wrong type shows up as a failed
// comparison; get<std::string>() would throw on it.
QString text(const ordered_json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// ordered_json keeps its keys in the order of insertion, so comparing this list checks the order
// in which a record is laid out as well as its content.
QStringList keys(const ordered_json &record)
{
    QStringList names;
    for (auto it = record.begin(); it != record.end(); ++it)
        names << QString::fromStdString(it.key());
    return names;
}

// Builds a record the way it stands in schedule.json, with eight keys ending in "status". Tests
// rely on that count: a finished record has its new keys after these eight. `due` is in seconds
// since the epoch, and the record claims to have been added an hour before it.
ordered_json scheduled(const QString &id, const QString &url, const QString &title, double due,
                       const QString &format_id = u"best"_s)
{
    ordered_json record = ordered_json::object();
    record["id"] = id.toStdString();
    record["url"] = url.toStdString();
    record["format_id"] = format_id.toStdString();
    record["title"] = title.toStdString();
    record["options"] = ordered_json::object();
    record["schedule_time"] = due;
    record["added_time"] = due - 3600.0;
    record["status"] = "scheduled";
    return record;
}

// Collects all columns of a row, so that one comparison covers the row and a failure names the
// first cell that differs.
QStringList row_texts(QTreeWidgetItem *row)
{
    QStringList texts;
    for (int i = 0; i < row->columnCount(); ++i)
        texts << row->text(i);
    return texts;
}

} // namespace

// One server serves the whole run, while the program folder and the window belong to a single
// test. The accessors tab(), manager() and queue() go through app_, so they may be used only
// between open_window() and close_window(). A test that needs data on disk writes it first,
// because the window reads it and starts due downloads while it is being built.
class TestScheduler : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    // Both folders are set anew by init(); data_dir_ lies inside program_ and holds the JSON
    // files.
    QString program_;
    QString data_dir_;
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;

    SchedulerTab *tab() const { return app_->scheduler_tab; }
    DownloadManager *manager() const { return app_->download_manager.get(); }
    // `name` must be one of the clips copied in initTestCase(); for another name the server has no
    // file, which one test uses to get a 404.
    QString clip_url(const QString &name) const { return server_.url(u"/sched/"_s + name + u".mp4"_s).toString(); }
    QString slow_url() const { return server_.url(u"/slow/clip.mp4"_s).toString(); }
    // Nothing is expected to listen on this loopback port, so yt-dlp fails quickly with
    // "Connection refused" and no outside network is involved.
    static QString unreachable_url() { return u"http://127.0.0.1:9/gone.mp4"_s; }

    // Meant to be called before open_window(), so that the program finds the file when it starts.
    // The folder is made here because the program has not run in it yet.
    void write_data_file(const QString &name, const ordered_json &value)
    {
        QVERIFY(QDir().mkpath(data_dir_));
        QVERIFY(JsonFile::write(QDir(data_dir_).filePath(name), value, 2));
    }

    // With `shares_data_folder` the program behaves as a second copy beside the one that owns the
    // data files. To play a restart, call close_window() first and then this again on the same
    // folders.
    void open_window(bool shares_data_folder = false)
    {
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get(), shares_data_folder);
        window_->show();
    }

    // The scheduler and statistics pages sit in a notebook inside a notebook. Both levels have to
    // be switched, or isVisible() stays false for the widgets of the page and mouse clicks would
    // go to something hidden.
    void go_to_tab(QWidget *sub_tab)
    {
        app_->notebook->setCurrentWidget(app_->plugins_tab);
        app_->plugins_notebook->setCurrentWidget(sub_tab);
    }

    // May be called with no window open, which cleanup() depends on when a test has closed its
    // window itself.
    void close_window()
    {
        if (window_) {
            // With rows of the downloads list unfinished, the close asks once: yes.
            std::unique_ptr<ModalAnswerer> yes;
            // The answerer is created only when a question is expected and has to exist before
            // close(), since the message box would otherwise wait for a user.
            if (app_ && app_->download_queue && app_->download_queue->active_count() > 0)
                yes = std::make_unique<ModalAnswerer>(QList<QMessageBox::StandardButton>{QMessageBox::Yes});
            window_->close();
            if (yes)
                QVERIFY(!window_->isVisible());
        }
        // The window goes before the pointer is cleared, and afterwards app_ is null, so nothing
        // can reach the program of a closed window by mistake.
        window_.reset();
        app_ = nullptr;
    }

    // A file that is absent or cannot be parsed gives a JSON null, which differs from an empty
    // list. Tests call the manager's flush() or close the window before reading, so that they
    // compare what was really saved.
    ordered_json history_file() const
    {
        return JsonFile::read(QDir(data_dir_).filePath(u"download_history.json"_s)).value_or(ordered_json());
    }

    // The same rule holds here: an emptied schedule must read as an empty array, and a null would
    // mean that no valid file is there.
    ordered_json schedule_file() const
    {
        return JsonFile::read(QDir(data_dir_).filePath(u"schedule.json"_s)).value_or(ordered_json());
    }

    DownloadQueue *queue() const { return app_->download_queue; }

    // The processes the window has running whose command line names `part` of an address.
    static QList<qint64> children_for(const QString &part)
    {
        // Asks the system about each process and does not rely on the downloads list, so tests can
        // compare the list's own count with what really runs. Ids of processes that have ended are
        // skipped. The arguments are joined, so `part` may match anywhere in the command line.
        QList<qint64> ids;
        for (qint64 pid : ChildProcesses::instance().process_ids())
            if (StandIn::process_alive(pid) && StandIn::command_line(pid).join(u' ').contains(part))
                ids << pid;
        return ids;
    }

    // A clip that arrives in small pieces for a few seconds.
    QString trickling_url(const QString &name, qint64 chunk_size = 8192, int chunk_delay_ms = 150)
    {
        // The defaults come to about 55 kB a second (8192 bytes per 150 ms); 4096 bytes per 300 ms
        // is a quarter of that. The name is part of the path, so each download can be told apart
        // by its address. Calling this again with the same name gives the same address.
        ScriptedReply trickle;
        trickle.content_type = "video/mp4";
        trickle.chunk_size = chunk_size;
        trickle.chunk_delay_ms = chunk_delay_ms;
        const QString path = u"/trickle/"_s + name + u".mp4"_s;
        server_.serve_file(path, MediaFixture::instance().progressive_mp4(), trickle);
        return server_.url(path).toString();
    }

    // The downloads-list row of the only scheduled download there is.
    quint64 only_scheduled_row() const
    {
        // Returns 0 when there is no such row or more than one, so callers check for 0 before they
        // use the id.
        const QList<quint64> ids = app_->scheduled_jobs->pending_ids();
        return ids.size() == 1 ? ids.first() : 0;
    }

private Q_SLOTS:
    // The environment is isolated before anything else creates files. yt-dlp is required because
    // the scheduler starts the real program; only the web server is a local one.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        ORVEX_REQUIRE_TOOL("yt-dlp");
        // The clips scheduled by name, each the small clip.
        const QString clips = QDir(test::TestEnvironment::root()).filePath(u"scheduled-clips"_s);
        QVERIFY(QDir().mkpath(clips));
        // Each name becomes a file name and with it the title yt-dlp finds: scheduling "evening"
        // gives the title "evening". With clip0 to clip9 there are thirteen files, so downloads in
        // one batch do not overwrite each other.
        QStringList names{u"early"_s, u"later"_s, u"evening"_s};
        for (int i = 0; i < 10; ++i)
            names << u"clip%1"_s.arg(i);
        for (const QString &name : names) {
            const QString copy = QDir(clips).filePath(name + u".mp4"_s);
            // QFile::copy() refuses to overwrite and returns false, so a copy that is already
            // there has to count as success.
            QVERIFY(QFileInfo::exists(copy) || QFile::copy(fixture.small_mp4(), copy));
        }
        server_.serve_directory(u"/sched/"_s, clips);
        ScriptedReply slow;
        slow.content_type = "video/mp4";
        slow.delay_ms = 30000;
        server_.serve_file(u"/slow/clip.mp4"_s, fixture.progressive_mp4(), slow);
        // Most expected texts below are English literals, so English is the language each test
        // starts from.
        lang().set_current_language(u"en"_s);
    }

    // Runs before each test. The script folder must be set before a window opens, as the program
    // derives its data and download folders from it. Tests count on finding no files of an earlier
    // test there.
    void init()
    {
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        data_dir_ = QDir(program_).filePath(u"ffmpeg/bin"_s);
    }

    // Runs after a failed test too, when a window or a yt-dlp process may be left over. The wait
    // for zero processes matters because later tests count them, and the language is put back
    // because some tests change it.
    void cleanup()
    {
        close_window();
        ChildProcesses::instance().kill_all();
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
        lang().set_current_language(u"en"_s);
    }

    // Downloads that fell due while the program was closed start as the
    // window is built; each leaves its history record, the schedule keeps
    // only what lies ahead, and the statistics show them after the next start.
    void due_downloads_run_at_start_up()
    {
        // Taken from the program's own clock function, in seconds, so that offsets such as -3600
        // mean the same to the test and to the scheduler.
        const double now = DownloadManager::system_now();
        // Three records are overdue, one with a clip and two with an address that refuses the
        // connection; the fourth is a day ahead and must stay in the schedule.
        write_data_file(u"schedule.json"_s,
                        ordered_json::array({scheduled(u"aaaa0001"_s, clip_url(u"early"_s), u"مقطع مبكر"_s, now - 3600),
                                             scheduled(u"aaaa0002"_s, unreachable_url(), u"gone"_s, now - 7200),
                                             scheduled(u"aaaa0003"_s, unreachable_url(), u"gone too"_s, now - 60),
                                             scheduled(u"aaaa0004"_s, clip_url(u"later"_s), u"later"_s, now + 86400)}));
        // Has to exist before the window, because the overdue downloads start while it is built.
        // It holds three answers although two notices are expected, so a surplus notice would be
        // recorded and counted instead of blocking the test.
        ModalAnswerer answerer({QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok});
        open_window();
        // Started while the window was built: nothing waits for the first minute.
        QCOMPARE(manager()->scheduled_downloads().size(), 1);
        // The list on the page must agree with the manager: only the record due tomorrow is left.
        QCOMPARE(tab()->schedule_tree->topLevelItemCount(), 1);
        // Starting scheduled downloads must not take the user away from the Download tab.
        QCOMPARE(app_->notebook->currentWidget(), app_->download_tab);
        QVERIFY(app_->scheduled_jobs->tick_timer().isActive());
        // The timer ticks once a minute (60000 ms). Tests do not wait for it and call
        // check_schedule_timer() themselves.
        QCOMPARE(app_->scheduled_jobs->tick_timer().interval(), 60000);
        // Waits for the sum of successes and failures, so a clip that unexpectedly fails still
        // ends the wait and then shows up in the counts below.
        QTRY_COMPARE_WITH_TIMEOUT(manager()->completed_downloads().size() + manager()->failed_downloads().size(), 3,
                                  90000);
        QCOMPARE(app_->scheduled_jobs->running_count(), 0);
        // Pending changes are written out first; the file read next would otherwise be allowed to
        // lag behind the memory.
        manager()->flush();

        const ordered_json history = history_file();
        QCOMPARE(history["completed"].size(), size_t(1));
        const ordered_json done = history["completed"][0];
        // The eight keys of the scheduled record come first and unchanged in order, followed by
        // the three that the run adds.
        QCOMPARE(keys(done), QStringList({u"id"_s, u"url"_s, u"format_id"_s, u"title"_s, u"options"_s,
                                          u"schedule_time"_s, u"added_time"_s, u"status"_s, u"download_time"_s,
                                          u"time"_s, u"size"_s}));
        QCOMPARE(text(done["status"]), u"completed"_s);
        QCOMPARE(text(done["title"]), u"مقطع مبكر"_s);
        // The file takes its name from the clip at the address, while the record keeps the title
        // that was given when it was scheduled.
        const QString file = QDir(program_).filePath(u"early.mp4"_s);
        QVERIFY(QFileInfo(file).isFile());
        // The size in the record is that of the file on disk.
        QCOMPARE(done["size"].get<qint64>(), QFileInfo(file).size());
        QVERIFY(done["download_time"].get<double>() > 0.0);
        QVERIFY(done["time"].get<double>() >= now);

        QCOMPARE(history["failed"].size(), size_t(2));
        // Started in list order, both run at once and end in either order.
        QCOMPARE(QSet<QString>({text(history["failed"][0]["id"]), text(history["failed"][1]["id"])}),
                 QSet<QString>({u"aaaa0002"_s, u"aaaa0003"_s}));
        const ordered_json failed = history["failed"][0];
        // Skips the seven keys before "status". The status keeps its eighth place with a new
        // value, and a failed record then adds the reason and the time, with no size or download
        // time.
        QCOMPARE(keys(failed).mid(7), QStringList({u"status"_s, u"error"_s, u"time"_s}));
        // The reason is yt-dlp's own, as the downloads list shows it.
        QVERIFY2(text(failed["error"]).contains(u"Connection refused"_s), qPrintable(text(failed["error"])));
        // The tool's "ERROR" prefix is removed before the reason is stored.
        QVERIFY(!text(failed["error"]).startsWith(u"ERROR"_s));
        QCOMPARE(keys(schedule_file()[0]).size(), 8);
        QCOMPARE(text(schedule_file()[0]["id"]), u"aaaa0004"_s);

        // One completion notice; of the two failures within 5 seconds, only the first.
        QTRY_COMPARE(answerer.seen().size(), 2);
        // A suppressed notice can only be shown by its absence, so the test gives a late one half
        // a second to appear and counts again.
        QTest::qWait(500);
        QCOMPARE(answerer.seen().size(), 2);
        QStringList notices;
        for (const ModalAnswerer::Seen &seen : answerer.seen())
            notices << seen.title + u" | "_s + seen.text;
        // The title is isolated with its own direction and the folder is forced left to right, so
        // an Arabic title does not reorder the path next to it.
        QVERIFY2(notices.contains(u"Success | ✅ Scheduled download completed:\n\n📹 "_s
                                  + TextFormat::isolate(u"مقطع مبكر"_s) + u"\n📁 "_s
                                  + TextFormat::isolate_ltr(program_)),
                 qPrintable(notices.join(u'\n')));
        // The success and the failure can arrive in either order, so the failure is searched for
        // by its heading.
        const auto failure = std::find_if(notices.cbegin(), notices.cend(),
                                          [](const QString &notice) { return notice.startsWith(u"❌ Error | "_s); });
        QVERIFY(failure != notices.cend());
        QVERIFY2(failure->startsWith(u"❌ Error | ❌ Scheduled download failed:\n\n📹 "_s), qPrintable(*failure));
        // The notice carries only the first 100 characters of the reason, and either of the two
        // failed downloads may be the one that was announced.
        QVERIFY2(failure->contains(u"\n❌ Error: "_s + text(failed["error"]).left(100))
                     || failure->contains(u"\n❌ Error: "_s + text(history["failed"][1]["error"]).left(100)),
                 qPrintable(*failure));

        // The next start shows them in the statistics.
        close_window();
        open_window();
        // The restart must bring no notice for downloads that are already in the history: of three
        // answers two were used, so one is left.
        QVERIFY(answerer.remaining() >= 1);
        StatisticsTab *statistics = app_->statistics_tab;
        QVERIFY(statistics->totals_label->text().contains(u"📊 Total downloads: 3\n"_s));
        // One success out of three downloads is 33.3%.
        QVERIFY(statistics->totals_label->text().contains(u"📈 Success rate: "_s + TextFormat::isolate(u"33.3%"_s) + u'\n'));
        QCOMPARE(statistics->stats_tree->topLevelItemCount(), 3);
        // Completed downloads are listed ahead of failed ones, so the single success is the first
        // row.
        QCOMPARE(statistics->stats_tree->topLevelItem(0)->text(0), u"مقطع مبكر"_s);
        QCOMPARE(statistics->stats_tree->topLevelItem(0)->text(3), u"✅"_s);
        // A failed record has no size, and its cell shows a dash.
        QCOMPARE(statistics->stats_tree->topLevelItem(1)->text(2), u"-"_s);
    }

    // A second copy of the program on the same data folder shows the schedule
    // but starts none of its due downloads, and never writes the schedule or
    // the history, whatever changes in its memory: the first copy owns them.
    void a_second_copy_leaves_schedule_and_history_alone()
    {
        const double now = DownloadManager::system_now();
        // One record is due and one is ahead. The due one would start at once in the copy that
        // owns the folder, which makes its staying put meaningful.
        write_data_file(u"schedule.json"_s,
                        ordered_json::array({scheduled(u"bbbb0001"_s, clip_url(u"early"_s), u"due"_s, now - 60),
                                             scheduled(u"bbbb0002"_s, clip_url(u"later"_s), u"later"_s, now + 86400)}));
        ordered_json history = ordered_json::object();
        history["completed"] = ordered_json::array({scheduled(u"cccc0001"_s, clip_url(u"evening"_s), u"old"_s, now)});
        history["failed"] = ordered_json::array();
        write_data_file(u"download_history.json"_s, history);
        // The files are kept as raw bytes, so even a rewrite with the same records in another
        // layout would be noticed.
        const QByteArray schedule_before = test::FileBytes::read_all(QDir(data_dir_).filePath(u"schedule.json"_s));
        const QByteArray history_before = test::FileBytes::read_all(QDir(data_dir_).filePath(u"download_history.json"_s));

        open_window(true);
        go_to_tab(tab());
        QCOMPARE(tab()->schedule_tree->topLevelItemCount(), 2);
        // The label exists only in a second copy, so the pointer is checked before it is used; the
        // owner's window further down has none.
        QVERIFY(tab()->shared_label && tab()->shared_label->isVisible());
        QVERIFY(tab()->shared_label->text().startsWith(u"⚠️ Another copy of the program is running"_s));
        QVERIFY(!tab()->add_button->isEnabled());
        QVERIFY(!tab()->delete_all_button->isEnabled());
        // Forces a tick in addition to the check at start, then allows time for a download to
        // begin if one were going to.
        app_->scheduled_jobs->check_schedule_timer();
        QTest::qWait(300);
        QCOMPARE(app_->scheduled_jobs->running_count(), 0);
        QCOMPARE(queue()->count(), 0);
        QCOMPARE(manager()->scheduled_downloads().size(), 2);
        QVERIFY(!QFileInfo::exists(QDir(program_).filePath(u"early.mp4"_s)));

        // Changes stay in memory.
        manager()->history().add_completed(scheduled(u"cccc0002"_s, clip_url(u"early"_s), u"new"_s, now));
        // Together with the record added above, the clearing and the new download touch both lists
        // in memory. flush() then asks for the write that must not happen.
        manager()->schedule().clear();
        manager()->add_scheduled_download(clip_url(u"later"_s), u"best"_s, u"x"_s, now + 600);
        manager()->flush();
        QCOMPARE(test::FileBytes::read_all(QDir(data_dir_).filePath(u"schedule.json"_s)), schedule_before);
        QCOMPARE(test::FileBytes::read_all(QDir(data_dir_).filePath(u"download_history.json"_s)), history_before);

        // The owner's window has none of it.
        close_window();
        open_window();
        // The same folder opened without the flag gives a normal window again: no warning, and
        // adding is allowed.
        QVERIFY(!tab()->shared_label);
        QVERIFY(tab()->add_button->isEnabled());
    }

    // Downloads due in one tick all go to the downloads list, each with its
    // own child when its turn comes, and none of their records is lost
    // however their ends fall together.
    void runs_ending_together_lose_no_record()
    {
        open_window();
        // Ten answers cover the most notices ten downloads can bring; notices that are held back
        // simply leave answers unused.
        ModalAnswerer answerer(QList<QMessageBox::StandardButton>(10, QMessageBox::Ok));
        app_->set_download_directory(QDir(program_).filePath(u"downloads"_s));
        QVERIFY(QDir().mkpath(app_->download_directory));
        // The clock given to the manager reads this variable by reference, so changing it moves
        // the program's time without waiting.
        double now = DownloadManager::system_now();
        manager()->set_clock([&now] { return now; });
        for (int i = 0; i < 10; ++i)
            manager()->add_scheduled_download(clip_url(u"clip%1"_s.arg(i)), u"best"_s, u"clip %1"_s.arg(i), now + 30);
        // Half a minute early the tick must start nothing. After the clock moves on by 30 it
        // stands exactly at the due time, and that already counts as due.
        app_->scheduled_jobs->check_schedule_timer();
        QCOMPARE(app_->scheduled_jobs->running_count(), 0);
        now += 30;
        app_->scheduled_jobs->check_schedule_timer();
        // All ten are rows of the downloads list; only as many run as it allows.
        QCOMPARE(app_->scheduled_jobs->pending_count(), 10);
        // Shows both that the limit is used up and that it is not passed, while the rest wait as
        // rows of the list.
        QCOMPARE(app_->scheduled_jobs->running_count(), queue()->limit());
        // Records leave the schedule when they are handed to the downloads list and not when they
        // finish, so the next tick cannot start them twice.
        QVERIFY(manager()->scheduled_downloads().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(manager()->completed_downloads().size(), 10, 120000);
        manager()->flush();
        const ordered_json history = history_file();
        QCOMPARE(history["completed"].size(), size_t(10));
        // A set drops repeats, so ten entries prove ten different records; a count alone would
        // miss one record written over another.
        QSet<QString> titles;
        for (const ordered_json &record : history["completed"])
            titles.insert(text(record["title"]));
        QCOMPARE(titles.size(), 10);
        QCOMPARE(QDir(app_->download_directory).entryList(QDir::Files).size(), 10);
        QCOMPARE(app_->download_tab->progress_label->text(), u"100%"_s);
        // What was handed over is gone from the saved schedule as well.
        QVERIFY(schedule_file() == ordered_json::array());
    }

    // Six downloads due at once with room for two in the downloads list:
    // never more than two yt-dlp run, and all six end in the history.
    void the_cap_holds_for_due_downloads()
    {
        open_window();
        ModalAnswerer answerer(QList<QMessageBox::StandardButton>(6, QMessageBox::Ok));
        app_->set_download_directory(QDir(program_).filePath(u"downloads"_s));
        QVERIFY(QDir().mkpath(app_->download_directory));
        // Has to be set before the tick, which starts as many rows as the limit allows right away.
        queue()->set_limit(2);
        const double now = DownloadManager::system_now();
        // A due time one second in the past makes each of them due at the first tick with the real
        // clock.
        for (int i = 0; i < 6; ++i)
            manager()->add_scheduled_download(clip_url(u"clip%1"_s.arg(i)), u"best"_s, u"capped %1"_s.arg(i), now - 1);
        app_->scheduled_jobs->check_schedule_timer();
        QCOMPARE(app_->scheduled_jobs->pending_count(), 6);
        QCOMPARE(queue()->count(), 6);
        // The highest counts seen while the downloads run: one from the list's own bookkeeping,
        // the other from the processes that really exist.
        int most_rows = 0;
        qsizetype most_children = 0;
        QElapsedTimer clock;
        clock.start();
        // Failures count towards the six, so a broken download ends the loop and fails the check
        // below instead of using up the two minutes. qWait() lets events through, without which no
        // download would move on.
        while (manager()->completed_downloads().size() + manager()->failed_downloads().size() < 6
               && clock.elapsed() < 120000) {
            most_rows = std::max(most_rows, queue()->running_count());
            most_children = std::max(most_children, children_for(u"/sched/clip"_s).size());
            QTest::qWait(20);
        }
        QCOMPARE(manager()->completed_downloads().size(), 6);
        // Exactly two means that the room was used; a lower number would also respect the limit
        // but would show that rows waited needlessly.
        QCOMPARE(most_rows, 2);
        // The processes are sampled every 20 ms and start a little after their rows, so seeing
        // just one at a time is accepted. More than two is not.
        QVERIFY2(most_children >= 1 && most_children <= 2, qPrintable(QString::number(most_children)));
        QCOMPARE(QDir(app_->download_directory).entryList(QDir::Files).size(), 6);
        QCOMPARE(app_->scheduled_jobs->pending_count(), 0);
    }

    // A row paused in the downloads list writes no history until it ends; a
    // row cancelled or taken off the list is a failed record that says so,
    // without a failure notice.
    void a_row_stopped_in_the_downloads_list_data()
    {
        // The actions are carried out in order on the one row. The status is both the expected
        // value in the record and the name of the history list that must hold it.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("status");
        QTest::newRow("paused, then resumed") << QStringList{u"pause"_s, u"resume"_s} << u"completed"_s;
        QTest::newRow("cancelled") << QStringList{u"cancel"_s} << u"failed"_s;
        QTest::newRow("paused, then cancelled") << QStringList{u"pause"_s, u"cancel"_s} << u"failed"_s;
        QTest::newRow("taken off the list") << QStringList{u"remove"_s} << u"failed"_s;
    }

    void a_row_stopped_in_the_downloads_list()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, status);
        // The counter lives on between the rows of the table and gives each its own address and
        // file, so nothing left from one row can pass for the result of the next.
        static int made = 0;
        const QString name = u"stopped%1"_s.arg(++made);
        open_window();
        ModalAnswerer answerer({QMessageBox::Ok, QMessageBox::Ok});
        const QString folder = QDir(program_).filePath(u"downloads"_s);
        app_->set_download_directory(folder);
        QVERIFY(QDir().mkpath(folder));
        // Started before the download is added, so it covers the whole life of the row and can
        // serve as an upper bound for the time worked.
        QElapsedTimer wall;
        wall.start();
        manager()->add_scheduled_download(trickling_url(name), u"best"_s, u"stopped clip"_s,
                                          DownloadManager::system_now() - 1);
        // Does the work of the minute timer at once; the row exists in the downloads list when it
        // returns.
        app_->scheduled_jobs->check_schedule_timer();
        const quint64 id = only_scheduled_row();
        QVERIFY(id != 0);
        const DownloadRecord *row = queue()->find(id);
        QVERIFY(row);
        // The origin marks the row as the scheduler's. Title and format come from the scheduled
        // record, the folder from the setting at the moment of the start. Later checks ask find()
        // again, since events run in between.
        QCOMPARE(row->origin, u"scheduled"_s);
        QCOMPARE(row->title, u"stopped clip"_s);
        QCOMPARE(row->url, trickling_url(name));
        QCOMPARE(row->format, u"best"_s);
        QCOMPARE(row->folder, folder);
        QVERIFY(!row->audio_only);
        // The actions are meant for a running transfer, so the test waits until the row has really
        // reached that state. The slow clip leaves time to act.
        QTRY_VERIFY_WITH_TIMEOUT(queue()->find(id)->state == DownloadRecord::State::Downloading, 30000);

        // Adds up the time between a pause and the following resume, which must not be part of the
        // reported download time.
        qint64 paused_ms = 0;
        QElapsedTimer pause_clock;
        for (const QString &action : actions) {
            if (action == u"pause"_s) {
                queue()->pause(id);
                pause_clock.start();
                QCOMPARE(queue()->find(id)->state, DownloadRecord::State::Paused);
                // A full second gives a wrongly written record time to appear, and is long enough
                // to show up in the time check at the end.
                QTest::qWait(1000);
                QCOMPARE(manager()->completed_downloads().size() + manager()->failed_downloads().size(), 0);
                // A paused row is still followed by the scheduler, so it counts as pending but not
                // as running.
                QCOMPARE(app_->scheduled_jobs->pending_count(), 1);
                QCOMPARE(app_->scheduled_jobs->running_count(), 0);
            } else if (action == u"resume"_s) {
                paused_ms += pause_clock.elapsed();
                queue()->resume(id);
            } else if (action == u"cancel"_s) {
                queue()->cancel(id);
            } else {
                // The remaining action is "remove", which takes the row off the list altogether;
                // the scheduler has to write its record all the same.
                queue()->remove(id);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(manager()->completed_downloads().size() + manager()->failed_downloads().size(), 1,
                                  60000);
        // Read as soon as the record exists, so that the later file checks do not loosen the bound
        // on the time worked.
        const qint64 wall_ms = wall.elapsed();
        QCOMPARE(app_->scheduled_jobs->pending_count(), 0);
        manager()->flush();
        const ordered_json history = history_file();
        // Reads the list named by the status, so a record that landed in the wrong one fails here.
        QCOMPARE(history[status.toStdString()].size(), size_t(1));
        const ordered_json record = history[status.toStdString()][0];
        QCOMPARE(text(record["status"]), status);
        QCOMPARE(text(record["title"]), u"stopped clip"_s);
        if (status == u"completed"_s) {
            // Looks for the one file by its ending and takes its name from the folder, which also
            // proves that pausing left no second .mp4 behind.
            const QStringList files = QDir(folder).entryList({u"*.mp4"_s}, QDir::Files);
            QCOMPARE(files.size(), 1);
            // The whole file, with the page's information written into it (the
            // program's default): a little larger than the source.
            QVERIFY(record["size"].get<qint64>() > QFileInfo(MediaFixture::instance().progressive_mp4()).size());
            QCOMPARE(record["size"].get<qint64>(), QFileInfo(QDir(folder).filePath(files.first())).size());
            // The time yt-dlp worked, without the pause.
            const double worked = record["download_time"].get<double>();
            // The 50 ms allow for clocks read at slightly different moments. With 6000 ms in all
            // and 1000 ms paused, at most 5.05 s may be reported; counting the pause would give
            // about 6 s.
            QVERIFY2(worked > 0.0 && worked * 1000.0 <= double(wall_ms - paused_ms) + 50.0,
                     qPrintable(u"%1 s of %2 ms, paused %3 ms"_s.arg(worked).arg(wall_ms).arg(paused_ms)));
        } else {
            QCOMPARE(text(record["error"]), u"Cancelled in the downloads list"_s);
        }
        QTest::qWait(300);
        // A finished download is announced once. After a cancel or removal the user already knows,
        // so no box may appear, and the short wait lets a late one show itself.
        QCOMPARE(answerer.seen().size(), status == u"completed"_s ? 1 : 0);
    }

    // A scheduled download that fails leaves yt-dlp's reason, as the
    // downloads list shows it, in the history and in its notice.
    void a_failed_row_leaves_its_reason()
    {
        open_window();
        ModalAnswerer answerer({QMessageBox::Ok});
        // No clip of this name was copied, so the server answers but has no such file; this is a
        // different failure from a refused connection.
        const QString missing = server_.url(u"/sched/missing.mp4"_s).toString();
        manager()->add_scheduled_download(missing, u"best"_s, u"missing"_s, DownloadManager::system_now() - 1);
        app_->scheduled_jobs->check_schedule_timer();
        const quint64 id = only_scheduled_row();
        QVERIFY(id != 0);
        QTRY_COMPARE_WITH_TIMEOUT(manager()->failed_downloads().size(), 1, 60000);
        // The failed row stays in the list with its error, which becomes the yardstick for the
        // history, the status line and the notice. All of them must show the same text.
        const QString reason = queue()->find(id)->error;
        QVERIFY2(reason.contains(u"404"_s), qPrintable(reason));
        manager()->flush();
        const ordered_json failed = history_file()["failed"][0];
        QCOMPARE(text(failed["error"]), reason);
        QCOMPARE(app_->download_tab->status_label->text(), u"❌ "_s + reason);
        QTRY_COMPARE(answerer.seen().size(), 1);
        // The reason is cut to 100 characters for the box only; the history above holds it in
        // full.
        QCOMPARE(answerer.seen().first().text, u"❌ Scheduled download failed:\n\n📹 "_s
                                                   + TextFormat::isolate(u"missing"_s) + u"\n❌ Error: "_s
                                                   + reason.left(100));
    }

    void adding_a_download_data()
    {
        // `quality` is the index in the combo box and `format_id` what it must be saved as: 0 is
        // "best" and 2 is "bestaudio", whatever the language of the labels.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("format_id");
        QTest::addColumn<QString>("hours_left");
        QTest::addColumn<QString>("state");
        // The entry fields hold no seconds, so a time one day ahead is slightly less than 24 hours
        // away: at 10:15:30, tomorrow 10:15 is 23h 59m off. The minutes can change during the
        // test, so only the hours are given.
        QTest::newRow("English, audio only") << u"en"_s << 2 << u"bestaudio"_s << u"(23h "_s << u"🕒 Scheduled"_s;
        QTest::newRow("Arabic, best") << u"ar"_s << 0 << u"best"_s << u"(23س "_s << u"🕒 مجدول"_s;
    }

    // The title comes from yt-dlp; the record, the row, the entry and the box follow.
    void adding_a_download()
    {
        QFETCH(QString, language);
        QFETCH(int, quality);
        QFETCH(QString, format_id);
        QFETCH(QString, hours_left);
        QFETCH(QString, state);
        lang().set_current_language(language);
        open_window();
        go_to_tab(tab());
        const QDateTime due = QDateTime::currentDateTime().addDays(1);
        // The spaces around the address must be trimmed; the saved record is compared with the
        // bare address further down.
        tab()->schedule_url_entry->setText(u"  "_s + clip_url(u"evening"_s) + u" "_s);
        tab()->schedule_date_entry->setText(due.toString(u"yyyy-MM-dd"_s));
        tab()->schedule_time_entry->setText(due.toString(u"HH:mm"_s));
        tab()->schedule_quality_combo->setCurrentIndex(quality);
        // Created before the click, as the success box can open at any time once the title lookup
        // has ended.
        ModalAnswerer answerer({QMessageBox::Ok});
        QTest::mouseClick(tab()->add_button, Qt::LeftButton);
        // Visible right after the click because the lookup runs in the background. The click does
        // not wait for yt-dlp, and the label tells the user what is going on.
        QVERIFY(tab()->fetching_label->isVisible());
        QCOMPARE(tab()->fetching_label->text(), orvex::tr("fetching_video_info"));
        QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 40000);
        const QString moment = due.toString(u"yyyy-MM-dd HH:mm"_s);
        QCOMPARE(answerer.seen().first().title, orvex::tr("success"));
        // Title and time are isolated before they are put into the sentence, so the same check
        // holds in Arabic, where they would otherwise change places.
        QCOMPARE(answerer.seen().first().text,
                 TextFormat::fill(orvex::tr("scheduled_added_msg"), {{u"title"_s, TextFormat::isolate(u"evening"_s)},
                                                                     {u"time"_s, TextFormat::isolate(moment)}}));
        QVERIFY(!tab()->fetching_label->isVisible());
        // The address is cleared after success, ready for the next one.
        QVERIFY(tab()->schedule_url_entry->text().isEmpty());
        QCOMPARE(tab()->schedule_tree->topLevelItemCount(), 1);
        const QStringList row = row_texts(tab()->schedule_tree->topLevelItem(0));
        QCOMPARE(row[1], u"evening"_s);
        // isolate() ends the text with an invisible closing mark. chopped(1) takes it off, so that
        // "(23h " can match the beginning of a cell that goes on with the minutes.
        QVERIFY2(row[2].startsWith(moment + u" "_s + TextFormat::isolate(hours_left).chopped(1)), qPrintable(row[2]));
        QCOMPARE(row[3], format_id);
        QCOMPARE(row[4], state);

        manager()->flush();
        const ordered_json saved = schedule_file();
        QCOMPARE(saved.size(), size_t(1));
        // The list shows the first eight characters of the id, while the file holds all of it.
        QCOMPARE(text(saved[0]["id"]).left(8), row[0]);
        QCOMPARE(text(saved[0]["url"]), clip_url(u"evening"_s));
        QCOMPARE(text(saved[0]["format_id"]), format_id);
        QCOMPARE(text(saved[0]["title"]), u"evening"_s);
        // The expected time is read back from the text with minutes, so it falls on a full minute
        // in local time just as the entry fields do.
        QCOMPARE(saved[0]["schedule_time"].get<double>(), double(QDateTime::fromString(moment, u"yyyy-MM-dd HH:mm"_s)
                                                                     .toSecsSinceEpoch()));
        QCOMPARE(text(saved[0]["status"]), u"scheduled"_s);
    }

    // A page yt-dlp cannot read is scheduled all the same, as "Unknown".
    void a_title_that_cannot_be_found_is_unknown()
    {
        open_window();
        const QDateTime due = QDateTime::currentDateTime().addSecs(7200);
        // The refused connection ends the lookup without a title. The due time is two hours ahead,
        // so the download itself does not start during the test.
        tab()->schedule_url_entry->setText(unreachable_url());
        tab()->schedule_date_entry->setText(due.toString(u"yyyy-MM-dd"_s));
        tab()->schedule_time_entry->setText(due.toString(u"HH:mm"_s));
        ModalAnswerer answerer({QMessageBox::Ok});
        tab()->add_button->click();
        // The wait is as long as for a successful lookup, since yt-dlp has to start and give up
        // first.
        QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 40000);
        QCOMPARE(manager()->scheduled_downloads().size(), 1);
        // The placeholder is stored in the record as well as shown in the list.
        QCOMPARE(text(manager()->scheduled_downloads().first()["title"]), u"Unknown"_s);
        QCOMPARE(tab()->schedule_tree->topLevelItem(0)->text(1), u"Unknown"_s);
    }

    void refused_inputs_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("days_ahead");
        QTest::addColumn<QString>("date");   // empty: the day `days_ahead` from now
        QTest::addColumn<QString>("time");   // empty: the time now
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // A bad date and a bad time lead to the same message, which names both formats.
        const QString joined = u"Invalid date format. Use YYYY-MM-DD أو Invalid time format. Use HH:MM"_s;
        // An address of blanks counts as empty once trimmed. The date is valid here, so the
        // message can only be about the address.
        QTest::newRow("empty address") << u"en"_s << u"   "_s << 1 << QString() << QString() << u"Warning"_s
                                       << u"Please enter video URL"_s;
        QTest::newRow("month 13") << u"en"_s << u"https://e.com/v"_s << 0 << u"2031-13-01"_s << u"10:00"_s
                                  << u"❌ Error"_s << joined;
        QTest::newRow("hour 25") << u"en"_s << u"https://e.com/v"_s << 0 << u"2031-01-01"_s << u"25:00"_s
                                 << u"❌ Error"_s << joined;
        // One day back at the present time: the format is right and only the moment is refused.
        QTest::newRow("past") << u"en"_s << u"https://e.com/v"_s << -1 << QString() << QString() << u"Warning"_s
                              << u"Please enter a future time"_s;
        // The current minute without its seconds is never later than now, so the time must lie
        // strictly ahead to be accepted.
        QTest::newRow("now is not ahead") << u"en"_s << u"https://e.com/v"_s << 0 << QString() << QString()
                                          << u"Warning"_s << u"Please enter a future time"_s;
        // Text that begins with dashes could be taken by yt-dlp for an option and not for an
        // address, so it is refused before any command is built. The empty message makes the test
        // compare with the "invalid_url_option" text.
        QTest::newRow("option-like address") << u"en"_s << u"--exec=touch x"_s << 1 << QString() << QString()
                                             << u"❌ Error"_s << QString();
        QTest::newRow("Arabic, month 13") << u"ar"_s << u"https://e.com/v"_s << 0 << u"2031-13-01"_s << u"10:00"_s
                                          << u"❌ خطأ"_s
                                          << u"تنسيق التاريخ غير صالح. استخدم YYYY-MM-DD أو تنسيق الوقت غير صالح. استخدم HH:MM"_s;
    }

    // Nothing is added and nothing runs.
    void refused_inputs()
    {
        QFETCH(QString, language);
        QFETCH(QString, url);
        QFETCH(int, days_ahead);
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, title);
        QFETCH(QString, message);
        lang().set_current_language(language);
        open_window();
        // Fills in whichever of the two fields the row leaves empty, so rows about the past or the
        // present hold on whatever day the test runs.
        const QDateTime moment = QDateTime::currentDateTime().addDays(days_ahead);
        tab()->schedule_url_entry->setText(url);
        tab()->schedule_date_entry->setText(date.isEmpty() ? moment.toString(u"yyyy-MM-dd"_s) : date);
        tab()->schedule_time_entry->setText(time.isEmpty() ? moment.toString(u"HH:mm"_s) : time);
        ModalAnswerer answerer({QMessageBox::Ok});
        tab()->add_button->click();
        // No waiting is needed: a refusal is shown within the click itself, before a lookup would
        // begin.
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, title);
        if (!message.isEmpty())
            QCOMPARE(answerer.seen().first().text, message);
        else
            QCOMPARE(answerer.seen().first().text, orvex::tr("invalid_url_option"));
        // Confirms that yt-dlp was not asked for a title; the schedule and the list must be
        // untouched too.
        QCOMPARE(tab()->pending_lookups(), 0);
        QVERIFY(!tab()->fetching_label->isVisible());
        QVERIFY(manager()->scheduled_downloads().isEmpty());
        QCOMPARE(tab()->schedule_tree->topLevelItemCount(), 0);
    }

    void the_list_shows_the_time_left()
    {
        // A fixed moment makes the time left exact. The window is built with the real clock, and
        // this one takes over just before the refresh.
        const double now = 1893456000.0;   // 2030-01-01
        // The id has ten characters and the first title more than twenty, to show the cutting; the
        // second title has exactly twenty and must stay whole. The due times are 90 s and 7500 s
        // ahead.
        write_data_file(u"schedule.json"_s,
                        ordered_json::array({scheduled(u"0123456789"_s, u"https://e.com/1"_s,
                                                       u"a title longer than twenty"_s, now + 90),
                                             scheduled(u"bbbb0002"_s, u"https://e.com/2"_s, u"twenty characters!!!"_s,
                                                       now + 7500, u"worst"_s)}));
        open_window();
        manager()->set_clock([now] { return now; });
        tab()->refresh_button->click();
        // The id is cut to eight characters and the title to twenty plus "...". 90 seconds show as
        // "1m", as part of a minute is dropped.
        QCOMPARE(row_texts(tab()->schedule_tree->topLevelItem(0)),
                 QStringList({u"01234567"_s, u"a title longer than ..."_s,
                              ScheduleText::format_moment(now + 90) + u" "_s + TextFormat::isolate(u"(1m left)"_s), u"best"_s, u"🕒 Scheduled"_s}));
        // 7500 s are two hours (7200 s) and five minutes (300 s). Twenty characters are the limit
        // itself and get no dots.
        QCOMPARE(row_texts(tab()->schedule_tree->topLevelItem(1)),
                 QStringList({u"bbbb0002"_s, u"twenty characters!!!"_s,
                              ScheduleText::format_moment(now + 7500) + u" "_s + TextFormat::isolate(u"(2h 5m left)"_s), u"worst"_s,
                              u"🕒 Scheduled"_s}));
        // At now + 100 the first record has been due for ten seconds. The cell then shows only its
        // moment, without a bracket for the time left.
        manager()->set_clock([now] { return now + 100; });
        tab()->refresh_schedule_list();
        QCOMPARE(tab()->schedule_tree->topLevelItem(0)->text(2), ScheduleText::format_moment(now + 90));
        // The headings follow the language.
        app_->toggle_language();
        // Headings and the quality choices change with the switch itself, with no refresh in
        // between.
        QCOMPARE(tab()->schedule_tree->headerItem()->text(2), u"وقت الجدولة"_s);
        QCOMPARE(tab()->schedule_quality_combo->currentText(), TextFormat::ordered(orvex::tr("best_quality")));
        QVERIFY(tab()->schedule_quality_combo->currentText().contains(u"best (أفضل جودة)"_s));
        // The rows, made again, read Arabic: the state and the time left.
        manager()->set_clock([now] { return now; });
        // Puts the clock back first, so the expected time left is again the one worked out above,
        // now in Arabic.
        tab()->refresh_schedule_list();
        QCOMPARE(tab()->schedule_tree->topLevelItem(1)->text(2),
                 ScheduleText::format_moment(now + 7500) + u" "_s + TextFormat::isolate(u"(2س 5د متبقي)"_s));
        QCOMPARE(tab()->schedule_tree->topLevelItem(1)->text(4), u"🕒 مجدول"_s);
    }

    // Many rows at once: every other one of 500 goes in one removal; the list
    // changes once, and the schedule keeps exactly the others, in order.
    void deleting_many_rows()
    {
        // A day ahead, so that none of the rows falls due and starts while the test runs.
        const double ahead = DownloadManager::system_now() + 86400;
        ordered_json rows = ordered_json::array();
        // The ids are numbers filled up to eight digits, such as 00000007, so the position a
        // record had can be read from its id at the end.
        for (int i = 0; i < 500; ++i)
            rows.push_back(scheduled(u"%1"_s.arg(i, 8, 10, QLatin1Char('0')), u"https://e.com/%1"_s.arg(i),
                                     u"row %1"_s.arg(i), ahead + i));
        write_data_file(u"schedule.json"_s, rows);
        open_window();
        go_to_tab(tab());
        QTreeWidget *tree = tab()->schedule_tree;
        QCOMPARE(tree->topLevelItemCount(), 500);
        // Selecting every second row leaves no two selected rows next to each other, so they
        // cannot go as a single block.
        for (int i = 0; i < 500; i += 2)
            tree->topLevelItem(i)->setSelected(true);
        // Removing 250 separate rows one by one would give 250 signals and redraw as often. The
        // test expects a single one for the whole deletion.
        QSignalSpy removed(tree->model(), &QAbstractItemModel::rowsRemoved);
        {
            // One answer for the question and one for the notice that follows. Both boxes open
            // inside click(), so their number can be checked straight afterwards.
            ModalAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
            tab()->delete_selected_button->click();
            QCOMPARE(answerer.seen().size(), 2);
        }
        QCOMPARE(removed.size(), 1);
        // The odd rows remain in their order: the first is row 1 and the last, at index 249, is 2
        // * 249 + 1 = row 499.
        QCOMPARE(tree->topLevelItemCount(), 250);
        QCOMPARE(tree->topLevelItem(0)->text(1), u"row 1"_s);
        QCOMPARE(tree->topLevelItem(249)->text(1), u"row 499"_s);
        // No selection may be left behind, or the next click on delete would hit rows the user did
        // not choose.
        QVERIFY(tree->selectedItems().isEmpty());
        manager()->flush();
        const ordered_json kept = schedule_file();
        QCOMPARE(kept.size(), size_t(250));
        // Record i of the saved list must be the former row 2 * i + 1, which checks the order and
        // the choice of rows together.
        for (size_t i = 0; i < kept.size(); ++i)
            QCOMPARE(text(kept[i]["id"]), u"%1"_s.arg(int(2 * i + 1), 8, 10, QLatin1Char('0')));
    }

    void deleting_rows()
    {
        const double ahead = DownloadManager::system_now() + 86400;
        write_data_file(u"schedule.json"_s,
                        ordered_json::array({scheduled(u"aaaa0001"_s, u"https://e.com/1"_s, u"one"_s, ahead),
                                             scheduled(u"bbbb0002"_s, u"https://e.com/2"_s, u"two"_s, ahead),
                                             scheduled(u"cccc0003"_s, u"https://e.com/3"_s, u"three"_s, ahead)}));
        open_window();
        go_to_tab(tab());
        QTreeWidget *tree = tab()->schedule_tree;
        {
            // With nothing selected there is a hint and no question, so a single answer is enough.
            ModalAnswerer answerer({QMessageBox::Ok});
            tab()->delete_selected_button->click();
            QCOMPARE(answerer.seen().first().text, u"Please select an item to delete"_s);
        }
        // Takes the first and the last row, so the one in the middle has to survive and no index
        // may slip when the first is gone.
        tree->topLevelItem(0)->setSelected(true);
        tree->topLevelItem(2)->setSelected(true);
        {
            // After a No the rows stay and so does the selection; the next click works on the same
            // two rows without selecting them again.
            ModalAnswerer answerer({QMessageBox::No});
            tab()->delete_selected_button->click();
            QCOMPARE(answerer.seen().first().text, u"Delete the selected scheduled downloads?"_s);
            QCOMPARE(tree->topLevelItemCount(), 3);
        }
        {
            ModalAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
            tab()->delete_selected_button->click();
            QCOMPARE(answerer.seen().size(), 2);
            // The second box is the confirmation that follows the question.
            QCOMPARE(answerer.seen()[1].text, u"Selected item deleted"_s);
        }
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->text(1), u"two"_s);
        manager()->flush();
        QCOMPARE(schedule_file().size(), size_t(1));
        // Checks by id that the right record was kept on disk, and not just the right number of
        // them.
        QCOMPARE(text(schedule_file()[0]["id"]), u"bbbb0002"_s);
        {
            // Works on the whole list whatever is selected, and asks before it does so.
            ModalAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
            tab()->delete_all_button->click();
            QCOMPARE(answerer.seen()[0].text, u"Delete all scheduled downloads?"_s);
            QCOMPARE(answerer.seen()[1].text, u"All scheduled downloads deleted"_s);
        }
        QCOMPARE(tree->topLevelItemCount(), 0);
        manager()->flush();
        // The emptied schedule is saved as an empty array, so the deleted records cannot come back
        // at the next start.
        QVERIFY(schedule_file() == ordered_json::array());
        {
            // With nothing to delete the question is left out and a plain note appears instead.
            ModalAnswerer answerer({QMessageBox::Ok});
            tab()->delete_all_button->click();
            QCOMPARE(answerer.seen().first().title, u"Info"_s);
            QCOMPARE(answerer.seen().first().text, u"No scheduled downloads"_s);
        }
        // Nothing deleted went to the history.
        QCOMPARE(manager()->get_download_statistics().total_downloads, 0);
    }

    // Closing the window ends a scheduled download's child; its row waits,
    // paused, in the downloads list, and no record is written for it yet. At
    // the next start the row is followed again: resumed, it ends in the
    // history as completed, with the time worked in both runs.
    void closing_during_a_scheduled_run()
    {
        open_window();
        const QString folder = QDir(program_).filePath(u"downloads"_s);
        app_->set_download_directory(folder);
        QVERIFY(QDir().mkpath(folder));
        // A quarter of the usual speed keeps the transfer going through the waits below, so the
        // window really closes in the middle of it.
        const QString url = trickling_url(u"closed"_s, 4096, 300);
        manager()->add_scheduled_download(url, u"best"_s, u"closed clip"_s, DownloadManager::system_now() - 1);
        app_->scheduled_jobs->check_schedule_timer();
        QCOMPARE(app_->scheduled_jobs->running_count(), 1);
        const quint64 id = only_scheduled_row();
        QVERIFY(id != 0);
        // The row counts as running before its process can be seen, so the test waits for exactly
        // one.
        QTRY_COMPARE(children_for(u"/trickle/closed"_s).size(), 1);
        const qint64 pid = children_for(u"/trickle/closed"_s).first();
        const QStringList command = StandIn::command_line(pid);
        // The user's own yt-dlp settings must not change what the program asked for.
        QVERIFY2(command.contains(u"--ignore-config"_s), qPrintable(command.join(u' ')));
        // "--" ends the options, so whatever follows is read as an address even if it begins with
        // a dash.
        QCOMPARE(command.mid(command.size() - 2), QStringList({u"--"_s, url}));
        QTRY_VERIFY_WITH_TIMEOUT(queue()->find(id)->state == DownloadRecord::State::Downloading, 30000);
        // Half a second of transfer gives the first run a share of the time worked, which the sum
        // at the end has to include.
        QTest::qWait(500);
        close_window();
        // Killed with its tree at the close, which does not wait for the end.
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
        // The history has been saved with both lists empty: the interrupted download counts
        // neither as completed nor as failed.
        const ordered_json empty_history{{"completed", ordered_json::array()}, {"failed", ordered_json::array()}};
        QVERIFY(history_file() == empty_history);
        // The record left the schedule when its row was made, so only the downloads list carries
        // it over to the next start.
        QVERIFY(schedule_file() == ordered_json::array());
        // The partial data must not stand under the final name, where it would look like a
        // finished clip.
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(u"closed.mp4"_s)));

        // The next start: the row is back, paused, and still the scheduler's.
        open_window();
        // The same id as before the close links the row to its scheduled record again.
        QCOMPARE(app_->scheduled_jobs->pending_ids(), QList<quint64>{id});
        QCOMPARE(queue()->find(id)->state, DownloadRecord::State::Paused);
        QCOMPARE(queue()->find(id)->folder, folder);
        // A restored row must wait for the user; given time to run events, nothing may have ended
        // by itself.
        QTest::qWait(300);
        QCOMPARE(manager()->completed_downloads().size() + manager()->failed_downloads().size(), 0);
        ModalAnswerer answerer({QMessageBox::Ok});
        // Resumes through the downloads list as a user would, and the scheduler has to notice the
        // end of a row it did not start in this window.
        queue()->resume(id);
        QTRY_COMPARE_WITH_TIMEOUT(manager()->completed_downloads().size(), 1, 60000);
        QCOMPARE(manager()->failed_downloads().size(), 0);
        QCOMPARE(app_->scheduled_jobs->pending_count(), 0);
        manager()->flush();
        const ordered_json done = history_file()["completed"][0];
        QCOMPARE(text(done["title"]), u"closed clip"_s);
        QCOMPARE(text(done["url"]), url);
        // The whole file, with the page's information written into it (the program's default).
        QVERIFY(done["size"].get<qint64>() > QFileInfo(MediaFixture::instance().progressive_mp4()).size());
        // The record's size is that of the finished file, which now has its final name.
        QCOMPARE(QFileInfo(QDir(folder).filePath(u"closed.mp4"_s)).size(), done["size"].get<qint64>());
        // At least the half second before the close, and the rest after.
        QVERIFY2(done["download_time"].get<double>() > 0.5, qPrintable(QString::number(done["download_time"].get<double>())));
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, u"Success"_s);

        // Ended: a later start follows nothing.
        close_window();
        open_window();
        // The link to the row was dropped when the download ended, so it cannot be recorded a
        // second time.
        QCOMPARE(app_->scheduled_jobs->pending_count(), 0);
    }

    // At start the scheduler follows again only the rows of an earlier run
    // that are still its own in the downloads list; a second copy of the
    // program follows none and leaves the file alone.
    void rows_of_an_earlier_run_data()
    {
        // `row` and `url` go into the saved entry and are compared with a list that holds rows 3
        // and 4. Only an entry whose id, address and origin all fit is followed.
        QTest::addColumn<quint64>("row");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("shares_data_folder");
        QTest::addColumn<bool>("followed");
        const QString own = u"https://e.com/own"_s;
        QTest::newRow("its own row") << quint64(3) << own << true << false << true;
        // Row 3 exists but holds another address, so the id alone must not be enough to take it
        // over.
        QTest::newRow("another address under the same id") << quint64(3) << u"https://e.com/other"_s << true << false
                                                            << false;
        QTest::newRow("a row that is gone") << quint64(9) << own << true << false << false;
        // Id and address both fit row 4, but its origin is the Download tab, and the scheduler
        // must leave it alone.
        QTest::newRow("a row of the Download tab") << quint64(4) << u"https://e.com/tab"_s << true << false << false;
        QTest::newRow("an unusable entry") << quint64(3) << own << false << false << false;
        QTest::newRow("a second copy") << quint64(3) << own << true << true << false;
    }

    void rows_of_an_earlier_run()
    {
        QFETCH(quint64, row);
        QFETCH(QString, url);
        QFETCH(bool, usable);
        QFETCH(bool, shares_data_folder);
        QFETCH(bool, followed);
        // The list as a killed run left it: the scheduled row ran, the Download tab's was paused.
        DownloadRecord scheduled_row;
        // The row is left in the Downloading state, as it stands when a program ends without a
        // chance to save a pause.
        scheduled_row.id = 3;
        scheduled_row.url = u"https://e.com/own"_s;
        scheduled_row.title = u"own"_s;
        scheduled_row.folder = program_;
        scheduled_row.format = u"best"_s;
        scheduled_row.origin = u"scheduled"_s;
        scheduled_row.state = DownloadRecord::State::Downloading;
        // Starts as a copy, so the two rows differ only in what is set here: id, address, origin
        // and state.
        DownloadRecord tab_row = scheduled_row;
        tab_row.id = 4;
        tab_row.url = u"https://e.com/tab"_s;
        tab_row.origin = u"download"_s;
        tab_row.state = DownloadRecord::State::Paused;
        // next_id is above both ids in use, so a row added later would not take one of them.
        write_data_file(u"downloads.json"_s,
                        ordered_json{{"next_id", 5u}, {"downloads", ordered_json::array({scheduled_row.to_json(),
                                                                                        tab_row.to_json()})}});
        // Joins a row of the downloads list to its scheduled record and to the seconds worked so
        // far, which a later run would go on from.
        ordered_json entry{{"row", row},
                           {"url", url.toStdString()},
                           {"record", scheduled(u"dddd0001"_s, url, u"own"_s, 1.0e9)},
                           {"worked", 2.5}};
        // The same value as a string in place of a number; the entry must then be dropped and not
        // half used.
        if (!usable)
            entry["worked"] = "2.5";
        write_data_file(u"scheduled_rows.json"_s, ordered_json::array({entry}));
        const QString rows_path = QDir(data_dir_).filePath(u"scheduled_rows.json"_s);
        // Read before the window opens, which is the first moment at which the program could
        // change the file.
        const QByteArray before = test::FileBytes::read_all(rows_path);

        open_window(shares_data_folder);
        QCOMPARE(app_->scheduled_jobs->pending_ids(), followed ? QList<quint64>{3} : QList<quint64>{});
        // The owner may be using the file, so a second copy must not even tidy it. The checks
        // after the return apply to the owner only.
        if (shares_data_folder) {
            QTest::qWait(300);
            QCOMPARE(test::FileBytes::read_all(rows_path), before);
            return;
        }
        // Saved as downloading but loaded as paused, whether or not the scheduler follows it: no
        // transfer survives a restart.
        QCOMPARE(queue()->find(3)->state, DownloadRecord::State::Paused);
        // The file keeps only what is followed.
        QTRY_COMPARE(JsonFile::read(rows_path).value_or(ordered_json()).size(), size_t(followed ? 1 : 0));
        if (followed) {
            // Taken off the list, it ends as cancelled, its time kept.
            queue()->remove(3);
            QCOMPARE(manager()->failed_downloads().size(), 1);
            QCOMPARE(text(manager()->failed_downloads().first()["id"]), u"dddd0001"_s);
            QCOMPARE(text(manager()->failed_downloads().first()["error"]), u"Cancelled in the downloads list"_s);
            // The entry disappears with the row it described; the file stays as an empty array.
            QTRY_VERIFY(JsonFile::read(rows_path).value_or(ordered_json()) == ordered_json::array());
        }
    }

    void statistics_tab()
    {
        ordered_json completed = ordered_json::array();
        // The numbers are chosen for easy sums: 25 records of 4 seconds and 1 MiB each. The times
        // rise with i, so the newest is the last one.
        for (int i = 1; i <= 25; ++i) {
            ordered_json record = scheduled(u"c%1"_s.arg(i), u"https://e.com/c"_s, u"done %1"_s.arg(i), 1.0e9);
            record["status"] = "completed";
            record["download_time"] = 4.0;
            record["time"] = 1.0e9 + i;
            record["size"] = 1024 * 1024;
            completed.push_back(record);
        }
        ordered_json failed = ordered_json::array();
        // Uses the program's own function for failed records, so these have the form a real
        // failure would leave.
        for (int i = 1; i <= 12; ++i)
            failed.push_back(ScheduledRun::failed_record(
                scheduled(u"f%1"_s.arg(i), u"https://e.com/f"_s, u"broken %1"_s.arg(i), 1.0e9), u"x"_s, 1.0e9 + i));
        write_data_file(u"download_history.json"_s, ordered_json{{"completed", completed}, {"failed", failed}});
        open_window();
        StatisticsTab *statistics = app_->statistics_tab;
        go_to_tab(statistics);
        const QString totals = statistics->totals_label->text();
        // 25 of 37 is 67.6%, 25 times 1 MiB shows as 25.0 MB, and 25 times 4 s are 100 s or 01:40.
        // Failed records add nothing to size or time.
        QCOMPARE(totals, u"📊 Total downloads: 37\n✅ Successful: 25\n❌ Failed: 12\n📈 Success rate: "_s
                             + TextFormat::isolate(u"67.6%"_s) + u"\n💾 Total size: "_s + TextFormat::isolate(u"25.0 MB"_s)
                             + u"\n⏱️ Total time: "_s + TextFormat::isolate(u"01:40"_s));
        QTreeWidget *tree = statistics->stats_tree;
        // The list shows the last 20 completed and the last 10 failed records, 30 in all, while
        // the totals above count all 37.
        QCOMPARE(tree->topLevelItemCount(), 30);
        // Of 25 completed records the last 20 begin with number 6, and they are listed from old to
        // new.
        QCOMPARE(row_texts(tree->topLevelItem(0)),
                 QStringList({u"done 6"_s, ScheduleText::format_moment(1.0e9 + 6), u"1.0 MB"_s, u"✅"_s}));
        // Row 20 is the first after the completed ones. The last 10 of 12 failed records begin
        // with number 3.
        QCOMPARE(tree->topLevelItem(20)->text(0), u"broken 3"_s);
        QCOMPARE(tree->topLevelItem(29)->text(3), u"❌"_s);

        // Headings and totals change with the language at once; switching back restores the
        // English texts compared below.
        app_->toggle_language();
        QCOMPARE(tree->headerItem()->text(2), u"الحجم"_s);
        QVERIFY(statistics->totals_label->text().contains(u"📊 إجمالي التنزيلات: 37\n"_s));
        app_->toggle_language();

        {
            // A No must leave the list as it was.
            ModalAnswerer answerer({QMessageBox::No});
            statistics->clear_button->click();
            QCOMPARE(answerer.seen().first().text, u"Are you sure you want to clear all statistics?"_s);
            QCOMPARE(tree->topLevelItemCount(), 30);
        }
        {
            ModalAnswerer answerer({QMessageBox::Yes, QMessageBox::Ok});
            statistics->clear_button->click();
            QCOMPARE(answerer.seen()[1].title, u"Success"_s);
            QCOMPARE(answerer.seen()[1].text, u"Statistics cleared"_s);
        }
        // The rows go at once, without a restart.
        QCOMPARE(tree->topLevelItemCount(), 0);
        // The totals keep the numbers they were built with.
        QCOMPARE(statistics->totals_label->text(), totals);
        manager()->flush();
        // Both lists are still in the file but empty, so the next start finds a valid history with
        // nothing in it.
        QVERIFY(history_file() == (ordered_json{{"completed", ordered_json::array()}, {"failed", ordered_json::array()}}));
    }
};

// The tests build real windows, so they need a full QApplication and a platform plugin that can
// show widgets.
QTEST_MAIN(TestScheduler)
#include "tst_scheduler.moc"
