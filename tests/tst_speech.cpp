// Reading aloud: the speech service (a loopback stand-in that answers with an
// MP3 made by ffmpeg, refuses, stalls or talks nonsense), the espeak-ng voice
// that takes over, the SDL_mixer player on SDL's dummy audio driver, and the
// temporary audio files, which never outlive their speech.

#include "FakeSpeechService.h"
#include "FileBytes.h"
#include "StdoutCapture.h"
#include "TestEnvironment.h"

#include "app/ChildProcesses.h"
#include "extras/OfflineVoice.h"
#include "extras/TextToSpeechManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::FakeSpeechService;
using test::FileBytes;
using Mode = FakeSpeechService::Mode;

namespace {

// What one speak() call was answered, and when (from the call on).
struct Outcome {
    QList<std::pair<bool, QString>> results;
    int ends = 0;
    qint64 result_ms = -1;
    qint64 end_ms = -1;
    QElapsedTimer clock;
};

std::shared_ptr<Outcome> say(TextToSpeechManager &manager, const QString &text, const QString &lang)
{
    auto outcome = std::make_shared<Outcome>();
    outcome->clock.start();
    manager.speak(
        text, lang,
        [outcome](bool ok, const QString &message) {
            outcome->results.append({ok, message});
            outcome->result_ms = outcome->clock.elapsed();
        },
        [outcome] {
            ++outcome->ends;
            outcome->end_ms = outcome->clock.elapsed();
        });
    return outcome;
}

// The pieces, in order, are the text itself with only white space left out between them.
bool pieces_make_text(const QStringList &pieces, const QString &text, QString *why)
{
    qsizetype at = 0;
    const auto skip_space = [&] {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
    };
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        skip_space();
        if (!QStringView(text).mid(at).startsWith(pieces.at(i))) {
            *why = u"piece %1 does not follow at %2: \"%3\""_s.arg(i).arg(at).arg(pieces.at(i));
            return false;
        }
        at += pieces.at(i).size();
    }
    skip_space();
    if (at != text.size()) {
        *why = u"the pieces end at %1 of %2"_s.arg(at).arg(text.size());
        return false;
    }
    return true;
}

QString repeated(const QString &sentence, int times)
{
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts.append(sentence);
    return parts.join(u' ');
}

// Enough words to keep espeak-ng busy for seconds.
QString many_words()
{
    return repeated(u"one two three four five six seven eight nine ten"_s, 400);
}

const QString english = u"The download has finished and the file is ready."_s;
const QString arabic = u"اكتمل التنزيل والملف جاهز للتشغيل الآن."_s;

} // namespace

