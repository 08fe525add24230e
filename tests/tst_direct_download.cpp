/*
 * Runs real transfers of orvex::DirectDownload against an HTTP server inside the test process and
 * judges them by the signals received, the files left on disk and the requests the server
 * recorded. A test registers a scripted reply, starts the download from this thread and lets the
 * event loop run until a report arrives, because the body is fetched and written on another
 * thread. The server is shared by the tests, so they keep to paths of their own or register a path
 * again to replace its reply. Name handling is also tried alone, through static functions that
 * need no transfer. The later tests stop a transfer and continue it from the partial file it kept.
 */
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "download/DirectDownload.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <sys/stat.h>
#include <sys/types.h>

using orvex::DirectDownload;
using orvex::test::ScriptedReply;
using orvex::test::TestEnvironment;
using orvex::test::TestHttpServer;

namespace {

// Passed to safe_file_name() in place of the clock, so that the name made up for an address
// without one can be predicted: "downloaded_file_1700000000".
constexpr qint64 fixed_now = 1700000000;
// In a table: "downloaded_file_" and the time of the download.
const QString stamped_name = QStringLiteral("downloaded_file_*");

// Random content makes a lost, repeated or misplaced piece show when the saved file is compared
// with the body. A repeating pattern could hide a shift by a whole period.
QByteArray random_bytes(qsizetype size)
{
    // The array may start uninitialised because the loop below writes each of its bytes before it
    // is read.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The Hidden flag matters most here: partial files start with a dot and would otherwise go unseen
// in the checks that nothing was left behind. The list is sorted by name, so it can be compared
// with a literal list. A folder that does not exist gives an empty list, just as an empty one
// does.
QStringList entries_of(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened reads as empty. Compared with a body that has content this fails as
// it should, but an empty result does not prove that the file exists.
QByteArray contents_of(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// File systems on Linux limit names in bytes, while QString counts UTF-16 units. An Arabic letter
// is 1 unit and 2 bytes, and an emoji such as the one used below is 2 units and 4 bytes.
qsizetype utf8_bytes(const QString &text)
{
    return text.toUtf8().size();
}

// True when the text survives a trip through UTF-8 (no half of a surrogate pair).
bool whole_code_points(const QString &text)
{
    // Half of a surrogate pair has no UTF-8 form and is replaced during the conversion, so the
    // text that comes back differs from the one that went in.
    return QString::fromUtf8(text.toUtf8()) == text;
}

// The temporary files of running downloads in `folder`.
QStringList part_files(const QString &folder)
{
    // Matches the shape of the temporary names, a leading dot and a ".part" ending, for example
    // ".video.mp4.Kept01.part". A finished "video.mp4" is not listed.
    return entries_of(folder).filter(QRegularExpression(QStringLiteral("^\\..*\\.part$")));
}

// How many threads of this process have a name that starts with `prefix` (-1 where
// the system does not list them).
int threads_named(const QByteArray &prefix)
{
#ifdef Q_OS_LINUX
    int count = 0;
    // Linux shows one subfolder per thread of the process here, and the "comm" file in it holds
    // the thread's name.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        // A thread can end between the listing and this line. Its file then fails to open and the
        // thread is not counted, which is the right answer for one that is gone.
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith(prefix))
            ++count;
    }
    return count;
#else
    // The -1 is distinct from a count of 0, so that callers can skip the thread checks instead of
    // taking them as passed.
    Q_UNUSED(prefix);
    return -1;
#endif
}

// The transfer's own thread, and the one that Qt's network access runs on.
const QByteArray transfer_thread = "direct-download";
// Linux keeps at most 15 characters of a thread's name. "direct-download" fills exactly 15 and
// this text has 14, so both survive the cut and can be matched as prefixes. Renaming the
// transfer's thread to something longer than that calls for a shortened prefix here.
const QByteArray network_thread = "QNetworkAccess";

// Sets the process's umask for as long as it lives.
class ScopedUmask
{
public:
    // umask() can only be read by setting it, so the one call both installs the new mask and
    // returns the old one. The mask belongs to the whole process: files that the transfer's thread
    // creates are subject to it too, and the object has to live until the transfer has ended.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t previous_;
};

// A download with a spy on each of its signals.
struct Watched
{
    // Must stay the first member. The spies below take its address when they are initialised, and
    // members are destroyed in reverse order, so the spies are gone before the download they
    // listen to.
    DirectDownload direct;
    // The tests read the recorded arguments by position: `progress` carries a percentage,
    // `finished` a success flag and then the target or error text, `paused` the partial file and
    // the number of bytes kept, `partial_created` the partial file, and `bytes` the received count
    // and then the total.
    QSignalSpy progress{&direct, &DirectDownload::progress};
    QSignalSpy finished{&direct, &DirectDownload::finished};
    QSignalSpy cancelled{&direct, &DirectDownload::cancelled};
    QSignalSpy paused{&direct, &DirectDownload::paused};
    QSignalSpy partial_created{&direct, &DirectDownload::partial_file_created};
    QSignalSpy bytes{&direct, &DirectDownload::bytes};

    // Finished once, with success.
    bool ok() const { return finished.size() == 1 && finished.first().at(0).toBool(); }
    // The path or error of the first `finished`.
    QString text() const { return finished.isEmpty() ? QString() : finished.first().at(1).toString(); }
    // The received count of the last `bytes` report, -1 before any.
    qint64 last_received() const { return bytes.isEmpty() ? -1 : bytes.constLast().at(0).toLongLong(); }
    // Empties the records without touching the download. An object that is started a second time
    // needs this, since ok() wants exactly one `finished` and text() reads the first one.
    void clear()
    {
        for (QSignalSpy *spy : {&progress, &finished, &cancelled, &paused, &partial_created, &bytes})
            spy->clear();
    }
};

// The Range header of each request the server received for `path`, in order ("" for none).
QStringList ranges_asked(const TestHttpServer &server, const QString &path)
{
    // The path is compared as the server sees it, decoded. A request without the header still adds
    // an entry, so the length of the list is the number of requests for that path. Requests of
    // earlier transfers count too unless clear_requests() was called in between.
    QStringList ranges;
    for (const TestHttpServer::Request &request : server.requests()) {
        if (request.path == path)
            ranges << QString::fromLatin1(request.header("range"));
    }
    return ranges;
}

// A partial file in `folder` as a paused or killed transfer of `name` leaves it.
QString kept_partial(const QString &folder, const QString &name, const QByteArray &contents)
{
    // The name has the form under which the download recognises a partial file as its own: a dot,
    // the final name, a six-character part and ".part". For "file.bin" that gives
    // ".file.bin.Kept01.part".
    const QString path = QDir(folder).filePath(QLatin1Char('.') + name + QStringLiteral(".Kept01.part"));
    QFile file(path);
    // NewOnly refuses a file that is already there, and a short write counts as a failure too.
    // Both give a null string, which callers have to check before they pass the path on.
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly) || file.write(contents) != contents.size())
        return QString();
    return path;
}

// The outcome of a transfer, copied out of its spies so that it outlives them. With `ok` false by
// default, a transfer that did not end in time reads as a failure.
struct Transfer
{
    bool ok = false;
    QString text;   // the target, or the error message
    QList<double> progress;
};

// A download folder inside a parent of its own, so that anything written
// beside or above the download folder shows.
struct Folders
{
    // The result is kept in a flag because QVERIFY works by returning from the test function and
    // is of no use in a constructor. A test therefore checks `valid` before it relies on the
    // folders.
    Folders() { valid = root.isValid() && QDir(root.path()).mkdir(QStringLiteral("downloads")); }
    QString downloads() const { return QDir(root.path()).filePath(QStringLiteral("downloads")); }
    // Only the download folder in the parent.
    bool parent_untouched() const { return entries_of(root.path()) == QStringList{QStringLiteral("downloads")}; }

    // Removes the parent with whatever a test left in it when the object goes. It is declared
    // before `valid`, and both are ready when the constructor's body uses them.
    QTemporaryDir root;
    bool valid = false;
};

} // namespace

// QtTest runs the private slots in the order of their declaration and repeats a test once for each
// row that its "_data" slot adds. A new test needs its declaration here as well as its body below.
class TestDirectDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void safe_file_name_data();
    void safe_file_name();
    void unique_target_data();
    void unique_target();
    void long_name_is_shortened_data();
    void long_name_is_shortened();
    void numbered_long_name_still_fits();

    void body_is_saved_data();
    void body_is_saved();
    void large_fast_body_is_saved_whole();
    void progress_comes_at_most_every_50_ms();
    void failed_transfer_leaves_nothing_data();
    void failed_transfer_leaves_nothing();
    void taken_name_gets_a_number();
    void address_without_a_name_data();
    void address_without_a_name();
    void names_stay_inside_the_folder_data();
    void names_stay_inside_the_folder();
    void missing_folder_is_reported();
    void arabic_name_is_kept();
    void long_name_is_saved_shortened();
    void file_appearing_at_the_target_is_kept();
    void finished_file_follows_the_umask_data();
    void finished_file_follows_the_umask();
    void cancel_leaves_nothing_data();
    void cancel_leaves_nothing();
    void cancel_after_the_last_byte_leaves_nothing();
    void cancel_while_idle_does_nothing();
    void threads_end_with_the_transfer_data();
    void threads_end_with_the_transfer();

    void pause_and_resume_data();
    void pause_and_resume();
    void resume_follows_the_answer_data();
    void resume_follows_the_answer();
    void partial_file_is_announced_before_the_body();
    void cancel_removes_the_partial_data();
    void cancel_removes_the_partial();
    void paused_partial_outlives_the_download_data();
    void paused_partial_outlives_the_download();
    void pause_while_idle_does_nothing();

