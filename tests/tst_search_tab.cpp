#include "ComboItems.h"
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
#include "downloads/DownloadQueue.h"
#include "i18n/Catalogue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"
#include "search/SearchJobs.h"
#include "search/SearchOptionsPanel.h"
#include "search/SearchResultCard.h"
#include "search/SearchRun.h"
#include "search/SearchTab.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvex;
using test::MediaFixture;
using test::MediaProbe;
using test::ModalAnswerer;
using test::ScriptedReply;
using test::StandIn;
using test::TestHttpServer;

namespace {

// The processes whose parent is `parent`, as /proc shows them.
QList<qint64> children_of(qint64 parent)
{
    QList<qint64> children;
    const QStringList ids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &id : ids) {
        bool number = false;
        const qint64 pid = id.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent && StandIn::process_alive(pid))
            children.append(pid);
    }
    return children;
}

} // namespace

class TestSearchTab : public QObject
{
    Q_OBJECT

    TestHttpServer server_;
    QString program_;
    QString downloads_;
    QString real_ytdlp_;
    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;
    QTemporaryDir scratch_;

    SearchTab *tab() const { return app_->search_tab; }
    QString media_url(const char *relative) const
    {
        return server_.url(MediaFixture::url_path(QString::fromLatin1(relative))).toString();
    }

    void search_for(const QString &text)
    {
        tab()->search_entry->setText(text);
        QSignalSpy shown(tab(), &SearchTab::cards_shown);
        QTest::mouseClick(tab()->search_btn, Qt::LeftButton);
        QVERIFY2(shown.wait(60000), qPrintable(tab()->search_status_lbl->text()));
    }

    SearchOptionsPanel *fetch_qualities(SearchResultCard *card)
    {
        QSignalSpy listed(app_->search_jobs, &SearchJobs::details_finished);
        [&] { QVERIFY(card->fetch_button); }();
        QTest::mouseClick(card->fetch_button, Qt::LeftButton);
        [&] { QVERIFY(listed.wait(60000)); }();
        [&] { QVERIFY2(listed.first().first().toBool(), qPrintable(tab()->search_status_lbl->text())); }();
        return card->panel();
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        const MediaFixture &fixture = MediaFixture::instance();
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        fixture.serve(server_);
        QVERIFY(scratch_.isValid());
        lang().set_current_language(QStringLiteral("en"));
    }

    void init()
    {
        program_ = test::TestEnvironment::make_program_dir();
        AppPaths::set_script_dir(program_);
        downloads_ = QDir(program_).filePath(QStringLiteral("downloads"));
        QVERIFY(QDir().mkpath(downloads_));
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        ORVEX_FIND_TOOL(real_ytdlp_, "yt-dlp");
        app_->ytdlp_exec_path = real_ytdlp_;
        app_->ffmpeg_exec_path = test::ToolRun::find(QStringLiteral("ffmpeg"));
        app_->set_download_directory(downloads_);
        window_->show();
        app_->notebook->setCurrentWidget(tab());
    }

    void cleanup()
    {
        window_.reset();
        lang().set_current_language(QStringLiteral("en"));
    }

