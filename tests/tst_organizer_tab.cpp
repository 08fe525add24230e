// The organizer sub-tab as a user meets it: the folder counts it opens with,
// each tool's report in the results box (duplicates listed ten at a time with
// the total over all), the folder chooser that changes the download folder of
// the whole window, and the folder line after a language switch.

#include "StandIn.h"
#include "TestEnvironment.h"

#include "app/AppPaths.h"
#include "app/ProcessRunner.h"
#include "app/YouTubeDownloaderApp.h"
#include "download/ByteFormat.h"
#include "download/DownloadTab.h"
#include "extras/FolderCounts.h"
#include "extras/OrganizerTab.h"
#include "extras/OrganizerText.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;

namespace {

constexpr int generous_ms = 30000;

bool write(const QString &root, const QString &relative, const QByteArray &bytes)
{
    const QString path = QDir(root).filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray content(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(generator.generate() & 0xff);
    return bytes;
}

// Answers the folder chooser a test provokes: notes its title and where it
// opened, then picks `folder` (or cancels when it is empty).
class FolderChooserAnswerer : public QObject
{
public:
    explicit FolderChooserAnswerer(const QString &folder)
        : folder_(folder)
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, &FolderChooserAnswerer::poll);
        timer_.start();
    }

    int seen = 0;
    QString title;
    QString directory;

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        ++seen;
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        if (folder_.isEmpty()) {
            dialog->reject();
            return;
        }
        // The folder shown, with nothing typed or picked in it, is the one
        // chosen. (Picking it by name from its parent races the dialog's
        // listing of the parent and where the focus is.)
        dialog->setDirectory(folder_);
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->clear();
        static_cast<QDialog *>(dialog)->accept();
    }

    QString folder_;
    QTimer timer_;
};

} // namespace

class TestOrganizerTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<QMainWindow> window_;
    YouTubeDownloaderApp *app_ = nullptr;
    std::unique_ptr<QTemporaryDir> tree_;

    OrganizerTab *tab() const { return app_->organizer_tab; }
    QString results() const { return tab()->organizer_results_text->toPlainText(); }

    void open_window()
    {
        window_ = std::make_unique<QMainWindow>();
        app_ = new YouTubeDownloaderApp(window_.get());
        window_->show();
        app_->notebook->setCurrentWidget(app_->plugins_tab);
        app_->plugins_notebook->setCurrentWidget(tab());
    }

    // Makes `folder` the download folder and waits for its counts.
    void use_folder(const QString &folder)
    {
        app_->set_download_directory(folder);
        tab()->update_organizer_stats();
        wait_for_counts();
    }

    // The results box shows the folder counts of the download folder.
    void wait_for_counts()
    {
        QTRY_COMPARE_WITH_TIMEOUT(tab()->running(), 0, generous_ms);
        QCOMPARE(results(), OrganizerText::folder_counts(FolderCounts::count(app_->download_directory)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        lang().set_current_language(u"en"_s);
    }

    void init()
    {
        AppPaths::set_script_dir(test::TestEnvironment::make_program_dir());
        tree_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tree_->isValid());
    }

    void cleanup()
    {
        window_.reset();
        app_ = nullptr;
        tree_.reset();
        lang().set_current_language(u"en"_s);
    }

    // The box opens with the welcome and, once the walk is done, the counts
    // of the download folder; the folder line names it.
    void opens_with_the_folder_counts()
    {
        open_window();
        QCOMPARE(tab()->organizer_info_label->text(), OrganizerText::current_folder_line(app_->download_directory));
        QTRY_COMPARE_WITH_TIMEOUT(tab()->running(), 0, generous_ms);
        const QString start = u"Welcome to File Organizer!\n\n"_s
                              + OrganizerText::current_folder_line(app_->download_directory) + u"\nFolder count: "_s;
        QVERIFY2(results().startsWith(start), qPrintable(results()));
        QVERIFY(results().endsWith(u"\n\nUse the tools above to organize your files."_s));
    }

    // Each tool appends its report and leaves the window answering meanwhile.
    void tools_report_in_the_results_box()
    {
        qint64 wasted = 0;
        for (int i = 0; i < 12; ++i) {
            const QByteArray bytes = content(2000 + 1000 * i, quint32(i + 1));
            QVERIFY(write(tree_->path(), u"dups/%1a.mp4"_s.arg(i, 2, 10, QLatin1Char('0')), bytes));
            QVERIFY(write(tree_->path(), u"dups/%1b.mp4"_s.arg(i, 2, 10, QLatin1Char('0')), bytes));
            wasted += bytes.size();
        }
        QByteArray trap = content(40000, 77);
        QVERIFY(write(tree_->path(), u"trap1.mkv"_s, trap));
        trap[30000] = char(trap[30000] ^ 0x01);
        QVERIFY(write(tree_->path(), u"trap2.mkv"_s, trap));
        QVERIFY(write(tree_->path(), u"talk.srt"_s, "1"));
        QVERIFY(QDir(tree_->path()).mkpath(u"empty/inner"_s));
        open_window();
        use_folder(tree_->path());

        QTest::mouseClick(tab()->duplicates_button, Qt::LeftButton);
        QVERIFY(results().endsWith(u"\n\n⏳ Searching for duplicate files...\n"_s));
        QTRY_VERIFY_WITH_TIMEOUT(results().contains(u"Total wasted space"_s), generous_ms);
        QVERIFY(results().contains(u"✅ Found 12 duplicate files\n\nOriginal: "_s));
        QVERIFY(results().contains(u"\n... and 2 more files\n\n"_s));
        QVERIFY(results().endsWith(u"💾 Total wasted space: "_s + TextFormat::isolate(ByteFormat::format_bytes(wasted))
                                   + u'\n'));
        QVERIFY(!results().contains(u"trap"_s));

        QTest::mouseClick(tab()->organize_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(results().contains(u"✅ Files organized successfully!"_s), generous_ms);
        QVERIFY(results().contains(u"\n⏳ Organizing files...\n✅ Files organized successfully!\n\n📹 video: 2\n"_s));
        QVERIFY(QFileInfo::exists(QDir(tree_->path()).filePath(u"Subtitles/talk.srt"_s)));

        QTest::mouseClick(tab()->clean_button, Qt::LeftButton);
        // empty, empty/inner, Audio, Thumbnails and Other.
        QTRY_VERIFY_WITH_TIMEOUT(results().endsWith(u"\n⏳ Cleaning empty folders...\n✅ Deleted 5 empty folders\n"_s),
                                 generous_ms);

        QTest::mouseClick(tab()->statistics_button, Qt::LeftButton);
        QVERIFY(results().endsWith(u"\n⏳ Calculating statistics...\n"_s));
        QTRY_VERIFY_WITH_TIMEOUT(results().startsWith(u"📊 File Statistics:\n\n📁 Total files: 27\n"_s), generous_ms);
    }

    // A run that fails (here: "Videos" is a file) says so in the language in
    // use, with the error, and leaves the files where they were.
    void failed_organize_shows_the_error_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("english") << u"en"_s;
        QTest::newRow("arabic") << u"ar"_s;
    }

    void failed_organize_shows_the_error()
    {
        QFETCH(QString, language);
        QVERIFY(write(tree_->path(), u"Videos"_s, "not a folder"));
        QVERIFY(write(tree_->path(), u"clip.mp4"_s, "v"));
        open_window();
        use_folder(tree_->path());
        lang().set_current_language(language);
        QTest::mouseClick(tab()->organize_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(tab()->running(), 0, generous_ms);
        const QString error = u"Not a folder of its own: "_s + QDir(tree_->path()).filePath(u"Videos"_s);
        const QString reported = TextFormat::fill(lang().get(u"organize_failed"_s),
                                                  {{u"error"_s, TextFormat::isolate(error)}});
        QVERIFY2(results().endsWith(u"your files.\n\n"_s + lang().get(u"organizing_files"_s) + u'\n' + reported
                                    + u'\n'),
                 qPrintable(results()));
        QVERIFY(!results().endsWith(lang().get(u"organizing_files"_s) + u'\n'));
        QVERIFY(reported.startsWith(u"❌ "_s));
        QVERIFY(QFileInfo::exists(QDir(tree_->path()).filePath(u"clip.mp4"_s)));
    }

    // With the download folder at the program folder (its start value), the
    // program's yt-dlp and the players beside its FFmpeg stay, and so does
    // every file of a download running meanwhile; once that download has
    // ended, its files are sorted like any other.
    void organize_leaves_the_program_and_running_downloads()
    {
        const QString program = AppPaths::get_script_dir();
        QVERIFY(!test::StandIn::write_script(program, u"yt-dlp"_s, "echo 2099.01.01\n").isEmpty());
        QVERIFY(write(program, u"ffplay"_s, "player"));
        QVERIFY(write(program, u"clip.mp4"_s, "v"));
        QVERIFY(write(program, u"Movie.f137.mp4"_s, "stream"));
        QVERIFY(write(program, u"Movie.webp"_s, "picture"));
        open_window();
        QCOMPARE(QFileInfo(app_->download_directory), QFileInfo(program));
        QCOMPARE(QFileInfo(app_->ytdlp_exec_path), QFileInfo(QDir(program).filePath(u"yt-dlp"_s)));
        QTRY_COMPARE_WITH_TIMEOUT(tab()->running(), 0, generous_ms);

        // A download of this program, writing its first stream.
        const QString download = test::StandIn::write_script(
            tree_->path(), u"bin/yt-dlp"_s,
            "echo '[download] Destination: " + QFile::encodeName(QDir(program).filePath(u"Movie.f137.mp4"_s))
                + "'\nexec sleep 30\n");
        ProcessRunner runner;
        QSignalSpy named(&runner, &ProcessRunner::line);
        runner.start(download, {});
        QVERIFY(named.wait(10000));

        QTest::mouseClick(tab()->organize_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(results().contains(u"✅ Files organized successfully!"_s), generous_ms);
        const QDir dir(program);
        QVERIFY(dir.exists(u"Videos/clip.mp4"_s));
        for (const char *name : {"yt-dlp", "ffplay", "Movie.f137.mp4", "Movie.webp"})
            QVERIFY2(dir.exists(QLatin1String(name)), name);
        QVERIFY(QFileInfo(AppPaths::get_ffmpeg_bin_dir()).isDir());

        QSignalSpy ended(&runner, &ProcessRunner::finished);
        runner.kill();
        QVERIFY(ended.wait(10000));
        QTest::mouseClick(tab()->organize_button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(results().contains(u"📹 video: 1\n🎵 audio: 0\n📝 Subtitles: 0\n🖼️ Thumbnails: 1\n"_s),
                                 generous_ms);
        QVERIFY(dir.exists(u"Videos/Movie.f137.mp4"_s));
        QVERIFY(dir.exists(u"Thumbnails/Movie.webp"_s));
        QVERIFY(dir.exists(u"yt-dlp"_s));
    }

    // The chooser opens at the download folder; the folder picked becomes the
    // download folder of the whole window, and its counts fill the box.
    void change_folder_changes_the_download_folder()
    {
        QVERIFY(write(tree_->path(), u"a/one.mp4"_s, "1"));
        QTemporaryDir first;
        open_window();
        use_folder(first.path());
        const QString before = app_->download_directory;
        {
            FolderChooserAnswerer cancel{QString()};
            QTest::mouseClick(tab()->change_folder_button, Qt::LeftButton);
            QCOMPARE(cancel.seen, 1);
            QCOMPARE(cancel.title, u"اختر مجلداً للتنظيم"_s);
            QCOMPARE(QFileInfo(cancel.directory), QFileInfo(before));
        }
        QCOMPARE(app_->download_directory, before);

        FolderChooserAnswerer chooser(tree_->path());
        QTest::mouseClick(tab()->change_folder_button, Qt::LeftButton);
        QCOMPARE(chooser.seen, 1);
        QCOMPARE(QFileInfo(app_->download_directory), QFileInfo(tree_->path()));
        QVERIFY(app_->download_tab->dir_label->text().contains(QDir::toNativeSeparators(app_->download_directory))
                || app_->download_tab->dir_label->text().contains(app_->download_directory));
        QCOMPARE(tab()->organizer_info_label->text(), OrganizerText::current_folder_line(app_->download_directory));
        wait_for_counts();
        QVERIFY(results().contains(u"Folder count: 1\nFile count: 1\n"_s));
    }

    // The folder line follows a language switch, and a folder change made on the Download tab.
    void folder_line_follows_language_and_folder()
    {
        open_window();
        QTRY_COMPARE_WITH_TIMEOUT(tab()->running(), 0, generous_ms);
        app_->toggle_language();
        QCOMPARE(lang().current_language(), u"ar"_s);
        QVERIFY(tab()->organizer_info_label->text().startsWith(u"المجلد الحالي: "_s));
        QCOMPARE(tab()->organize_button->text(), TextFormat::caption(lang().get(u"organize_by_type"_s)));
        app_->set_download_directory(tree_->path());
        QCOMPARE(tab()->organizer_info_label->text(), OrganizerText::current_folder_line(tree_->path()));
    }
};

QTEST_MAIN(TestOrganizerTab)
#include "tst_organizer_tab.moc"