private:
    Transfer download(const QUrl &url, const QString &folder);
    // A route whose body of `size` bytes takes about a second to arrive, after
    // `delay_ms` without an answer.
    QUrl slow_route(const QString &path, qsizetype size = 64 * 1024, int delay_ms = 0);
    // The server's address with a path written with its escapes.
    QUrl encoded_url(const QString &path) const;
    // A route whose body of `size` bytes comes in 4 KiB pieces 40 ms apart.
    QUrl paced_route(const QString &path, const QByteArray &body, bool accept_ranges = true);

    // One server for the whole run. Routes and recorded requests carry over from one test to the
    // next, which is why several tests build a path for each row or clear the requests before they
    // count them.
    std::unique_ptr<TestHttpServer> server_;
};

void TestDirectDownload::initTestCase()
{
    TestEnvironment::isolate();
    server_ = std::make_unique<TestHttpServer>();
}

// Runs one transfer to its `finished` report and returns what it said. It suits transfers that end
// by themselves: one that is paused or cancelled sends no `finished`, and the call would sit out
// the whole minute.
Transfer TestDirectDownload::download(const QUrl &url, const QString &folder)
{
    Watched run;
    run.direct.start(url, folder);
    Transfer transfer;
    // wait() runs the event loop, through which the reports of the other thread arrive, and
    // notices only signals sent after it began. It thus relies on start() not emitting `finished`
    // before it returns, also when the folder is missing.
    if (!run.finished.wait(60000)) {
        transfer.text = QStringLiteral("(no end within the time)");
        return transfer;
    }
    transfer.ok = run.ok();
    transfer.text = run.text();
    for (const QList<QVariant> &arguments : run.progress)
        transfer.progress.append(arguments.first().toDouble());
    return transfer;
}

QUrl TestDirectDownload::slow_route(const QString &path, qsizetype size, int delay_ms)
{
    ScriptedReply reply;
    reply.body = random_bytes(size);
    // Sixteen pieces at 60 ms take about 0.96 s whatever the size: 64 KiB goes out as 4 KiB
    // pieces, 16 KiB as 1 KiB pieces. A size below 16 would make the piece length 0.
    reply.chunk_size = size / 16;
    reply.chunk_delay_ms = 60;
    reply.delay_ms = delay_ms;
    server_->add_route(path, reply);
    return server_->url(path);
}

// The caller supplies the body here, unlike in slow_route(), because the pause tests compare a
// partial file with the beginning of it. A 64 KiB body makes 16 pieces and so takes roughly 0.6 s,
// which leaves time to stop it part-way.
QUrl TestDirectDownload::paced_route(const QString &path, const QByteArray &body, bool accept_ranges)
{
    ScriptedReply reply;
    reply.body = body;
    reply.chunk_size = 4 * 1024;
    reply.chunk_delay_ms = 40;
    reply.accept_ranges = accept_ranges;
    server_->add_route(path, reply);
    return server_->url(path);
}

QUrl TestDirectDownload::encoded_url(const QString &path) const
{
    QUrl url = server_->url(QString());
    // setPath() by default takes "%" as a plain character and would turn "%2F" into "%252F".
    // TolerantMode reads the escapes, so the address keeps them as they are written in the test.
    url.setPath(path, QUrl::TolerantMode);
    return url;
}

// ---------------------------------------------------------------------------
// Names

void TestDirectDownload::safe_file_name_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");

    // The name expected wherever nothing usable is left of the address's last part, here
    // "downloaded_file_1700000000". An extension that was found is put after it.
    const QString stamped = QStringLiteral("downloaded_file_%1").arg(fixed_now);
    QTest::newRow("escaped space") << QStringLiteral("https://h.test/docs/my%20file(1).pdf")
                                   << QStringLiteral("my file(1).pdf");
    QTest::newRow("query and fragment ignored") << QStringLiteral("https://h.test/a/report.pdf?x=1&y=/z#part")
                                                << QStringLiteral("report.pdf");
    QTest::newRow("trailing slash") << QStringLiteral("https://h.test/docs/") << stamped;
    QTest::newRow("no path") << QStringLiteral("https://h.test") << stamped;
    QTest::newRow("arabic name") << QStringLiteral("https://h.test/%D9%85%D9%84%D9%81") << QStringLiteral("ملف");
    QTest::newRow("arabic name, latin extension") << QStringLiteral("https://h.test/%D9%85%D9%84%D9%81.pdf")
                                                  << QStringLiteral("ملف.pdf");
    QTest::newRow("arabic video") << QStringLiteral("https://h.test/v/%D9%81%D9%8A%D8%AF%D9%8A%D9%88.mp4")
                                  << QStringLiteral("فيديو.mp4");
    QTest::newRow("arabic with marks and spaces")
        << QStringLiteral("https://h.test/%D8%AF%D9%8E%D8%B1%D9%92%D8%B3%20%D8%A3%D9%88%D9%91%D9%84.mkv")
        << QStringLiteral("دَرْس أوّل.mkv");
    QTest::newRow("mixed letters") << QStringLiteral("https://h.test/caf%C3%A9-%D9%85_2.txt")
                                   << QStringLiteral("café-م_2.txt");
    QTest::newRow("other scripts") << QStringLiteral("https://h.test/%E6%96%87%E4%BB%B6%20%D1%84%D0%B0%D0%B9%D0%BB.zip")
                                   << QStringLiteral("文件 файл.zip");
    QTest::newRow("arabic-indic digits") << QStringLiteral("https://h.test/%D9%A1%D9%A2%D9%A3.txt")
                                         << QStringLiteral("١٢٣.txt");
    QTest::newRow("emoji kept whole") << QStringLiteral("https://h.test/%F0%9F%8E%AC%20clip.mp4")
                                      << QStringLiteral("🎬 clip.mp4");
    // This invisible character is part of how words are spelled in some scripts, so it has to
    // stay, while the direction override and the line separator further down are dropped. A filter
    // that removed invisible characters as a group would break this row.
    QTest::newRow("zero-width non-joiner kept") << QStringLiteral("https://h.test/%D9%85%E2%80%8C%D9%84.txt")
                                                << QStringLiteral("م\u200Cل.txt");
    // With the leading dot gone, ".mp4" would become a file called "mp4". The extension is kept
    // instead and the stamped name takes the place of the stem: "downloaded_file_1700000000.mp4".
    QTest::newRow("only an extension") << QStringLiteral("https://h.test/a/.mp4") << stamped + QStringLiteral(".mp4");
    QTest::newRow("only dots and an extension") << QStringLiteral("https://h.test/a/..mp4")
                                                << stamped + QStringLiteral(".mp4");
    QTest::newRow("leading dot dropped") << QStringLiteral("https://h.test/a/.hidden.txt")
                                         << QStringLiteral("hidden.txt");
    QTest::newRow("dot") << QStringLiteral("https://h.test/a/.") << stamped;
    QTest::newRow("dot dot") << QStringLiteral("https://h.test/a/..") << stamped;
    QTest::newRow("escaped dot dot") << QStringLiteral("https://h.test/a/%2E%2E") << stamped;
    QTest::newRow("three dots") << QStringLiteral("https://h.test/a/...") << stamped;
    // Decoded, this is a dot, a control character, a dot and a "|". Dropping the two forbidden
    // characters leaves "..", so the test for dots alone has to come after the dropping, not
    // before it.
    QTest::newRow("dots left after dropping") << QStringLiteral("https://h.test/a/.%01.%7C") << stamped;
    QTest::newRow("only dropped characters") << QStringLiteral("https://h.test/a/%3F%2A%0A") << stamped;
    // The name is cut at the last slash after decoding: "/../escape.txt" gives "escape.txt".
    // Cutting before decoding would leave slashes inside the name and let it point out of the
    // folder.
    QTest::newRow("escaped slashes") << QStringLiteral("https://h.test/a/%2F..%2Fescape.txt")
                                     << QStringLiteral("escape.txt");
    QTest::newRow("escaped slashes to nothing") << QStringLiteral("https://h.test/a/..%2F..%2F") << stamped;
    // A backslash separates folders on Windows, so it ends a part of the path just as a slash
    // does: "x\..\evil.txt" gives "evil.txt".
    QTest::newRow("escaped backslashes") << QStringLiteral("https://h.test/a/x%5C..%5Cevil.txt")
                                         << QStringLiteral("evil.txt");
    QTest::newRow("escaped backslash at the end") << QStringLiteral("https://h.test/a/%2E%2E%5C") << stamped;
    QTest::newRow("reserved characters dropped") << QStringLiteral("https://h.test/a/na%3Ame%2A%3C%3E%7C%22.txt")
                                                 << QStringLiteral("name.txt");
    QTest::newRow("control characters dropped") << QStringLiteral("https://h.test/a/%00fi%0Ale%09%7F.txt")
                                                << QStringLiteral("file.txt");
    // The escape is U+202E, which makes the text after it run from right to left. Left in, the
    // name would be shown as "invoiceexe.pdf" although the file is an .exe.
    QTest::newRow("direction override dropped") << QStringLiteral("https://h.test/a/invoice%E2%80%AEfdp.exe")
                                                << QStringLiteral("invoicefdp.exe");
    QTest::newRow("line separator dropped") << QStringLiteral("https://h.test/a/two%E2%80%A8lines.txt")
                                            << QStringLiteral("twolines.txt");
    // "%25" becomes a single "%" and is not decoded a second time. The other signs mean something
    // to a shell but are valid in file names, so they stay.
    QTest::newRow("other punctuation kept") << QStringLiteral("https://h.test/a/~t+p,c;$!'[1]&%25.txt")
                                            << QStringLiteral("~t+p,c;$!'[1]&%.txt");
    QTest::newRow("spaces inside kept, at the ends dropped") << QStringLiteral("https://h.test/a/%20my%20file%20")
                                                             << QStringLiteral("my file");
    // The decoded end is ".. .", dots and spaces mixed. Removing the dots once and then the spaces
    // once would still leave "report.pdf..", so both kinds have to be stripped together until
    // neither is left.
    QTest::newRow("trailing dots dropped") << QStringLiteral("https://h.test/a/report.pdf..%20.")
                                           << QStringLiteral("report.pdf");
    // Windows reserves these names in either letter case and with an extension added. The
    // underscore goes before the first dot, not the last: "Com1.tar.gz" becomes "Com1_.tar.gz". A
    // longer word that merely begins like one, such as "console", is left alone.
    QTest::newRow("windows device name") << QStringLiteral("https://h.test/a/con.txt") << QStringLiteral("con_.txt");
    QTest::newRow("windows device name, no extension") << QStringLiteral("https://h.test/a/NUL")
                                                       << QStringLiteral("NUL_");
    QTest::newRow("windows port name") << QStringLiteral("https://h.test/a/Com1.tar.gz")
                                       << QStringLiteral("Com1_.tar.gz");
    QTest::newRow("not a device name") << QStringLiteral("https://h.test/a/console.txt")
                                       << QStringLiteral("console.txt");
}