    void nothing_to_search_for_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enter_warns");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("   ") << false;
        QTest::newRow("placeholder") << QStringLiteral("Search for video or enter URL...") << false;
        // Enter only knows the current language's placeholder; the search still refuses the other.
        QTest::newRow("other language's placeholder") << Catalogue::builtin().find(u"search_placeholder")->ar << true;
    }

    // The button warns and starts nothing; Enter does nothing at all.
    void nothing_to_search_for()
    {
        QFETCH(QString, text);
        QFETCH(bool, enter_warns);
        tab()->search_entry->setText(text);
        {
            ModalAnswerer answerer({QMessageBox::Ok});
            QTest::mouseClick(tab()->search_btn, Qt::LeftButton);
            QTRY_COMPARE(answerer.seen().size(), 1);
            QCOMPARE(answerer.seen().first().title, QStringLiteral("Warning"));
            QCOMPARE(answerer.seen().first().text, QStringLiteral("Please enter search text or URL"));
        }
        QVERIFY(!tab()->search_running());
        ModalAnswerer quiet({QMessageBox::Ok});
        QTest::keyClick(tab()->search_entry, Qt::Key_Return);
        QTest::qWait(300);
        QCOMPARE(quiet.seen().size(), enter_warns ? 1 : 0);
        QVERIFY(!tab()->search_running());
        QCOMPARE(tab()->search_btn->isEnabled(), true);
    }

    void page_address_gives_one_card_with_its_thumbnail()
    {
        search_for(media_url("page.html"));
        const QList<SearchResultCard *> cards = tab()->cards();
        QCOMPARE(cards.size(), 1);
        QVERIFY2(cards.first()->title_label->text().contains(QStringLiteral("Orvex test clip")),
                 qPrintable(cards.first()->title_label->text()));
        QCOMPARE(cards.first()->address(), media_url("page.html"));
        QVERIFY(tab()->search_status_lbl->text().startsWith(QStringLiteral("✅ Found")));
        QVERIFY(tab()->search_status_lbl->text().contains(QStringLiteral("results from")));
        QTRY_VERIFY_WITH_TIMEOUT(cards.first()->has_thumbnail(), 10000);
        const QPixmap picture = cards.first()->image_label->pixmap();
        QVERIFY(picture.width() <= 120 && picture.height() <= 80);
        QCOMPARE(picture.height(), 80); // 320×240 fits by its height
        QVERIFY(tab()->search_btn->isEnabled());
    }

    void feed_gives_one_card_per_item()
    {
        search_for(media_url("feed.rss"));
        const QList<SearchResultCard *> cards = tab()->cards();
        QCOMPARE(cards.size(), 2);
        QVERIFY(cards.at(0)->title_label->text() != cards.at(1)->title_label->text());
        // Feed items without a picture keep the hourglass.
        QTest::qWait(300);
        QVERIFY(!cards.at(0)->has_thumbnail());
        QVERIFY(!cards.at(0)->image_label->pixmap().isNull());
    }

    // Fetch qualities, pick the DASH video-only stream, download: merged with
    // its audio into one file, with progress on the tab.
    void card_download_merges_with_progress()
    {
        search_for(media_url("dash/manifest.mpd"));
        QCOMPARE(tab()->cards().size(), 1);
        SearchResultCard *card = tab()->cards().first();
        SearchOptionsPanel *panel = fetch_qualities(card);
        QVERIFY(panel);
        QVERIFY(!card->fetch_button);
        QVERIFY(tab()->search_status_lbl->text().startsWith(QStringLiteral("✅ Found: ")));
        const QStringList video = test::combo_items(panel->video_combo);
        const auto found = std::find_if(video.begin(), video.end(),
                                        [](const QString &text) { return text.contains(u"Video only | 320x240"_qs); });
        const qsizetype video_only = found == video.end() ? -1 : found - video.begin();
        QVERIFY2(video_only >= 0, qPrintable(video.join(u'\n')));
        QVERIFY(panel->audio_combo && panel->audio_combo->count() > 0);
        panel->video_combo->setCurrentIndex(int(video_only));
        Q_EMIT panel->video_combo->activated(int(video_only));

        QSignalSpy done(app_->search_jobs, &SearchJobs::download_finished);
        QSignalSpy bar(tab()->search_progress_bar, &QProgressBar::valueChanged);
        QTest::mouseClick(panel->download_button, Qt::LeftButton);
        QVERIFY(!panel->download_button->isEnabled());
        QVERIFY(tab()->search_cancel_btn->isEnabled());
        // The download is a row of the downloads list, and the card's bar follows it.
        DownloadQueue *queue = app_->download_queue;
        QCOMPARE(queue->count(), 1);
        const DownloadRecord &row = queue->at(0);
        const quint64 id = row.id;
        QCOMPARE(app_->search_jobs->download_ids(), QList<quint64>{id});
        QCOMPARE(row.kind, DownloadRecord::Kind::Media);
        QCOMPARE(row.origin, QStringLiteral("search"));
        QCOMPARE(row.url, card->address());
        QCOMPARE(row.title, card->full_title());
        QVERIFY(!row.title.isEmpty());
        QCOMPARE(row.folder, downloads_);
        QVERIFY2(row.format.contains(u'+'), qPrintable(row.format));
        QVERIFY(!row.audio_only);
        QVERIFY(card->progress_bar);
        QSignalSpy card_bar(card->progress_bar, &QProgressBar::valueChanged);
        QVERIFY(done.wait(120000));
        QVERIFY2(done.first().first().toBool(), qPrintable(tab()->search_status_lbl->text()));
        QCOMPARE(queue->find(id)->state, DownloadRecord::State::Completed);
        QCOMPARE(tab()->search_status_lbl->text(), QStringLiteral("✅ Download completed successfully"));
        QCOMPARE(tab()->search_progress_label->text(), QStringLiteral("100%"));
        QVERIFY(!bar.isEmpty());
        QVERIFY(!card_bar.isEmpty());
        QCOMPARE(card->status_label->text(), QStringLiteral("✅ Download completed successfully"));
        QCOMPARE(card->progress_bar->value(), 100);
        QCOMPARE(card->progress_label->text(), QStringLiteral("100%"));
        QVERIFY(app_->search_jobs->download_ids().isEmpty());
        QVERIFY(panel->download_button->isEnabled());
        QVERIFY(!tab()->search_cancel_btn->isEnabled());
        const QStringList files = QDir(downloads_).entryList({QStringLiteral("*.mp4")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QStringList types = MediaProbe::stream_types(QDir(downloads_).filePath(files.first()));
        QVERIFY2(types.contains(QStringLiteral("video")) && types.contains(QStringLiteral("audio")),
                 qPrintable(types.join(u',')));
    }

    // Two downloads from two cards at once: each card shows its own progress
    // and its own end, whatever the other does.
    void each_card_shows_its_own_download()
    {
        search_for(media_url("feed.rss"));
        const QList<SearchResultCard *> cards = tab()->cards();
        QCOMPARE(cards.size(), 2);
        SearchOptionsPanel *first = fetch_qualities(cards.at(0));
        SearchOptionsPanel *second = fetch_qualities(cards.at(1));
        QVERIFY(first && second);
        QVERIFY(!cards.at(0)->progress_bar && !cards.at(1)->progress_bar);

        // yt-dlp stands in for the downloads: the first card's stops at 42%
        // until told to go on, then fails; the second card's runs to its end.
        const QString go_on = scratch_.filePath(QStringLiteral("go-on"));
        QFile::remove(go_on);
        app_->ytdlp_exec_path = StandIn::write_script(
            scratch_.path(), QStringLiteral("yt-dlp-two-downloads"),
            "case \" $* \" in\n"
            "  *\" " + cards.at(0)->address().toUtf8() + " \"*)\n"
            "    echo '[download]  42.0% of 10.00MiB at  1.00MiB/s ETA 00:06'\n"
            "    while [ ! -e '" + go_on.toUtf8() + "' ]; do sleep 0.05; done\n"
            "    echo 'ERROR: the site went away' >&2; exit 1;;\n"
            "esac\n"
            "echo '[download]  73.5% of 5.00MiB at  2.00MiB/s ETA 00:01'\n"
            "echo '[download] 100% of 5.00MiB in 00:00:02 at 2.00MiB/s'\n");

        QSignalSpy done(app_->search_jobs, &SearchJobs::download_finished);
        QTest::mouseClick(first->download_button, Qt::LeftButton);
        QTRY_COMPARE(cards.at(0)->progress_label ? cards.at(0)->progress_label->text() : QString(),
                     QStringLiteral("42.0%"));
        QTest::mouseClick(second->download_button, Qt::LeftButton);
        QVERIFY(done.wait(20000));
        QCOMPARE(done.size(), 1);
        QVERIFY(done.first().first().toBool());
        QVERIFY(cards.at(1)->progress_bar && cards.at(1)->status_label);
        QCOMPARE(cards.at(1)->progress_bar->value(), 100);
        QCOMPARE(cards.at(1)->progress_label->text(), QStringLiteral("100%"));
        QCOMPARE(cards.at(1)->status_label->text(), QStringLiteral("✅ Download completed successfully"));
        // The first card still shows where its own download stands.
        QCOMPARE(cards.at(0)->progress_bar->value(), 42);
        QCOMPARE(cards.at(0)->progress_label->text(), QStringLiteral("42.0%"));
        QVERIFY2(cards.at(0)->status_label->text().contains(QStringLiteral("1.00 MiB/s")),
                 qPrintable(cards.at(0)->status_label->text()));
        QVERIFY(!first->download_button->isEnabled());
        QVERIFY(tab()->search_cancel_btn->isEnabled());

        QFile flag(go_on);
        QVERIFY(flag.open(QIODevice::WriteOnly));
        flag.close();
        QVERIFY(done.wait(20000));
        QVERIFY(!done.at(1).first().toBool());
        // The reason is yt-dlp's own last error, as the downloads list keeps it.
        QCOMPARE(cards.at(0)->status_label->text(),
                 QStringLiteral("❌ Download failed: ") + TextFormat::isolate(QStringLiteral("the site went away")));
        QCOMPARE(cards.at(0)->progress_bar->value(), 42);
        QCOMPARE(cards.at(1)->status_label->text(), QStringLiteral("✅ Download completed successfully"));
        QCOMPARE(cards.at(1)->progress_bar->value(), 100);
        QVERIFY(first->download_button->isEnabled());
        QVERIFY(!tab()->search_cancel_btn->isEnabled());
    }

    // The type is one choice for every card; each card keeps its own boxes.
    // The audio-only type makes an audio row: the chosen audio stream alone,
    // never merged.
    void audio_only_card_download_is_an_audio_row()
    {
        search_for(media_url("dash/manifest.mpd"));
        QCOMPARE(tab()->cards().size(), 1);
        SearchResultCard *card = tab()->cards().first();
        SearchOptionsPanel *panel = fetch_qualities(card);
        QVERIFY(panel && panel->audio_combo && panel->audio_combo->count() > 0);
        QTest::mouseClick(panel->audio_only_radio, Qt::LeftButton);
        QCOMPARE(app_->search_jobs->search_download_type, QStringLiteral("audio_only"));

        QSignalSpy done(app_->search_jobs, &SearchJobs::download_finished);
        QTest::mouseClick(panel->download_button, Qt::LeftButton);
        DownloadQueue *queue = app_->download_queue;
        QCOMPARE(queue->count(), 1);
        QVERIFY(queue->at(0).audio_only);
        QVERIFY2(!queue->at(0).format.isEmpty() && !queue->at(0).format.contains(u'+'), qPrintable(queue->at(0).format));
        QVERIFY2(panel->audio_combo->currentText().contains(u"[ID: "_qs + queue->at(0).format + u"] "_qs),
                 qPrintable(panel->audio_combo->currentText()));
        QVERIFY(done.wait(120000));
        QVERIFY2(done.first().first().toBool(), qPrintable(card->status_label->text()));
        const QStringList files = QDir(downloads_).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().endsWith(QStringLiteral(".m4a")), qPrintable(files.first()));
        QCOMPARE(MediaProbe::stream_types(QDir(downloads_).filePath(files.first())), QStringList{QStringLiteral("audio")});
    }

    // Two cards downloading at once with the real yt-dlp: two rows of the
    // downloads list, both run, both cards end completed with their files.
    void two_cards_at_once_both_complete()
    {
        search_for(media_url("feed.rss"));
        const QList<SearchResultCard *> cards = tab()->cards();
        QCOMPARE(cards.size(), 2);
        SearchOptionsPanel *first = fetch_qualities(cards.at(0));
        SearchOptionsPanel *second = fetch_qualities(cards.at(1));
        QVERIFY(first && second);

        QSignalSpy done(app_->search_jobs, &SearchJobs::download_finished);
        QTest::mouseClick(first->download_button, Qt::LeftButton);
        QTest::mouseClick(second->download_button, Qt::LeftButton);
        DownloadQueue *queue = app_->download_queue;
        QCOMPARE(queue->count(), 2);
        QCOMPARE(queue->running_count(), 2);
        QCOMPARE(app_->search_jobs->download_ids().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 2, 120000);
        QVERIFY(done.at(0).first().toBool() && done.at(1).first().toBool());
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(queue->at(i).state, DownloadRecord::State::Completed);
            QCOMPARE(queue->at(i).url, cards.at(i)->address());
            QCOMPARE(cards.at(i)->status_label->text(), QStringLiteral("✅ Download completed successfully"));
            QCOMPARE(cards.at(i)->progress_bar->value(), 100);
        }
        QVERIFY(first->download_button->isEnabled() && second->download_button->isEnabled());
        QVERIFY(!tab()->search_cancel_btn->isEnabled());
        QCOMPARE(QDir(downloads_).entryList(QDir::Files).size(), 2);
    }

    // A card's row paused, cancelled or taken off the downloads list from
    // elsewhere, or cancelled with the tab's cancel: the card says so and is
    // free again; a paused row that resumes runs on to its end on the card.
    void card_follows_its_row_stopped_elsewhere_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        QTest::newRow("paused, then resumed") << QStringLiteral("pause") << QStringLiteral("✅ Download completed successfully");
        QTest::newRow("cancelled in the list") << QStringLiteral("cancel") << QStringLiteral("🛑 Download cancelled");
        QTest::newRow("taken off the list") << QStringLiteral("remove") << QStringLiteral("🛑 Download cancelled");
        QTest::newRow("the tab's cancel") << QStringLiteral("tab") << QStringLiteral("🛑 Download cancelled");
    }

    void card_follows_its_row_stopped_elsewhere()
    {
        QFETCH(QString, action);
        QFETCH(QString, status);
        // A clip that arrives in small pieces for a few seconds.
        static int made = 0;
        const QString path = QStringLiteral("/trickle/clip%1.mp4").arg(++made);
        ScriptedReply trickle;
        trickle.content_type = "video/mp4";
        trickle.chunk_size = 4096;
        trickle.chunk_delay_ms = 200;
        server_.serve_file(path, MediaFixture::instance().progressive_mp4(), trickle);
        search_for(server_.url(path).toString());
        QCOMPARE(tab()->cards().size(), 1);
        SearchResultCard *card = tab()->cards().first();
        SearchOptionsPanel *panel = fetch_qualities(card);
        QVERIFY(panel);

        QSignalSpy done(app_->search_jobs, &SearchJobs::download_finished);
        QTest::mouseClick(panel->download_button, Qt::LeftButton);
        DownloadQueue *queue = app_->download_queue;
        QCOMPARE(queue->count(), 1);
        const quint64 id = queue->at(0).id;
        QTRY_VERIFY_WITH_TIMEOUT(card->progress_bar->value() > 0, 30000);
        QVERIFY(card->progress_bar->value() < 100);
        QVERIFY(!panel->download_button->isEnabled());
        QVERIFY(tab()->search_cancel_btn->isEnabled());

        if (action == QLatin1String("pause")) {
            queue->pause(id);
            QCOMPARE(card->status_label->text(), lang().get("download_paused_status"));
            QVERIFY(panel->download_button->isEnabled());
            QVERIFY(!tab()->search_cancel_btn->isEnabled());
            QTest::qWait(700);
            QVERIFY(done.isEmpty());
            QCOMPARE(card->status_label->text(), lang().get("download_paused_status"));
            queue->resume(id);
            QVERIFY(!panel->download_button->isEnabled());
            QVERIFY(tab()->search_cancel_btn->isEnabled());
        } else if (action == QLatin1String("cancel")) {
            queue->cancel(id);
        } else if (action == QLatin1String("remove")) {
            queue->remove(id);
        } else {
            QTest::mouseClick(tab()->search_cancel_btn, Qt::LeftButton);
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 60000);
        const bool completed = status.startsWith(u'✅');
        QCOMPARE(done.first().first().toBool(), completed);
        QCOMPARE(card->status_label->text(), status);
        QCOMPARE(tab()->search_status_lbl->text(), status);
        QVERIFY(panel->download_button->isEnabled());
        QVERIFY(!tab()->search_cancel_btn->isEnabled());
        QVERIFY(app_->search_jobs->download_ids().isEmpty());
        if (completed) {
            QCOMPARE(card->progress_bar->value(), 100);
            QCOMPARE(QDir(downloads_).entryList({QStringLiteral("*.mp4")}, QDir::Files).size(), 1);
        } else {
            QVERIFY(card->progress_bar->value() < 100);
        }
        // Nothing comes after the end.
        QTest::qWait(300);
        QCOMPARE(done.size(), 1);
    }

    void type_moves_together_across_cards()
    {
        search_for(media_url("feed.rss"));
        const QList<SearchResultCard *> cards = tab()->cards();
        QCOMPARE(cards.size(), 2);
        SearchOptionsPanel *first = fetch_qualities(cards.at(0));
        SearchOptionsPanel *second = fetch_qualities(cards.at(1));
        QVERIFY(first && second);
        QVERIFY(first->video_combo && second->video_combo);
        QTest::mouseClick(second->audio_only_radio, Qt::LeftButton);
        QVERIFY(first->audio_only_radio->isChecked());
        QVERIFY(!first->video_combo->isEnabled());
        QVERIFY(!second->video_combo->isEnabled());
        QCOMPARE(app_->search_jobs->search_download_type, QStringLiteral("audio_only"));
        QTest::mouseClick(first->video_audio_radio, Qt::LeftButton);
        QVERIFY(second->video_audio_radio->isChecked());
        QVERIFY(second->video_combo->isEnabled());
        // Each card's chosen id is the one its own box shows.
        QCOMPARE(first->selected_video_id(), first->boxes().video_id);
        QVERIFY(!first->selected_video_id().isEmpty());
    }

    // "Play Video" on a result: with ffplay beside ffmpeg it is the player,
    // fed by yt-dlp through a pipe; the buttons come back when it closes.
    void play_video_in_ffplay()
    {
        qputenv("SDL_VIDEODRIVER", "dummy");
        qputenv("SDL_AUDIODRIVER", "dummy");
        QString ffplay;
        ORVEX_FIND_TOOL(ffplay, "ffplay");
        search_for(media_url("page.html"));
        SearchOptionsPanel *panel = fetch_qualities(tab()->cards().first());
        QVERIFY(panel);
        QTest::mouseClick(panel->play_video_button, Qt::LeftButton);
        QVERIFY(!panel->play_video_button->isEnabled());
        QCOMPARE(tab()->search_status_lbl->text(), QStringLiteral("✅ Playing video..."));
        QTRY_COMPARE_WITH_TIMEOUT(ChildProcesses::instance().process_ids(QStringLiteral("player")).size(), 2, 10000);
        // The 3 s clip plays to its end and ffplay closes by itself.
        QTRY_COMPARE_WITH_TIMEOUT(tab()->search_status_lbl->text(), QStringLiteral("✅ Playback finished"), 30000);
        QVERIFY(panel->play_video_button->isEnabled());
        QVERIFY(panel->download_button->isEnabled());
        QTRY_VERIFY(ChildProcesses::instance().process_ids(QStringLiteral("player")).isEmpty());
    }

    void copy_link()
    {
        search_for(media_url("page.html"));
        SearchOptionsPanel *panel = fetch_qualities(tab()->cards().first());
        QVERIFY(panel);
        QTest::mouseClick(panel->copy_button, Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), media_url("page.html"));
        QCOMPARE(tab()->search_status_lbl->text(), QStringLiteral("✅ Link copied to clipboard"));
    }

    // A second search while the first still runs ends the first: only the
    // newest search's cards are shown.
    void new_search_replaces_the_running_one()
    {
        const QString log = scratch_.filePath(QStringLiteral("replaced.log"));
        app_->ytdlp_exec_path = StandIn::write_script(
            scratch_.path(), QStringLiteral("yt-dlp-slow-first"),
            "for last; do :; done\n"
            "case \"$last\" in *slow*) echo started >> '" + log.toUtf8() + "'; sleep 30;"
            " echo '{\"entries\":[{\"title\":\"Late\",\"url\":\"http://127.0.0.1:9/late\"}]}'; exit 0;; esac\n"
            "echo '{\"entries\":[{\"title\":\"One\",\"url\":\"http://127.0.0.1:9/1\"},null,"
            "{\"title\":\"Two\",\"url\":\"http://127.0.0.1:9/2\"}]}'\n");
        tab()->search_entry->setText(QStringLiteral("slow words"));
        QTest::mouseClick(tab()->search_btn, Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(log));
        QTRY_COMPARE(ChildProcesses::instance().process_ids(QStringLiteral("search")).size(), 1);
        const QList<qint64> first = ChildProcesses::instance().process_ids(QStringLiteral("search"));
        // Enter while the search button is off still searches.
        QVERIFY(!tab()->search_btn->isEnabled());
        tab()->search_entry->setText(QStringLiteral("fast words"));
        QSignalSpy shown(tab(), &SearchTab::cards_shown);
        QTest::keyClick(tab()->search_entry, Qt::Key_Return);
        QVERIFY(shown.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(first.first()), 2000);
        QCOMPARE(tab()->cards().size(), 2);
        QCOMPARE(tab()->cards().at(0)->title_label->text(), QStringLiteral("One"));
        // The null entry counts, but gets no card.
        QCOMPARE(tab()->search_status_lbl->text(), QStringLiteral("✅ Found \u20683\u2069 results from \u2068YouTube\u2069"));
        QTest::qWait(500);
        QCOMPARE(tab()->cards().size(), 2);
    }

    // A new search clears the cards of the last one at once, also those whose
    // quality listing still runs: their children are ended in the background,
    // never waited for, and none is left behind.
    void new_search_over_running_listings_is_prompt()
    {
        constexpr int card_count = 12;
        QByteArray entries;
        for (int i = 0; i < card_count; ++i)
            entries += (i ? "," : "") + QByteArrayLiteral("{\"title\":\"Result ") + QByteArray::number(i) +
                       "\",\"url\":\"http://127.0.0.1:9/" + QByteArray::number(i) + "\"}";
        // The listing ("-F") of a result never ends by itself, holds a child of
        // its own, and both take their time to go: they ignore the request to end.
        app_->ytdlp_exec_path = StandIn::write_script(scratch_.path(), QStringLiteral("yt-dlp-listing-hangs"),
                                                      "case \" $* \" in *\" -F \"*) trap '' TERM; sleep 60 & wait;; esac\n"
                                                      "echo '{\"entries\":[" + entries + "]}'\n");
        search_for(QStringLiteral("words"));
        QCOMPARE(tab()->cards().size(), card_count);
        for (SearchResultCard *card : tab()->cards())
            QTest::mouseClick(card->fetch_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ChildProcesses::instance().process_ids(QStringLiteral("search")).size(), card_count,
                                  20000);
        QList<qint64> left;
        for (qint64 pid : ChildProcesses::instance().process_ids(QStringLiteral("search"))) {
            QTRY_VERIFY(StandIn::command_line(pid).contains(QStringLiteral("-F")));
            QTRY_COMPARE(children_of(pid).size(), 1);
            left << pid << children_of(pid);
        }

        QSignalSpy shown(tab(), &SearchTab::cards_shown);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(tab()->search_btn, Qt::LeftButton);
        // The old cards go now, with their listings.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 teardown_ms = clock.elapsed();
        QVERIFY(tab()->cards().isEmpty());
        // Nothing waited for the listings to end: they are still on their way out.
        for (qint64 pid : std::as_const(left))
            QVERIFY2(StandIn::process_alive(pid), qPrintable(QStringLiteral("%1 was waited for").arg(pid)));
        QVERIFY2(teardown_ms < 1000, qPrintable(QStringLiteral("the old cards took %1 ms to go").arg(teardown_ms)));
        QVERIFY(shown.wait(20000));
        QCOMPARE(tab()->cards().size(), card_count);
        for (qint64 pid : std::as_const(left))
            QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(ChildProcesses::instance().process_ids(QStringLiteral("search")).isEmpty(), 3000);
    }

    void search_that_hangs_is_stopped_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ar") << QStringLiteral("ar");
    }

    // A search that never answers is stopped after its time-out, with a word why.
    void search_that_hangs_is_stopped()
    {
        QFETCH(QString, language);
        lang().set_current_language(language);
        app_->ytdlp_exec_path =
            StandIn::write_script(scratch_.path(), QStringLiteral("yt-dlp-never-answers"), "sleep 60 & wait\n");
        tab()->search_run()->set_timeout(400);
        tab()->search_entry->setText(QStringLiteral("words"));
        QTest::mouseClick(tab()->search_btn, Qt::LeftButton);
        QTRY_COMPARE(ChildProcesses::instance().process_ids(QStringLiteral("search")).size(), 1);
        const qint64 pid = ChildProcesses::instance().process_ids(QStringLiteral("search")).first();
        QTRY_VERIFY_WITH_TIMEOUT(!tab()->search_running(), 5000);
        const Catalogue::Entry *error = Catalogue::builtin().find(u"search_error");
        const Catalogue::Entry *timeout = Catalogue::builtin().find(u"search_timeout");
        QVERIFY(error && timeout);
        const bool ar = language == QLatin1String("ar");
        QCOMPARE(tab()->search_status_lbl->text(),
                 (ar ? error->ar : error->en) + QStringLiteral(": ") + (ar ? timeout->ar : timeout->en));
        QVERIFY(tab()->search_btn->isEnabled());
        QVERIFY(tab()->cards().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
    }

    void search_error_shows_in_the_status_line()
    {
        tab()->search_entry->setText(media_url("no-such-page.html"));
        QTest::mouseClick(tab()->search_btn, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!tab()->search_running(), 60000);
        QVERIFY(tab()->cards().isEmpty());
        QVERIFY2(tab()->search_status_lbl->text().startsWith(QStringLiteral("❌ Search error: ")),
                 qPrintable(tab()->search_status_lbl->text()));
        QVERIFY(tab()->search_btn->isEnabled());
    }

    // Closing the window ends the programs it started.
    void closing_ends_running_children()
    {
        app_->ytdlp_exec_path =
            StandIn::write_script(scratch_.path(), QStringLiteral("yt-dlp-sleeps"), "exec sleep 60\n");
        tab()->search_entry->setText(QStringLiteral("anything"));
        QTest::mouseClick(tab()->search_btn, Qt::LeftButton);
        QTRY_COMPARE(ChildProcesses::instance().process_ids(QStringLiteral("search")).size(), 1);
        const qint64 pid = ChildProcesses::instance().process_ids(QStringLiteral("search")).first();
        QTRY_VERIFY(StandIn::process_alive(pid));
        window_->close();
        QTRY_VERIFY_WITH_TIMEOUT(!StandIn::process_alive(pid), 3000);
    }

    // Each label stands before its box as the window is read ("Results count:
    // [box] Platform: [box]" from the left in English, from the right when
    // mirrored), and the search text starts at the reading edge.
    void options_read_label_then_box_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }

    void options_read_label_then_box()
    {
        QFETCH(Qt::LayoutDirection, direction);
        window_->setLayoutDirection(direction);
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QApplication::processEvents();
        // Where a widget starts, counted from the edge where reading starts.
        auto reading_start = [&](QWidget *widget) {
            const QRect box(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
            return direction == Qt::LeftToRight ? box.left() : window_->width() - 1 - box.right();
        };
        const QList<QWidget *> in_order{tab()->search_count_label, tab()->search_count_combo,
                                        tab()->search_platform_label, tab()->search_platform_combo};
        for (qsizetype i = 1; i < in_order.size(); ++i)
            QVERIFY2(reading_start(in_order[i - 1]) < reading_start(in_order[i]),
                     qPrintable(in_order[i - 1]->objectName() + QStringLiteral(" after ") + in_order[i]->objectName()));
        QCOMPARE(tab()->search_count_label->buddy(), tab()->search_count_combo);
        QCOMPARE(tab()->search_platform_label->buddy(), tab()->search_platform_combo);

        const Qt::Alignment shown = QStyle::visualAlignment(tab()->search_entry->layoutDirection(),
                                                            tab()->search_entry->alignment())
                                    & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter);
        QCOMPARE(shown, direction == Qt::LeftToRight ? Qt::AlignLeft : Qt::AlignRight);
    }

    void language_switch_resets_the_status_line()
    {
        tab()->search_status_lbl->setText(QStringLiteral("anything"));
        lang().set_current_language(QStringLiteral("ar"));
        lang().update_all_widgets();
        app_->update_ui_texts();
        QCOMPARE(tab()->search_status_lbl->text(), lang().get("status_ready_search"));
        QVERIFY(tab()->search_status_lbl->text().contains(Catalogue::builtin().find(u"status_ready_search")->ar));
        QCOMPARE(tab()->search_entry->placeholderText(), lang().get("search_placeholder"));
        QVERIFY(tab()->search_path_lbl->text().startsWith(lang().get("download_path")));
    }
};

QTEST_MAIN(TestSearchTab)
#include "tst_search_tab.moc"