class TestSpeech : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FakeSpeechService> fake_;
    std::unique_ptr<QTemporaryDir> tmp_;
    QByteArray saved_tmpdir_;

    QStringList leftovers() const
    {
        return QDir(tmp_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        // Run by hand as well as by ctest: never a real sound card.
        qputenv("SDL_AUDIODRIVER", "dummy");
        fake_ = std::make_unique<FakeSpeechService>();
        QVERIFY2(fake_->ok(), qPrintable(fake_->error()));
        QVERIFY(!QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty());
    }

    // Every test has a temporary folder of its own, empty again at its end:
    // no speech leaves an audio file behind.
    void init()
    {
        saved_tmpdir_ = qgetenv("TMPDIR");
        tmp_ = std::make_unique<QTemporaryDir>(test::TestEnvironment::root() + u"/speech-XXXXXX"_s);
        QVERIFY(tmp_->isValid());
        qputenv("TMPDIR", QFile::encodeName(tmp_->path()));
        QCOMPARE(QDir::tempPath(), QDir(tmp_->path()).canonicalPath());
        fake_->set_mode(Mode::Mp3);
        fake_->clear_requests();
    }

    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!ChildProcesses::instance().any_running(u"speech"_s), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(leftovers(), QStringList(), 2000);
        qputenv("TMPDIR", saved_tmpdir_);
        tmp_.reset();
    }

    // The service's MP3 plays to its end; every piece of the text is appended to the one file.
    void plays_the_service_answer_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pieces");
        QTest::newRow("ID3 tag first") << Mode::Mp3 << u"Hello world"_s << 1;
        QTest::newRow("frame sync first") << Mode::BareMp3 << u"Hello world"_s << 1;
        QTest::newRow("two pieces") << Mode::Mp3 << repeated(english, 5) << 2;
    }

    void plays_the_service_answer()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, text);
        QFETCH(int, pieces);
        fake_->set_mode(mode);
        TextToSpeechManager manager;
        QVERIFY(manager.speech_client_available);
        QVERIFY(manager.audio_player_available);
        QSignalSpy started(&manager, &TextToSpeechManager::playback_started);

        const auto outcome = say(manager, text, u"en"_s);
        // Never answered from inside the call.
        QVERIFY(outcome->results.isEmpty());
        QVERIFY(manager.is_speaking());
        QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 10000);
        QCOMPARE(outcome->results.first(), std::make_pair(true, u"Speaking..."_s));
        QCOMPARE(started.size(), 1);
        QCOMPARE(manager.last_voice(), u"online"_s);
        QVERIFY(!manager.last_speech_offline());

        // The file is the answers, whole and in order, in the temporary folder.
        const QString file = manager.temp_file;
        QCOMPARE(QFileInfo(file).absolutePath(), QDir::tempPath());
        QVERIFY(file.endsWith(u".mp3"_s));
        const QList<FakeSpeechService::Request> requests = fake_->requests();
        QCOMPARE(requests.size(), pieces);
        QByteArray expected;
        for (int i = 0; i < pieces; ++i)
            expected += FileBytes::read_all(fake_->mp3_file());
        if (mode == Mode::BareMp3)
            QVERIFY(FileBytes::read_all(file).startsWith("\xff"));
        else
            QCOMPARE(FileBytes::read_all(file), expected);
        for (const auto &request : requests) {
            QCOMPARE(request.path, u"/translate_tts"_s);
            QCOMPARE(request.ie, u"UTF-8"_s);
            QCOMPARE(request.client, u"tw-ob"_s);
            QCOMPARE(request.tl, u"en"_s);
        }

        // The end comes with the end of the audio, once, and takes the file with it.
        QTRY_COMPARE_WITH_TIMEOUT(outcome->ends, 1, 15000);
        const qint64 played = outcome->end_ms - outcome->result_ms;
        QVERIFY2(played >= pieces * FakeSpeechService::tone_ms - 300, qPrintable(QString::number(played)));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!manager.is_speaking());
        QCOMPARE(manager.playing_mixer_volume(), -1);
        QTest::qWait(300);
        QCOMPARE(outcome->ends, 1);
        QCOMPARE(outcome->results.size(), 1);
    }

    // Stopping ends the speech at once, whatever it is doing; stopped before it
    // plays, a speech hears only its end.
    void stop_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stop_when"); // "playing", "fetching" or "offline"
        QTest::newRow("playing") << Mode::Mp3 << english << u"playing"_s;
        QTest::newRow("fetching") << Mode::Hang << english << u"fetching"_s;
        QTest::newRow("offline voice speaking") << Mode::Refuse << many_words() << u"offline"_s;
    }

    void stop()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, text);
        QFETCH(QString, stop_when);
        fake_->set_mode(mode);
        TextToSpeechManager manager;
        QVERIFY(manager.stop_speaking()); // nothing to stop
        const auto outcome = say(manager, text, u"en"_s);
        if (stop_when == u"playing") {
            QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 10000);
            QVERIFY(outcome->results.first().first);
        } else if (stop_when == u"fetching") {
            QTRY_COMPARE_WITH_TIMEOUT(fake_->requests().size(), 1, 5000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(ChildProcesses::instance().any_running(u"speech"_s), 5000);
            QVERIFY(manager.temp_file.endsWith(u".wav"_s));
        }
        const QString file = manager.temp_file;
        QVERIFY(QFileInfo::exists(file));

        QElapsedTimer clock;
        clock.start();
        QVERIFY(manager.stop_speaking());
        QVERIFY(!manager.is_speaking());
        QTRY_COMPARE_WITH_TIMEOUT(outcome->ends, 1, 300);
        QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(manager.playing_mixer_volume(), -1);
        QTRY_VERIFY_WITH_TIMEOUT(!ChildProcesses::instance().any_running(u"speech"_s), 3000);

        // Nothing more follows: no late result, no second end, no offline voice after a stopped fetch.
        QTest::qWait(500);
        QCOMPARE(outcome->results.size(), stop_when == u"playing" ? 1 : 0);
        QCOMPARE(outcome->ends, 1);
        QVERIFY(!ChildProcesses::instance().any_running(u"speech"_s));
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(manager.stop_speaking());
        QTest::qWait(100);
        QCOMPARE(outcome->ends, 1);
    }

    // A new speech ends the one playing (its end runs) and then plays itself.
    void new_speech_ends_the_previous()
    {
        TextToSpeechManager manager;
        const auto first = say(manager, u"First"_s, u"en"_s);
        QTRY_COMPARE_WITH_TIMEOUT(first->results.size(), 1, 10000);
        QVERIFY(first->results.first().first);
        const QString first_file = manager.temp_file;

        const auto second = say(manager, u"Second"_s, u"en"_s);
        QTRY_COMPARE_WITH_TIMEOUT(first->ends, 1, 1000);
        QVERIFY(!QFileInfo::exists(first_file));
        QTRY_COMPARE_WITH_TIMEOUT(second->results.size(), 1, 10000);
        QCOMPARE(second->results.first(), std::make_pair(true, u"Speaking..."_s));
        QVERIFY(manager.temp_file != first_file);
        QVERIFY(QFileInfo::exists(manager.temp_file));
        QCOMPARE(second->ends, 0);

        // The second plays its whole audio.
        QTRY_COMPARE_WITH_TIMEOUT(second->ends, 1, 10000);
        QVERIFY(second->end_ms - second->result_ms >= FakeSpeechService::tone_ms - 300);
        QCOMPARE(first->ends, 1);
        QCOMPARE(first->results.size(), 1);
        const QList<FakeSpeechService::Request> requests = fake_->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).q, u"First"_s);
        QCOMPARE(requests.at(1).q, u"Second"_s);
    }

    // The volume is taken when a speech starts playing: a change meanwhile waits for the next one.
    void volume_applies_to_the_next_speech()
    {
        TextToSpeechManager manager;
        QSignalSpy started(&manager, &TextToSpeechManager::playback_started);
        manager.set_volume(50);
        const auto first = say(manager, u"One"_s, u"en"_s);
        QTRY_COMPARE_WITH_TIMEOUT(first->results.size(), 1, 10000);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).toInt(), 64);
        QCOMPARE(manager.playing_mixer_volume(), 64);

        manager.set_volume(100);
        QCOMPARE(manager.volume, 100);
        QTest::qWait(200);
        QCOMPARE(manager.playing_mixer_volume(), 64);

        const auto second = say(manager, u"Two"_s, u"en"_s);
        QTRY_COMPARE_WITH_TIMEOUT(second->results.size(), 1, 10000);
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.at(1).at(0).toInt(), 128);
        QCOMPARE(manager.playing_mixer_volume(), 128);
        manager.stop_speaking();
    }

    void volume_is_clamped_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        QTest::newRow("below zero") << -20 << 0;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("inside") << 37 << 37;
        QTest::newRow("full") << 100 << 100;
        QTest::newRow("above full") << 250 << 100;
    }

    void volume_is_clamped()
    {
        QFETCH(int, value);
        QFETCH(int, stored);
        TextToSpeechManager manager;
        manager.set_volume(value);
        QCOMPARE(manager.volume, stored);
    }

    // An empty text, or a missing part, is refused at once (but never from
    // inside the call), nothing is fetched and no end follows.
    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("client");
        QTest::addColumn<bool>("player");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << true << true << u"Empty text"_s;
        QTest::newRow("only white space") << u"  \n\t "_s << true << true << u"Empty text"_s;
        QTest::newRow("no speech client") << english << false << true << u"Libraries not available"_s;
        QTest::newRow("no audio player") << english << true << false << u"Libraries not available"_s;
    }

    void refused()
    {
        QFETCH(QString, text);
        QFETCH(bool, client);
        QFETCH(bool, player);
        QFETCH(QString, message);
        TextToSpeechManager manager;
        manager.speech_client_available = client;
        manager.audio_player_available = player;
        const auto outcome = say(manager, text, u"en"_s);
        QVERIFY(outcome->results.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 1000);
        QCOMPARE(outcome->results.first(), std::make_pair(false, message));
        QTest::qWait(300);
        QCOMPARE(outcome->ends, 0);
        QVERIFY(fake_->requests().isEmpty());
        QVERIFY(!manager.is_speaking());
    }

    // A long text goes out in pieces of at most 200 characters, in order,
    // together the whole text, each exactly as written once decoded.
    void long_text_in_pieces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("min_pieces");
        QTest::newRow("English sentences") << repeated(english, 20) << u"en"_s << 5;
        QTest::newRow("Arabic sentences") << repeated(arabic + u" هل تريد تنزيل ملف آخر؟"_s, 12) << u"ar"_s << 3;
        // A surrogate pair across the 200th unit stays whole.
        QTest::newRow("one long word")
            << QString(QString(199, u'a') + u"😀"_s + QString(250, u'b')) << u"en"_s << 3;
        QTest::newRow("characters of a query") << u"Tom & Jerry + 50% = #1? a/b;c"_s << u"en"_s << 1;
        QTest::newRow("text in a language code") << u"Hello there"_s << u"zh-CN"_s << 1;
    }

    void long_text_in_pieces()
    {
        QFETCH(QString, text);
        QFETCH(QString, lang);
        QFETCH(int, min_pieces);
        TextToSpeechManager manager;
        const auto outcome = say(manager, text, lang);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 20000);
        QVERIFY(outcome->results.first().first);
        manager.stop_speaking();

        QStringList pieces;
        for (const auto &request : fake_->requests()) {
            QCOMPARE(request.tl, lang);
            QVERIFY2(!request.q.isEmpty() && request.q.size() <= 200, qPrintable(request.q));
            QVERIFY(request.q.isValidUtf16());
            QCOMPARE(request.q, request.q.trimmed());
            pieces.append(request.q);
        }
        QVERIFY2(pieces.size() >= min_pieces, qPrintable(QString::number(pieces.size())));
        QString why;
        QVERIFY2(pieces_make_text(pieces, text, &why), qPrintable(why));
        // What went out is plain ASCII: everything else percent-encoded.
        for (const auto &request : fake_->server().requests()) {
            for (const QChar c : request.query)
                QVERIFY(c.unicode() > 32 && c.unicode() < 127);
        }
    }

    // Whenever the service gives no audio, espeak-ng speaks the text into a WAV that plays.
    void offline_voice_takes_over_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("voice");
        QTest::newRow("refused, Arabic") << Mode::Refuse << arabic << u"ar"_s << u"espeak-ng ar"_s;
        QTest::newRow("refused, English") << Mode::Refuse << english << u"en"_s << u"espeak-ng en"_s;
        QTest::newRow("HTTP 500, Arabic") << Mode::Status << arabic << u"ar"_s << u"espeak-ng ar"_s;
        QTest::newRow("HTTP 500, English") << Mode::Status << english << u"en"_s << u"espeak-ng en"_s;
        QTest::newRow("HTML page") << Mode::Html << english << u"en"_s << u"espeak-ng en"_s;
        QTest::newRow("garbage") << Mode::Garbage << arabic << u"ar"_s << u"espeak-ng ar"_s;
        QTest::newRow("no answer in time") << Mode::Hang << english << u"en"_s << u"espeak-ng en"_s;
        QTest::newRow("guessed Arabic") << Mode::Refuse << arabic << u"auto"_s << u"espeak-ng ar"_s;
        QTest::newRow("guessed English") << Mode::Refuse << english << u"auto"_s << u"espeak-ng en"_s;
        QTest::newRow("Chinese") << Mode::Refuse << u"你好"_s << u"zh-cn"_s << u"espeak-ng cmn"_s;
        QTest::newRow("a voice espeak-ng lacks") << Mode::Refuse << english << u"xx"_s << u"espeak-ng en"_s;
        // Given as an argument, this would be options: no speech at all.
        QTest::newRow("text like options") << Mode::Refuse << u"--help -v xx"_s << u"en"_s << u"espeak-ng en"_s;
    }

    void offline_voice_takes_over()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, text);
        QFETCH(QString, lang);
        QFETCH(QString, voice);
        fake_->set_mode(mode);
        TextToSpeechManager manager;
        // Spoken at the fastest pace espeak-ng takes: every row plays to its end.
        manager.set_speed(OfflineVoice::max_speed);
        const int timeout_ms = 500;
        manager.set_fetch_timeout_ms(timeout_ms);
        const auto outcome = say(manager, text, lang);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 15000);
        QCOMPARE(outcome->results.first(), std::make_pair(true, u"Speaking..."_s));
        QCOMPARE(manager.last_voice(), voice);
        QVERIFY(manager.last_speech_offline());
        // Qt's coarse timers may fire up to 5 % early.
        if (mode == Mode::Hang)
            QVERIFY2(outcome->result_ms >= timeout_ms * 95 / 100 && outcome->result_ms < FakeSpeechService::hang_ms / 2,
                     qPrintable(QString::number(outcome->result_ms)));
        if (mode != Mode::Refuse)
            QCOMPARE(fake_->requests().size(), 1);

        const QString file = manager.temp_file;
        QVERIFY(file.endsWith(u".wav"_s));
        QCOMPARE(QFileInfo(file).absolutePath(), QDir::tempPath());
        const QByteArray wav = FileBytes::read_all(file);
        QVERIFY(wav.startsWith("RIFF"));
        QVERIFY(wav.size() > 1000);
        // The service's answer left nothing behind.
        QCOMPARE(leftovers(), QStringList{QFileInfo(file).fileName()});

        QTRY_COMPARE_WITH_TIMEOUT(outcome->ends, 1, 20000);
        QVERIFY(outcome->end_ms - outcome->result_ms >= 200);
        QVERIFY(!QFileInfo::exists(file));
    }

    // With neither the service nor espeak-ng there is no speech: a message
    // naming both failures, no end, no file, and the text never on the console.
    void no_voice_at_all_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("online_error");
        QTest::newRow("refused") << Mode::Refuse << u"refused"_s;
        QTest::newRow("HTTP 500") << Mode::Status << u"HTTP status 500"_s;
    }

    void no_voice_at_all()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, online_error);
        fake_->set_mode(mode);
        QTemporaryDir empty(test::TestEnvironment::root() + u"/no-programs-XXXXXX"_s);
        QVERIFY(empty.isValid());
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(empty.path()));
        const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });

        const QString secret = u"Meet me at the old mill at nine"_s;
        std::shared_ptr<Outcome> outcome;
        QString printed;
        {
            test::StdoutCapture console;
            {
                TextToSpeechManager manager;
                outcome = say(manager, secret, u"en"_s);
                QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 15000);
                QVERIFY(!manager.is_speaking());
                QTest::qWait(200);
            }
            printed = console.text();
        }
        const auto [ok, message] = outcome->results.first();
        QVERIFY(!ok);
        const qsizetype online_at = message.indexOf(online_error, 0, Qt::CaseInsensitive);
        const qsizetype offline_at = message.indexOf(u"espeak-ng"_s);
        QVERIFY2(online_at >= 0 && offline_at > online_at, qPrintable(message));
        QVERIFY2(!message.contains(u"mill"_s), qPrintable(message));
        QCOMPARE(outcome->ends, 0);
        QCOMPARE(leftovers(), QStringList());
        QVERIFY2(printed.contains(u"espeak-ng"_s), qPrintable(printed));
        QVERIFY2(!printed.contains(u"mill"_s), qPrintable(printed));
    }

    // A player that cannot open the audio device refuses the speech with SDL's
    // own words; the file goes, no end follows.
    void player_refuses()
    {
        qputenv("SDL_AUDIODRIVER", "orvex-no-such-driver");
        const auto restore = qScopeGuard([] { qputenv("SDL_AUDIODRIVER", "dummy"); });
        TextToSpeechManager manager;
        const auto outcome = say(manager, english, u"en"_s);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 10000);
        QVERIFY(!outcome->results.first().first);
        QVERIFY2(outcome->results.first().second.contains(u"orvex-no-such-driver"_s),
                 qPrintable(outcome->results.first().second));
        QTest::qWait(200);
        QCOMPARE(outcome->ends, 0);
        QVERIFY(!manager.is_speaking());
        QCOMPARE(leftovers(), QStringList());
    }

    // An audio device that is slow to open (here SDL's disk driver writing
    // into a pipe nobody reads yet) is opened off the thread: its events and
    // timers keep running meanwhile, and the speech plays once it is open.
    void a_slow_audio_device_keeps_the_thread_free()
    {
        QTemporaryDir device_dir(test::TestEnvironment::root() + u"/device-XXXXXX"_s);
        QVERIFY(device_dir.isValid());
        const QByteArray device = QFile::encodeName(device_dir.filePath(u"audio.raw"_s));
        QCOMPARE(::mkfifo(device.constData(), 0600), 0);
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", device);
        const auto restore = qScopeGuard([] {
            qputenv("SDL_AUDIODRIVER", "dummy");
            qunsetenv("SDL_DISKAUDIOFILE");
        });
        static constexpr int device_late_ms = 1500;
        std::atomic<bool> done{false};
        // The pipe's reader comes late, then drains it until the test ends.
        std::thread reader([&device, &done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(device_late_ms));
            const int fd = ::open(device.constData(), O_RDONLY | O_NONBLOCK);
            if (fd < 0)
                return;
            char buffer[65536];
            while (!done.load()) {
                if (::read(fd, buffer, sizeof buffer) <= 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::close(fd);
        });
        const auto stop_reader = qScopeGuard([&] {
            done = true;
            reader.join();
        });

        TextToSpeechManager manager;
        QElapsedTimer since_tick;
        qint64 longest_gap = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, this, [&] {
            longest_gap = std::max(longest_gap, since_tick.restart());
        });
        since_tick.start();
        ticks.start(20);
        const auto outcome = say(manager, english, u"en"_s);
        QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 15000);
        ticks.stop();
        QCOMPARE(outcome->results.first(), std::make_pair(true, u"Speaking..."_s));
        // The speech did wait for the device...
        QVERIFY2(outcome->result_ms >= device_late_ms * 9 / 10, qPrintable(QString::number(outcome->result_ms)));
        // ...and the thread went on meanwhile.
        QVERIFY2(longest_gap < 500, qPrintable(QString::number(longest_gap)));
        QVERIFY(manager.stop_speaking());
        QTRY_COMPARE(outcome->ends, 1);
    }

    // A manager that goes away ends its speech: espeak-ng killed, the file removed, no callback.
    void destruction_ends_everything_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("when"); // "playing", "fetching" or "offline"
        QTest::newRow("playing") << Mode::Mp3 << english << u"playing"_s;
        QTest::newRow("fetching") << Mode::Hang << english << u"fetching"_s;
        QTest::newRow("offline voice speaking") << Mode::Refuse << many_words() << u"offline"_s;
    }

    void destruction_ends_everything()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, text);
        QFETCH(QString, when);
        fake_->set_mode(mode);
        std::shared_ptr<Outcome> outcome;
        QString file;
        QList<qint64> children;
        {
            TextToSpeechManager manager;
            outcome = say(manager, text, u"en"_s);
            if (when == u"playing")
                QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 10000);
            else if (when == u"fetching")
                QTRY_COMPARE_WITH_TIMEOUT(fake_->requests().size(), 1, 5000);
            else
                QTRY_VERIFY_WITH_TIMEOUT(ChildProcesses::instance().any_running(u"speech"_s), 5000);
            file = manager.temp_file;
            children = ChildProcesses::instance().process_ids(u"speech"_s);
            QVERIFY(QFileInfo::exists(file));
        }
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!ChildProcesses::instance().any_running(u"speech"_s));
        for (const qint64 pid : children)
            QVERIFY(!QFileInfo::exists(u"/proc/%1/cmdline"_s.arg(pid))
                    || FileBytes::read_all(u"/proc/%1/cmdline"_s.arg(pid)).isEmpty());
        QTest::qWait(300);
        QCOMPARE(outcome->ends, 0);
        QCOMPARE(outcome->results.size(), when == u"playing" ? 1 : 0);
    }

    // A new manager after the last one closed the device plays again.
    void plays_after_another_manager_closed()
    {
        for (int round = 0; round < 2; ++round) {
            TextToSpeechManager manager;
            const auto outcome = say(manager, u"Again"_s, u"en"_s);
            QTRY_COMPARE_WITH_TIMEOUT(outcome->results.size(), 1, 10000);
            QCOMPARE(outcome->results.first(), std::make_pair(true, u"Speaking..."_s));
        }
    }

    void guess_language_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lang");
        QTest::newRow("Arabic") << arabic << u"ar"_s;
        QTest::newRow("English") << english << u"en"_s;
        QTest::newRow("Arabic with vowel marks") << u"مَرْحَبًا بِكُمْ"_s << u"ar"_s;
        QTest::newRow("Persian, Arabic script") << u"سلام دنیا"_s << u"ar"_s;
        QTest::newRow("mostly Arabic, an English name") << u"شاهدت فيديو YouTube اليوم"_s << u"ar"_s;
        QTest::newRow("mostly English, an Arabic word") << u"The word سلام means peace"_s << u"en"_s;
        QTest::newRow("as many of each") << u"abcd ابجد"_s << u"en"_s;
        QTest::newRow("digits and signs only") << u"١٢٣ 456 !?"_s << u"en"_s;
        QTest::newRow("empty") << QString() << u"en"_s;
        QTest::newRow("letters beyond the BMP") << u"𝐀𝐁𝐂𝐃𝐄 سلام"_s << u"en"_s;
    }

    void guess_language()
    {
        QFETCH(QString, text);
        QFETCH(QString, lang);
        QCOMPARE(TextToSpeechManager::guess_language(text), lang);
    }
};

QTEST_GUILESS_MAIN(TestSpeech)
#include "tst_speech.moc"
