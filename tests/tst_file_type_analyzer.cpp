#include "TestEnvironment.h"

#include "download/FileTypeAnalyzer.h"
#include "i18n/LanguageManager.h"

#include <QSet>
#include <QTest>

using namespace orvex;

namespace {
const QString unknown_description = QStringLiteral("Unknown (will be treated as media)");
const QString arabic_tail = QStringLiteral(".\n\nهل أنت متأكد من تنزيل هذا الملف؟\n\nسيتم تنزيل الملف بصيغته الأصلية.");
}

class TestFileTypeAnalyzer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { test::TestEnvironment::isolate(); }
    void cleanup() { lang().set_current_language(QStringLiteral("ar")); }

    void classifies_addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("warn");

        const auto row = [](const char *name, const char *url, const char *category, const QString &description,
                            const char *method, bool warn) {
            QTest::newRow(name) << QString::fromUtf8(url) << QString::fromLatin1(category) << description
                                << QString::fromLatin1(method) << warn;
        };
        const QString media = QStringLiteral("Media");

        // Media sites: the domain decides, whatever the path says.
        row("media site page", "https://www.youtube.com/watch?v=abc", "media", media, "yt-dlp", false);
        row("media site, file-like path", "https://youtu.be/clip/setup.exe", "media", media, "yt-dlp", false);
        row("media site in capitals, blanks around", "  https://M.YouTube.COM/watch?v=1  ", "media", media,
            "yt-dlp", false);
        row("unlisted host, media domain in the query", "https://example.org/r?to=https://vimeo.com/1/a.zip",
            "media", media, "yt-dlp", false);
        row("unlisted host, media domain in the path", "https://example.org/vimeo.com/file.pdf", "media", media,
            "yt-dlp", false);
        row("longer host name containing a domain", "https://video.facebook.com.example.org/a.exe", "media", media,
            "yt-dlp", false);
        // The three domains that are media sites but not yt-dlp sites.
        row("embed domain without a marker", "https://www.youtube-nocookie.com/embed/abc", "media", media, "yt-dlp",
            false);
        row("embed domain with a marker goes direct", "https://www.youtube-nocookie.com/embed/abc.mp4", "media",
            media, "direct", false);
        row("content-delivery domain with a marker", "https://v16.tiktokcdn.com/x/video.mp4?sig=1", "media", media,
            "direct", false);
        row("clips domain matches through the main domain", "https://clips.twitch.tv/x/video.mp4", "media", media,
            "yt-dlp", false);
        row("X", "https://x.com/someone/status/1", "media", media, "yt-dlp", false);
        row("X in a query", "https://example.org/share?u=https://x.com/a/file.zip", "media", media, "yt-dlp",
            false);
        // Hosts that merely end in "x.com" are not X.
        row("dropbox executable keeps its warning", "https://www.dropbox.com/s/abc/setup.exe?dl=1", "executable",
            QStringLiteral("Executable (.exe)"), "direct", true);
        row("netflix.com is no media site", "https://help.netflix.com/guide.pdf", "document",
            QStringLiteral("Document (.pdf)"), "direct", true);

        // Direct links by extension.
        row("direct mp4 in capitals with a query", "https://files.example.org/a/video.MP4?token=1", "media",
            QStringLiteral("Media (.mp4)"), "direct", false);
        row("webm is media but not a direct marker", "https://files.example.org/clip.webm", "media",
            QStringLiteral("Media (.webm)"), "yt-dlp", false);
        row("m4a is media but not a direct marker", "https://files.example.org/song.m4a", "media",
            QStringLiteral("Media (.m4a)"), "yt-dlp", false);
        row("flac is a direct marker", "https://files.example.org/song.flac", "media",
            QStringLiteral("Media (.flac)"), "direct", false);
        row("executable", "https://files.example.org/setup.exe", "executable", QStringLiteral("Executable (.exe)"),
            "direct", true);
        row("android package", "https://files.example.org/app.apk", "executable",
            QStringLiteral("Executable (.apk)"), "direct", true);
        row("image: no warning due", "https://files.example.org/photo.png", "image", QStringLiteral("Image (.png)"),
            "direct", false);
        row("svg image", "https://files.example.org/logo.svg", "image", QStringLiteral("Image (.svg)"), "direct",
            false);
        row("last extension of a double one", "https://files.example.org/backup.tar.gz", "archive",
            QStringLiteral("Archive (.gz)"), "direct", true);
        row("7z without a scheme", "files.example.org/pack.7z", "archive", QStringLiteral("Archive (.7z)"), "direct",
            true);
        row("document with a fragment", "https://files.example.org/report.PDF#page=2", "document",
            QStringLiteral("Document (.pdf)"), "direct", true);
        row("parameters after a semicolon", "https://files.example.org/file.zip;jsessionid=1", "archive",
            QStringLiteral("Archive (.zip)"), "direct", true);

        // Nothing recognised.
        row("no extension, no listed domain", "https://example.org/watch/123", "media", unknown_description,
            "yt-dlp", false);
        row("extension only in the query", "https://example.org/get?file=setup.exe", "media", unknown_description,
            "yt-dlp", false);
        row("dot only in a folder name", "https://example.org/v1.2/stream", "media", unknown_description, "yt-dlp",
            false);
        row("leading dot is no extension", "https://example.org/.profile", "media", unknown_description, "yt-dlp",
            false);
        row("unknown extension", "https://example.org/page.html", "media", unknown_description, "yt-dlp", false);
        row("marker anywhere makes it direct", "https://example.org/a.mp4/play", "media", unknown_description,
            "direct", false);
        row("host only", "https://example.org", "media", unknown_description, "yt-dlp", false);
        row("empty", "", "media", unknown_description, "yt-dlp", false);
    }

    void classifies_addresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, category);
        QFETCH(QString, description);
        QFETCH(QString, method);
        QFETCH(bool, warn);
        const auto [got_category, got_description] = FileTypeAnalyzer::get_file_category(url);
        QCOMPARE(got_category, category);
        QCOMPARE(got_description, description);
        QCOMPARE(FileTypeAnalyzer::get_download_method(url), method);
        QCOMPARE(FileTypeAnalyzer::should_warn_before_download(url), warn);
    }

    void domain_tables()
    {
        const QStringList &media = FileTypeAnalyzer::media_site_domains();
        const QStringList &ytdlp = FileTypeAnalyzer::ytdlp_site_domains();
        QCOMPARE(media.size(), 24);
        QCOMPARE(ytdlp.size(), 21);
        QCOMPARE(QSet<QString>(media.begin(), media.end()).size(), 24);
        QSet<QString> only_media(media.begin(), media.end());
        only_media.subtract(QSet<QString>(ytdlp.begin(), ytdlp.end()));
        QCOMPARE(only_media, (QSet<QString>{QStringLiteral("youtube-nocookie.com"), QStringLiteral("tiktokcdn.com"),
                                            QStringLiteral("clips.twitch.tv")}));
        for (const QString &domain : ytdlp)
            QVERIFY2(media.contains(domain), qPrintable(domain));
        for (const QString &domain : media)
            QCOMPARE(domain, domain.toLower());
    }

    // Every listed domain, as the host of a page, is a media page; the yt-dlp ones
    // keep a page with a direct marker on yt-dlp.
    void every_domain_is_a_media_site_data()
    {
        QTest::addColumn<QString>("domain");
        for (const QString &domain : FileTypeAnalyzer::media_site_domains())
            QTest::newRow(qPrintable(domain)) << domain;
    }

    void every_domain_is_a_media_site()
    {
        QFETCH(QString, domain);
        QString host = domain;
        if (host.startsWith(QLatin1String("//")))
            host.remove(0, 2);
        const QString page = QStringLiteral("https://") + host + QStringLiteral("/some/page/clip.mp4");
        QCOMPARE(FileTypeAnalyzer::get_file_category(page),
                 std::make_pair(QStringLiteral("media"), QStringLiteral("Media")));
        const bool ytdlp_site = FileTypeAnalyzer::get_download_method(page) == QLatin1String("yt-dlp");
        // clips.twitch.tv reaches yt-dlp through twitch.tv.
        QCOMPARE(ytdlp_site, domain != QLatin1String("youtube-nocookie.com") && domain != QLatin1String("tiktokcdn.com"));
    }

    void warning_messages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");

        const QString en_tail = QStringLiteral("\n\nAre you sure you want to download this file?\n\n"
                                               "The file will be downloaded in its original format.");
        QTest::newRow("archive, English")
            << "en" << "archive" << "Archive (.zip)"
            << QStringLiteral("⚠️ Warning: This link points to an archive file (Archive (.zip)).\n\n"
                              "The file may contain:\n• Malware\n• Viruses\n• Dangerous files")
                   + en_tail;
        QTest::newRow("executable, English")
            << "en" << "executable" << "Executable (.exe)"
            << QStringLiteral("⚠️ Warning: This link points to an executable file (Executable (.exe)).\n\n"
                              "Note:\n• It may be a program\n• It may contain viruses\n• Check the source")
                   + en_tail;
        QTest::newRow("program, English")
            << "en" << "program" << "Executable (.msi)"
            << QStringLiteral("⚠️ Warning: This link points to a program (Executable (.msi)).\n\n"
                              "Make sure:\n• The source is trusted\n• Read reviews\n• Scan with antivirus")
                   + en_tail;
        QTest::newRow("document, English")
            << "en" << "document" << "Document (.docx)"
            << QStringLiteral("⚠️ Warning: This link points to a document (Document (.docx)).\n\n"
                              "Note:\n• It may contain harmful macros\n• Check the source")
                   + en_tail;
        QTest::newRow("image, English")
            << "en" << "image" << "Image (.png)"
            << QStringLiteral("⚠️ Warning: This link points to an image (Image (.png)).\n\n"
                              "Do you want to download this file?\n\n"
                              "The file will be downloaded in its original format.");
        QTest::newRow("archive, Arabic")
            << "ar" << "archive" << "Archive (.rar)"
            << QStringLiteral("⚠️ تحذير: هذا الرابط يشير إلى ملف مضغوط (Archive (.rar)).\n\n"
                              "قد يحتوي الملف على:\n• برمجيات خبيثة\n• فيروسات\n• ملفات خطيرة\n\n"
                              "هل أنت متأكد من تنزيل هذا الملف؟\n\nسيتم تنزيل الملف بصيغته الأصلية.");
        const QString media_text = QStringLiteral("⚠️ تحذير: هذا الرابط يشير إلى Media (.mp4)") + arabic_tail;
        QTest::newRow("media, English interface: still Arabic") << "en" << "media" << "Media (.mp4)" << media_text;
        QTest::newRow("media, Arabic interface") << "ar" << "media" << "Media (.mp4)" << media_text;
        QTest::newRow("category without a text")
            << "en" << "video" << "Unknown (will be treated as media)"
            << QStringLiteral("⚠️ تحذير: هذا الرابط يشير إلى Unknown (will be treated as media)") + arabic_tail;
    }

    void warning_messages()
    {
        QFETCH(QString, language);
        QFETCH(QString, category);
        QFETCH(QString, description);
        QFETCH(QString, expected);
        lang().set_current_language(language);
        QCOMPARE(FileTypeAnalyzer::get_warning_message(category, description), expected);
    }

    // A description holding braces is written as it is, not read as a placeholder.
    void description_is_not_a_template()
    {
        lang().set_current_language(QStringLiteral("en"));
        const QString text =
            FileTypeAnalyzer::get_warning_message(QStringLiteral("image"), QStringLiteral("Image ({description})"));
        QVERIFY(text.startsWith(QStringLiteral("⚠️ Warning: This link points to an image (Image ({description})).")));
    }
};

QTEST_GUILESS_MAIN(TestFileTypeAnalyzer)
#include "tst_file_type_analyzer.moc"