void TestDirectDownload::safe_file_name()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(DirectDownload::safe_file_name(QUrl(url), fixed_now), name);
}

void TestDirectDownload::unique_target_data()
{
    QTest::addColumn<QStringList>("files");     // files already in the folder
    QTest::addColumn<QStringList>("folders");   // subfolders already in the folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList() << QStringList() << QStringLiteral("report.pdf")
                          << QStringLiteral("report.pdf");
    QTest::newRow("taken") << QStringList{QStringLiteral("report.pdf")} << QStringList() << QStringLiteral("report.pdf")
                           << QStringLiteral("report_1.pdf");
    // The number counts up from 1 until a name is free and is put on the original name, so the
    // third file is "report_2.pdf" and not "report_1_1.pdf".
    QTest::newRow("taken twice") << QStringList{QStringLiteral("report.pdf"), QStringLiteral("report_1.pdf")}
                                 << QStringList() << QStringLiteral("report.pdf") << QStringLiteral("report_2.pdf");
    QTest::newRow("taken by a folder") << QStringList() << QStringList{QStringLiteral("data")} << QStringLiteral("data")
                                       << QStringLiteral("data_1");
    // The number goes before the last dot only, which gives "a.tar_1.gz". In the next row the only
    // dot is the leading one; it starts no extension, and the number goes to the end.
    QTest::newRow("last extension only") << QStringList{QStringLiteral("a.tar.gz")} << QStringList()
                                         << QStringLiteral("a.tar.gz") << QStringLiteral("a.tar_1.gz");
    QTest::newRow("hidden name has no extension") << QStringList{QStringLiteral(".profile")} << QStringList()
                                                  << QStringLiteral(".profile") << QStringLiteral(".profile_1");
    QTest::newRow("trailing dot") << QStringList{QStringLiteral("archive.")} << QStringList()
                                  << QStringLiteral("archive.") << QStringLiteral("archive_1.");
    // An empty name would stand for the folder itself, so it does not count as free even in an
    // empty folder and the numbering starts at once. The rows for ".", ".." and "../x" show that
    // those are treated as an empty name too.
    QTest::newRow("empty name") << QStringList() << QStringList() << QString() << QStringLiteral("_1");
    QTest::newRow("empty name, _1 taken") << QStringList{QStringLiteral("_1")} << QStringList() << QString()
                                          << QStringLiteral("_2");
    QTest::newRow("dot") << QStringList() << QStringList() << QStringLiteral(".") << QStringLiteral("_1");
    QTest::newRow("dot dot") << QStringList() << QStringList() << QStringLiteral("..") << QStringLiteral("_1");
    QTest::newRow("a path is no name") << QStringList() << QStringList() << QStringLiteral("../x")
                                       << QStringLiteral("_1");
}

// unique_target() only chooses a name and creates nothing, as the last check shows. The name can
// therefore be taken by someone else before it is used, a case that
// file_appearing_at_the_target_is_kept() covers.
void TestDirectDownload::unique_target()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &file : files) {
        QFile created(folder.filePath(file));
        QVERIFY(created.open(QIODevice::WriteOnly));
    }
    for (const QString &sub : folders)
        QVERIFY(QDir(folder.path()).mkdir(sub));

    const QString target = DirectDownload::unique_target(folder.path(), name);
    QCOMPARE(target, QDir(folder.path()).filePath(expected));
    // Compares the folder alone, so a name that had brought a step such as ".." into the path
    // would show here.
    QCOMPARE(QFileInfo(target).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    QVERIFY(!QFileInfo::exists(target));
}

// ---------------------------------------------------------------------------
// Transfers

void TestDirectDownload::body_is_saved_data()
{
    // Percentages need a total. Without a Content-Length there is none, and the transfer must
    // succeed without sending a single `progress`.
    QTest::addColumn<bool>("content_length");
    QTest::newRow("with content-length") << true;
    QTest::newRow("without content-length") << false;
}

void TestDirectDownload::body_is_saved()
{
    QFETCH(bool, content_length);
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    // 204817 bytes in pieces of 16384 make 12 full pieces and a last one of 8209, so the end of
    // the body does not fall on the edge of a piece.
    reply.body = random_bytes(200 * 1024 + 17);
    reply.send_content_length = content_length;
    reply.chunk_size = 16 * 1024;
    reply.chunk_delay_ms = 5;
    const QString path = content_length ? QStringLiteral("/files/sized.bin") : QStringLiteral("/files/unsized.bin");
    server_->add_route(path, reply);

    const Transfer transfer = download(server_->url(path), folders.downloads());
    QVERIFY2(transfer.ok, qPrintable(transfer.text));
    const QString expected = QDir(folders.downloads()).filePath(path.section(u'/', -1));
    QCOMPARE(transfer.text, expected);
    QCOMPARE(contents_of(expected), reply.body);
    // The final file must be the only entry, which also shows that the temporary file was renamed
    // or removed.
    QCOMPARE(entries_of(folders.downloads()), QStringList{QFileInfo(expected).fileName()});
    QVERIFY(folders.parent_untouched());

    if (content_length) {
        // The 13 pieces are 5 ms apart and so take some 60 ms, longer than the 50 ms that lie
        // between reports. That leaves room for one report on the way besides the last.
        QVERIFY(transfer.progress.size() >= 2);
        for (qsizetype i = 1; i < transfer.progress.size(); ++i)
            QVERIFY(transfer.progress.at(i) > transfer.progress.at(i - 1));
        QVERIFY(transfer.progress.first() > 0);
        QCOMPARE(transfer.progress.constLast(), 100.0);
    } else {
        QVERIFY(transfer.progress.isEmpty());
    }
}

void TestDirectDownload::large_fast_body_is_saved_whole()
{
    // Sent as fast as the loopback goes: several times what may wait between the network
    // and the file, and no whole number of the pieces the file is written in.
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    // Sized from the class's own constants, so the body stays larger than the buffers if those are
    // changed. The added third of a chunk and 17 bytes leave a remainder that has to be written
    // after the last full chunk.
    reply.body = random_bytes(3 * DirectDownload::read_buffer_size + DirectDownload::chunk_size / 3 + 17);
    server_->add_route(QStringLiteral("/large/video.mp4"), reply);

    const Transfer transfer = download(server_->url(QStringLiteral("/large/video.mp4")), folders.downloads());
    QVERIFY2(transfer.ok, qPrintable(transfer.text));
    QCOMPARE(QFileInfo(transfer.text).size(), reply.body.size());
    QVERIFY(contents_of(transfer.text) == reply.body);
    QCOMPARE(entries_of(folders.downloads()), QStringList{QStringLiteral("video.mp4")});
    QVERIFY(!transfer.progress.isEmpty());
    for (qsizetype i = 1; i < transfer.progress.size(); ++i)
        QVERIFY(transfer.progress.at(i) > transfer.progress.at(i - 1));
    QCOMPARE(transfer.progress.constLast(), 100.0);
}

