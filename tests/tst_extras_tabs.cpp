// The subtitles and thumbnails sub-tabs as a user meets them, with the real
// yt-dlp and ffmpeg against a page served on this machine: listing and
// downloading subtitles, previewing and saving the thumbnail, and embedding
// both into the page's video once it has been downloaded.

#include "FakeTranslationServices.h"
#include "ShownCaption.h"
#include "FileBytes.h"
#include "MediaFixture.h"
#include "MediaProbe.h"
#include "ModalAnswerer.h"
#include "StandIn.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"
#include "ToolRun.h"

#include "app/AppPaths.h"
#include "app/ChildProcesses.h"
#include "app/YouTubeDownloaderApp.h"
#include "extras/SubtitlesTab.h"
#include "extras/ThumbnailPreview.h"
#include "extras/ThumbnailsTab.h"
#include "extras/TranslationManager.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::MediaFixture;
using test::MediaProbe;
using test::ModalAnswerer;
using test::ScriptedReply;
using test::TestHttpServer;

namespace {

// Builds a page whose one video has a poster; `video_inner` lands inside the video element, which
// is where subtitle tracks belong. The arguments go in as they are, without escaping, so they must
// already be valid HTML.
QByteArray page(const QByteArray &title, const QByteArray &video_inner, const QByteArray &poster)
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>"
           "<video controls poster=\"" + poster + "\"><source src=\"/media/progressive.mp4\" type=\"video/mp4\">"
           + video_inner + "</video></body></html>";
}

