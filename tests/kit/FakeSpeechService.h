#pragma once

#include "TestHttpServer.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace orvex::test {

// A loopback stand-in for the speech service: GET /translate_tts?ie=UTF-8&
// client=tw-ob&tl=<language>&q=<text> answers with one second of a 440 Hz
// tone as MP3, made by the real ffmpeg when the stand-in is built. Every
// request is recorded with its decoded query. Setting a mode aims the
// setting "speech_host" at the stand-in (or at a closed port).
class FakeSpeechService
{
public:
    enum class Mode {
        Mp3,      // the tone, with an ID3 tag in front
        BareMp3,  // the tone, MPEG frames only (the first bytes are a frame sync)
        Refuse,   // the host is a closed port
        Status,   // HTTP 500 with an MP3 body all the same
        Html,     // HTTP 200 with an HTML page
        Garbage,  // HTTP 200 with bytes that are no audio
        Hang,     // answers only after hang_ms
    };
    static constexpr int hang_ms = 20000;
    static constexpr int tone_ms = 1000;

    struct Request {
        QString path;
        QString ie;
        QString client;
        QString tl;
        QString q;
    };

    // Makes the tones; check ok() before use.
    FakeSpeechService();
    ~FakeSpeechService();

    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }

    void set_mode(Mode mode);
    TestHttpServer &server() { return *server_; }
    QList<Request> requests() const;
    void clear_requests();
    // The tone with its ID3 tag, as served in Mp3 mode.
    QString mp3_file() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<TestHttpServer> server_;
    QString error_;
};

} // namespace orvex::test

Q_DECLARE_METATYPE(orvex::test::FakeSpeechService::Mode)