void TestDirectDownload::progress_comes_at_most_every_50_ms()
{
    // 120 small pieces over about 1.2 s: every piece is counted, but the window hears
    // of them at most every 50 ms, and always of the last one.
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = random_bytes(120 * 1024);
    reply.chunk_size = 1024;
    reply.chunk_delay_ms = 10;
    server_->add_route(QStringLiteral("/paced/file.bin"), reply);

    QElapsedTimer clock;
    clock.start();
    const Transfer transfer = download(server_->url(QStringLiteral("/paced/file.bin")), folders.downloads());
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(transfer.ok, qPrintable(transfer.text));
    QCOMPARE(contents_of(transfer.text), reply.body);
    // A run of 1200 ms may bring 1200 / 50 + 2 = 26 reports for its 120 pieces. The 2 leaves room
    // for the first and the last, which need not wait for an interval to pass. The clock also
    // covers the connection, so a slow machine raises the limit and does not break it.
    QVERIFY2(transfer.progress.size() <= elapsed / 50 + 2,
             qPrintable(QStringLiteral("%1 reports in %2 ms").arg(transfer.progress.size()).arg(elapsed)));
    // Without a lower bound, a download that reported only its end would pass as well.
    QVERIFY2(transfer.progress.size() >= 3, qPrintable(QString::number(transfer.progress.size())));
    QCOMPARE(transfer.progress.constLast(), 100.0);
}

void TestDirectDownload::failed_transfer_leaves_nothing_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("error_part");

    ScriptedReply missing;
    missing.status = 404;
    missing.body = "not here\n";
    QTest::newRow("404") << missing << QStringLiteral("404");
    ScriptedReply server_error;
    server_error.status = 500;
    server_error.body = "broken\n";
    QTest::newRow("500") << server_error << QStringLiteral("500");
    ScriptedReply cut;
    cut.body = random_bytes(120 * 1024);
    cut.chunk_size = 8 * 1024;
    // The server stops after 40 of the 120 KiB, when part of the body may already be on disk. The
    // wording of a broken connection is left open, so this row is judged by the general prefix of
    // the message.
    cut.cut_after = 40 * 1024;
    QTest::newRow("cut off part-way") << cut << QString();
}

void TestDirectDownload::failed_transfer_leaves_nothing()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, error_part);
    Folders folders;
    QVERIFY(folders.valid);
    const QString path = QStringLiteral("/failing/report.pdf");
    server_->add_route(path, reply);

    const Transfer transfer = download(server_->url(path), folders.downloads());
    QVERIFY(!transfer.ok);
    // The message starts with the Arabic for "file download failed: ", and the reason follows it.
    // Changing that text in the class breaks this test and missing_folder_is_reported().
    QVERIFY2(transfer.text.startsWith(QStringLiteral("فشل تنزيل الملف: ")), qPrintable(transfer.text));
    QVERIFY2(transfer.text.contains(error_part), qPrintable(transfer.text));
    // Neither the file under its name nor a temporary one.
    QCOMPARE(entries_of(folders.downloads()), QStringList());
    QVERIFY(folders.parent_untouched());
}

void TestDirectDownload::taken_name_gets_a_number()
{
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply first;
    first.body = "first body";
    server_->add_route(QStringLiteral("/docs/my file(1).pdf"), first);
    // The route is registered under the decoded path, with a real space, while the address carries
    // "%20". The server matches paths after decoding.
    const QUrl url = encoded_url(QStringLiteral("/docs/my%20file(1).pdf"));
    const QString folder = folders.downloads();

    const Transfer one = download(url, folder);
    QVERIFY2(one.ok, qPrintable(one.text));
    QCOMPARE(one.text, QDir(folder).filePath(QStringLiteral("my file(1).pdf")));

    ScriptedReply second;
    second.body = "second body";
    // Registering the same path again replaces its reply, so the second download of one address
    // gets a different body and the two files can be told apart.
    server_->add_route(QStringLiteral("/docs/my file(1).pdf"), second);
    const Transfer two = download(url, folder);
    QVERIFY2(two.ok, qPrintable(two.text));
    QCOMPARE(two.text, QDir(folder).filePath(QStringLiteral("my file(1)_1.pdf")));

    // The first file is kept as it was.
    QCOMPARE(contents_of(one.text), QByteArray("first body"));
    QCOMPARE(contents_of(two.text), QByteArray("second body"));
    QCOMPARE(entries_of(folder), (QStringList{QStringLiteral("my file(1).pdf"), QStringLiteral("my file(1)_1.pdf")}));
}

void TestDirectDownload::address_without_a_name_data()
{
    QTest::addColumn<QString>("url_path");
    QTest::addColumn<QString>("served_path");
    QTest::newRow("trailing slash") << QStringLiteral("/listing/") << QStringLiteral("/listing/");
    // "..%2F" is no ".." step for the client, because an escaped slash does not separate parts of
    // the path, so the request goes out unchanged. Once decoded, the name ends in a slash and
    // nothing is left of it.
    QTest::newRow("escaped slashes at the end") << QStringLiteral("/listing/..%2F") << QStringLiteral("/listing/../");
}

void TestDirectDownload::address_without_a_name()
{
    QFETCH(QString, url_path);
    QFETCH(QString, served_path);
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = "listing";
    server_->add_route(served_path, reply);

    // The real clock is used here, so the stamp is not known beforehand. It must lie between the
    // times read just before and just after the transfer.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const Transfer transfer = download(encoded_url(url_path), folders.downloads());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QVERIFY2(transfer.ok, qPrintable(transfer.text));
    const QString name = QFileInfo(transfer.text).fileName();
    QVERIFY2(name.startsWith(QStringLiteral("downloaded_file_")), qPrintable(name));
    // "downloaded_file_" has 16 characters. If the rest is not a plain number the conversion gives
    // 0, which lies outside the range checked below.
    const qint64 stamp = name.mid(16).toLongLong();
    QVERIFY(stamp >= before && stamp <= after);
    QCOMPARE(entries_of(folders.downloads()), QStringList{name});
    QVERIFY(folders.parent_untouched());
}

void TestDirectDownload::names_stay_inside_the_folder_data()
{
    QTest::addColumn<QString>("url_path");
    QTest::addColumn<QString>("served_path");   // as the server sees it
    QTest::addColumn<QString>("expected");

    QTest::newRow("arabic name") << QStringLiteral("/docs/%D9%85%D9%84%D9%81") << QStringLiteral("/docs/ملف")
                                 << QStringLiteral("ملف");
    // The request itself goes to "/" (the client resolves the dots); the name comes from the address.
    QTest::newRow("escaped dot dot") << QStringLiteral("/docs/%2E%2E") << QStringLiteral("/") << stamped_name;
    QTest::newRow("dot dot") << QStringLiteral("/docs/..") << QStringLiteral("/") << stamped_name;
    QTest::newRow("escaped slashes") << QStringLiteral("/docs/%2F..%2F..%2Fescape.txt")
                                     << QStringLiteral("/docs//../../escape.txt") << QStringLiteral("escape.txt");
    QTest::newRow("escaped backslashes") << QStringLiteral("/docs/%5C..%5C..%5Cescape.txt")
                                         << QStringLiteral("/docs/\\..\\..\\escape.txt") << QStringLiteral("escape.txt");
}

void TestDirectDownload::names_stay_inside_the_folder()
{
    QFETCH(QString, url_path);
    QFETCH(QString, served_path);
    QFETCH(QString, expected);
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = "inside";
    server_->add_route(served_path, reply);
    // Leaves only this row's requests in the list that the failure message prints, which tells a
    // wrong route from a wrong name.
    server_->clear_requests();

    const Transfer transfer = download(encoded_url(url_path), folders.downloads());
    QStringList seen;
    for (const TestHttpServer::Request &request : server_->requests())
        seen << request.path;
    QVERIFY2(transfer.ok, qPrintable(transfer.text + QStringLiteral(" / requested: ") + seen.join(u' ')));
    const QString name = QFileInfo(transfer.text).fileName();
    // `stamped_name` is a marker in the table and not a pattern: the "*" is never matched against
    // anything. The time is the running clock's, so only the fixed beginning can be compared.
    if (expected == stamped_name)
        QVERIFY2(name.startsWith(QStringLiteral("downloaded_file_")), qPrintable(name));
    else
        QCOMPARE(name, expected);
    QCOMPARE(transfer.text, QDir(folders.downloads()).filePath(name));
    QCOMPARE(entries_of(folders.downloads()), QStringList{name});
    QCOMPARE(contents_of(transfer.text), QByteArray("inside"));
    QVERIFY(folders.parent_untouched());
}

void TestDirectDownload::missing_folder_is_reported()
{
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = "x";
    server_->add_route(QStringLiteral("/files/x.txt"), reply);
    const QString folder = QDir(folders.downloads()).filePath(QStringLiteral("not-there"));
    const Transfer transfer = download(server_->url(QStringLiteral("/files/x.txt")), folder);
    QVERIFY(!transfer.ok);
    QVERIFY2(transfer.text.startsWith(QStringLiteral("فشل تنزيل الملف: ")), qPrintable(transfer.text));
    // The missing folder must not be created on the way, since a mistyped or unmounted path would
    // otherwise fill up unnoticed.
    QVERIFY(!QFileInfo::exists(folder));
}