// Names only, sorted, without subfolders. Tests compare the whole list, so a leftover or
// half-written file fails them as surely as a missing one. A folder that does not exist gives the
// same empty list as an empty one.
QStringList files_in(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// The server and its pages are set up once and shared, while each test function and each data row
// gets a new program folder, window and app from init(). A typical test fills in an address,
// clicks a button, checks the waiting message at once, then waits for the tab's finished signal
// and compares the status text with the files really on disk.
class TestExtrasTabs : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    // A new folder for each test. It holds the download folder, and also the record and script
    // that ytdlp_reading_record() writes.
    QString program_;
    QString downloads_;
    // Owned here and released in cleanup(), before the child processes are killed.
    std::unique_ptr<QMainWindow> window_;
    // Built on window_ and never deleted here. It is to be used only between init() and cleanup();
    // each init() points it at a new app.
    YouTubeDownloaderApp *app_ = nullptr;

    // Looked up through app_ on each call rather than kept, because every test has a different app
    // and so different tabs.
    SubtitlesTab *subtitles() const { return app_->subtitles_tab; }
    ThumbnailsTab *thumbnails() const { return app_->thumbnails_tab; }
    QString url(const QString &path) const { return server_.url(path).toString(); }

    // Leaves the other fields of the reply at their defaults. The slow picture in initTestCase()
    // needs chunk settings as well and so fills in a reply of its own.
    void route(const QString &path, const QByteArray &body, const QByteArray &type)
    {
        ScriptedReply reply;
        reply.body = body;
        reply.content_type = type;
        server_.add_route(path, reply);
    }

    // The page's video downloaded the way the Download tab saves it.
    void download_video(const QString &page_path)
    {
        // `--ignore-config` keeps the settings of whoever runs the tests out of the result, and
        // `--` ends the options before the address. The title in the output name matters: the
        // embedding tests expect the tabs to find the video in the same folder under the name
        // yt-dlp gives this page, "Evening clip (1)".
        const test::ToolRun::Result run = test::ToolRun::run(
            app_->ytdlp_exec_path, {u"--ignore-config"_s, u"--no-warnings"_s, u"-f"_s, u"best"_s, u"-o"_s,
                                    QDir(downloads_).filePath(u"%(title)s.%(ext)s"_s), u"--"_s, url(page_path)});
        // A failed check marks the test as failed but returns only from this helper, so the
        // calling test goes on to its next line.
        QVERIFY2(run.finished && run.exit_code == 0, qPrintable(run.describe()));
    }

    // The real yt-dlp, reading the page's information from a record written
    // here instead of extracting it: no extractor of a page on this machine
    // gives automatic captions. The address the program passes is ignored.
    // `subtitles` and `automatic` map codes to paths of WebVTT files on the server.
    QString ytdlp_reading_record(const QString &title, const QMap<QString, QString> &subtitles,
                                 const QMap<QString, QString> &automatic)
    {
        // Gives the shape yt-dlp uses for subtitles: each language code maps to a list of formats.
        // For example, "de" with "/auto/de.vtt" becomes "de" holding one entry with the extension
        // vtt and the full address. An empty map gives an empty object, meaning no tracks of that
        // kind.
        const auto tracks = [this](const QMap<QString, QString> &paths) {
            QJsonObject languages;
            for (auto it = paths.cbegin(); it != paths.cend(); ++it)
                languages.insert(it.key(), QJsonArray{QJsonObject{{u"ext"_s, u"vtt"_s}, {u"url"_s, url(it.value())}}});
            return languages;
        };
        // The title is taken as written, because no extractor runs that could number it: files are
        // named "Auto clip.es.vtt", not "Auto clip (1).es.vtt" as they are for the served pages.
        const QJsonObject record{{u"id"_s, u"clip-7"_s},
                                 {u"title"_s, title},
                                 {u"ext"_s, u"mp4"_s},
                                 {u"url"_s, url(MediaFixture::url_path(u"progressive.mp4"_s))},
                                 {u"extractor"_s, u"generic"_s},
                                 {u"extractor_key"_s, u"Generic"_s},
                                 {u"subtitles"_s, tracks(subtitles)},
                                 {u"automatic_captions"_s, tracks(automatic)}};
        const QString record_path = QDir(program_).filePath(u"record.info.json"_s);
        QFile file(record_path);
        // An empty string tells the caller that the record could not be written;
        // automatic_captions() checks for it before using the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(record).toJson()) < 0)
            return QString();
        // Closing flushes the record to disk, so yt-dlp reads all of it when the script starts.
        file.close();
        // The current yt-dlp path is written into the script, so call this before pointing
        // ytdlp_exec_path at the result; otherwise the script would start itself. `exec` replaces
        // the shell, so the process the app started becomes yt-dlp itself, and "$@" hands over the
        // app's own arguments unchanged. The single quotes keep spaces in the two paths together,
        // but a path containing a single quote would end them early.
        return test::StandIn::write_script(
            program_, u"record/yt-dlp"_s,
            "exec '" + app_->ytdlp_exec_path.toUtf8() + "' --load-info-json '" + record_path.toUtf8() + "' \"$@\"\n");
    }

    // Buttons are found by their "code" property, not by their caption, so the choice does not
    // depend on the interface language. A code that no button has changes nothing and leaves the
    // earlier choice in place.
    void select_language(const QString &code)
    {
        for (QAbstractButton *button : subtitles()->language_group->buttons())
            if (button->property("code").toString() == code)
                button->setChecked(true);
    }

private Q_SLOTS:
    // Runs once, before any data function, so those can already build addresses with url().
    // Isolation comes first, ahead of everything that might read or write settings.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        ORVEX_REQUIRE_TOOL("yt-dlp");
        ORVEX_REQUIRE_TOOL("ffmpeg");
        // The pages below point at pictures and videos under /media, for which no route is added
        // here; they depend on the fixture being served.
        fixture.serve(server_);
        // English first, then Arabic. The tests rely on that order: row 0 of the list is "en" and
        // row 1 is "ar".
        const QByteArray tracks = "<track kind=\"subtitles\" src=\"/extras/en.vtt\" srclang=\"en\" label=\"English\">"
                                  "<track kind=\"subtitles\" src=\"/extras/ar.vtt\" srclang=\"ar\" label=\"Arabic\">";
        route(u"/extras/clip.html"_s, page("Evening clip", tracks, "/extras/big.jpg"), "text/html; charset=utf-8");
        route(u"/extras/bare.html"_s, page("Bare clip", QByteArray(), "/media/thumbnail.jpg"),
              "text/html; charset=utf-8");
        // The second video is simply appended after the page's end, so that yt-dlp finds two
        // entries at one address.
        route(u"/extras/two.html"_s,
              page("Two clips", QByteArray(), "/media/thumbnail.jpg")
                  + "<video><source src=\"/media/small.mp4\" type=\"video/mp4\"></video>",
              "text/html; charset=utf-8");
        // Written out by hand because page() always adds a poster, and this page must have none.
        route(u"/extras/plain.html"_s,
              "<!DOCTYPE html><html><head><title>Plain clip</title></head><body><video controls>"
              "<source src=\"/media/progressive.mp4\" type=\"video/mp4\"></video></body></html>",
              "text/html; charset=utf-8");
        // No route is added for this poster, so the page names a thumbnail that cannot be fetched.
        // That differs from plain.html, which names none, and the thumbnails tab is expected to
        // word the two failures differently.
        route(u"/extras/lost.html"_s, page("Lost clip", QByteArray(), "/extras/lost.jpg"), "text/html; charset=utf-8");
        route(u"/extras/en.vtt"_s, "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nGood evening\n", "text/vtt");
        route(u"/extras/ar.vtt"_s, "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nمساء الخير\n", "text/vtt");
        // Both sizes expected later come from this one: a preview shrinks to 400 wide, a factor of
        // 3.2, which makes 720 / 3.2 = 225 high, while a saved thumbnail keeps the full 1280x720.
        QImage big(1280, 720, QImage::Format_RGB32);
        big.fill(Qt::darkCyan);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "JPG");
        route(u"/extras/big.jpg"_s, buffer.data(), "image/jpeg");
        // The same picture a few bytes every 100 ms: whole only after a minute or more.
        ScriptedReply trickle;
        // The padding alone guarantees a slow transfer however well the plain picture compresses:
        // 8000 bytes in chunks of 32 make 250 chunks, or about 25 seconds at 100 ms each. The
        // deadline set in previews_data() is 1.5 seconds.
        trickle.body = buffer.data() + QByteArray(8000, '\0');
        trickle.content_type = "image/jpeg";
        trickle.chunk_size = 32;
        trickle.chunk_delay_ms = 100;
        server_.add_route(u"/extras/trickle.jpg"_s, trickle);
        route(u"/extras/trickle.html"_s, page("Slow clip", QByteArray(), "/extras/trickle.jpg"),
              "text/html; charset=utf-8");
        // Most expected texts are written out in English, so the language must not depend on the
        // machine.
        lang().set_current_language(u"en"_s);
    }

    // Runs before every data row as well as every plain test. The program folder is set before the
    // app is built, so the app starts out with this test's folder, and the tool paths come after,
    // because they are members of the app.
    void init()
    {
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        downloads_ = QDir(program_).filePath(u"downloads"_s);
        QVERIFY(QDir().mkpath(downloads_));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        // The paths are set on this app only. A test may therefore replace one, as
        // automatic_captions() does with yt-dlp, without affecting the next test.
        ORVEX_FIND_TOOL(app_->ytdlp_exec_path, "yt-dlp");
        ORVEX_FIND_TOOL(app_->ffmpeg_exec_path, "ffmpeg");
        app_->set_download_directory(downloads_);
        window_->show();
        app_->notebook->setCurrentWidget(app_->plugins_tab);
    }

    // Qt Test calls this after a failed test too, so a run that was cut short cannot leave
    // processes or a changed language to the next one. The window goes first, so that the
    // interface is no longer there to start or follow a process when the rest are killed.
    void cleanup()
    {
        window_.reset();
        ChildProcesses::instance().kill_all();
        // The count is waited for while events are processed, since a killed process takes a
        // moment to be reported as ended.
        QTRY_COMPARE(ChildProcesses::instance().running_count(), 0);
        // Needed after texts_follow_the_language(), which leaves the other language selected.
        lang().set_current_language(u"en"_s);
    }

    void an_empty_address_is_refused_by_every_action()
    {
        for (QPushButton *button : {subtitles()->search_button, subtitles()->download_selected_button,
                                    subtitles()->download_all_button, thumbnails()->preview_button,
                                    thumbnails()->download_button}) {
            // Set up before the click, because a modal box holds up click() until somebody answers
            // it. A new one for each button makes the count of one box apply to that button alone.
            ModalAnswerer answerer({QMessageBox::Ok});
            button->click();
            QCOMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen().first().text, u"Please enter video URL"_s);
        }
        // The ready texts are still there, so the refusal came before any action announced that it
        // had begun.
        QCOMPARE(subtitles()->subtitle_status_label->text(), u"✅ Ready to bring translations"_s);
        QCOMPARE(thumbnails()->thumbnail_status_label->text(), u"✅ Ready to download thumbnails"_s);
    }

    // When nothing is found, the list is not left empty: it holds one row with the same notice as
    // the status line.
    void listing_the_languages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("status");
        QTest::newRow("two tracks") << u"/extras/clip.html"_s << QStringList{u"en"_s, u"ar"_s}
                                    << u"✅ Found 2 subtitles"_s;
        QTest::newRow("none") << u"/extras/bare.html"_s << QStringList{u"⚠️ No subtitles available"_s}
                              << u"⚠️ No subtitles available"_s;
        // Nothing is expected to answer at this address. The tab is expected to show the same
        // result as for a page without subtitles, so a failed listing is not told apart from an
        // empty one.
        QTest::newRow("unreachable") << u"http://127.0.0.1:9/gone.html"_s
                                     << QStringList{u"⚠️ No subtitles available"_s} << u"⚠️ No subtitles available"_s;
    }

    void listing_the_languages()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, rows);
        QFETCH(QString, status);
        app_->plugins_notebook->setCurrentWidget(subtitles());
        // Data rows give either a path on the test server, starting with a slash, or a complete
        // address that is used as it stands.
        subtitles()->subtitle_url_entry->setText(path.startsWith(u'/') ? url(path) : path);
        subtitles()->search_button->click();
        // Compared straight after the click, with no waiting, so the click handler itself must set
        // this text before the search has a result.
        QCOMPARE(subtitles()->subtitle_status_label->text(), u"⏳ Searching for subtitles..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(subtitles()->subtitle_status_label->text(), status, 40000);
        QStringList shown;
        for (int i = 0; i < subtitles()->subtitles_listbox->count(); ++i)
            shown << subtitles()->subtitles_listbox->item(i)->text();
        QCOMPARE(shown, rows);
    }

    // The chosen row and the language button disagree on purpose in the first case: row 1 is
    // Arabic while the button says English, and the Arabic file is expected, so a selected row
    // wins. With no row the button decides, and "all" ignores it, fetching English although Arabic
    // is chosen.
    void downloading_subtitles_data()
    {
        QTest::addColumn<QString>("action");     // "selected" or "all"
        QTest::addColumn<int>("row");            // -1: no row selected
        QTest::addColumn<QString>("language");   // the language button chosen
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("status");
        const QString done = u"✅ Subtitles downloaded successfully"_s;
        QTest::newRow("selected row") << u"selected"_s << 1 << u"en"_s
                                      << QStringList{u"Evening clip (1).ar.vtt"_s} << done;
        QTest::newRow("no row: the language button") << u"selected"_s << -1 << u"en"_s
                                                     << QStringList{u"Evening clip (1).en.vtt"_s} << done;
        QTest::newRow("all") << u"all"_s << -1 << u"ar"_s
                             << QStringList{u"Evening clip (1).ar.vtt"_s, u"Evening clip (1).en.vtt"_s} << done;
        QTest::newRow("a language the page lacks")
            << u"selected"_s << -1 << u"fr"_s << QStringList()
            << u"❌ Failed to download subtitles: none in the language asked for"_s;
    }

    void downloading_subtitles()
    {
        QFETCH(QString, action);
        QFETCH(int, row);
        QFETCH(QString, language);
        QFETCH(QStringList, files);
        QFETCH(QString, status);
        SubtitlesTab *tab = subtitles();
        app_->plugins_notebook->setCurrentWidget(tab);
        tab->subtitle_url_entry->setText(url(u"/extras/clip.html"_s));
        // Without a search the list stays empty, so no row can be selected and the language button
        // is left to decide.
        if (row >= 0) {
            tab->search_button->click();
            QTRY_COMPARE_WITH_TIMEOUT(tab->subtitles_listbox->count(), 2, 40000);
            tab->subtitles_listbox->setCurrentRow(row);
        }
        select_language(language);
        // Created before the click so that no signal can be missed.
        QSignalSpy finished(tab, &SubtitlesTab::download_finished);
        (action == u"all"_s ? tab->download_all_button : tab->download_selected_button)->click();
        // The waiting message must name the language really being fetched: for row 1 that is "ar"
        // from the listed languages, although the button says "en".
        const QString shown_language = row >= 0 ? tab->listed_languages().at(row) : language;
        QCOMPARE(tab->subtitle_status_label->text(),
                 action == u"all"_s ? u"⏳ Downloading all subtitles..."_s
                                    : u"⏳ Downloading %1 subtitles..."_s.arg(shown_language));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(tab->subtitle_status_label->text(), status);
        QCOMPARE(files_in(downloads_), files);
    }

    // A page's automatic captions are not its subtitles: they are listed on
    // rows of their own, marked, and a chosen one is fetched as what it is.
    void automatic_captions_data()
    {
        QTest::addColumn<QStringList>("subtitle_codes");   // the languages of the page's subtitles
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("row");             // the row downloaded
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");     // the caption inside it
        // Expected rows are built with the same TextFormat::isolate() that prepares a code for
        // display, rather than typed by hand, since its result need not equal the bare code.
        const auto automatic = [](const char *code) {
            return u"%1 (automatic captions)"_s.arg(TextFormat::isolate(QString::fromLatin1(code)));
        };
        // The notice that there are no subtitles takes row 0 and pushes the automatic captions
        // down, so row 2 is "fr-CA" here. The status also keeps to real subtitles: two automatic
        // tracks still count as none.
        QTest::newRow("automatic captions only")
            << QStringList() << QStringList{u"⚠️ No subtitles available"_s, automatic("de"), automatic("fr-CA")}
            << u"⚠️ No subtitles available"_s << 2 << u"Auto clip.fr-CA.vtt"_s << QByteArray("Bonsoir");
        QTest::newRow("both: a subtitle") << QStringList{u"es"_s} << QStringList{u"es"_s, automatic("de"), automatic("fr-CA")}
                                          << u"✅ Found 1 subtitles"_s << 0 << u"Auto clip.es.vtt"_s
                                          << QByteArray("Buenas noches");
        // With a subtitle present there is no notice, so "es" is row 0 and "de" is row 1. The
        // status says 1 although three rows are shown.
        QTest::newRow("both: an automatic caption")
            << QStringList{u"es"_s} << QStringList{u"es"_s, automatic("de"), automatic("fr-CA")}
            << u"✅ Found 1 subtitles"_s << 1 << u"Auto clip.de.vtt"_s << QByteArray("Guten Abend");
    }

    void automatic_captions()
    {
        QFETCH(QStringList, subtitle_codes);
        QFETCH(QStringList, rows);
        QFETCH(QString, status);
        QFETCH(int, row);
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        route(u"/auto/de.vtt"_s, "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nGuten Abend\n", "text/vtt");
        route(u"/auto/fr-CA.vtt"_s, "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nBonsoir\n", "text/vtt");
        route(u"/auto/es.vtt"_s, "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nBuenas noches\n", "text/vtt");
        QMap<QString, QString> subtitle_paths;
        for (const QString &code : subtitle_codes)
            subtitle_paths.insert(code, u"/auto/%1.vtt"_s.arg(code));
        // Made while ytdlp_exec_path still names the real program, and only then put in its place.
        const QString ytdlp = ytdlp_reading_record(
            u"Auto clip"_s, subtitle_paths, {{u"de"_s, u"/auto/de.vtt"_s}, {u"fr-CA"_s, u"/auto/fr-CA.vtt"_s}});
        QVERIFY(!ytdlp.isEmpty());
        app_->ytdlp_exec_path = ytdlp;

        SubtitlesTab *tab = subtitles();
        app_->plugins_notebook->setCurrentWidget(tab);
        // No route answers this address. The field only has to hold something, since an empty one
        // is refused before yt-dlp is started.
        tab->subtitle_url_entry->setText(url(u"/auto/page.html"_s));
        tab->search_button->click();
        QTRY_COMPARE_WITH_TIMEOUT(tab->subtitle_status_label->text(), status, 40000);
        QStringList shown;
        for (int i = 0; i < tab->subtitles_listbox->count(); ++i)
            shown << tab->subtitles_listbox->item(i)->text();
        QCOMPARE(shown, rows);

        tab->subtitles_listbox->setCurrentRow(row);
        QSignalSpy finished(tab, &SubtitlesTab::download_finished);
        tab->download_selected_button->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(tab->subtitle_status_label->text(), u"✅ Subtitles downloaded successfully"_s);
        QCOMPARE(files_in(downloads_), QStringList{file});
        // The file name shows only which language was asked for; the caption inside proves that
        // the right track was fetched, as each one has a different text.
        QVERIFY(test::FileBytes::read_all(QDir(downloads_).filePath(file)).contains(text));
    }

    // "Auto translate" keeps a translated copy beside each downloaded track
    // that is not in the translation tab's target language already.
    void auto_translation_data()
    {
        // No test here sets the target language, so Arabic is what the translation tab of a new
        // app starts with. A copy puts the target's code after the source's, as in "Evening clip
        // (1).en.ar.vtt", which sorts ahead of "Evening clip (1).en.vtt" in the expected lists.
        QTest::addColumn<QString>("action");
        QTest::addColumn<test::FakeTranslationServices::Mode>("services");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("status");
        using Services = test::FakeTranslationServices::Mode;
        const QString copy = u"Evening clip (1).en.ar.vtt"_s;
        QTest::newRow("english") << u"en"_s << Services::Ok
                                 << QStringList{u"Evening clip (1).en.ar.vtt"_s, u"Evening clip (1).en.vtt"_s}
                                 << u"✅ Subtitles downloaded successfully | 🌐 Translated: "_s + TextFormat::isolate(copy);
        QTest::newRow("arabic, nothing to do") << u"ar"_s << Services::Ok << QStringList{u"Evening clip (1).ar.vtt"_s}
                                               << u"✅ Subtitles downloaded successfully"_s;
        // Two tracks are downloaded but only one copy is made, because the Arabic one is already
        // in the target language.
        QTest::newRow("all") << u"all"_s << Services::Ok
                             << QStringList{u"Evening clip (1).ar.vtt"_s, u"Evening clip (1).en.ar.vtt"_s,
                                            u"Evening clip (1).en.vtt"_s}
                             << u"✅ Subtitles downloaded successfully | 🌐 Translated: "_s + TextFormat::isolate(copy);
        // No copy that players would take for an Arabic track when no service translated it.
        QTest::newRow("english, no service answers")
            << u"en"_s << Services::Refuse << QStringList{u"Evening clip (1).en.vtt"_s}
            << u"✅ Subtitles downloaded successfully | ⚠️ No translation service answered: no translated copy of "_s
                   + TextFormat::isolate(u"Evening clip (1).en.vtt"_s) + u" was written"_s;
    }

    void auto_translation()
    {
        QFETCH(QString, action);
        QFETCH(test::FakeTranslationServices::Mode, services);
        QFETCH(QStringList, files);
        QFETCH(QString, status);
        test::FakeTranslationServices fakes;
        // Must be done before the click, since translation follows the download without any
        // further step by the test.
        fakes.set_all(*app_->translation_manager, services);
        SubtitlesTab *tab = subtitles();
        app_->plugins_notebook->setCurrentWidget(tab);
        tab->subtitle_url_entry->setText(url(u"/extras/clip.html"_s));
        tab->auto_translate_check->setChecked(true);
        QSignalSpy finished(tab, &SubtitlesTab::download_finished);
        QSignalSpy translated(tab, &SubtitlesTab::subtitle_translated);
        if (action == u"all"_s) {
            tab->download_all_button->click();
        } else {
            select_language(action);
            tab->download_selected_button->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        // True in every row, including the one where no service answers: a missing translation is
        // reported in the status but does not make the download a failure.
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(tab->subtitle_status_label->text(), status);
        QCOMPARE(files_in(downloads_), files);
        // The expected files also decide what follows. Where no copy is listed, whether the track
        // was already Arabic or the services refused, the translation signal must not have been
        // sent either.
        if (!files.contains(u"Evening clip (1).en.ar.vtt"_s)) {
            QCOMPARE(translated.size(), 0);
            return;
        }
        QCOMPARE(translated.size(), 1);
        QCOMPARE(test::FileBytes::read_all(QDir(downloads_).filePath(u"Evening clip (1).en.ar.vtt"_s)),
                 QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nG[ar] Good evening"));
        // The downloaded track must stay byte for byte what the server sent; translation writes
        // only to the copy.
        QCOMPARE(test::FileBytes::read_all(QDir(downloads_).filePath(u"Evening clip (1).en.vtt"_s)),
                 QByteArray("WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nGood evening\n"));
    }

    // With the video in the download folder, the subtitles go into it;
    // without it, the user learns that it must be downloaded first.
    void embedding_subtitles()
    {
        SubtitlesTab *tab = subtitles();
        app_->plugins_notebook->setCurrentWidget(tab);
        tab->subtitle_url_entry->setText(url(u"/extras/clip.html"_s));
        tab->embed_subs_check->setChecked(true);
        select_language(u"ar"_s);
        QSignalSpy finished(tab, &SubtitlesTab::download_finished);
        tab->download_selected_button->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        // The embedding that was asked for did not happen, so the signal says false even though
        // the status reports the subtitles as downloaded.
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(tab->subtitle_status_label->text(),
                 u"✅ Subtitles downloaded successfully | "_s + orvex::tr("embed_needs_video"));

        download_video(u"/extras/clip.html"_s);
        const QString video = QDir(downloads_).filePath(u"Evening clip (1).mp4"_s);
        QVERIFY2(QFileInfo(video).isFile(), qPrintable(files_in(downloads_).join(u", "_s)));
        // The starting point for the check after embedding: the video has no subtitle stream of
        // its own, so any found later was put there by the tab.
        QCOMPARE(MediaProbe::stream_types(video), QStringList({u"audio"_s, u"video"_s}));
        tab->download_all_button->click();
        // The same spy is still counting, so the second run is complete at 2, not 1.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 90000);
        QCOMPARE(finished.last().first().toBool(), true);
        QCOMPARE(tab->subtitle_status_label->text(),
                 u"✅ Subtitles downloaded successfully | ✅ Embedded in "_s
                     + TextFormat::isolate(u"Evening clip (1).mp4"_s));
        const QStringList streams = MediaProbe::stream_summaries(video);
        // mov_text is the form subtitles take inside an MP4. Two are expected, one for each track
        // of the page, and the single h264 stream below shows that the picture was neither lost
        // nor doubled.
        QCOMPARE(streams.filter(u"subtitle:mov_text"_s).size(), 2);
        QCOMPARE(streams.filter(u"video:h264"_s).size(), 1);
        // Nothing half-written is left beside it.
        QCOMPARE(files_in(downloads_),
                 QStringList({u"Evening clip (1).ar.vtt"_s, u"Evening clip (1).en.vtt"_s, u"Evening clip (1).mp4"_s}));
    }

    // An invalid QSize() marks the rows where no picture may appear. The statuses are only the
    // beginnings of the expected texts, which leaves the wording after "Error: " open for the page
    // with two videos.
    void previews_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("deadline_ms");   // of the picture's transfer; 0: the program's own
        QTest::addColumn<QString>("status");
        QTest::addColumn<QSize>("size");
        QTest::newRow("a large poster shrinks") << url(u"/extras/clip.html"_s) << 0 << u"✅ Preview loaded"_s
                                                << QSize(400, 225);
        QTest::newRow("two videos are no single record")
            << url(u"/extras/two.html"_s) << 0 << u"❌ Error: "_s << QSize();
        QTest::newRow("a page that cannot be read")
            << u"http://127.0.0.1:9/gone.html"_s << 0 << u"❌ Failed to fetch video info"_s << QSize();
        QTest::newRow("a picture that trickles past its deadline")
            << url(u"/extras/trickle.html"_s) << 1500 << u"❌ Error: picture fetch timed out"_s << QSize();
    }

    void previews()
    {
        QFETCH(QString, address);
        QFETCH(int, deadline_ms);
        QFETCH(QString, status);
        QFETCH(QSize, size);
        ThumbnailsTab *tab = thumbnails();
        app_->plugins_notebook->setCurrentWidget(tab);
        // Checked before any row changes it, which also shows that a deadline set for one row does
        // not carry over to the next, as each has a new tab.
        QCOMPARE(tab->preview()->fetch_deadline_ms(), ThumbnailPreview::default_fetch_deadline_ms);
        if (deadline_ms > 0)
            tab->preview()->set_fetch_deadline_ms(deadline_ms);
        tab->thumbnail_url_entry->setText(address);
        QSignalSpy finished(tab, &ThumbnailsTab::preview_finished);
        tab->preview_button->click();
        QCOMPARE(tab->thumbnail_status_label->text(), u"⏳ Loading preview..."_s);
        // Well before the trickle could end: the information run, then the deadline.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 40000);
        QVERIFY2(tab->thumbnail_status_label->text().startsWith(status), qPrintable(tab->thumbnail_status_label->text()));
        if (size.isValid()) {
            QCOMPARE(tab->preview_image().size(), size);
            QCOMPARE(tab->thumbnail_preview_label->pixmap().size(), size);
            // A QLabel shows either a text or a picture, so the placeholder must be gone once the
            // preview is in.
            QVERIFY(tab->thumbnail_preview_label->text().isEmpty());
        } else {
            // After a failure the placeholder is still shown, so the label is never left blank.
            QCOMPARE(tab->thumbnail_preview_label->text(), u"Image will appear here after download"_s);
        }
    }

    // "max" is expected to give a PNG, the other two qualities a JPG, all from the same JPG
    // poster.
    void downloading_thumbnails_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("file");     // empty: nothing is saved
        QTest::addColumn<QString>("status");
        const QString done = u"✅ Thumbnail downloaded successfully"_s;
        QTest::newRow("max: PNG") << u"/extras/clip.html"_s << u"max"_s << u"Evening clip (1).png"_s << done;
        QTest::newRow("medium: JPG") << u"/extras/clip.html"_s << u"jpg"_s << u"Evening clip (1).jpg"_s << done;
        QTest::newRow("normal") << u"/extras/clip.html"_s << u"normal"_s << u"Evening clip (1).jpg"_s << done;
        // yt-dlp ends well in both cases below, having saved nothing.
        const QString none = u"❌ Failed to download thumbnail: the page has no thumbnail"_s;
        QTest::newRow("max: a page without a thumbnail") << u"/extras/plain.html"_s << u"max"_s << QString() << none;
        QTest::newRow("normal: a page without a thumbnail")
            << u"/extras/plain.html"_s << u"normal"_s << QString() << none;
        QTest::newRow("jpg: a thumbnail that is gone")
            << u"/extras/lost.html"_s << u"jpg"_s << QString()
            << u"❌ Failed to download thumbnail: the picture could not be fetched"_s;
    }

    void downloading_thumbnails()
    {
        QFETCH(QString, page);
        QFETCH(QString, quality);
        QFETCH(QString, file);
        QFETCH(QString, status);
        ThumbnailsTab *tab = thumbnails();
        app_->plugins_notebook->setCurrentWidget(tab);
        // A download folder that went away is made again.
        const QString folder = QDir(downloads_).filePath(u"gone/again"_s);
        // Neither level of this folder has been created, so the download has to make both before
        // it can save anything.
        app_->set_download_directory(folder);
        for (QAbstractButton *button : tab->quality_group->buttons())
            if (button->property("code").toString() == quality)
                button->setChecked(true);
        tab->thumbnail_url_entry->setText(url(page));
        QSignalSpy finished(tab, &ThumbnailsTab::download_finished);
        tab->download_button->click();
        QCOMPARE(tab->thumbnail_status_label->text(), u"⏳ Downloading thumbnail..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(tab->thumbnail_status_label->text(), status);
        // An empty expected name stands for failure, so the same column checks both the signal and
        // the files.
        QCOMPARE(finished.first().first().toBool(), !file.isEmpty());
        if (file.isEmpty()) {
            QCOMPARE(files_in(folder), QStringList());
            return;
        }
        QCOMPARE(files_in(folder), QStringList{file});
        QImage saved(QDir(folder).filePath(file));
        // Every quality keeps the poster's full size. The check also proves that the file can be
        // read as a picture, since one that fails to load has the size 0x0.
        QCOMPARE(saved.size(), QSize(1280, 720));
    }

    // The cover goes into the downloaded video; without "Save as separate
    // file" only that copy stays.
    void embedding_the_thumbnail()
    {
        // No quality is chosen here, so the PNG expected below is what the tab saves with its
        // starting choice.
        ThumbnailsTab *tab = thumbnails();
        app_->plugins_notebook->setCurrentWidget(tab);
        tab->thumbnail_url_entry->setText(url(u"/extras/clip.html"_s));
        tab->embed_thumbnail_check->setChecked(true);
        tab->save_separate_check->setChecked(false);
        QSignalSpy finished(tab, &ThumbnailsTab::download_finished);
        tab->download_button->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(tab->thumbnail_status_label->text(),
                 u"✅ Thumbnail downloaded successfully | "_s + orvex::tr("embed_needs_video"));
        // Nothing embedded: the picture stays.
        QCOMPARE(files_in(downloads_), QStringList{u"Evening clip (1).png"_s});

        download_video(u"/extras/clip.html"_s);
        const QString video = QDir(downloads_).filePath(u"Evening clip (1).mp4"_s);
        tab->download_button->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 90000);
        QCOMPARE(tab->thumbnail_status_label->text(),
                 u"✅ Thumbnail downloaded successfully | ✅ Embedded in "_s
                     + TextFormat::isolate(u"Evening clip (1).mp4"_s));
        // A cover inside an MP4 is listed as one more video stream. Looking for a PNG stream of
        // the poster's size tells it apart from the film itself, which must still be there exactly
        // once as h264.
        QVERIFY2(MediaProbe::stream_summaries(video).contains(u"video:png:1280x720"_s),
                 qPrintable(MediaProbe::stream_summaries(video).join(u", "_s)));
        QCOMPARE(MediaProbe::stream_summaries(video).filter(u"video:h264"_s).size(), 1);
        // The separate picture is gone now that the video holds it, and no temporary file remains.
        // That includes the PNG left by the first run, which had the same name.
        QCOMPARE(files_in(downloads_), QStringList{u"Evening clip (1).mp4"_s});
    }

    // tr() is called after the switch and so gives the new language's text, which a label still
    // showing English would not match. The two captions written out in Arabic also pin down which
    // language was switched to.
    void texts_follow_the_language()
    {
        app_->toggle_language();
        QCOMPARE(subtitles()->subtitle_status_label->text(), orvex::tr("ready_for_translations"));
        QCOMPARE(test::shown_caption(subtitles()->embed_subs_check->text()), u"دمج الترجمة في الفيديو"_s);
        QCOMPARE(thumbnails()->thumbnail_status_label->text(), orvex::tr("ready_for_thumbnail"));
        QCOMPARE(test::shown_caption(thumbnails()->embed_thumbnail_check->text()), u"دمج الصورة المصغرة في الفيديو"_s);
    }
};

// Creates the application object that widgets need before any test runs. The moc file is included
// below because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestExtrasTabs)
#include "tst_extras_tabs.moc"
