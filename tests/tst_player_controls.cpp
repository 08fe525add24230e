/*
 * Drives a real main window with mouse clicks, keys and menu choices, then compares what the user
 * sees and what PlaybackControl reports with the ffplay and yt-dlp processes that really run. The
 * media files and the local HTTP server are set up once, while the window, the app object and the
 * download folder are built anew for each test row and torn down after it. A typical test starts
 * playback through the controls, finds the child by its command line, acts on it, and then waits
 * for the status line, the button caption and the process list to agree. Modal boxes and choosers
 * are answered by helper objects, which have to exist before the action that opens the box.
 */
#include "ComboItems.h"
#include "ShownCaption.h"
#include "MediaFixture.h"
#include "ModalAnswerer.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/ChildProcesses.h"
#include "app/ProcessRunner.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/DownloadTab.h"
#include "i18n/Catalogue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "playback/PlaybackControl.h"
#include "playback/PlayerControls.h"
#include "playback/StreamDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>
#include <sys/types.h>

using namespace orvex;
using test::MediaFixture;
using test::ModalAnswerer;
using test::StandIn;
using test::TestHttpServer;

// A helper that checks with QVERIFY ends the test function that called it on failure.
#define CHECKED(call)                                                                                                  \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {

// The owner name under which ChildProcesses is asked for playback's children. It has to be the
// name the app registers them with, or the checks that the list is empty would hold without
// showing anything.
const QString playback_owner = QStringLiteral("playback");

// Whether `value` follows `option` somewhere in the arguments.
bool has_option(const QStringList &arguments, const QString &option, const QString &value)
{
    // Stopping one short of the end keeps at(i + 1) in range: an empty list or a single argument
    // gives no round at all. The scan goes on past an option with another value, so a repeated
    // option is found too.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == option && arguments.at(i + 1) == value)
            return true;
    }
    return false;
}

// The entries of a menu as shown: its text, " (off)" when disabled; "--" for a separator.
QStringList menu_rows(const QMenu *menu)
{
    QStringList rows;
    for (const QAction *action : menu->actions()) {
        // Separators are told apart first, since they carry no text of their own to compare.
        if (action->isSeparator())
            rows.append(QStringLiteral("--"));
        else
            rows.append(test::shown_caption(action->text()) + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    }
    return rows;
}

// Finds an entry by object name rather than by text, so the look-up works in either language. It
// answers null when there is none, and the pause test relies on that to show that "pause_menu" has
// given way to "resume_menu".
QAction *action_named(const QMenu *menu, const QString &name)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// Reads the Arabic text straight from the built-in catalogue, whatever language is current. An
// unknown key such as "abc" gives "<no abc>", so the comparison fails with the key in its message
// instead of following a null entry.
QString arabic(const char *key)
{
    const Catalogue::Entry *entry = Catalogue::builtin().find(QString::fromLatin1(key));
    return entry ? entry->ar : QStringLiteral("<no %1>").arg(QLatin1String(key));
}

// Answers the file chooser a test provokes: notes what it offers, then picks
// `file` (or cancels when it is empty).
class ChooserAnswerer : public QObject
{
public:
    // The polling has to begin before the chooser is opened: a modal dialog holds up the code that
    // opened it, but its event loop still fires this timer. One answerer serves for as long as it
    // lives, so tests scope it to the action they check.
    explicit ChooserAnswerer(const QString &file)
        : file_(file)
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &ChooserAnswerer::poll);
        timer_.start();
    }

    // Counts the choosers answered. Tests compare it with 1, so a second chooser shows up as
    // clearly as a missing one; 0 means that none came.
    int seen = 0;
    // The title, folder and filters are those of the last chooser seen, and stay empty until there
    // is one.
    QString title;
    QString directory;
    QStringList filters;

private:
    void poll()
    {
        // A message box on top makes the cast give null and is left alone, so a ChooserAnswerer
        // and a ModalAnswerer can run side by side.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // A chooser that is not on screen yet is left for the next tick, 20 ms later.
        if (!dialog || !dialog->isVisible())
            return;
        ++seen;
        // What the app offered is read before anything is answered, because setDirectory() below
        // replaces the folder the chooser opened in.
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        if (file_.isEmpty()) {
            dialog->reject();
            return;
        }
        // The file's folder shown and its name typed: picking it with
        // selectFile() leaves the name field alone while it has the focus.
        dialog->setDirectory(QFileInfo(file_).absolutePath());
        // "fileNameEdit" is the object name of the name field in Qt's own file dialog. The bare
        // file name is enough there, as the folder has just been set; without such a field,
        // selectFile() does the job.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(file_).fileName());
        else
            dialog->selectFile(file_);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, through the public slot
    }

    QString file_;
    QTimer timer_;
};

} // namespace