void TestDirectDownload::long_name_is_shortened_data()
{
    QTest::addColumn<QString>("stem");       // as the address has it, decoded
    QTest::addColumn<QString>("extension");  // kept when not empty
    QTest::addColumn<int>("unit");           // the shortened stem is a whole number of these (UTF-16 units)

    QTest::newRow("latin") << QString(300, u'a') << QStringLiteral(".pdf") << 1;
    QTest::newRow("arabic, two bytes a letter") << QString(200, QChar(0x0645)) << QStringLiteral(".mp4") << 1;
    QTest::newRow("three bytes a character") << QString(100, QChar(0x6587)) << QStringLiteral(".txt") << 1;
    // Four bytes and two UTF-16 units each: never cut between the two halves.
    QTest::newRow("emoji") << QStringLiteral("🎬").repeated(100) << QStringLiteral(".mkv") << 2;
    // A letter with its vowel mark stays together.
    QTest::newRow("letters with marks") << QStringLiteral("دَ").repeated(100) << QStringLiteral(".mp3") << 2;
    QTest::newRow("odd start") << QStringLiteral("x") + QString(200, QChar(0x0645)) << QStringLiteral(".webm") << 1;
    // A dot followed by 300 letters is not treated as an extension. The whole name is then cut at
    // the end like a plain one, and the part after the dot is shortened with it.
    QTest::newRow("an extension too long to be one") << QStringLiteral("a") << QStringLiteral(".") + QString(300, u'x')
                                                     << 1;
}

void TestDirectDownload::long_name_is_shortened()
{
    QFETCH(QString, stem);
    QFETCH(QString, extension);
    QFETCH(int, unit);
    // This only tells the table's rows apart and is not the class's own limit. The real extensions
    // have at most 5 characters and the overlong one has 301.
    const bool extension_kept = extension.size() < 30;
    QUrl url(QStringLiteral("https://h.test/files/"));
    // setPath() takes the text as decoded here, so the letters go in as they are and the address
    // encodes them itself.
    url.setPath(url.path() + stem + extension);

    const QString name = DirectDownload::safe_file_name(url, fixed_now);
    // The temporary name adds a dot in front and 12 characters behind, 13 bytes in all. For the
    // check against 255 to hold for a name that fills the limit, max_name_bytes must not be more
    // than 242.
    QVERIFY2(utf8_bytes(name) <= DirectDownload::max_name_bytes, qPrintable(QString::number(utf8_bytes(name))));
    // With its temporary name the file system still takes it.
    QVERIFY(utf8_bytes(QLatin1Char('.') + name + QStringLiteral(".AbC123.part")) <= 255);
    QVERIFY(whole_code_points(name));
    if (extension_kept) {
        QVERIFY2(name.endsWith(extension), qPrintable(name));
        const QString kept_stem = name.chopped(extension.size());
        QVERIFY(stem.startsWith(kept_stem));
        // A stem of emoji has 2 units per character, so an odd length would mean one was cut in
        // half. For a letter with its mark an odd length would mean the mark was lost, which
        // whole_code_points() cannot notice because the letter alone is still valid text.
        QCOMPARE(kept_stem.size() % unit, 0);
        // Not shorter than it must be.
        QVERIFY(utf8_bytes(name) > DirectDownload::max_name_bytes - 4 * unit);
    } else {
        QVERIFY(QString(stem + extension).startsWith(name));
        // These names are plain ASCII, one byte a character, so the cut can use the limit to the
        // last byte and must do so.
        QCOMPARE(utf8_bytes(name), DirectDownload::max_name_bytes);
    }
}

void TestDirectDownload::numbered_long_name_still_fits()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QUrl url(QStringLiteral("https://h.test/"));
    url.setPath(QStringLiteral("/") + QString(200, QChar(0x0645)) + QStringLiteral(".mp4"));
    const QString name = DirectDownload::safe_file_name(url, fixed_now);
    QCOMPARE(QFileInfo(DirectDownload::unique_target(folder.path(), name)).fileName(), name);

    // Turn 0 gets the plain name and turns 1 to 10 the numbers. "_10" is a byte longer than "_9",
    // so the eleventh turn shows that the stem gives way to a longer number instead of the name
    // growing past the limit.
    for (int i = 0; i < 11; ++i) {
        const QString target = DirectDownload::unique_target(folder.path(), name);
        const QString file_name = QFileInfo(target).fileName();
        QVERIFY2(utf8_bytes(file_name) <= DirectDownload::max_name_bytes, qPrintable(file_name));
        QVERIFY(whole_code_points(file_name));
        QVERIFY(file_name.endsWith(i == 0 ? QStringLiteral(".mp4") : QStringLiteral("_%1.mp4").arg(i)));
        // Creating the file is what makes the name taken for the next turn, and it also shows that
        // the file system accepts it.
        QFile created(target);
        QVERIFY2(created.open(QIODevice::WriteOnly), qPrintable(created.errorString()));
    }
}

void TestDirectDownload::arabic_name_is_kept()
{
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = "arabic body";
    server_->add_route(QStringLiteral("/v/فيديو.mp4"), reply);
    const QUrl url = encoded_url(QStringLiteral("/v/%D9%81%D9%8A%D8%AF%D9%8A%D9%88.mp4"));

    const Transfer one = download(url, folders.downloads());
    QVERIFY2(one.ok, qPrintable(one.text));
    QCOMPARE(one.text, QDir(folders.downloads()).filePath(QStringLiteral("فيديو.mp4")));
    QCOMPARE(contents_of(one.text), QByteArray("arabic body"));
    // Downloading the same address again tries the numbering on an Arabic name. The number has to
    // go before the extension in the stored order of characters, however the name is displayed.
    const Transfer two = download(url, folders.downloads());
    QVERIFY2(two.ok, qPrintable(two.text));
    QCOMPARE(two.text, QDir(folders.downloads()).filePath(QStringLiteral("فيديو_1.mp4")));
    QCOMPARE(entries_of(folders.downloads()), (QStringList{QStringLiteral("فيديو.mp4"), QStringLiteral("فيديو_1.mp4")}));
}

void TestDirectDownload::long_name_is_saved_shortened()
{
    Folders folders;
    QVERIFY(folders.valid);
    // 150 letters of 2 bytes and the 4 of ".mp4" exceed the 255 bytes that common Linux file
    // systems allow, so the name could not be created without shortening.
    const QString long_name = QString(150, QChar(0x0645)) + QStringLiteral(".mp4");   // 304 bytes
    const QUrl url = slow_route(QStringLiteral("/long/") + long_name, 32 * 1024);

    Watched run;
    run.direct.start(url, folders.downloads());
    // The temporary name exists on disk, so the file system took it.
    QTRY_VERIFY_WITH_TIMEOUT(!part_files(folders.downloads()).isEmpty() || !run.finished.isEmpty(), 20000);
    // Taken while the body is still arriving, because the temporary file is gone once the transfer
    // ends. The list is empty if the transfer ended before it was seen; the loop below then has
    // nothing to check.
    const QStringList parts = part_files(folders.downloads());
    QTRY_COMPARE_WITH_TIMEOUT(run.finished.size(), 1, 60000);
    QVERIFY2(run.ok(), qPrintable(run.text()));
    for (const QString &part : parts)
        QVERIFY(utf8_bytes(part) <= 255);

    const QString name = QFileInfo(run.text()).fileName();
    QVERIFY(utf8_bytes(name) <= DirectDownload::max_name_bytes);
    QVERIFY(name.endsWith(QStringLiteral(".mp4")));
    QVERIFY(long_name.startsWith(name.chopped(4)));
    QCOMPARE(entries_of(folders.downloads()), QStringList{name});
}

void TestDirectDownload::file_appearing_at_the_target_is_kept()
{
    Folders folders;
    QVERIFY(folders.valid);
    const QUrl url = slow_route(QStringLiteral("/slow/report.pdf"));
    const QString target = QDir(folders.downloads()).filePath(QStringLiteral("report.pdf"));

    Watched run;
    run.direct.start(url, folders.downloads());
    // The final name is already chosen when start() returns, long before a file of that name
    // exists.
    QCOMPARE(run.direct.target(), target);
    QVERIFY(run.progress.wait(20000));
    QVERIFY(run.finished.isEmpty());
    {
        // Another program saves a file of the same name meanwhile.
        QFile theirs(target);
        // NewOnly succeeds only if the name is still free, which shows that the arriving body is
        // kept elsewhere. The block closes the file, so its content is on disk before the transfer
        // wants the name.
        QVERIFY(theirs.open(QIODevice::NewOnly | QIODevice::WriteOnly));
        QCOMPARE(theirs.write("their file"), qint64(10));
    }
    QVERIFY(run.finished.wait(60000));
    QCOMPARE(run.finished.size(), 1);
    QVERIFY2(run.ok(), qPrintable(run.text()));

    const QString landed = QDir(folders.downloads()).filePath(QStringLiteral("report_1.pdf"));
    // The name is settled again when the file is put in place. Both the report and target() have
    // to give the new one, or the caller would open the other program's file.
    QCOMPARE(run.text(), landed);
    QCOMPARE(run.direct.target(), landed);
    QCOMPARE(contents_of(target), QByteArray("their file"));
    QCOMPARE(contents_of(landed).size(), 64 * 1024);
    QCOMPARE(entries_of(folders.downloads()), (QStringList{QStringLiteral("report.pdf"), QStringLiteral("report_1.pdf")}));
}

void TestDirectDownload::finished_file_follows_the_umask_data()
{
    QTest::addColumn<int>("mask");
    // The masks are octal, as umask() takes them, and the final file is expected to get 0666
    // without the masked bits: 022 gives 0644, 077 gives 0600 and 002 gives 0664.
    QTest::newRow("022") << 022;
    QTest::newRow("077") << 077;
    QTest::newRow("002") << 002;
}

