// The preview of a file name pattern: the name yt-dlp itself gives a video's
// record under that pattern (checked against the real yt-dlp, offline, with
// the record loaded from a file), and the patterns the settings refuse.

#include "TestEnvironment.h"
#include "ToolRun.h"

#include "options/DownloadOptions.h"
#include "options/FileNameTemplate.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace orvex;
using namespace Qt::StringLiterals;

namespace {

// A record with the awkward parts of real ones: a title with every character
// a name may not hold, a line break and a time, a float duration, a list, an
// empty field, a name in Arabic.
QVariantMap awkward_record()
{
    return {
        {u"id"_s, u"aB3-x_9"_s},
        {u"title"_s, u"AC/DC: \"Live\" <1> | why? * 12:34\nsecond\tline\\end"_s},
        {u"ext"_s, u"mp4"_s},
        {u"uploader"_s, u"قناة الطبيعة"_s},
        {u"upload_date"_s, u"20230115"_s},
        {u"timestamp"_s, 1673784000},
        {u"duration"_s, 3725.5},
        {u"width"_s, 1280},
        {u"height"_s, 720},
        {u"view_count"_s, 1500},
        {u"description"_s, QString()},
        {u"tags"_s, QVariantList{u"sunset"_s, u"bay/hills"_s, u"time-lapse"_s}},
    };
}

QVariantMap with(QVariantMap record, const QString &key, const QVariant &value)
{
    record.insert(key, value);
    return record;
}

} // namespace

class TestFileNameTemplate : public QObject
{
    Q_OBJECT

    QString ytdlp_;
    QTemporaryDir work_;