// Qt Test runs the private slots below one after the other. A slot ending in _data fills the rows
// for the slot of the same name, and init() and cleanup() run around each row. Helpers must stay
// out of the slots section, or they would be run as tests.
class TestPlayerControls : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    QTemporaryDir scratch_;
    QString long_media_;    // 30 s, long enough to pause and resume
    QString short_media_;   // 1 s, ends by itself
    // The real tools' paths, found once. init() hands yt-dlp's and ffmpeg's to each new app, so a
    // test may clear or replace the app's copy without touching the next one.
    QString ytdlp_;
    QString ffmpeg_;
    QString ffplay_;
    // PATH as it was before the tests; cleanup() puts it back after record_opener() has put a
    // folder in front.
    QByteArray original_path_;
    QString program_;
    QString downloads_;
    // The window is owned here, while app_ is a plain pointer that cleanup() clears right after
    // the window has gone. Neither may be used outside the span from init() to cleanup().
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;

    // These accessors go through app_ on each call, so they always read the current row's app and
    // must not be called from a _data function, where app_ is not set up.
    DownloadTab *tab() const { return app_->download_tab; }
    PlayerControls *controls() const { return app_->player_controls; }
    PlaybackControl *playback() const { return app_->playback(); }
    QString status() const { return tab()->status_label->text(); }
    QString button() const { return test::shown_caption(tab()->play_button->text()); }

    QString media_url(const char *relative) const
    {
        return server_.url(MediaFixture::url_path(QString::fromLatin1(relative))).toString();
    }
    // The address whose answer is held back for 30 s, which keeps yt-dlp running while a test
    // looks at it.
    QString slow_url() const { return server_.url(QStringLiteral("/slow/clip.mp4")).toString(); }

    // A copy of one of the test media in the download folder.
    QString put_media(const QString &name, const QString &source)
    {
        const QString path = QDir(downloads_).filePath(name);
        // QFile::copy() refuses to overwrite, so an older file of that name has to go first. An
        // empty answer means that the copy failed.
        QFile::remove(path);
        return QFile::copy(source, path) ? path : QString();
    }

    // The process id of a child of the playback once it runs its own command
    // line (one holding `marker`); 0 if none comes.
    qint64 wait_for_child(ProcessRunner *(PlaybackControl::*child)() const, const QString &marker,
                          int timeout_ms) const
    {
        // The deadline covers both the wait for a runner and the wait for its command line.
        QDeadlineTimer deadline(timeout_ms);
        while (!deadline.hasExpired()) {
            // The runner is asked for anew in each round, because there may be none yet and a new
            // playback may bring another one. Taking the accessor as a member pointer lets one
            // loop serve both ffplay and yt-dlp.
            ProcessRunner *runner = (playback()->*child)();
            const qint64 pid = runner ? runner->process_id() : 0;
            // Between fork and exec a child still shows its parent's command line, so a valid id
            // alone is not enough. The marker is compared with whole arguments, not with parts of
            // them.
            if (pid > 0 && StandIn::command_line(pid).contains(marker))
                return pid;
            // qWait() keeps the event loop going, so that the app can go on starting the child
            // while the test waits.
            QTest::qWait(20);
        }
        return 0;
    }

    // The current ffplay's process id; 0 if none comes.
    qint64 wait_for_player(int timeout_ms = 10000) const
    {
        // ffplay gets "-window_title" for local files and for streams alike, so this wait serves
        // both.
        return wait_for_child(&PlaybackControl::play_process, QStringLiteral("-window_title"), timeout_ms);
    }

    // The current stream's yt-dlp's process id; 0 if none comes.
    qint64 wait_for_feeder(int timeout_ms = 10000) const
    {
        return wait_for_child(&PlaybackControl::feeder_process, QStringLiteral("--output"), timeout_ms);
    }

    // Plays a file of the download folder straight through the controls; answers ffplay's id.
    qint64 start_local(const QString &path)
    {
        // Meant for a moment when nothing plays. With a playback in progress play_media() asks a
        // question first, which would need an answerer, and the wait could then find the old
        // player.
        controls()->play_media(path);
        return wait_for_player();
    }

    void press(Qt::Key key)
    {
        // Message boxes and choosers take the activation with them; the keys are the window's.
        if (QApplication::activeWindow() != window_.get()) {
            window_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        }
        // The key goes to the window itself, so the shortcut is tried as the user has it, wherever
        // the focus lies.
        QTest::keyClick(window_.get(), key, Qt::ControlModifier);
    }

    // Opens the play menu; answers it once it knows about the folder's files.
    QMenu *open_play_menu()
    {
        // The spy is set up before the menu opens, so that the signal cannot slip by unseen.
        QSignalSpy listed(controls(), &PlayerControls::play_menu_listed);
        QMenu *menu = open_play_menu_now();
        // wait() returns true only for a signal that comes after the call, so one already caught
        // is looked for first. A timeout only warns; the menu is still handed back and the test's
        // own checks decide.
        if (menu && listed.isEmpty() && !listed.wait(10000))
            qWarning("the play menu never learnt whether the folder holds a file");
        return menu;
    }

    // Does not wait for the folder's listing, so the last-file entry may still be off in the menu
    // it returns.
    QMenu *open_play_menu_now()
    {
        // A right click opens the menu whatever the button does when pressed.
        const QPoint centre = tab()->play_button->rect().center();
        // sendEvent() delivers the event before it returns. That is why an event on the stack will
        // do, and why the menu can be asked for straight afterwards.
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, tab()->play_button->mapToGlobal(centre));
        QApplication::sendEvent(tab()->play_button, &event);
        return controls()->open_menu();
    }

    // This menu needs only a left click, and nothing is waited for before it is returned.
    QMenu *open_new_player_menu()
    {
        QTest::mouseClick(tab()->new_player_button, Qt::LeftButton);
        return controls()->open_menu();
    }

    // Picks an entry of an open menu with the keyboard, as a user would.
    void choose(QMenu *menu, const char *name)
    {
        QVERIFY(menu);
        // The checks go from null menu to missing entry to disabled entry, and the last two put
        // the entry's name in the failure message.
        QAction *action = action_named(menu, QString::fromLatin1(name));
        QVERIFY2(action, name);
        QVERIFY2(action->isEnabled(), name);
        // The menu has to be on screen before it gets the key.
        QTRY_VERIFY(menu->isVisible());
        menu->setActiveAction(action);
        // Return triggers the highlighted entry. If that opens a modal chooser or box, this call
        // does not come back until it is answered, so the answerer must be created before
        // choose().
        QTest::keyClick(menu, Qt::Key_Return);
    }

    void expect_gone(const QList<qint64> &pids, int timeout_ms = 3000)
    {
        // Each wait has the full time limit to itself: two processes and the list check at 3000 ms
        // each can take close to 9 s before the helper is done.
        for (qint64 pid : pids)
            QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), timeout_ms);
        // A dead process and an emptied list are two different things: the app must also have
        // noticed the end and dropped its entry.
        QTRY_VERIFY_WITH_TIMEOUT(ChildProcesses::instance().process_ids(playback_owner).isEmpty(), timeout_ms);
    }

    // A stand-in "xdg-open", first on PATH, that writes its arguments (one a line) into a file.
    QString record_opener()
    {
        const QString bin = scratch_.filePath(QStringLiteral("bin"));
        const QString out = StandIn::write_recorder(bin, QStringLiteral("xdg-open"));
        if (out.isEmpty())
            return QString();
        qputenv("PATH", QFile::encodeName(bin) + ':' + original_path_);
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        // ffplay without a screen or a sound card; the app's children inherit it.
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
        // Has to be read before any test changes PATH, since cleanup() restores this value after
        // each row.
        original_path_ = qgetenv("PATH");
        ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
        ORVEX_FIND_TOOL(ffmpeg_, "ffmpeg");
        ORVEX_FIND_TOOL(ffplay_, "ffplay");
        QCOMPARE(QFileInfo(ffplay_).absolutePath(), QFileInfo(ffmpeg_).absolutePath());
        QVERIFY(scratch_.isValid());

        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);
        // The same file from a server that takes half a minute to answer: a
        // feeder waiting for it writes nothing and keeps running.
        test::ScriptedReply slow;
        slow.content_type = "video/mp4";
        // The 30 s are far more than the 5 s in which the stream test expects playback to end once
        // ffplay is killed, so that end cannot come from the server's answer.
        slow.delay_ms = 30000;
        server_.serve_file(QStringLiteral("/slow/clip.mp4"), fixture.progressive_mp4(), slow);

        // Generates a clip with no input file: ffmpeg's lavfi sources supply a 160x120 test
        // picture and a sine tone of the same length. At 10 frames a second the 30 s clip has only
        // 300 small frames, which are quick to encode.
        const auto make = [this](const QString &name, int seconds) {
            const QString path = scratch_.filePath(name);
            const QString length = QString::number(seconds);
            const test::ToolRun::Result run = test::ToolRun::run(
                ffmpeg_, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=160x120:rate=10:duration=") + length, QStringLiteral("-f"),
                          QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:sample_rate=44100:duration=") + length,
                          QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                          QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                          QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"),
                          QStringLiteral("-y"), path});
            // The condition covers both checks: a zero exit code with an empty file counts as a
            // failure too, and gives an empty path that the caller tests for.
            return run.exit_code == 0 && QFileInfo(path).size() > 0 ? path : QString();
        };
        long_media_ = make(QStringLiteral("long.mp4"), 30);
        short_media_ = make(QStringLiteral("short.mp4"), 1);
        QVERIFY(!long_media_.isEmpty() && !short_media_.isEmpty());
    }

    void init()
    {
        // The literal texts in the tests are English, so each row starts in that language whatever
        // the last one left behind.
        lang().set_current_language(QStringLiteral("en"));
        program_ = test::TestEnvironment::make_program_dir();
        // The program folder is set before the app object is built, so that the app finds it from
        // the start.
        AppPaths::set_script_dir(program_);
        downloads_ = QDir(program_).filePath(QStringLiteral("downloads"));
        QVERIFY(QDir().mkpath(downloads_));
        // With this file in place the folder holds something playable in each test, which is why
        // the play menu's rows expect "Play last file" to be on.
        QVERIFY(!put_media(QStringLiteral("long.mp4"), long_media_).isEmpty());
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // The tool paths are set after construction, so the values found in initTestCase() are the
        // ones in force when a test begins.
        app_->ytdlp_exec_path = ytdlp_;
        app_->ffmpeg_exec_path = ffmpeg_;
        app_->set_download_directory(downloads_);
        window_->show();
        // Keyboard shortcuts need an active window, so the test does not start before the window
        // is one.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    }

    void cleanup()
    {
        // A test that failed halfway can leave its menu open; it is closed while the window it
        // belongs to still exists.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // The window goes first, so that nothing in it can start another child after the kill
        // below.
        window_.reset();
        app_ = nullptr;
        ChildProcesses::instance().kill_all();
        // Waiting for zero children keeps a late exit of this row's processes out of the next
        // row's process lists.
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
        qputenv("PATH", original_path_);
        lang().set_current_language(QStringLiteral("en"));
    }

    // --- Local files ------------------------------------------------------

    // The play menu's first entry, then the button and the keys through a
    // pause, a resume and a stop.
    void local_file_pause_resume_stop()
    {
        const QString file = QDir(downloads_).filePath(QStringLiteral("long.mp4"));
        // At rest a left click opens the menu; once a file plays, the same click pauses and
        // resumes. The test goes through both uses.
        QTest::mouseClick(tab()->play_button, Qt::LeftButton);
        QMenu *menu = controls()->open_menu();
        {
            // The inner scope ends the answerer's polling as soon as the file is picked.
            ChooserAnswerer chooser(file);
            CHECKED(choose(menu, "play_file_menu"));
            QCOMPARE(chooser.seen, 1);
        }
        const qint64 pid = wait_for_player();
        QVERIFY(pid > 0);
        const QStringList cmdline = StandIn::command_line(pid);
        QCOMPARE(QFileInfo(cmdline.value(0)).fileName(), QStringLiteral("ffplay"));
        // mid(1) drops the program's path, which is checked by name above. The rest has to match
        // exactly and in order, with the starting volume of 80 and the file as the last argument.
        QCOMPARE(cmdline.mid(1), (QStringList{QStringLiteral("-loglevel"), QStringLiteral("quiet"),
                                              QStringLiteral("-stats"), QStringLiteral("-window_title"),
                                              QStringLiteral("Playing: long.mp4"), QStringLiteral("-autoexit"),
                                              QStringLiteral("-volume"), QStringLiteral("80"), file}));
        QCOMPARE(ChildProcesses::instance().process_ids(playback_owner), QList<qint64>{pid});
        QCOMPARE(status(), QStringLiteral("▶️ Status: Playing long.mp4"));
        QCOMPARE(button(), QStringLiteral("⏸️ Pause"));
        QCOMPARE(playback()->state(), PlaybackControl::State::Playing);

        // The button pauses: the player is held still.
        QTest::mouseClick(tab()->play_button, Qt::LeftButton);
        // 'T' is the scheduler's state for a process stopped by a signal. The signal takes effect
        // a moment later, hence the retrying comparison.
        QTRY_COMPARE(StandIn::scheduler_state(pid), 'T');
        QCOMPARE(status(), QStringLiteral("⏸️ Status: Paused"));
        QCOMPARE(button(), QStringLiteral("▶️ Resume"));
        QVERIFY(playback()->is_paused());

        // Ctrl+P pauses only; it never resumes.
        {
            ModalAnswerer quiet({QMessageBox::Ok});
            CHECKED(press(Qt::Key_P));
            // That nothing happens cannot be waited for, so the event loop is given a fixed 300 ms
            // in which a wrongly shown box would be noticed.
            QTest::qWait(300);
            QVERIFY(quiet.seen().isEmpty());
        }
        QCOMPARE(StandIn::scheduler_state(pid), 'T');
        QCOMPARE(status(), QStringLiteral("⏸️ Status: Paused"));
        QCOMPARE(button(), QStringLiteral("▶️ Resume"));

        // The menu offers the resume in place of the pause.
        menu = open_play_menu();
        QVERIFY(menu);
        QVERIFY(!action_named(menu, QStringLiteral("pause_menu")));
        CHECKED(choose(menu, "resume_menu"));
        // "Not stopped" could also describe a process that has ended, so the next line checks that
        // it is still alive.
        QTRY_VERIFY(StandIn::scheduler_state(pid) != 'T');
        QVERIFY(StandIn::process_alive(pid));
        // After a resume the status line says only "Playing", without the file name it showed at
        // the start.
        QCOMPARE(status(), QStringLiteral("▶️ Status: Playing"));
        QCOMPARE(button(), QStringLiteral("⏸️ Pause"));
        QCOMPARE(playback()->state(), PlaybackControl::State::Playing);

        // Ctrl+P pauses a playing file; the button lets it go on again.
        CHECKED(press(Qt::Key_P));
        QTRY_COMPARE(StandIn::scheduler_state(pid), 'T');
        QCOMPARE(status(), QStringLiteral("⏸️ Status: Paused"));
        QCOMPARE(button(), QStringLiteral("▶️ Resume"));
        QTest::mouseClick(tab()->play_button, Qt::LeftButton);
        QTRY_VERIFY(StandIn::scheduler_state(pid) != 'T');
        QCOMPARE(status(), QStringLiteral("▶️ Status: Playing"));

        // Ctrl+S ends it.
        CHECKED(press(Qt::Key_S));
        // The controls are back at rest as soon as the key has been handled, so these lines
        // compare at once; only the end of the process itself is waited for.
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
        QCOMPARE(status(), QStringLiteral("⏹️ Status: Playback stopped"));
        QCOMPARE(button(), QStringLiteral("▶️ Play"));
        CHECKED(expect_gone({pid}, 1500));
    }

    void short_file_ends_by_itself()
    {
        const qint64 pid = start_local(put_media(QStringLiteral("short.mp4"), short_media_));
        QVERIFY(pid > 0);
        // The clip lasts one second, so the "Playing" text has to be read directly after the
        // player is found.
        QCOMPARE(status(), QStringLiteral("▶️ Status: Playing short.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("✅ Status: Playback finished"), 20000);
        QCOMPARE(button(), QStringLiteral("▶️ Play"));
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
        CHECKED(expect_gone({pid}));
        // A stop now has nothing to stop.
        ModalAnswerer answerer({QMessageBox::Ok});
        CHECKED(press(Qt::Key_S));
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().text, QStringLiteral("No playback in progress."));
    }

    void player_failing_after_start_data()
    {
        QTest::addColumn<QByteArray>("player"); // the stand-in ffplay's script
        QTest::addColumn<QString>("reason");     // what the error names
        // The sleep of 0.3 s lets the start succeed and "Playing" appear before the failure comes,
        // which makes this a failure after the start and not of the start.
        QTest::newRow("exits with an error") << QByteArray("sleep 0.3\nexit 1\n") << QStringLiteral("code 1");
        // Here the shell kills itself with a signal, so there is no exit code for the message to
        // name.
        QTest::newRow("crashes") << QByteArray("sleep 0.3\nkill -SEGV $$\n") << QString();
    }

    // ffplay starts, then gives up at once (no screen, a file it cannot
    // read): the error is shown and the controls are back at rest.
    void player_failing_after_start()
    {
        QFETCH(QByteArray, player);
        QFETCH(QString, reason);
        // The row's name is part of the folder's name, so the two rows do not share their scripts.
        const QString tools = scratch_.filePath(QStringLiteral("failing-player-%1").arg(QLatin1String(QTest::currentDataTag())));
        QVERIFY(!StandIn::write_script(tools, QStringLiteral("ffmpeg"), "exit 0\n").isEmpty());
        QVERIFY(!StandIn::write_script(tools, QStringLiteral("ffplay"), player).isEmpty());
        app_->ffmpeg_exec_path = QDir(tools).filePath(QStringLiteral("ffmpeg"));

        // Created before the playback starts, because the error box comes by itself while the test
        // is waiting.
        ModalAnswerer answerer({QMessageBox::Ok});
        controls()->play_media(QDir(downloads_).filePath(QStringLiteral("long.mp4")));
        QCOMPARE(status(), QStringLiteral("▶️ Status: Playing long.mp4"));
        QTRY_COMPARE_WITH_TIMEOUT(answerer.seen().size(), 1, 5000);
        QCOMPARE(answerer.seen().first().title, QStringLiteral("❌ Error"));
        QVERIFY2(answerer.seen().first().text.startsWith(QStringLiteral("Cannot play file: ")),
                 qPrintable(answerer.seen().first().text));
        QVERIFY2(answerer.seen().first().text.contains(reason), qPrintable(answerer.seen().first().text));
        QVERIFY2(status().startsWith(QStringLiteral("❌ Error: ")), qPrintable(status()));
        QCOMPARE(button(), QStringLiteral("▶️ Play"));
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
        // The caption alone does not show what a click would do next, so the button's logical
        // state is checked as well.
        QCOMPARE(controls()->button_state(), PlayerControls::ButtonState::Rest);
    }

    void keys_while_idle_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("title"); // of the box shown; empty: none
        QTest::addColumn<QString>("text");
        QTest::newRow("Ctrl+P does nothing") << int(Qt::Key_P) << QString() << QString();
        QTest::newRow("Ctrl+S says so") << int(Qt::Key_S) << QStringLiteral("Info")
                                        << QStringLiteral("No playback in progress.");
    }

    void keys_while_idle()
    {
        QFETCH(int, key);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // The status line is noted first, because neither key may change it while nothing plays,
        // not even when a box is shown.
        const QString before = status();
        ModalAnswerer answerer({QMessageBox::Ok});
        CHECKED(press(Qt::Key(key)));
        if (title.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(answerer.seen().isEmpty());
        } else {
            QTRY_COMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen().first().title, title);
            QCOMPARE(answerer.seen().first().text, text);
        }
        QCOMPARE(status(), before);
        QCOMPARE(button(), QStringLiteral("▶️ Play"));
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
        QVERIFY(ChildProcesses::instance().process_ids(playback_owner).isEmpty());
    }

    void volume_steps_data()
    {
        QTest::addColumn<QString>("via"); // "keys" or "menu"
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<int>>("levels");
        // From the starting level of 80 the first step gives 90 and the second 100; the third
        // would make 110 and is held at 100.
        QTest::newRow("Ctrl+Up stops at 100") << QStringLiteral("keys") << 10 << QList<int>{90, 100, 100};
        // Nine presses: eight of them go from 80 down to 0, and the ninth must leave the level
        // there.
        QTest::newRow("Ctrl+Down stops at 0")
            << QStringLiteral("keys") << -10 << QList<int>{70, 60, 50, 40, 30, 20, 10, 0, 0};
        QTest::newRow("menu up") << QStringLiteral("menu") << 10 << QList<int>{90, 100, 100};
        QTest::newRow("menu down") << QStringLiteral("menu") << -10 << QList<int>{70, 60};
    }

    // Each step says the level; the next file starts at it.
    void volume_steps()
    {
        QFETCH(QString, via);
        QFETCH(int, step);
        QFETCH(QList<int>, levels);
        for (int level : levels) {
            if (via == QLatin1String("keys")) {
                CHECKED(press(step > 0 ? Qt::Key_Up : Qt::Key_Down));
            } else {
                // Choosing an entry closes the menu, so each step opens it again. As choose()
                // insists on an enabled entry, the third step up also shows that the entry stays
                // on at 100.
                CHECKED(choose(open_play_menu(), step > 0 ? "volume_up" : "volume_down"));
            }
            QCOMPARE(status(), QStringLiteral("🔊 Volume: %1%").arg(level));
            QCOMPARE(playback()->volume_level(), level);
        }
        // Nothing played during the steps, so the level has to be remembered by the playback and
        // passed on as ffplay's "-volume" argument: 100 after the keys up, 60 after the two menu
        // steps down.
        const qint64 pid = start_local(QDir(downloads_).filePath(QStringLiteral("long.mp4")));
        QVERIFY(pid > 0);
        QVERIFY2(has_option(StandIn::command_line(pid), QStringLiteral("-volume"), QString::number(levels.last())),
                 qPrintable(StandIn::command_line(pid).join(u' ')));
    }

    void new_file_while_playing_data()
    {
        QTest::addColumn<bool>("paused");
        QTest::addColumn<int>("answer");
        QTest::newRow("no keeps the playback") << false << int(QMessageBox::No);
        QTest::newRow("yes replaces it") << false << int(QMessageBox::Yes);
        QTest::newRow("yes replaces a paused one") << true << int(QMessageBox::Yes);
    }

    void new_file_while_playing()
    {
        QFETCH(bool, paused);
        QFETCH(int, answer);
        const qint64 first = start_local(QDir(downloads_).filePath(QStringLiteral("long.mp4")));
        QVERIFY(first > 0);
        if (paused) {
            QTest::mouseClick(tab()->play_button, Qt::LeftButton);
            QTRY_COMPARE(StandIn::scheduler_state(first), 'T');
        }
        const QString status_before = status();
        const QString button_before = button();
        // The same media under another name, so that the last argument of the command line tells
        // the two players apart.
        const QString other = put_media(QStringLiteral("other.mp4"), long_media_);

        ModalAnswerer answerer({QMessageBox::StandardButton(answer)});
        // play_media() returns only once the question has been answered, which is why the answerer
        // is made first and its record can be compared without a retry.
        controls()->play_media(other);
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, QStringLiteral("Yes"));
        QCOMPARE(answerer.seen().first().text,
                 QStringLiteral("Playback in progress.\nDo you want to stop and play new file?"));

        if (answer == QMessageBox::No) {
            // Gives a wrongly started second player time to show up before the old one is checked.
            QTest::qWait(300);
            QVERIFY(StandIn::process_alive(first));
            QCOMPARE(playback()->play_process()->process_id(), first);
            QCOMPARE(ChildProcesses::instance().process_ids(playback_owner), QList<qint64>{first});
            QCOMPARE(status(), status_before);
            QCOMPARE(button(), button_before);
            return;
        }
        const qint64 second = wait_for_player();
        // Being different from the first id proves that a new process was started and that the old
        // one was not simply found again.
        QVERIFY(second > 0 && second != first);
        QCOMPARE(StandIn::command_line(second).value(StandIn::command_line(second).size() - 1), other);
        QCOMPARE(status(), QStringLiteral("▶️ Status: Playing other.mp4"));
        QCOMPARE(button(), QStringLiteral("⏸️ Pause"));
        // In the paused row the old player is stopped, and a stopped process does not act on an
        // ordinary termination signal until it is continued. This wait shows that a held player
        // goes as quickly as a playing one.
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(first), 1500);
        // The old player may stay listed for a moment after the new one starts, so the list is
        // compared with retries until only the new id is left.
        QTRY_COMPARE(ChildProcesses::instance().process_ids(playback_owner), QList<qint64>{second});
        QCOMPARE(playback()->state(), PlaybackControl::State::Playing);
    }

    // --- The play menu and the file chooser ---------------------------

    void play_menu_entries_data()
    {
        // Selects the state the test brings about before it opens the menu.
        QTest::addColumn<QString>("playback"); // "idle", "playing", "paused"
        QTest::addColumn<QStringList>("rows");
        const QString play_file = QStringLiteral("▶️ Play file...");
        const QString last = QStringLiteral("📋 Play last file");
        const QString up = QStringLiteral("🔊 Volume +10");
        const QString down = QStringLiteral("🔉 Volume -10");
        const QString sep = QStringLiteral("--");
        QTest::newRow("idle") << QStringLiteral("idle")
                              << QStringList{play_file, last, sep, up, down, sep, QStringLiteral("⏸️ Pause (off)"),
                                             QStringLiteral("⏹️ Stop (off)")};
        QTest::newRow("playing") << QStringLiteral("playing")
                                 << QStringList{play_file, last, sep, up, down, sep, QStringLiteral("⏸️ Pause"),
                                                QStringLiteral("⏹️ Stop")};
        // While paused, the resume entry stands in the very place of the pause entry, so the
        // number of rows stays at eight.
        QTest::newRow("paused") << QStringLiteral("paused")
                                << QStringList{play_file, last, sep, up, down, sep, QStringLiteral("▶️ Resume"),
                                               QStringLiteral("⏹️ Stop")};
    }

    void play_menu_entries()
    {
        // This local variable hides the member function playback() for the rest of the test, so
        // the state has to be read by other means here.
        QFETCH(QString, playback);
        QFETCH(QStringList, rows);
        if (playback != QLatin1String("idle")) {
            const qint64 pid = start_local(QDir(downloads_).filePath(QStringLiteral("long.mp4")));
            QVERIFY(pid > 0);
            if (playback == QLatin1String("paused")) {
                QTest::mouseClick(tab()->play_button, Qt::LeftButton);
                QTRY_COMPARE(StandIn::scheduler_state(pid), 'T');
            }
        }
        QMenu *menu = open_play_menu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        // The menu must be the popup that receives input, not merely an object that exists.
        QCOMPARE(QApplication::activePopupWidget(), menu);
        QCOMPARE(menu_rows(menu), rows);
        QCOMPARE(action_named(menu, QStringLiteral("play_file_menu"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
        menu->close();
    }

    void play_last_file_entry_data()
    {
        QTest::addColumn<QStringList>("files"); // in a fresh download folder; a name ending in "/" is a folder
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty folder") << QStringList() << false;
        // Files ending in .webm do not switch the entry on, although the chooser's media filter
        // does offer them.
        QTest::newRow("only webm") << QStringList{QStringLiteral("a.webm"), QStringLiteral("b.webm")} << false;
        QTest::newRow("webm and mp3") << QStringList{QStringLiteral("a.webm"), QStringLiteral("b.mp3")} << true;
        // The extension is compared without regard to case.
        QTest::newRow("capital extension") << QStringList{QStringLiteral("CLIP.MKV")} << true;
        // Only the last extension counts: "clip.mp4.part" is not taken for an .mp4 file.
        QTest::newRow("unfinished download") << QStringList{QStringLiteral("clip.mp4.part")} << false;
        // The name alone is not enough; it has to belong to a file.
        QTest::newRow("a folder named like media") << QStringList{QStringLiteral("clip.mp4/")} << false;
    }

    void play_last_file_entry()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, enabled);
        // A folder apart from downloads_, where long.mp4 would switch the entry on in each row.
        const QString folder = QDir(program_).filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString &name : files) {
            if (name.endsWith(u'/')) {
                QVERIFY(QDir().mkpath(QDir(folder).filePath(name)));
                continue;
            }
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // A single byte is enough, since the entry depends on names and not on whether the
            // content can be played.
            file.write("x");
        }
        app_->set_download_directory(folder);
        // This has to be the waiting variant: before the listing is done the entry is off in any
        // case, and a row expecting "off" would prove nothing.
        QMenu *menu = open_play_menu();
        QVERIFY(menu);
        QCOMPARE(action_named(menu, QStringLiteral("play_last_file_menu"))->isEnabled(), enabled);
        menu->close();
    }

    // The menu shows at once: the download folder is looked at in the
    // background, and the last-file entry comes on once a file is found.
    void play_menu_lists_the_folder_in_the_background()
    {
        QSignalSpy listed(controls(), &PlayerControls::play_menu_listed);
        QMenu *menu = open_play_menu_now();
        QVERIFY(menu);
        QAction *last = action_named(menu, QStringLiteral("play_last_file_menu"));
        QVERIFY(last);
        // No event loop has run since the click, so the result cannot have been delivered yet. An
        // empty spy here also makes the wait below stand for the first signal.
        QVERIFY(listed.isEmpty());
        QVERIFY(!last->isEnabled());
        QVERIFY(listed.wait(10000));
        QVERIFY(last->isEnabled());
        menu->close();
    }

    void play_last_file_plays_the_newest()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // The file time can only be set on an open file; ReadWrite allows it without truncating
        // the media, as WriteOnly would.
        const auto age = [](const QString &path, const QDateTime &when) {
            QFile file(path);
            return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
        };
        // The ages are 600, 60 and 300 s, so newest.mkv has to win. It is neither first nor last
        // by name, and older.mp3 is created after it, so sorting by name or by order of creation
        // would not pick it.
        QVERIFY(age(QDir(downloads_).filePath(QStringLiteral("long.mp4")), now.addSecs(-600)));
        const QString newest = put_media(QStringLiteral("newest.mkv"), long_media_);
        QVERIFY(age(newest, now.addSecs(-60)));
        QVERIFY(age(put_media(QStringLiteral("older.mp3"), long_media_), now.addSecs(-300)));
        // Newer still, but not media: a text file and a folder.
        QFile notes(QDir(downloads_).filePath(QStringLiteral("notes.txt")));
        // This file and the folder below keep the present time, which makes them newer than the 60
        // s old winner; only their kind rules them out.
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        QVERIFY(QDir().mkpath(QDir(downloads_).filePath(QStringLiteral("later.mp4"))));

        // Choosing the entry looks for the newest file without making the window wait, so the test
        // waits for this signal before it looks for the player.
        QSignalSpy handled(controls(), &PlayerControls::newest_file_handled);
        CHECKED(choose(open_play_menu(), "play_last_file_menu"));
        QVERIFY(handled.wait(10000));
        const qint64 pid = wait_for_player();
        QVERIFY(pid > 0);
        QCOMPARE(StandIn::command_line(pid).last(), newest);
        QCOMPARE(status(), QStringLiteral("▶️ Status: Playing newest.mkv"));
        QCOMPARE(button(), QStringLiteral("⏸️ Pause"));
    }

    void ctrl_o_chooser_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("a file picked plays") << true;
        QTest::newRow("cancelled plays nothing") << false;
    }

    void ctrl_o_chooser()
    {
        QFETCH(bool, pick);
        const QString file = QDir(downloads_).filePath(QStringLiteral("long.mp4"));
        const QString before = status();
        ChooserAnswerer chooser(pick ? file : QString());
        CHECKED(press(Qt::Key_O));
        QTRY_COMPARE(chooser.seen, 1);
        QCOMPARE(chooser.title, QStringLiteral("Choose file to play"));
        // Both paths are resolved first, because a temporary folder may be reached through a
        // symbolic link and would then differ in spelling only.
        QCOMPARE(QFileInfo(chooser.directory).canonicalFilePath(), QFileInfo(downloads_).canonicalFilePath());
        // The lists are not the same throughout: .m4a and .opus appear only in the audio filter,
        // .m4v only in the video filter.
        QCOMPARE(chooser.filters,
                 (QStringList{QStringLiteral("Media Files (*.mp3 *.mp4 *.avi *.mkv *.mov *.wav *.flac *.aac *.ogg *.wma "
                                             "*.wmv *.flv *.webm *.3gp)"),
                              QStringLiteral("Audio Files (*.mp3 *.wav *.flac *.aac *.ogg *.wma *.m4a *.opus)"),
                              QStringLiteral("Video Files (*.mp4 *.avi *.mkv *.mov *.wmv *.flv *.webm *.3gp *.m4v)"),
                              QStringLiteral("All Files (*.*)")}));
        if (!pick) {
            QTest::qWait(300);
            QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
            QCOMPARE(status(), before);
            QVERIFY(ChildProcesses::instance().process_ids(playback_owner).isEmpty());
            return;
        }
        const qint64 pid = wait_for_player();
        QVERIFY(pid > 0);
        QCOMPARE(StandIn::command_line(pid).last(), file);
        QCOMPARE(status(), QStringLiteral("▶️ Status: Playing long.mp4"));
    }

    void ctrl_o_without_ffmpeg()
    {
        // An empty path is how the app is told that there is no FFmpeg.
        app_->ffmpeg_exec_path.clear();
        // Present only to prove that no chooser comes; the error has to be shown before the user
        // is asked for a file.
        ChooserAnswerer chooser(QDir(downloads_).filePath(QStringLiteral("long.mp4")));
        ModalAnswerer answerer({QMessageBox::Ok});
        CHECKED(press(Qt::Key_O));
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, QStringLiteral("❌ Error"));
        QCOMPARE(answerer.seen().first().text, QStringLiteral("FFmpeg not installed. Please install it first."));
        // The chooser is polled for every 20 ms, so 200 ms give it about ten chances to be seen.
        QTest::qWait(200);
        QCOMPARE(chooser.seen, 0);
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
    }

    // --- Streams ----------------------------------------------------------

    void stream_entries_feed_ffplay_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("video_id");
        QTest::addColumn<QString>("audio_id");
        QTest::addColumn<QString>("format");
        // With no quality chosen, the entry falls back on yt-dlp's general "best" format.
        QTest::newRow("video, nothing chosen") << QStringLiteral("stream_current_video") << QString() << QString()
                                               << QStringLiteral("best");
        // Both ids are set here, and the video entry must take 18 and ignore 140.
        QTest::newRow("video, a quality chosen") << QStringLiteral("stream_current_video") << QStringLiteral("18")
                                                 << QStringLiteral("140") << QStringLiteral("18");
        // The reverse case: the chosen video id must not leak into the audio entry, which falls
        // back on "bestaudio".
        QTest::newRow("audio, nothing chosen") << QStringLiteral("stream_current_audio") << QStringLiteral("18")
                                               << QString() << QStringLiteral("bestaudio");
        QTest::newRow("audio, a quality chosen") << QStringLiteral("stream_current_audio") << QString()
                                                 << QStringLiteral("140") << QStringLiteral("140");
    }

    // The new-player menu streams the address of the Download tab: yt-dlp
    // writes it into ffplay; closing ffplay ends yt-dlp as well.
    void stream_entries_feed_ffplay()
    {
        QFETCH(QString, entry);
        QFETCH(QString, video_id);
        QFETCH(QString, audio_id);
        QFETCH(QString, format);
        // The spaces around the address must be gone by the time it reaches yt-dlp, which the
        // comparison with the feeder's last argument shows.
        tab()->url_entry->setText(QStringLiteral("  ") + slow_url() + QStringLiteral(" "));
        tab()->selected_format_id = video_id;
        tab()->selected_audio_id = audio_id;
        CHECKED(choose(open_new_player_menu(), entry.toLatin1().constData()));
        QCOMPARE(status(), QStringLiteral("▶️ Streaming with ffplay..."));
        // Unlike a local file, a stream leaves the button at "Play" instead of offering a pause.
        QCOMPARE(button(), QStringLiteral("▶️ Play"));
        QCOMPARE(playback()->kind(), PlaybackControl::Kind::Stream);

        const qint64 player = wait_for_player();
        const qint64 feeder = wait_for_feeder();
        QVERIFY(player > 0 && feeder > 0);
        // A stream has two children, ffplay and the yt-dlp that feeds it, and both have to be
        // listed so that both can be ended.
        QTRY_COMPARE(ChildProcesses::instance().process_ids(playback_owner).size(), 2);
        QVERIFY(ChildProcesses::instance().process_ids(playback_owner).contains(player));
        QVERIFY(ChildProcesses::instance().process_ids(playback_owner).contains(feeder));
        const QStringList player_line = StandIn::command_line(player);
        QCOMPARE(QFileInfo(player_line.value(0)).fileName(), QStringLiteral("ffplay"));
        // "-i -" makes ffplay read its standard input, where the feeder's output arrives.
        QVERIFY2(has_option(player_line, QStringLiteral("-window_title"), QStringLiteral("Direct Stream"))
                     && has_option(player_line, QStringLiteral("-i"), QStringLiteral("-")),
                 qPrintable(player_line.join(u' ')));
        const QStringList feeder_line = StandIn::command_line(feeder);
        QVERIFY2(has_option(feeder_line, QStringLiteral("-f"), format), qPrintable(feeder_line.join(u' ')));
        QCOMPARE(feeder_line.value(feeder_line.size() - 1), slow_url());
        // The "--" ends yt-dlp's options, so whatever was typed as an address is never read as an
        // option.
        QCOMPARE(feeder_line.value(feeder_line.size() - 2), QStringLiteral("--"));
        // The feeder still waits for the server when the player's window goes
        // (yt-dlp takes a while to start on a busy machine).
        QTRY_VERIFY_WITH_TIMEOUT(server_.request_count(QStringLiteral("/slow/clip.mp4")) > 0, 30000);
        QVERIFY(StandIn::process_alive(feeder));

        // The player is ended from outside, not through the app, so the app has to notice it by
        // itself, end the feeder and report a normal finish.
        QCOMPARE(::kill(pid_t(player), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("✅ Status: Playback finished"), 5000);
        CHECKED(expect_gone({player, feeder}));
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
        QCOMPARE(button(), QStringLiteral("▶️ Play"));
    }

    // A page yt-dlp cannot fetch ends the stream with a failure on the status line, not "finished".
    void a_stream_that_cannot_be_fetched_says_so()
    {
        // The server has nothing at this path, so yt-dlp gives up and ffplay is left without data.
        tab()->url_entry->setText(server_.url(QStringLiteral("/no/such/page.html")).toString());
        CHECKED(choose(open_new_player_menu(), "stream_current_video"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("❌ Failed to get stream URL"), 30000);
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
        QCOMPARE(button(), QStringLiteral("▶️ Play"));
        QTRY_VERIFY(ChildProcesses::instance().process_ids(playback_owner).isEmpty());
    }

    void stream_entries_need_an_address_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("video") << QStringLiteral("stream_current_video");
        QTest::newRow("audio") << QStringLiteral("stream_current_audio");
    }

    void stream_entries_need_an_address()
    {
        QFETCH(QString, entry);
        // An address of spaces alone counts as none.
        tab()->url_entry->setText(QStringLiteral("   "));
        const QString before = status();
        ModalAnswerer answerer({QMessageBox::Ok});
        CHECKED(choose(open_new_player_menu(), entry.toLatin1().constData()));
        QTRY_COMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen().first().title, QStringLiteral("Warning"));
        QCOMPARE(answerer.seen().first().text, QStringLiteral("No URL found"));
        QCOMPARE(status(), before);
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
        QVERIFY(ChildProcesses::instance().process_ids(playback_owner).isEmpty());
    }

    void stream_dialog_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("english") << QStringLiteral("en");
        QTest::newRow("arabic") << QStringLiteral("ar");
    }

    void stream_dialog()
    {
        QFETCH(QString, language);
        // The language is switched before the dialog is opened, so its texts are built in that
        // language from the start.
        lang().set_current_language(language);
        CHECKED(choose(open_new_player_menu(), "stream_from_url"));
        // The dialog is destroyed after it has served, and the QPointer then turns null instead of
        // dangling.
        QPointer<StreamDialog> dialog = controls()->stream_dialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), orvex::tr("stream_dialog_title"));
        QCOMPARE(dialog->size(), QSize(650, 250));
        QTRY_COMPARE(QApplication::focusWidget(), dialog->url_entry);
        QCOMPARE(test::combo_items(dialog->quality_combobox),
                 (QStringList{TextFormat::ordered(orvex::tr("best_quality")), TextFormat::ordered(orvex::tr("worst_size")),
                              TextFormat::ordered(orvex::tr("video_only")), TextFormat::ordered(orvex::tr("audio_only"))}));
        // The comparison with the catalogue holds for whatever texts it contains; the literal
        // English strings also pin the wording.
        if (language == QLatin1String("en")) {
            QCOMPARE(test::combo_items(dialog->quality_combobox),
                     (QStringList{QStringLiteral("best (Best quality)"), QStringLiteral("worst (Smallest size)"),
                                  QStringLiteral("bestvideo (Video only)"), QStringLiteral("🎵 Audio Only")}));
        }
        QCOMPARE(dialog->quality_combobox->currentIndex(), 0);

        // Enter with nothing typed: a warning, and the dialog stays.
        {
            ModalAnswerer answerer({QMessageBox::Ok});
            QTest::keyClick(dialog->url_entry, Qt::Key_Return);
            QTRY_COMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen().first().title, orvex::tr("warning"));
            QCOMPARE(answerer.seen().first().text, orvex::tr("please_enter_url"));
        }
        // The pointer is tested first, as the dialog could have been destroyed while the warning
        // was up.
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);

        // Paste takes the clipboard's text.
        const QString url = slow_url() + QStringLiteral("?from=the-stream-dialog&note=longer-than-fifty");
        QVERIFY(url.size() > 50);
        QApplication::clipboard()->setText(url);
        QTest::mouseClick(dialog->paste_button, Qt::LeftButton);
        QCOMPARE(dialog->url_entry->text(), url);
        QCOMPARE(status(), orvex::tr("link_pasted"));
        if (language == QLatin1String("en"))
            QCOMPARE(status(), QStringLiteral("✅ Link pasted in search field"));

        // Audio only, then Enter: the dialog goes and the stream starts.
        dialog->quality_combobox->setCurrentIndex(3);
        QTest::keyClick(dialog->url_entry, Qt::Key_Return);
        // Hidden or already destroyed are both right at this point; the destruction is waited for
        // further down.
        QVERIFY(!dialog || !dialog->isVisible());
        // Only the first 50 characters are shown, followed by dots. The line is compared before
        // the event loop runs again, as the streaming text soon replaces it.
        QCOMPARE(status(), orvex::tr("connecting_to") + QLatin1Char(' ') + url.left(50) + QStringLiteral("..."));
        QTRY_COMPARE(status(), orvex::tr("streaming_with_ffplay"));
        const qint64 feeder = wait_for_feeder();
        QVERIFY(feeder > 0);
        const QStringList feeder_line = StandIn::command_line(feeder);
        QVERIFY2(has_option(feeder_line, QStringLiteral("-f"), QStringLiteral("bestaudio")),
                 qPrintable(feeder_line.join(u' ')));
        // Shortening is for display only: yt-dlp must receive the whole address.
        QCOMPARE(feeder_line.last(), url);
        QTRY_VERIFY(!dialog);
        QVERIFY(!controls()->stream_dialog());
    }

    // Without FFmpeg the stream goes to the system's player: "yt-dlp -g"
    // finds the media address, which is handed to xdg-open.
    void stream_with_system_player_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("opened"); // empty: the opener is not run
        QTest::addColumn<QString>("box");    // the error box's text; empty: none
        // Qt Test calls this function after initTestCase() but before init(), so the server's
        // address is available here while the app and its folders are not.
        QTest::newRow("address found") << QString() << media_url("progressive.mp4") << QString();
        QTest::newRow("no such format") << QStringLiteral("no-such-format") << QString()
                                        << QStringLiteral("❌ Failed to get stream URL");
    }

    void stream_with_system_player()
    {
        QFETCH(QString, format);
        QFETCH(QString, opened);
        QFETCH(QString, box);
        const QString recorded = record_opener();
        QVERIFY(!recorded.isEmpty());
        app_->ffmpeg_exec_path.clear();
        tab()->url_entry->setText(media_url("page.html"));
        tab()->selected_format_id = format;

        ModalAnswerer answerer({QMessageBox::Ok});
        QSignalSpy handled(controls(), &PlayerControls::stream_lookup_handled);
        CHECKED(choose(open_new_player_menu(), "stream_current_video"));
        // The look-up runs on while the window goes on.
        QCOMPARE(handled.size(), 0);
        QCOMPARE(status(), QStringLiteral("⏳ Getting stream URL for system player..."));
        // The look-up needs a whole yt-dlp run, hence the generous limit of a minute.
        QVERIFY(handled.wait(60000));
        QCOMPARE(handled.size(), 1);
        if (box.isEmpty()) {
            QVERIFY(answerer.seen().isEmpty());
            QCOMPARE(status(), QStringLiteral("▶️ Streaming with system player..."));
            // The opener is a process of its own and may write its record after the signal, so the
            // file is read until it matches.
            QTRY_COMPARE(StandIn::read_lines(recorded), QStringList{opened});
        } else {
            QCOMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen().first().title, QStringLiteral("❌ Error"));
            QCOMPARE(answerer.seen().first().text, box);
            QTest::qWait(300);
            QVERIFY(!QFile::exists(recorded));
        }
        // Even on success nothing is left under playback's name: the system's player is not one of
        // its children and cannot be paused or stopped from here.
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
        QVERIFY(ChildProcesses::instance().process_ids(playback_owner).isEmpty());
    }

    // --- The window's close -----------------------------------------------

    void closing_ends_the_playback_data()
    {
        QTest::addColumn<QString>("what");
        // How many processes must be running before the window is closed: one for a file, two for
        // a stream into ffplay, and one for the look-up, where only yt-dlp runs.
        QTest::addColumn<int>("children");
        QTest::newRow("local file") << QStringLiteral("file") << 1;
        QTest::newRow("paused local file") << QStringLiteral("paused") << 1;
        QTest::newRow("stream into ffplay") << QStringLiteral("stream") << 2;
        QTest::newRow("address look-up for the system player") << QStringLiteral("lookup") << 1;
    }

    void closing_ends_the_playback()
    {
        QFETCH(QString, what);
        QFETCH(int, children);
        if (what == QLatin1String("file") || what == QLatin1String("paused")) {
            const qint64 pid = start_local(QDir(downloads_).filePath(QStringLiteral("long.mp4")));
            QVERIFY(pid > 0);
            if (what == QLatin1String("paused")) {
                CHECKED(press(Qt::Key_P));
                QTRY_COMPARE(StandIn::scheduler_state(pid), 'T');
            }
        } else {
            if (what == QLatin1String("lookup")) {
                QVERIFY(!record_opener().isEmpty());
                app_->ffmpeg_exec_path.clear();
            }
            // The slow address keeps yt-dlp waiting, so its processes are still there when the
            // window closes.
            tab()->url_entry->setText(slow_url());
            CHECKED(choose(open_new_player_menu(), "stream_current_video"));
        }
        QTRY_COMPARE(ChildProcesses::instance().process_ids(playback_owner).size(), children);
        // The ids are copied before the close, because the list itself is emptied by it.
        const QList<qint64> pids = ChildProcesses::instance().process_ids(playback_owner);
        for (qint64 pid : pids)
            QVERIFY(StandIn::process_alive(pid));

        // close() only closes the window and leaves it to window_ to destroy it, so playback() can
        // still be asked for its state below.
        window_->close();
        CHECKED(expect_gone(pids));
        QCOMPARE(playback()->state(), PlaybackControl::State::Idle);
    }

    // --- Languages --------------------------------------------------------

    void menus_in_arabic()
    {
        lang().set_current_language(QStringLiteral("ar"));
        QMenu *menu = open_play_menu();
        QVERIFY(menu);
        const QString sep = QStringLiteral("--");
        QCOMPARE(menu_rows(menu),
                 (QStringList{arabic("play_file_menu"), arabic("play_last_file_menu"), sep, arabic("volume_up"),
                              arabic("volume_down"), sep, arabic("pause_menu") + QStringLiteral(" (off)"),
                              arabic("stop_menu") + QStringLiteral(" (off)")}));
        menu->close();

        menu = open_new_player_menu();
        QVERIFY(menu);
        // The two menus take their texts from different catalogue keys: "play_file" here,
        // "play_file_menu" in the play menu.
        QCOMPARE(menu_rows(menu),
                 (QStringList{arabic("play_file"), arabic("play_last_file"), sep, arabic("stream_from_url"),
                              arabic("stream_current_video"), arabic("stream_current_audio"), sep, arabic("info")}));
        menu->close();

        // A paused file: the menu offers the resume, and the texts say so in Arabic.
        const qint64 pid = start_local(QDir(downloads_).filePath(QStringLiteral("long.mp4")));
        QVERIFY(pid > 0);
        QTest::mouseClick(tab()->play_button, Qt::LeftButton);
        QTRY_COMPARE(StandIn::scheduler_state(pid), 'T');
        QCOMPARE(status(), arabic("paused_status"));
        QCOMPARE(button(), arabic("resume_btn"));
        menu = open_play_menu();
        QVERIFY(menu);
        // mid(6) skips the six rows that do not depend on the playback: two play entries, a
        // separator, two volume entries and another separator.
        QCOMPARE(menu_rows(menu).mid(6), (QStringList{arabic("resume_menu"), arabic("stop_menu")}));
        CHECKED(choose(menu, "resume_menu"));
        QTRY_VERIFY(StandIn::scheduler_state(pid) != 'T');
        QCOMPARE(status(), arabic("playing_status"));
        QCOMPARE(button(), arabic("pause_btn"));
    }

    void language_switch_relabels_the_play_button_data()
    {
        QTest::addColumn<QString>("playback");
        QTest::newRow("idle") << QStringLiteral("idle");
        QTest::newRow("playing") << QStringLiteral("playing");
        QTest::newRow("paused") << QStringLiteral("paused");
    }

    void language_switch_relabels_the_play_button()
    {
        // Hides the member function playback() in this test, as in play_menu_entries().
        QFETCH(QString, playback);
        if (playback != QLatin1String("idle")) {
            const qint64 pid = start_local(QDir(downloads_).filePath(QStringLiteral("long.mp4")));
            QVERIFY(pid > 0);
            if (playback == QLatin1String("paused")) {
                QTest::mouseClick(tab()->play_button, Qt::LeftButton);
                QTRY_COMPARE(StandIn::scheduler_state(pid), 'T');
            }
        }
        app_->toggle_language();
        QCOMPARE(lang().current_language(), QStringLiteral("ar"));
        // The raw text is compared with the form TextFormat::caption() gives it, whereas button()
        // reads it through shown_caption(). The "play" caption is expected in all three rows,
        // whatever the playback is doing.
        QCOMPARE(tab()->play_button->text(), TextFormat::caption(arabic("play")));
        // The second switch leads from Arabic back to English, so the English caption must return
        // as well.
        app_->toggle_language();
        QCOMPARE(button(), QStringLiteral("▶️ Play"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestPlayerControls)
#include "tst_player_controls.moc"