void TestDirectDownload::finished_file_follows_the_umask()
{
    QFETCH(int, mask);
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = "mode";
    server_->add_route(QStringLiteral("/mode/file.bin"), reply);

    Transfer transfer;
    {
        // The block keeps the mask in force for the whole transfer and puts the old one back
        // before the checks, so a failing check cannot leave it set for the tests that follow.
        const ScopedUmask scoped_umask{mode_t(mask)};
        transfer = download(server_->url(QStringLiteral("/mode/file.bin")), folders.downloads());
    }
    QVERIFY2(transfer.ok, qPrintable(transfer.text));
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(transfer.text).constData(), &status), 0);
    // 07777 selects the permission bits with the set-id and sticky bits, so one of those set by
    // mistake would show as well.
    QCOMPARE(int(status.st_mode & 07777), 0666 & ~mask);
}

void TestDirectDownload::cancel_leaves_nothing_data()
{
    QTest::addColumn<bool>("during_the_body");
    QTest::newRow("before the answer") << false;
    QTest::newRow("during the body") << true;
}

void TestDirectDownload::cancel_leaves_nothing()
{
    QFETCH(bool, during_the_body);
    Folders folders;
    QVERIFY(folders.valid);
    // With a delay of 500 ms the cancel comes before the server has answered at all. Without it,
    // the wait for `progress` below makes sure that part of the body has arrived.
    const QUrl url = slow_route(QStringLiteral("/cancel/video.mp4"), 64 * 1024, during_the_body ? 0 : 500);

    Watched run;
    run.direct.start(url, folders.downloads());
    if (during_the_body) {
        QVERIFY(run.progress.wait(20000));
        QTRY_VERIFY_WITH_TIMEOUT(!part_files(folders.downloads()).isEmpty(), 20000);
    }
    run.direct.cancel();
    // cancel() only asks for the end. The object stays running until its `cancelled` report is
    // handled, and a new start() has to wait for that.
    QVERIFY(run.direct.is_running());
    run.direct.cancel();   // a second press changes nothing
    QVERIFY(run.cancelled.wait(20000));
    QVERIFY(!run.direct.is_running());
    // Time for a stray report to arrive.
    QTest::qWait(1500);
    QCOMPARE(run.cancelled.size(), 1);
    QCOMPARE(run.finished.size(), 0);
    QCOMPARE(entries_of(folders.downloads()), QStringList());
    QVERIFY(folders.parent_untouched());

    // Ready for the next download.
    ScriptedReply small;
    small.body = "after";
    server_->add_route(QStringLiteral("/cancel/after.txt"), small);
    // Starts the same object again, so a cancel request left over from the first transfer would
    // stop this one. The count of `cancelled` must still be 1 afterwards.
    run.direct.start(server_->url(QStringLiteral("/cancel/after.txt")), folders.downloads());
    QVERIFY(run.finished.wait(20000));
    QVERIFY2(run.ok(), qPrintable(run.text()));
    QCOMPARE(entries_of(folders.downloads()), QStringList{QStringLiteral("after.txt")});
    QCOMPARE(run.cancelled.size(), 1);
}

void TestDirectDownload::cancel_after_the_last_byte_leaves_nothing()
{
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = "quick";
    server_->add_route(QStringLiteral("/cancel/quick.txt"), reply);

    Watched run;
    run.direct.start(server_->url(QStringLiteral("/cancel/quick.txt")), folders.downloads());
    // The transfer's own thread completes it while this one handles no events: the
    // report is still on its way when the cancel comes.
    const QString target = QDir(folders.downloads()).filePath(QStringLiteral("quick.txt"));
    // The loop sleeps instead of using QTest::qWait(), which would run the event loop and deliver
    // the `finished` report. The cancel has to come while that report is still queued.
    QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(target) && !deadline.hasExpired())
        QThread::msleep(10);
    QVERIFY(QFileInfo::exists(target));
    // Still running although the file is complete and under its final name, because the object's
    // state changes only when the report is handled. The cancel must then remove the finished file
    // and hold back `finished`.
    QVERIFY(run.direct.is_running());
    run.direct.cancel();
    QVERIFY(run.cancelled.wait(20000));
    QTest::qWait(200);
    QCOMPARE(run.cancelled.size(), 1);
    QCOMPARE(run.finished.size(), 0);
    QCOMPARE(entries_of(folders.downloads()), QStringList());
}

void TestDirectDownload::cancel_while_idle_does_nothing()
{
    Watched run;
    QVERIFY(!run.direct.is_running());
    run.direct.cancel();
    // A short turn of the event loop, so that a report that had been queued by mistake would
    // arrive and be counted.
    QTest::qWait(50);
    QCOMPARE(run.cancelled.size(), 0);
    QVERIFY(!run.direct.is_running());
}

void TestDirectDownload::threads_end_with_the_transfer_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("deleted_on_report");
    QTest::newRow("saved") << QStringLiteral("saved") << false;
    QTest::newRow("saved, deleted on its report") << QStringLiteral("saved") << true;
    QTest::newRow("failed") << QStringLiteral("failed") << false;
    QTest::newRow("cancelled") << QStringLiteral("cancelled") << false;
    QTest::newRow("cancelled, deleted on its report") << QStringLiteral("cancelled") << true;
}

void TestDirectDownload::threads_end_with_the_transfer()
{
    // Once a transfer reported, its threads end by themselves: whether or not the
    // download object lives on, and without anyone waiting for them.
    QFETCH(QString, outcome);
    QFETCH(bool, deleted_on_report);
    if (threads_named(transfer_thread) < 0)
        QSKIP("this system does not list the threads of a process");
    // Threads of earlier tests may still be ending. Starting from zero makes the count of 1 below
    // mean this transfer's thread.
    QTRY_COMPARE_WITH_TIMEOUT(threads_named(transfer_thread), 0, 20000);
    Folders folders;
    QVERIFY(folders.valid);
    ScriptedReply reply;
    reply.body = random_bytes(64 * 1024);
    reply.chunk_size = 4 * 1024;
    reply.chunk_delay_ms = 60;
    // The cut comes after four pieces of 4 KiB, late enough for the `progress` that is waited for
    // below.
    if (outcome == QLatin1String("failed"))
        reply.cut_after = 16 * 1024;
    // The row's name becomes part of the path, with "_" for its spaces, so each row has a route
    // and a file name of its own.
    const QString path = QStringLiteral("/threads/%1.bin").arg(QString::fromUtf8(QTest::currentDataTag())).replace(u' ', u'_');
    server_->add_route(path, reply);

    // A QPointer turns null when the object is deleted, which is how the rows with deletion show
    // that it is gone.
    QPointer<DirectDownload> direct = new DirectDownload;
    // Owns the object only where nothing else deletes it. In the other rows deleteLater() does,
    // and a second owner would delete it twice.
    const std::unique_ptr<DirectDownload> owner(deleted_on_report ? nullptr : direct.data());
    QSignalSpy progress(direct.data(), &DirectDownload::progress);
    QSignalSpy finished(direct.data(), &DirectDownload::finished);
    QSignalSpy cancelled(direct.data(), &DirectDownload::cancelled);
    if (deleted_on_report) {
        // As the Download tab does.
        connect(direct.data(), &DirectDownload::finished, direct.data(), &QObject::deleteLater);
        connect(direct.data(), &DirectDownload::cancelled, direct.data(), &QObject::deleteLater);
    }
    direct->start(server_->url(path), folders.downloads());
    QVERIFY(progress.wait(20000));
    // Shows that the names being looked for are the right ones. If a thread were renamed, the
    // checks for 0 below would pass without proving anything.
    QCOMPARE(threads_named(transfer_thread), 1);
    QVERIFY(threads_named(network_thread) >= 1);

    if (outcome == QLatin1String("cancelled")) {
        direct->cancel();
        QVERIFY(cancelled.wait(20000));
    } else {
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().at(0).toBool(), outcome == QLatin1String("saved"));
    }
    // Polls and does not wait on a thread, since the threads have to end without help. In the rows
    // with deletion the object may be gone by now, so nothing here goes through it.
    QTRY_COMPARE_WITH_TIMEOUT(threads_named(transfer_thread), 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(threads_named(network_thread), 0, 10000);
    if (deleted_on_report)
        QTRY_VERIFY(direct.isNull());
    else
        QVERIFY(!direct->is_running());
    const QStringList expected =
        outcome == QLatin1String("saved") ? QStringList{path.section(u'/', -1)} : QStringList();
    QCOMPARE(entries_of(folders.downloads()), expected);
    // The ended thread's object is deleted on the next turn of this thread's event loop.
    QTest::qWait(0);
}

// ---------------------------------------------------------------------------
// Pause and resume

void TestDirectDownload::pause_and_resume_data()
{
    QTest::addColumn<bool>("honours_ranges");
    // In the rows with a new object the partial file's path is all that is handed over, so the
    // download must not depend on anything the first object remembered.
    QTest::addColumn<bool>("new_object");   // resumed by another download object, as after a restart

    QTest::newRow("same download, server honours ranges") << true << false;
    QTest::newRow("new download, server honours ranges") << true << true;
    QTest::newRow("same download, server ignores ranges") << false << false;
    QTest::newRow("new download, server ignores ranges") << false << true;
}

