/*
 * Makes two tone files with ffmpeg on construction and serves them from a local HTTP server in the
 * way the chosen mode asks. The constructor leaves the first failure in error_, and a mode is set
 * only after that has been checked. Setting a mode points the process-wide speech endpoint at the
 * server and installs a handler; the requests are read back afterwards from the server's own
 * record. Destruction aims the endpoint at a closed port.
 */
#include "FakeSpeechService.h"

#include "FakeTranslationServices.h"
#include "FileBytes.h"
#include "ToolRun.h"

#include "app/Endpoints.h"

#include <QDir>

namespace orvex::test {

namespace {

const QString tts_path = QStringLiteral("/translate_tts");

// The one place that names the two files, so the constructor, the handler and mp3_file() agree on
// them.
QString tone_path(const QTemporaryDir &dir, bool tagged)
{
    return dir.filePath(tagged ? QStringLiteral("tone.mp3") : QStringLiteral("tone-bare.mp3"));
}

// One second of a tone as MP3, without the Xing frame (whose frame count
// would claim the length of the first piece for the whole of several).
QString make_tone(const QString &ffmpeg, const QString &path, bool tagged)
{
    // Dividing by 1000.0 keeps fractions of a second: 1000 ms gives a duration of 1, and 1500
    // would give 1.5.
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:duration=%1").arg(FakeSpeechService::tone_ms / 1000.0),
                          QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                          QStringLiteral("32k"), QStringLiteral("-write_xing"), QStringLiteral("0")};
    // Version 0 tells ffmpeg's MP3 muxer to write no ID3v2 header, so the file begins with audio
    // frames.
    if (!tagged)
        arguments << QStringLiteral("-id3v2_version") << QStringLiteral("0");
    arguments << path;
    const ToolRun::Result run = ToolRun::run(ffmpeg, arguments);
    if (run.exit_code != 0)
        return QStringLiteral("ffmpeg could not make the tone: ") + run.describe();
    return {};
}

} // namespace

FakeSpeechService::FakeSpeechService()
    : server_(std::make_unique<TestHttpServer>())
{
    // The checks form a chain, and the second tone is tried only while error_ is empty, so the
    // text names the first thing that went wrong.
    const QString ffmpeg = ToolRun::find(QStringLiteral("ffmpeg"));
    if (!dir_.isValid())
        error_ = QStringLiteral("no temporary folder for the tones");
    else if (ffmpeg.isEmpty())
        error_ = QStringLiteral("ffmpeg is not on the PATH");
    else
        error_ = make_tone(ffmpeg, tone_path(dir_, true), true);
    if (error_.isEmpty())
        error_ = make_tone(ffmpeg, tone_path(dir_, false), false);
}

FakeSpeechService::~FakeSpeechService()
{
    // The endpoint setting outlives this object; without this line later code would keep an
    // address whose server is gone.
    Endpoints::set(Endpoints::speech_host, QStringLiteral("http://127.0.0.1:9"));
}

QString FakeSpeechService::mp3_file() const
{
    return tone_path(dir_, true);
}

void FakeSpeechService::set_mode(Mode mode)
{
    if (mode == Mode::Refuse) {
        Endpoints::set(Endpoints::speech_host, QStringLiteral("http://127.0.0.1:9"));
        return;
    }
    Endpoints::set(Endpoints::speech_host, server_->url(QString()).toString());
    // Both tones are read now and captured by value, so the handler needs neither this object nor
    // the disk when a request arrives.
    const QByteArray tagged = FileBytes::read_all(tone_path(dir_, true));
    const QByteArray bare = FileBytes::read_all(tone_path(dir_, false));
    server_->add_handler(tts_path, [mode, tagged, bare](const TestHttpServer::Request &) {
        ScriptedReply reply;
        reply.content_type = "audio/mpeg";
        reply.body = tagged;
        switch (mode) {
        // Refuse has already returned above; it is listed so that the switch names every mode.
        case Mode::Mp3:
        case Mode::Refuse:
            break;
        case Mode::BareMp3:
            reply.body = bare;
            break;
        case Mode::Status:
            reply.status = 500;
            break;
        case Mode::Html:
            reply.content_type = "text/html";
            reply.body = "<html><body>Our systems have detected unusual traffic</body></html>";
            break;
        case Mode::Garbage:
            // One repeated byte, neither an ID3 tag nor an MPEG frame sync, which would begin with
            // 0xFF.
            reply.body = QByteArray(4096, '\x5a');
            break;
        case Mode::Hang:
            reply.delay_ms = hang_ms;
            break;
        }
        return reply;
    });
}

QList<FakeSpeechService::Request> FakeSpeechService::requests() const
{
    QList<Request> found;
    for (const TestHttpServer::Request &request : server_->requests()) {
        // A parameter missing from the query comes out as an empty text, the same as one sent
        // empty.
        const auto items = FakeTranslationServices::form_items(request.query);
        found.append({request.path, FakeTranslationServices::form_item(items, QStringLiteral("ie")),
                      FakeTranslationServices::form_item(items, QStringLiteral("client")),
                      FakeTranslationServices::form_item(items, QStringLiteral("tl")),
                      FakeTranslationServices::form_item(items, QStringLiteral("q"))});
    }
    return found;
}

void FakeSpeechService::clear_requests()
{
    server_->clear_requests();
}

} // namespace orvex::test
