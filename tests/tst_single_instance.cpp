/*
 * Tests how a later start of the program passes web addresses to the copy that already holds the
 * data folder, and how a copied address is offered in the window. Address filtering and the
 * message line are checked as plain data, then server and sender are run against each other in one
 * process over sockets in a temporary folder. Other tests open a real window, and two of them also
 * start the program binary named by ORVEX_APP_BINARY. The page server and the yt-dlp path are set
 * up once and shared; window, language and desktop options are put back around each test row.
 */
#include "MediaFixture.h"
#include "ModalAnswerer.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/Endpoints.h"
#include "app/InstanceLock.h"
#include "app/Startup.h"
#include "app/YouTubeDownloaderApp.h"
#include "desktop/ClipboardBar.h"
#include "desktop/ClipboardWatch.h"
#include "desktop/InstanceHandOff.h"
#include "desktop/InstanceServer.h"
#include "download/DownloadJobs.h"
#include "download/DownloadTab.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "options/DesktopOptions.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using test::MediaFixture;
using test::ScriptedReply;
using test::TestHttpServer;

class TestSingleInstance : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    // Found once in initTestCase() and given to each window by open_window().
    QString ytdlp_;
    QTemporaryDir sockets_;
    // The window is the only one of the two that is deleted here. Wherever it is reset, app_ is
    // set to null right after it, so app_ must not be used past that point.
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;
    // Set by open_window(). program_copy() builds its path from it, so the window has to be opened
    // first.
    QString program_;

    // A page whose video the generic extractor finds.
    QString add_page(const QString &path)
    {
        ScriptedReply page;
        page.content_type = "text/html";
        page.body = "<html><head><title>Handed clip</title></head><body><video src=\""
                    + MediaFixture::url_path(u"progressive.mp4"_qs).toUtf8() + "\"></video></body></html>";
        // The server outlives the single tests, so each caller passes a path of its own, such as
        // /copied-en.html and /copied-ar.html for the two language rows.
        server_.add_route(path, page);
        return server_.url(path).toString();
    }

    // A full path rather than a bare name, because one row puts a file at that place beforehand
    // and the permission check reads it afterwards.
    QString socket(const QString &name) const { return QDir(sockets_.path()).filePath(name); }

    void open_window()
    {
        program_ = test::TestEnvironment::make_program_dir();
        // Has to come before the window is built, so that paths asked of AppPaths during
        // construction already lie in this test's folder.
        AppPaths::set_script_dir(program_);
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        app_->ytdlp_exec_path = ytdlp_;
        // Kept inside the test's own folder, where the clipboard test later checks that nothing
        // was downloaded.
        app_->set_download_directory(QDir(program_).filePath(u"downloads"_qs));
        window_->show();
    }

    // The real program, copied into the window's program folder so that it
    // looks for the same data folder.
    QString program_copy()
    {
        // An empty result means that the variable is unset, the file is missing or the copy
        // failed. Callers skip their test on it.
        const QString binary = qEnvironmentVariable("ORVEX_APP_BINARY");
        if (binary.isEmpty() || !QFileInfo::exists(binary))
            return {};
        const QString copy = QDir(program_).filePath(u"OrvexDownloaderPro"_qs);
        // QFile::copy() does not overwrite, so a copy that is already there is used again instead
        // of counting as a failure.
        if (!QFileInfo::exists(copy) && !QFile::copy(binary, copy))
            return {};
        return copy;
    }

    // Starts the program copy with `arguments`, its web hosts closed.
    static bool start_program(QProcess &program, const QString &copy, const QStringList &arguments)
    {
        // Begins with this process's own environment, so what the test run has set reaches the
        // program too; the lines below replace single values.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
        // One variable per endpoint name, in capitals behind the prefix: a name "abc" would give
        // ORVEX_ABC. They all point to the loopback interface.
        for (const char *name : Endpoints::names())
            env.insert(u"ORVEX_"_qs + QString::fromLatin1(name).toUpper(), u"http://127.0.0.1:9"_qs);
        program.setProcessEnvironment(env);
        // Deliberately not the program's folder: the data folder has to be found without help from
        // the current directory.
        program.setWorkingDirectory(QDir::tempPath());
        program.start(copy, arguments);
        // True only means that the process was launched, not that the program is ready. Callers
        // wait for its output or its end.
        return program.waitForStarted();
    }

    // A later start with `address`: it leaves by itself, with success.
    static void expect_hand_over(const QString &copy, const QString &address)
    {
        // A failing check macro returns from this function only, not from the test that called it.
        // Callers therefore look at QTest::currentTestFailed() before they go on.
        QProcess second;
        QVERIFY(start_program(second, copy, {address}));
        // Waits with the event loop running. In one test the listening server lives in this very
        // process, and a blocking wait would keep it from answering the program it waits for.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(second.readAllStandardOutput().contains("Handed over to the running copy"), "no hand-over line");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before the fixture and the tool search, so that both already work in the isolated
        // environment. If a check in this function fails, Qt runs none of the tests.
        test::TestEnvironment::isolate();
        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);
        ORVEX_FIND_TOOL(ytdlp_, "yt-dlp");
        QVERIFY(sockets_.isValid());
    }

    // The language is shared by the whole process and some rows switch to Arabic. Qt calls this
    // before every row, so each begins in English.
    void init() { lang().set_current_language(u"en"_qs); }

    void cleanup()
    {
        window_.reset();
        app_ = nullptr;
        // Default options leave the clipboard watch off, and the next row of the clipboard test
        // relies on that for its first check.
        DesktopOptions::put_in_force({});
    }

    // What a start's arguments and the clipboard may hand to the window: one
    // http(s) address with a host, nothing else.
    void usable_addresses_data()
    {
        // An empty expected address means that the text is refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("page") << u"https://example.com/watch?v=abc"_qs << u"https://example.com/watch?v=abc"_qs;
        QTest::newRow("loopback with port") << u"http://127.0.0.1:8080/clip"_qs << u"http://127.0.0.1:8080/clip"_qs;
        QTest::newRow("line break and spaces around") << u"  https://example.com/v/1 \n"_qs
                                                      << u"https://example.com/v/1"_qs;
        QTest::newRow("Arabic path") << u"https://example.com/فيديو"_qs << u"https://example.com/فيديو"_qs;
        // The whole text has to be one address. With two of them neither is picked, and the row
        // below shows that none is cut out of a sentence either.
        QTest::newRow("two addresses") << u"https://a.com/1 https://b.com/2"_qs << QString();
        QTest::newRow("sentence with an address") << u"look: https://example.com/v/1"_qs << QString();
        // The scheme is fine here but the host is empty, so a check of the scheme alone would let
        // it pass.
        QTest::newRow("no host") << u"https:///path"_qs << QString();
        QTest::newRow("local file") << u"file:///etc/passwd"_qs << QString();
        QTest::newRow("script") << u"javascript:alert(1)"_qs << QString();
        QTest::newRow("ftp") << u"ftp://example.com/file"_qs << QString();
        QTest::newRow("option") << u"--exec=touch"_qs << QString();
        QTest::newRow("no scheme") << u"example.com/watch"_qs << QString();
        QTest::newRow("words") << u"hello world"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void usable_addresses()
    {
        // Every row goes through both functions, so the clipboard and the start arguments cannot
        // drift apart in what they accept.
        QFETCH(QString, text);
        QFETCH(QString, address);
        QCOMPARE(ClipboardWatch::media_address(text), address);
        // A start's argument is taken as it comes, trimmed the same way.
        QCOMPARE(InstanceServer::usable_addresses({text}), address.isEmpty() ? QStringList() : QStringList{address});
    }

    // The line between two copies: what one sends, the other reads; anything
    // else on the socket is refused, and only addresses get through.
    void messages_data()
    {
        QTest::addColumn<QByteArray>("line");
        // Kept apart from the addresses, since a well-formed message may carry none, as in the
        // second row.
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("addresses");
        // Built by message() itself, so this row and the next check that writer and reader agree.
        // The rows after them are written by hand.
        QTest::newRow("one address") << InstanceServer::message({u"https://example.com/v"_qs}) << true
                                     << QStringList{u"https://example.com/v"_qs};
        QTest::newRow("none: come forward") << InstanceServer::message({}) << true << QStringList();
        // An unusable entry does not spoil the message: two go in, the file is dropped, one comes
        // out and the message still counts as read.
        QTest::newRow("a file among them") << QByteArray("{\"addresses\":[\"file:///etc/passwd\",\"https://a.com/v\"]}\n")
                                           << true << QStringList{u"https://a.com/v"_qs};
        // A single string in place of the list is refused as a whole, not taken as a list of one.
        QTest::newRow("not a list") << QByteArray("{\"addresses\":\"https://a.com/v\"}\n") << false << QStringList();
        QTest::newRow("not JSON") << QByteArray("https://a.com/v\n") << false << QStringList();
    }

    void messages()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(QStringList, addresses);
        // The line break ends a message on the socket, so the sender must write it; the
        // handwritten rows carry it as well.
        QVERIFY(line.endsWith('\n'));
        // Starts as the opposite of the expected value, so the last check passes only if
        // read_message() really sets the flag.
        bool read_ok = !ok;
        QCOMPARE(InstanceServer::read_message(line, &read_ok), addresses);
        QCOMPARE(read_ok, ok);
    }

    // A later start reaches the running copy: right away, while the copy is
    // still starting, and over the socket file a killed copy left behind.
    void hand_off_reaches_the_running_copy_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("listening") << u"listening"_qs << QStringList{u"https://example.com/v"_qs};
        // An empty list still has to be delivered, as it asks the running copy to come forward.
        QTest::newRow("listening, no address") << u"listening"_qs << QStringList();
        QTest::newRow("listens a little later") << u"later"_qs << QStringList{u"https://example.com/v"_qs};
        QTest::newRow("left-over socket file") << u"stale"_qs << QStringList{u"https://example.com/v"_qs};
    }

    void hand_off_reaches_the_running_copy()
    {
        QFETCH(QString, when);
        QFETCH(QStringList, addresses);
        // Counts over all rows, so they use handoff-1.socket to handoff-4.socket and no row meets
        // a file left by another.
        static int round = 0;
        const QString path = socket(u"handoff-%1.socket"_qs.arg(++round));
        if (when == u"stale"_qs) {
            // What a killed copy leaves: a file in the socket's place that nobody listens on.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
        }
        InstanceServer server(path);
        // Both spies are connected before anything can be sent, because a signal emitted earlier
        // would be lost.
        QSignalSpy received(&server, &InstanceServer::addresses_received);
        // In the "stale" row this has to succeed although the path is taken. A bare QLocalServer
        // would report the address as in use.
        if (when != u"later"_qs)
            QVERIFY2(server.listen(), qPrintable(server.error_text()));
        // Both time limits are far above the 300 ms for which the "later" row holds the server
        // back.
        InstanceHandOff hand_off(path, addresses, 3000, 3000);
        QSignalSpy done(&hand_off, &InstanceHandOff::done);
        hand_off.start();
        if (when == u"later"_qs) {
            // For this time there is nothing to connect to. The hand-off must neither finish nor
            // give up, but still reach the server once it listens.
            QTest::qWait(300);
            QVERIFY(!hand_off.finished());
            QVERIFY2(server.listen(), qPrintable(server.error_text()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 5000);
        QCOMPARE(hand_off.outcome(), InstanceHandOff::Outcome::Delivered);
        // Waited for separately, since the sender's end and the server's signal need not come in
        // the same turn of the event loop.
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), addresses);
        // Only this user may connect.
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup
                                                   | QFileDevice::WriteGroup),
                 QFileDevice::Permissions());
    }

    // No copy listens, or one takes the connection and never answers: the
    // later start gives up in its time, it does not hang.
    void hand_off_without_an_answer_data()
    {
        QTest::addColumn<bool>("silent_listener");
        QTest::newRow("nobody listens") << false;
        QTest::newRow("a listener that never answers") << true;
    }

    void hand_off_without_an_answer()
    {
        QFETCH(bool, silent_listener);
        const QString path = socket(silent_listener ? u"silent.socket"_qs : u"nobody.socket"_qs);
        // Takes connections but has nothing that reads or replies, so the hand-off gets through to
        // it and then waits in vain.
        QLocalServer silent;
        if (silent_listener)
            QVERIFY(silent.listen(path));
        QElapsedTimer clock;
        clock.start();
        // The two limits add up to 800 ms, so even one after the other they stay well below the
        // 2500 ms allowed at the end.
        InstanceHandOff hand_off(path, {u"https://example.com/v"_qs}, 300, 500);
        QSignalSpy done(&hand_off, &InstanceHandOff::done);
        hand_off.start();
        // The signal has to come on failure too, exactly as on delivery; only the outcome tells
        // them apart.
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 5000);
        QCOMPARE(hand_off.outcome(), InstanceHandOff::Outcome::NoAnswer);
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    }

    // A start on a data folder another copy holds: the address goes over and
    // this start leaves; when the other copy cannot be reached, it says so and
    // leaves as well. Two copies never share the folder.
    void claiming_a_held_folder_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("listening");
        QTest::newRow("en, reached") << u"en"_qs << true;
        QTest::newRow("en, unreachable") << u"en"_qs << false;
        QTest::newRow("ar, unreachable") << u"ar"_qs << false;
    }

    void claiming_a_held_folder()
    {
        QFETCH(QString, language);
        QFETCH(bool, listening);
        lang().set_current_language(language);
        const QString data = QDir(test::TestEnvironment::make_program_dir()).filePath(u"ffmpeg/bin"_qs);
        QVERIFY(QDir().mkpath(data));
        // Two lock objects on one folder play the two copies within this process.
        InstanceLock first(data);
        QCOMPARE(first.acquire(), InstanceLock::Claim::Held);
        // The socket's place is derived from the data folder alone, which is how a later start
        // finds the copy that holds it.
        InstanceServer server(InstanceServer::socket_path(data));
        QSignalSpy received(&server, &InstanceServer::addresses_received);
        // Without listening, the folder is held but its holder cannot be reached, which is the
        // case that must end in a warning.
        if (listening)
            QVERIFY(server.listen());
        // Must exist before the claim: the warning is a modal box, and with nobody to press OK the
        // test would stand still.
        test::ModalAnswerer answerer({QMessageBox::Ok});
        InstanceLock second(data);
        const auto use = Startup::claim_data_folder(second, {u"https://example.com/v"_qs}, 200);
        // Holds for both outcomes: whether or not the address arrived, this start must not end up
        // with the folder.
        QVERIFY(!second.held());
        if (listening) {
            QCOMPARE(use, Startup::DataFolderUse::HandedOver);
            QTRY_COMPARE(received.size(), 1);
            // A successful hand-over is silent; the box belongs to the unreachable case only.
            QVERIFY(answerer.seen().isEmpty());
            return;
        }
        QCOMPARE(use, Startup::DataFolderUse::Unreachable);
        QCOMPARE(answerer.seen().size(), 1);
        // Looked up in the row's language, so the "ar" row checks that the Arabic wording is
        // shown.
        QCOMPARE(answerer.seen().at(0).title, lang().get("another_copy_running_title"));
        QCOMPARE(answerer.seen().at(0).text,
                 TextFormat::fill(lang().get("another_copy_unreachable"), {{u"folder"_qs, TextFormat::isolate(data)}}));
        QCOMPARE(answerer.seen().at(0).icon, QMessageBox::Warning);
    }

    // The real program started with an address while this window holds the
    // data folder: it hands the address over and exits; the window comes
    // forward with the address in the Download tab and its formats listed.
    void second_start_hands_its_address_over()
    {
        open_window();
        const QString copy = program_copy();
        if (copy.isEmpty())
            QSKIP("the program binary is not known to this test run");
        // The copied program has to arrive at this same folder by itself; only then do its lock
        // and socket meet the ones made here.
        const QString data = AppPaths::get_ffmpeg_bin_dir();
        InstanceLock lock(data);
        QCOMPARE(lock.acquire(), InstanceLock::Claim::Held);
        InstanceServer server(InstanceServer::socket_path(data));
        QVERIFY(server.listen());
        // From here on this process acts as the running copy: it holds the lock, listens, and
        // passes what arrives to the window.
        Startup::serve(server, *app_);
        // Begins on another tab with the window minimized, so that the checks below see a change
        // and not the state they started from.
        app_->notebook->setCurrentIndex(app_->notebook->count() - 1);
        window_->showMinimized();

        const QString address = add_page(u"/handed.html"_qs);
        // Connected before the program is started, as the listing may begin as soon as the address
        // arrives.
        QSignalSpy listed(app_->download_jobs, &DownloadJobs::listing_finished);
        expect_hand_over(copy, address);
        if (QTest::currentTestFailed())
            return;

        // The program may exit before the window has dealt with the address, so this check waits.
        QTRY_COMPARE(app_->download_tab->url_entry->text(), address);
        QCOMPARE(app_->notebook->currentWidget(), app_->download_tab);
        QVERIFY(window_->isVisible());
        QVERIFY(!window_->isMinimized());
        // The long limit leaves time for a real yt-dlp run on the page.
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 60000);
        QCOMPARE(listed.first().first().toBool(), true);
        QVERIFY(app_->download_tab->format_combobox->count() > 0);
        // It took no data file of its own.
        QVERIFY(!QFileInfo::exists(QDir(program_).filePath(u"ffmpeg/bin/ffmpeg/bin"_qs)));
    }

    // Two real copies: the second start leaves at once and the first goes on.
    void second_program_leaves_the_first_running()
    {
        open_window();
        const QString copy = program_copy();
        // The window was opened only to set up the program folder. It is closed again so that the
        // first real program is the one to claim it.
        window_.reset();
        app_ = nullptr;
        if (copy.isEmpty())
            QSKIP("the program binary is not known to this test run");
        // If a check below fails, the destructor of QProcess kills the program, so it does not
        // outlive the test.
        QProcess first;
        QVERIFY(start_program(first, copy, {}));
        // Each read empties the process's buffer, and a line may arrive in two parts, so the
        // output is collected here and searched as a whole.
        QByteArray output;
        // Also ends when the program has quit, so a failed start does not use up the 30 seconds.
        // The check after it tells the two cases apart.
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAllStandardOutput()).contains("Application created successfully")
                                     || first.state() != QProcess::Running,
                                 30000);
        QCOMPARE(first.state(), QProcess::Running);

        // Nothing needs to answer at this address: the test looks for the printed line, not for a
        // listing.
        const QString address = u"http://127.0.0.1:9/not-served"_qs;
        const QByteArray handed_line = QByteArray("Address handed to the window: ").append(address.toUtf8());
        expect_hand_over(copy, address);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT((output += first.readAllStandardOutput()).contains(handed_line),
                                 20000);
        QCOMPARE(first.state(), QProcess::Running);
        first.terminate();
        QVERIFY(first.waitForFinished(10000));
    }

    // The clipboard bar: an address copied elsewhere is offered once, other
    // text never, and nothing at all while the option is off.
    void clipboard_offers_an_address_once_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << u"en"_qs;
        QTest::newRow("ar") << u"ar"_qs;
    }

    void clipboard_offers_an_address_once()
    {
        QFETCH(QString, language);
        lang().set_current_language(language);
        open_window();
        ClipboardBar *bar = app_->clipboard_bar;
        QClipboard *clipboard = QApplication::clipboard();
        const QString address = add_page(u"/copied-%1.html"_qs.arg(language));

        // Off (the default): nothing.
        clipboard->setText(address);
        // Lets pending events run first; otherwise the bar could be hidden merely because the
        // change was not handled yet.
        QCoreApplication::processEvents();
        QVERIFY(!bar->isVisible());

        DesktopOptions options;
        options.watch_clipboard = true;
        // Put in force after the window was built, so the watch has to follow the option while
        // running.
        DesktopOptions::put_in_force(options);
        clipboard->setText(u"just some words"_qs);
        clipboard->setText(u"https://a.com/1 https://b.com/2"_qs);
        QCoreApplication::processEvents();
        QVERIFY(!bar->isVisible());

        // The same address as in the first step: having been copied while the option was off must
        // not count as offered. The white space around it has to be gone in the bar.
        clipboard->setText(u"  "_qs + address + u"\n"_qs);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->address(), address);
        QCOMPARE(bar->question_label->text(), lang().get("clipboard_offer_question"));
        QCOMPARE(bar->download_button->text(), TextFormat::caption(lang().get("clipboard_offer_download")));
        // Only the first 20 characters are compared, so the label may show a shortened address.
        QVERIFY(bar->address_label->text().contains(address.left(20)));
        QCOMPARE(bar->layoutDirection(), language == u"ar"_qs ? Qt::RightToLeft : Qt::LeftToRight);
        // The whole bar fits the window's width.
        QVERIFY(bar->width() <= window_->width());
        // Narrower than its size hint, the button would cut off its caption.
        QVERIFY(bar->download_button->width() >= bar->download_button->sizeHint().width());
        QTest::mouseClick(bar->dismiss_button, Qt::LeftButton);
        QVERIFY(!bar->isVisible());

        // Offered once.
        clipboard->setText(u"something else"_qs);
        // The text in between makes this a real change of the clipboard, so the bar stays hidden
        // because it remembers the address, not because nothing changed.
        clipboard->setText(address);
        QCoreApplication::processEvents();
        QVERIFY(!bar->isVisible());

        // A new one; Download puts it in the Download tab and lists it. Nothing downloads.
        const QString next = add_page(u"/copied-next-%1.html"_qs.arg(language));
        clipboard->setText(next);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->address(), next);
        // Moves away from the Download tab first, so that the click has to bring it back.
        app_->notebook->setCurrentIndex(app_->notebook->count() - 1);
        QSignalSpy listed(app_->download_jobs, &DownloadJobs::listing_finished);
        QTest::mouseClick(bar->download_button, Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        // Checked without waiting: the click itself must have filled the field, while the listing
        // may take its time.
        QCOMPARE(app_->download_tab->url_entry->text(), next);
        QCOMPARE(app_->notebook->currentWidget(), app_->download_tab);
        QTRY_COMPARE_WITH_TIMEOUT(listed.size(), 1, 60000);
        QVERIFY(listed.first().first().toBool());
        QVERIFY(QDir(QDir(program_).filePath(u"downloads"_qs)).isEmpty());
    }

    // An address the user pasted into the field himself is not offered, and
    // an offer goes away once he pastes it.
    void clipboard_leaves_what_the_field_holds()
    {
        open_window();
        DesktopOptions options;
        options.watch_clipboard = true;
        DesktopOptions::put_in_force(options);
        ClipboardBar *bar = app_->clipboard_bar;
        const QString first = u"https://example.com/in-the-field"_qs;
        // The field is filled before the address is copied, since the comparison is made when the
        // clipboard changes.
        app_->download_tab->url_entry->setText(first);
        QApplication::clipboard()->setText(first);
        QCoreApplication::processEvents();
        QVERIFY(!bar->isVisible());

        const QString second = u"https://example.com/offered"_qs;
        QApplication::clipboard()->setText(second);
        QTRY_VERIFY(bar->isVisible());
        app_->download_tab->url_entry->setText(second);
        // No events are processed in between, so the change of the field must hide the bar
        // directly.
        QVERIFY(!bar->isVisible());
    }
};

// Creates the QApplication that the windows and the clipboard need. The include after it brings in
// the meta-object code, required because the class with Q_OBJECT stands in this .cpp.
QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