void TestDirectDownload::pause_and_resume()
{
    QFETCH(bool, honours_ranges);
    QFETCH(bool, new_object);
    Folders folders;
    QVERIFY(folders.valid);
    const QByteArray body = random_bytes(64 * 1024);
    // The two flags give each row its own path, for example "/resume/10/video.mp4" when ranges are
    // honoured and the object is kept. The file name stays the same for the checks below.
    const QString path = QStringLiteral("/resume/%1%2/video.mp4").arg(int(honours_ranges)).arg(int(new_object));
    const QUrl url = paced_route(path, body, honours_ranges);

    // Held by pointer so that it can be destroyed half-way through the test, before the transfer
    // is resumed.
    auto first = std::make_unique<Watched>();
    first->direct.start(url, folders.downloads());
    QTRY_VERIFY_WITH_TIMEOUT(first->last_received() >= 8 * 1024, 20000);
    first->direct.pause();
    // Like a cancel, the pause is a request: bytes may still be written until `paused` reports the
    // final count.
    QVERIFY(first->direct.is_running());
    QVERIFY(first->paused.wait(20000));
    QVERIFY(!first->direct.is_running());

    const QString partial = first->paused.first().at(0).toString();
    const qint64 kept = first->paused.first().at(1).toLongLong();
    QCOMPARE(first->partial_created.size(), 1);
    QCOMPARE(first->partial_created.first().at(0).toString(), partial);
    QCOMPARE(first->direct.partial_file(), partial);
    QVERIFY2(kept > 0 && kept < body.size(), qPrintable(QString::number(kept)));
    // The reported count must be exactly what is on disk. The next request asks for the bytes from
    // there on, so a count that was off would leave a gap or a repeated stretch in the file.
    QCOMPARE(contents_of(partial), body.left(kept));
    // Hidden, not taken for a finished file, and nothing under the final name.
    const QString partial_name = QFileInfo(partial).fileName();
    QVERIFY2(partial_name.startsWith(u'.') && partial_name.endsWith(QStringLiteral(".part")), qPrintable(partial_name));
    QCOMPARE(entries_of(folders.downloads()), QStringList{partial_name});
    QCOMPARE(first->finished.size(), 0);
    QCOMPARE(first->cancelled.size(), 0);

    if (new_object)
        first.reset();
    QCOMPARE(contents_of(partial), body.left(kept));

    server_->clear_requests();
    std::unique_ptr<Watched> fresh = new_object ? std::make_unique<Watched>() : nullptr;
    Watched &second = new_object ? *fresh : *first;
    // Matters when the object is the same one as before: the reports of the first half would
    // otherwise be taken for those of the second.
    second.clear();
    second.direct.start(url, folders.downloads(), partial);
    QVERIFY(second.finished.wait(30000));
    QVERIFY2(second.ok(), qPrintable(second.text()));

    const QString target = QDir(folders.downloads()).filePath(QStringLiteral("video.mp4"));
    QCOMPARE(second.text(), target);
    QVERIFY(contents_of(target) == body);
    QCOMPARE(entries_of(folders.downloads()), QStringList{QStringLiteral("video.mp4")});
    QCOMPARE(second.direct.partial_file(), QString());
    // One request in either case. After 8192 kept bytes it asks for "bytes=8192-", and a server
    // that ignores this sends the whole body in the same answer, which then replaces the kept part
    // without asking again.
    QCOMPARE(ranges_asked(*server_, path), QStringList{QStringLiteral("bytes=%1-").arg(kept)});
    // The kept file is the one continued.
    QCOMPARE(second.partial_created.size(), 1);
    QCOMPARE(second.partial_created.first().at(0).toString(), partial);
    QCOMPARE(second.paused.size(), 0);
    QCOMPARE(second.cancelled.size(), 0);

    // Counted from the file's first byte: past the kept part from the first report on
    // when the rest was appended, and the whole file at the end either way.
    QVERIFY(!second.bytes.isEmpty());
    // When the range is ignored the count starts again from the first byte, so its first report
    // may lie below the kept size.
    if (honours_ranges)
        QVERIFY(second.bytes.first().at(0).toLongLong() > kept);
    QCOMPARE(second.bytes.constLast().at(0).toLongLong(), qint64(body.size()));
    // The total must be that of the whole file in each report, although the answer to a range
    // request announces only the length of the rest.
    for (const QList<QVariant> &report : std::as_const(second.bytes))
        QCOMPARE(report.at(1).toLongLong(), qint64(body.size()));
    QCOMPARE(second.progress.constLast().first().toDouble(), 100.0);
}

void TestDirectDownload::resume_follows_the_answer_data()
{
    QTest::addColumn<QString>("server");     // "ranges", "no ranges", a 206 answer that does not fit, or
                                             // a redirect to "ranges" or "no ranges"
    QTest::addColumn<QString>("kept_kind");  // "prefix", "garbage", "missing", or "user file"
    // The kept bytes are a true prefix of the body where they should survive, and garbage where
    // they must be thrown away. Garbage left in the file by mistake would make it differ from the
    // body.
    QTest::addColumn<int>("kept_size");
    QTest::addColumn<QStringList>("ranges"); // the Range header of each request, "" for none

    const QString none;
    QTest::newRow("appended") << QStringLiteral("ranges") << QStringLiteral("prefix") << 8000
                              << QStringList{QStringLiteral("bytes=8000-")};
    // With nothing kept there is nothing to continue, so the request goes out without a Range
    // header instead of asking for "bytes=0-".
    QTest::newRow("empty partial") << QStringLiteral("ranges") << QStringLiteral("prefix") << 0 << QStringList{none};
    // 416: nothing from there on, and the kept file is the whole of it; no body is fetched.
    QTest::newRow("complete already") << QStringLiteral("ranges") << QStringLiteral("prefix") << 20000
                                      << QStringList{QStringLiteral("bytes=20000-")};
    // 25000 kept bytes cannot belong to a file of 20000. The server has nothing to send from there
    // on, so a second request without a range fetches the file from its start.
    QTest::newRow("longer than the file") << QStringLiteral("ranges") << QStringLiteral("garbage") << 25000
                                          << QStringList{QStringLiteral("bytes=25000-"), none};
    QTest::newRow("range ignored") << QStringLiteral("no ranges") << QStringLiteral("garbage") << 8000
                                   << QStringList{QStringLiteral("bytes=8000-")};
    // A wrong slice is noticed from the answer itself and leads to one more request without a
    // range. Appending it would give a file of mixed-up content, or one that ends too early.
    QTest::newRow("slice from elsewhere") << QStringLiteral("slice elsewhere") << QStringLiteral("garbage") << 8000
                                          << QStringList{QStringLiteral("bytes=8000-"), none};
    QTest::newRow("slice short of the end") << QStringLiteral("slice short") << QStringLiteral("garbage") << 8000
                                            << QStringList{QStringLiteral("bytes=8000-"), none};
    // The range goes with the request to where the address leads, and the answer there decides.
    QTest::newRow("redirected, appended") << QStringLiteral("redirect to ranges") << QStringLiteral("prefix") << 8000
                                          << QStringList{QStringLiteral("bytes=8000-")};
    QTest::newRow("redirected, range ignored") << QStringLiteral("redirect to no ranges") << QStringLiteral("garbage")
                                               << 8000 << QStringList{QStringLiteral("bytes=8000-")};
    QTest::newRow("partial deleted meanwhile") << QStringLiteral("ranges") << QStringLiteral("missing") << 8000
                                               << QStringList{none};
    // Only the program's own partial files are continued (and removed on a cancel).
    QTest::newRow("not a partial file") << QStringLiteral("ranges") << QStringLiteral("user file") << 8000
                                        << QStringList{none};
}