    // yt-dlp's own name for `record` under `name_template`, or the reason it gave none.
    QString ytdlp_name(const QString &name_template, const QVariantMap &record, bool *ok)
    {
        QVariantMap info = record;
        // What yt-dlp needs to take the record for a video it could download.
        info.insert(u"url"_s, u"http://127.0.0.1:9/clip.mp4"_s);
        info.insert(u"extractor"_s, u"generic"_s);
        info.insert(u"extractor_key"_s, u"Generic"_s);
        info.insert(u"webpage_url"_s, u"http://127.0.0.1:9/watch"_s);
        const QString file = QDir(work_.path()).filePath(u"info.json"_s);
        QFile json(file);
        if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *ok = false;
            return u"cannot write "_s + file;
        }
        json.write(QJsonDocument(QJsonObject::fromVariantMap(info)).toJson());
        json.close();
        test::ToolRun::Options options;
        options.working_dir = work_.path();
        options.timeout_ms = 60000;
        const test::ToolRun::Result run = test::ToolRun::run(
            ytdlp_,
            {u"--ignore-config"_s, u"--no-warnings"_s, u"--load-info-json"_s, file, u"--skip-download"_s,
             u"--print"_s, u"filename"_s, u"-o"_s, name_template},
            options);
        *ok = run.finished && run.exit_code == 0;
        if (!*ok)
            return run.describe();
        QString name = QString::fromUtf8(run.out);
        if (name.endsWith(u'\n'))
            name.chop(1);
        return name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        ytdlp_ = test::ToolRun::find(u"yt-dlp"_s);
        QVERIFY(work_.isValid());
    }

    // The preview equals the name yt-dlp prints for the same record and pattern.
    void preview_is_ytdlps_name_data()
    {
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<QVariantMap>("record");
        const QVariantMap awkward = awkward_record();
        QTest::newRow("default, title with forbidden characters") << u"%(title)s.%(ext)s"_s << awkward;
        QTest::newRow("precision counts characters after the clean-up")
            << u"%(title).12s [%(id)s].%(ext)s"_s << with(awkward, u"title"_s, u"😀😀 A/B: next"_s);
        QTest::newRow("widths, left and right")
            << u"[%(id)-10s][%(id)10.3s][%(uploader)4s].%(ext)s"_s << awkward;
        QTest::newRow("missing and empty fields, defaults")
            << u"%(channel)s %(description)s %(channel|no channel)s %(like_count|0)s %(description|)s.%(ext)s"_s
            << awkward;
        QTest::newRow("numbers") << u"%(height)05d %(duration)d %(duration).1f %(view_count)+d %(height)s.%(ext)s"_s
                                 << awkward;
        QTest::newRow("number of a text field gives its default")
            << u"%(title)d %(uploader|none)05d.%(ext)s"_s << awkward;
        QTest::newRow("derived fields") << u"%(duration_string)s %(resolution)s %(autonumber)s.%(ext)s"_s << awkward;
        QTest::newRow("short duration, height only")
            << u"%(duration_string)s %(resolution)s.%(ext)s"_s
            << with(with(awkward, u"duration"_s, 59), u"width"_s, QVariant());
        QTest::newRow("dates") << u"%(upload_date>%Y-%m-%d)s %(timestamp>%d.%m.%y %H-%M)s %(title>%Y)s.%(ext)s"_s
                               << awkward;
        QTest::newRow("items of texts and lists")
            << u"%(title.0)s%(title.-1)s %(tags.1)s %(tags.7)s %(tags)l.%(ext)s"_s << awkward;
        QTest::newRow("alternatives and replacements")
            << u"%(channel,uploader)s %(uploader&yes|no)s %(channel&yes|no)s %(channel,creator|none)s.%(ext)s"_s
            << awkward;
        QTest::newRow("sums, sign and repr") << u"%(duration-25.5)d %(-height)d %(height+width)s %(id)r.%(ext)s"_s
                                             << awkward;
        QTest::newRow("percent signs and the pattern's own text")
            << u"100%% %%(title)s -%(id)s: 'x'.%(ext)s"_s << awkward;
        QTest::newRow("line breaks at the ends")
            << u"[%(title)s].%(ext)s"_s << with(awkward, u"title"_s, u"\n- Lead and trail -\n\n"_s);
        QTest::newRow("line breaks inside") << u"%(title)s.%(ext)s"_s << with(awkward, u"title"_s, u"a\n\n\nb\nc"_s);
        QTest::newRow("the sample record") << u"%(uploader)s - %(title)s [%(id)s] %(upload_date)s.%(ext)s"_s
                                           << FileNameTemplate::sample_info();
    }

    void preview_is_ytdlps_name()
    {
        QFETCH(QString, name_template);
        QFETCH(QVariantMap, record);
        QVERIFY2(!ytdlp_.isEmpty(), "yt-dlp is not on the PATH");
        bool ok = false;
        const QString expected = ytdlp_name(name_template, record, &ok);
        QVERIFY2(ok, qPrintable(expected));
        QCOMPARE(FileNameTemplate::preview(name_template, record), expected);
    }

    // Names worked out by hand, for what the check above cannot show.
    void preview_data()
    {
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("expected");
        const QVariantMap sample = FileNameTemplate::sample_info();
        QTest::newRow("sample, default") << DownloadOptions::default_template() << sample << u"Example video.mp4"_s;
        QTest::newRow("sample with id")
            << u"%(title)s [%(id)s].%(ext)s"_s << sample << u"Example video [dQw4w9WgXcQ].mp4"_s;
        QTest::newRow("sample, date and height")
            << u"%(upload_date>%d.%m.%Y)s %(height)sp.%(ext)s"_s << sample << u"31.01.2024 1080p.mp4"_s;
        QTest::newRow("slash, colon and quote")
            << u"%(title)s.%(ext)s"_s << with(sample, u"title"_s, u"A/B: \"C\""_s) << u"A⧸B： ＂C＂.mp4"_s;
        QTest::newRow("a time keeps its digits apart")
            << u"%(title)s.%(ext)s"_s << with(sample, u"title"_s, u"Live 12:34:56"_s) << u"Live 12_34_56.mp4"_s;
        QTest::newRow("control characters go")
            << u"%(title)s.%(ext)s"_s << with(sample, u"title"_s, u"a\tb\u0001c\u007fd"_s) << u"abcd.mp4"_s;
        QTest::newRow("a lone percent stays")
            << u"%(title)s 5% off.%(ext)s"_s << sample << u"Example video 5% off.mp4"_s;
        QTest::newRow("a field without its letter stays as written")
            << u"%(title).%(ext)s"_s << sample << u"%(title).mp4"_s;
        QTest::newRow("no listing fields at all")
            << u"%(title)s-%(id)s.%(ext)s"_s << QVariantMap() << u"NA-NA.NA"_s;
        QTest::newRow("playlist number of a list of 120")
            << u"%(playlist_index)s - %(title)s.%(ext)s"_s
            << with(with(sample, u"playlist_index"_s, 7), u"__last_playlist_index"_s, 120)
            << u"007 - Example video.mp4"_s;
    }

    void preview()
    {
        QFETCH(QString, name_template);
        QFETCH(QVariantMap, record);
        QFETCH(QString, expected);
        QCOMPARE(FileNameTemplate::preview(name_template, record), expected);
    }

    // Patterns the settings refuse, each with its reason, and some they take.
    void template_checks_data()
    {
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<QString>("problem");
        const QString path = u"options_template_path"_s;
        const QString invalid = u"options_template_invalid"_s;
        const QString needs_ext = u"options_template_needs_ext"_s;
        QTest::newRow("empty: the default") << QString() << QString();
        QTest::newRow("default") << DownloadOptions::default_template() << QString();
        QTest::newRow("percent sign and date") << u"%(upload_date>%Y-%m-%d)s 100%% %(title)s.%(ext)s"_s << QString();
        QTest::newRow("every conversion yt-dlp reads")
            << u"%(title)s%(height)d%(height)i%(duration)f%(duration)e%(duration)g%(title)c%(title)r%(tags)l"
               "%(title)j%(title)h%(title)q%(title)B%(title)U%(view_count)D%(title)S.%(ext)s"_s
            << QString();
        QTest::newRow("a folder") << u"%(uploader)s/%(title)s.%(ext)s"_s << path;
        QTest::newRow("a Windows folder") << u"%(uploader)s\\%(title)s.%(ext)s"_s << path;
        QTest::newRow("up and out") << u"..%(title)s.%(ext)s"_s << path;
        QTest::newRow("absolute") << u"/tmp/%(title)s.%(ext)s"_s << path;
        QTest::newRow("a drive") << u"C:%(title)s.%(ext)s"_s << path;
        QTest::newRow("a line break") << u"%(title)s\n.%(ext)s"_s << path;
        QTest::newRow("a tab") << u"%(title)s\t.%(ext)s"_s << path;
        QTest::newRow("no extension") << u"%(title)s"_s << needs_ext;
        QTest::newRow("the extension written out") << u"%(title)s.mp4"_s << needs_ext;
        QTest::newRow("a field without its letter") << u"%(title).%(ext)s"_s << invalid;
        QTest::newRow("an unfinished field") << u"%(title)s.%(ext)s %(id"_s << invalid;
        QTest::newRow("an unknown letter") << u"%(title)z.%(ext)s"_s << invalid;
        QTest::newRow("hexadecimal") << u"%(height)x %(title)s.%(ext)s"_s << invalid;
        QTest::newRow("a lone percent") << u"%(title)s 5% off.%(ext)s"_s << invalid;
        QTest::newRow("a Windows variable") << u"%USERPROFILE% %(title)s.%(ext)s"_s << invalid;
        QTest::newRow("a variable") << u"$HOME %(title)s.%(ext)s"_s << invalid;
    }

    void template_checks()
    {
        QFETCH(QString, name_template);
        QFETCH(QString, problem);
        QCOMPARE(DownloadOptions::check_template(name_template), problem);
    }

    // What the check refuses as unreadable, yt-dlp refuses too, or turns
    // into something else than the pattern says.
    void refused_patterns_fail_in_ytdlp_data()
    {
        QTest::addColumn<QString>("name_template");
        QTest::newRow("a field without its letter") << u"%(title).%(ext)s"_s;
        QTest::newRow("an unfinished field") << u"%(title)s.%(ext)s %(id"_s;
        QTest::newRow("an unknown letter") << u"%(title)z.%(ext)s"_s;
        QTest::newRow("hexadecimal of a number") << u"%(height)x %(title)s.%(ext)s"_s;
    }

    void refused_patterns_fail_in_ytdlp()
    {
        QFETCH(QString, name_template);
        QVERIFY2(!ytdlp_.isEmpty(), "yt-dlp is not on the PATH");
        bool ok = true;
        const QString answer = ytdlp_name(name_template, awkward_record(), &ok);
        QVERIFY2(!ok, qPrintable(answer));
    }

    void a_variable_becomes_a_path_in_ytdlp()
    {
        QVERIFY2(!ytdlp_.isEmpty(), "yt-dlp is not on the PATH");
        bool ok = false;
        const QString name = ytdlp_name(u"$HOME %(title)s.%(ext)s"_s, awkward_record(), &ok);
        QVERIFY2(ok, qPrintable(name));
        QVERIFY2(name.contains(u'/') && name.startsWith(QDir::homePath()), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestFileNameTemplate)
#include "tst_file_name_template.moc"