void TestDirectDownload::resume_follows_the_answer()
{
    QFETCH(QString, server);
    QFETCH(QString, kept_kind);
    QFETCH(int, kept_size);
    QFETCH(QStringList, ranges);
    Folders folders;
    QVERIFY(folders.valid);
    const QByteArray body = random_bytes(20000);
    const QString path = QStringLiteral("/judged/%1/file.bin")
                             .arg(QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'_').remove(u','));
    // Where the body is served: the address itself, or where it redirects to.
    QString served = path;
    if (server.startsWith(QStringLiteral("redirect to "))) {
        served = path + QStringLiteral(".there");
        server_->add_redirect(path, served);
        // Cuts off "redirect to ", which is 12 characters, and leaves "ranges" or "no ranges" for
        // the branch below.
        server.remove(0, 12);
    }

    if (server.startsWith(QStringLiteral("slice"))) {
        // A 206 answer that cannot be appended: from another offset, or ending before the end.
        const bool elsewhere = server == QStringLiteral("slice elsewhere");
        // The lambda takes copies because the server keeps it after this test has returned.
        server_->add_handler(served, [body, elsewhere](const TestHttpServer::Request &request) {
            ScriptedReply reply;
            // The second request comes without a range and gets the whole body, so the transfer
            // can still succeed after the slice was refused.
            if (request.header("range").isEmpty()) {
                reply.body = body;
                return reply;
            }
            // The download asks from 8000 on. One answer covers 4000 to 19999 and the other 8000
            // to 8999, which starts in the right place but holds only 1000 of the 12000 missing
            // bytes.
            const qint64 first = elsewhere ? 4000 : 8000;
            const qint64 last = elsewhere ? body.size() - 1 : 8999;
            reply.status = 206;
            reply.body = body.mid(first, last - first + 1);
            reply.add_header("Content-Range", QByteArray("bytes ") + QByteArray::number(first) + '-'
                                                  + QByteArray::number(last) + '/' + QByteArray::number(body.size()));
            return reply;
        });
    } else {
        ScriptedReply reply;
        reply.body = body;
        reply.accept_ranges = server == QStringLiteral("ranges");
        server_->add_route(served, reply);
    }

    QByteArray kept = kept_kind == QStringLiteral("prefix") ? body.left(kept_size) : random_bytes(kept_size);
    QString partial;
    QStringList expected_entries{QStringLiteral("file.bin")};
    if (kept_kind == QStringLiteral("user file")) {
        partial = QDir(folders.downloads()).filePath(QStringLiteral("notes.txt"));
        QFile file(partial);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(kept), qint64(kept.size()));
        expected_entries << QStringLiteral("notes.txt");
    } else {
        partial = kept_partial(folders.downloads(), QStringLiteral("file.bin"), kept);
        QVERIFY(!partial.isEmpty());
        // The file is removed after its path was made, so the download is handed a well-formed
        // name with nothing behind it.
        if (kept_kind == QStringLiteral("missing"))
            QVERIFY(QFile::remove(partial));
    }

    server_->clear_requests();
    Watched run;
    run.direct.start(server_->url(path), folders.downloads(), partial);
    QVERIFY(run.finished.wait(30000));
    QVERIFY2(run.ok(), qPrintable(run.text()));
    QCOMPARE(run.text(), QDir(folders.downloads()).filePath(QStringLiteral("file.bin")));
    QVERIFY(contents_of(run.text()) == body);
    // Looks at the path where the body is served. For a redirected address this shows that the
    // Range header went along to the new place.
    QCOMPARE(ranges_asked(*server_, served), ranges);
    // The whole file is counted at the end, also when no body was needed.
    QVERIFY(!run.bytes.isEmpty());
    QCOMPARE(run.bytes.constLast().at(0).toLongLong(), qint64(body.size()));
    QCOMPARE(run.bytes.constLast().at(1).toLongLong(), qint64(body.size()));
    QCOMPARE(run.progress.constLast().first().toDouble(), 100.0);
    // Puts the names in the order in which entries_of() returns them.
    expected_entries.sort();
    QCOMPARE(entries_of(folders.downloads()), expected_entries);
    if (kept_kind == QStringLiteral("user file"))
        QVERIFY(contents_of(partial) == kept);
    QCOMPARE(run.partial_created.size(), 1);
    // The kept file is used again even when its content is discarded. For a missing file or one
    // that is not a partial file a new name is announced, and the user's file stays as it was.
    if (kept_kind == QStringLiteral("prefix") || kept_kind == QStringLiteral("garbage"))
        QCOMPARE(run.partial_created.first().at(0).toString(), partial);
    else
        QVERIFY(run.partial_created.first().at(0).toString() != partial);
}

void TestDirectDownload::partial_file_is_announced_before_the_body()
{
    // The list writes the partial file down at once, so that even a killed program
    // leaves a file the next run goes on from.
    Folders folders;
    QVERIFY(folders.valid);
    // The server waits 2 s before it answers, so an announcement that depended on the answer would
    // come together with the first bytes and not well before them.
    const QUrl url = slow_route(QStringLiteral("/announce/video.mp4"), 16 * 1024, 2000);

    Watched run;
    run.direct.start(url, folders.downloads());
    QVERIFY(run.partial_created.wait(20000));
    const QString partial = run.partial_created.first().at(0).toString();
    QVERIFY(run.bytes.isEmpty());
    QVERIFY(QFileInfo(partial).isFile());
    QCOMPARE(QFileInfo(partial).absolutePath(), QFileInfo(folders.downloads()).absoluteFilePath());
    QCOMPARE(run.direct.partial_file(), partial);
    QVERIFY(DirectDownload::is_partial_file(partial, folders.downloads()));
    run.direct.cancel();
    QVERIFY(run.cancelled.wait(20000));
    QCOMPARE(entries_of(folders.downloads()), QStringList());
}

void TestDirectDownload::cancel_removes_the_partial_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("during a resumed transfer") << QStringLiteral("resumed");
    QTest::newRow("while paused") << QStringLiteral("paused");
    QTest::newRow("with the pause on its way") << QStringLiteral("pausing");
}

void TestDirectDownload::cancel_removes_the_partial()
{
    QFETCH(QString, when);
    Folders folders;
    QVERIFY(folders.valid);
    const QByteArray body = random_bytes(64 * 1024);
    const QString path = QStringLiteral("/resume/cancel-%1/video.mp4").arg(when);
    const QUrl url = paced_route(path, body);

    Watched run;
    if (when == QStringLiteral("resumed")) {
        const QString partial = kept_partial(folders.downloads(), QStringLiteral("video.mp4"), body.left(8000));
        QVERIFY(!partial.isEmpty());
        run.direct.start(url, folders.downloads(), partial);
        // The count includes the 8000 kept bytes, so anything above that shows that new data was
        // added to the partial file.
        QTRY_VERIFY_WITH_TIMEOUT(run.last_received() > 8000, 20000);
        QCOMPARE(ranges_asked(*server_, path).constLast(), QStringLiteral("bytes=8000-"));
    } else {
        run.direct.start(url, folders.downloads());
        QTRY_VERIFY_WITH_TIMEOUT(run.last_received() > 0, 20000);
        run.direct.pause();
        if (when == QStringLiteral("paused")) {
            // Only this row lets the pause finish. In the "pausing" row no event is handled
            // between pause() and the cancel below, so the two requests overlap.
            QVERIFY(run.paused.wait(20000));
            QCOMPARE(part_files(folders.downloads()).size(), 1);
        }
    }
    run.direct.cancel();
    // Polls the count instead of calling wait(), which would miss a report sent during cancel()
    // itself. That can happen in the paused row, where no transfer is left to stop.
    QTRY_COMPARE_WITH_TIMEOUT(run.cancelled.size(), 1, 20000);
    QVERIFY(!run.direct.is_running());
    QCOMPARE(run.direct.partial_file(), QString());
    QCOMPARE(entries_of(folders.downloads()), QStringList());
    // A second press, and time for a stray report.
    run.direct.cancel();
    QTest::qWait(300);
    QCOMPARE(run.cancelled.size(), 1);
    QCOMPARE(run.finished.size(), 0);
    // A cancel overrules a pause that was not reported yet: `paused` would announce a partial file
    // that is about to be deleted.
    QCOMPARE(run.paused.size(), when == QStringLiteral("paused") ? 1 : 0);
}

void TestDirectDownload::paused_partial_outlives_the_download_data()
{
    QTest::addColumn<bool>("pause_reported");
    QTest::newRow("deleted after the pause was reported") << true;
    QTest::newRow("deleted with the pause on its way") << false;
}

void TestDirectDownload::paused_partial_outlives_the_download()
{
    QFETCH(bool, pause_reported);
    Folders folders;
    QVERIFY(folders.valid);
    const QByteArray body = random_bytes(64 * 1024);
    const QUrl url = paced_route(QStringLiteral("/resume/outlives%1/video.mp4").arg(int(pause_reported)), body);

    QString partial;
    {
        // The block ends the download's life. Without the wait for `paused`, the object is
        // destroyed right after pause() was called, and the kept file must survive that too.
        Watched run;
        run.direct.start(url, folders.downloads());
        QTRY_VERIFY_WITH_TIMEOUT(run.last_received() >= 8 * 1024, 20000);
        // The path is noted while the object still exists. In the row without a report it is the
        // only way to know it.
        partial = run.direct.partial_file();
        QVERIFY(!partial.isEmpty());
        run.direct.pause();
        if (pause_reported)
            QVERIFY(run.paused.wait(20000));
    }
    // The transfer's thread can outlive the object for a moment and still write. Reading the file
    // before it has ended could catch it half-way.
    if (threads_named(transfer_thread) >= 0)
        QTRY_COMPARE_WITH_TIMEOUT(threads_named(transfer_thread), 0, 10000);
    QCOMPARE(part_files(folders.downloads()), QStringList{QFileInfo(partial).fileName()});
    QCOMPARE(entries_of(folders.downloads()), QStringList{QFileInfo(partial).fileName()});
    const QByteArray kept = contents_of(partial);
    // What was reported as received before the pause must have reached the disk, in order and with
    // nothing foreign after it.
    QVERIFY(kept.size() >= 8 * 1024);
    QVERIFY(body.startsWith(kept));
}

void TestDirectDownload::pause_while_idle_does_nothing()
{
    Watched run;
    run.direct.pause();
    // After a pause that had nothing to stop, the cancel must find no partial file to remove and
    // stay silent. After a real pause it does report.
    run.direct.cancel();
    QTest::qWait(50);
    QCOMPARE(run.paused.size(), 0);
    QCOMPARE(run.cancelled.size(), 0);
    QVERIFY(!run.direct.is_running());
    QCOMPARE(run.direct.partial_file(), QString());
}

// Runs the tests with a core application and no window system, so they also work where there is no
// display. The .moc file below is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestDirectDownload)
#include "tst_direct_download.moc"
