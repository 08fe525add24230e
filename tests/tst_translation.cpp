// The translation service: each web service's request and answer, the
// fallback chain against loopback fakes that answer, refuse, stall or talk
// nonsense, the offline word table, subtitle files, the history file and the
// services' settings file.

#include "FileBytes.h"
#include "FakeTranslationServices.h"
#include "StdoutCapture.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include "app/Endpoints.h"
#include "extras/OfflineTranslator.h"
#include "extras/SubtitleLines.h"
#include "extras/TranslationManager.h"
#include "extras/TranslationService.h"
#include "extras/TranslationServiceSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <thread>
#include <ctime>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvex;
using namespace Qt::StringLiterals;
using test::FakeTranslationServices;
using test::TestHttpServer;
using Provider = TranslationService::Provider;
using Kind = TranslationService::Answer::Kind;
using Mode = FakeTranslationServices::Mode;
using orvex::test::FileBytes;

namespace {

// Succeeds only when the file opens and the whole array was accepted. The QFile goes out of scope
// on return, which flushes and closes it, so a caller can hand the path to a manager straight
// away. An existing file is emptied first but keeps its permissions.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A value that is not a string gives an empty QString instead of the exception that
// get<std::string>() would throw, so a missing or mistyped member shows up as a failed comparison
// rather than ending the run.
QString text_of(const ordered_json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Calling dump() without an indent gives JSON on one line. The length is passed explicitly, so the
// copy does not depend on a terminating zero.
QByteArray bytes_of(const ordered_json &value)
{
    const std::string text = value.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The last argument turns exceptions off: malformed or cut input gives a discarded value, which is
// neither a list nor a string. Checks such as is_array() then fail in the ordinary way.
ordered_json parse(const QByteArray &bytes)
{
    return ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Order and duplicates are kept, so comparing the result with an expected list checks the sequence
// of the query items and that none is sent twice or added.
QStringList keys(const QList<std::pair<QString, QString>> &items)
{
    QStringList names;
    for (const auto &pair : items)
        names.append(pair.first);
    return names;
}

// Mask for every permission bit of the group and of others. A file is private when its permissions
// ANDed with this mask leave nothing; the owner's bits play no part in the check.
constexpr QFileDevice::Permissions others_bits = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                 | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                 | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

// Qt Test runs each private slot as a test, once per row of its matching _data slot. The fake
// servers live for the whole run, while init() gives every row a new folder and zeroed request
// counts. Tests can therefore compare exact request counts and exact file contents without caring
// what ran before.
class TestTranslation : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeTranslationServices> fakes_;
    // Replaced before every row, which deletes the previous folder with its files. The managers
    // are locals of the test functions, so they are gone by the time their folder is.
    std::unique_ptr<QTemporaryDir> dir_;

    // A manager on a fresh data folder whose services all answer.
    std::unique_ptr<TranslationManager> make_manager(int timeout_ms = 3000)
    {
        // The constructor already loads the history and the settings from the folder, so a test
        // that wants a particular file there has to write it before calling this. The fakes are
        // set afterwards, which points the four services at the loopback servers; a test then
        // changes single services with fakes_->set().
        auto manager = std::make_unique<TranslationManager>(dir_->path());
        manager->set_request_timeout_ms(timeout_ms);
        fakes_->set_all(*manager, Mode::Ok);
        return manager;
    }

    // Translates and waits for the one result.
    static QString translate(TranslationManager &manager, const QString &text, const QString &source,
                             const QString &target, const QString &provider)
    {
        // The two texts in parentheses stand for "refused to start" and "no callback in time".
        // They match no expected translation, so the caller's QCOMPARE fails and shows which of
        // the two happened.
        QStringList results;
        if (!manager.translate_text(text, source, target, provider,
                                    [&results](const QString &result) { results.append(result); }))
            return u"(not started)"_s;
        // qWaitFor keeps the event loop running, which the callback needs because results are
        // posted. The minute is a ceiling far above the request time-outs used here, not a delay:
        // the wait ends with the first result.
        if (!QTest::qWaitFor([&results] { return !results.isEmpty(); }, 60000))
            return u"(no result)"_s;
        // Only the first result is returned. A test that has to rule out a second callback for the
        // same request keeps its own list, as fallback_chain() does.
        return results.first();
    }

private Q_SLOTS:
    // Runs once before all tests. Isolation comes first, so that managers made later do not start
    // from the user's own environment.
    void initTestCase()
    {
        test::TestEnvironment::isolate();
        // History records carry the local time; here it is UTC.
        qputenv("TZ", "UTC");
        // Changing TZ in the environment is not enough for the C library's local time functions;
        // tzset() makes them read it again. Without UTC the "datetime" texts in
        // history_file_bytes() would depend on the machine.
        tzset();
        fakes_ = std::make_unique<FakeTranslationServices>();
    }

    // Called before every data row, not just before every test function. A failing QVERIFY here
    // keeps the row from running in a folder that does not exist.
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The servers are shared by all tests, so without this the counts would include requests
        // of earlier rows.
        fakes_->clear_requests();
    }

    void cleanupTestCase() { fakes_.reset(); }

    // The target picks the direction of the table: "ar" turns English words into Arabic, and the
    // other targets used here turn Arabic words into English. That is why the "fr" row expects the
    // English "stop". Words that the table lacks pass through unchanged.
    void offline_table_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected");
        // "download" and "video" are table words, "the" is not, so the result mixes both
        // languages. fallback_chain() uses the same sentence to recognise an offline result.
        QTest::newRow("words toward Arabic") << u"download the video"_s << u"ar"_s << u"تحميل the فيديو"_s;
        // Matching is case-sensitive: of the three words only the last, in lower case, is
        // replaced.
        QTest::newRow("capitals stay") << u"Video Download video"_s << u"ar"_s << u"Video Download فيديو"_s;
        // Whole words only: a table word inside a longer word stays.
        QTest::newRow("inside a longer word") << u"small"_s << u"ar"_s << u"small"_s;
        QTest::newRow("word start inside a word") << u"Subtitle playlist nowhere"_s << u"ar"_s
                                                  << u"Subtitle playlist nowhere"_s;
        QTest::newRow("none before no") << u"none or no"_s << u"ar"_s << u"لا شيء or لا"_s;
        // Brackets, commas, hyphens, quotes and full stops separate words. "audio-file" is
        // therefore two table words with the hyphen kept between them, unlike "file_name" in the
        // next row.
        QTest::newRow("between signs") << u"(video), audio-file; \"stop\"."_s << u"ar"_s
                                       << u"(فيديو), صوت-ملف; \"إيقاف\"."_s;
        QTest::newRow("digits and underscores join a word") << u"video2 file_name 3file"_s << u"ar"_s
                                                            << u"video2 file_name 3file"_s;
        // Letters of any script belong to a word. "video" directly after Arabic letters has no
        // word start before it and stays, just as "open" stays inside "opené".
        QTest::newRow("next to Arabic letters") << u"فيديوvideo"_s << u"ar"_s << u"فيديوvideo"_s;
        QTest::newRow("accented letter joins a word") << u"opené éclose"_s << u"ar"_s << u"opené éclose"_s;
        // The first of the two words is an entry of its own, "stop", as the next row shows. The
        // longer entry has to win, or this would come out as "stop" followed by an untranslated
        // word.
        QTest::newRow("two-word pause toward English") << u"إيقاف مؤقت"_s << u"en"_s << u"pause"_s;
        QTest::newRow("stop toward English") << u"إيقاف الفيديو"_s << u"fr"_s << u"stop الفيديو"_s;
        QTest::newRow("Arabic prefix keeps the word") << u"والفيديو فيديو"_s << u"en"_s << u"والفيديو video"_s;
        // A combining mark after the last letter still belongs to the word, so the first word is
        // not a whole-word match, while the plain second one becomes "file".
        QTest::newRow("Arabic vowel mark joins the word") << u"فيديوً ملف"_s << u"en"_s << u"فيديوً file"_s;
        // The second word begins like the second half of the two-word entry for "none" but ends
        // differently. The long entry must not match part of it, so only the first word is
        // replaced, by "no".
        QTest::newRow("no before another word") << u"لا شيئا"_s << u"en"_s << u"no شيئا"_s;
        QTest::newRow("none kept whole") << u"لا شيء"_s << u"en"_s << u"none"_s;
        QTest::newRow("English left alone toward English") << u"video"_s << u"en"_s << u"video"_s;
    }

    // The table, and the offline provider as the manager delivers it: posted, never from inside the call.
    void offline_table()
    {
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        QCOMPARE(OfflineTranslator::translate(text, target), expected);

        auto manager = make_manager();
        QStringList results;
        QVERIFY(manager->translate_text(text, u"auto"_s, target, u"offline"_s,
                                        [&results](const QString &result) { results.append(result); }));
        // Checked before the event loop runs again: a callback made from inside translate_text()
        // would already have filled the list. Callers may rely on their code after the call
        // running first.
        QVERIFY(results.isEmpty());
        QTRY_COMPARE(results, QStringList{expected});
        // The history is read after flush(), when pending history work is done, so an empty list
        // means that the offline result was not recorded rather than not recorded yet.
        manager->flush();
        QVERIFY(manager->translation_history().isEmpty());
    }

    // Three outcomes are told apart. Translated carries text; Missing is a well-formed answer that
    // holds no translation; Failed is an answer of the wrong shape or not JSON. The difference
    // matters in fallback_chain(): Missing ends the chain with the text as it was, Failed moves on
    // to the next service.
    void answers_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The enums go into the table as int because the columns are declared so, and answers()
        // casts them back. Rows without a text expect an empty one, which holds for both Missing
        // and Failed.
        const auto row = [](const char *name, Provider provider, const QByteArray &body, Kind kind,
                            const QString &text = {}) {
            QTest::newRow(name) << int(provider) << body << int(kind) << text;
        };
        // The first item of each segment is the translated piece. "Hola " and "mundo" are joined
        // without adding a space, and the segment whose piece is null adds nothing, which gives
        // "Hola mundo".
        row("google segments joined, null skipped", Provider::Google,
            "[[[\"Hola \",\"Hello \",null,null,3],[null,\"x\"],[\"mundo\",\"world\"]],null,\"en\"]",
            Kind::Translated, u"Hola mundo"_s);
        row("google empty list", Provider::Google, "[]", Kind::Missing);
        row("google null segments", Provider::Google, "[null,null,\"en\"]", Kind::Missing);
        row("google object", Provider::Google, "{\"error\":1}", Kind::Failed);
        row("google segment not a list", Provider::Google, "[[\"Hola\"]]", Kind::Failed);
        row("google piece a number", Provider::Google, "[[[5,\"x\"]]]", Kind::Failed);
        // An empty piece and a null piece are both allowed, but together they leave no text, so
        // the answer counts as Missing and not as a translation to nothing.
        row("google only empty pieces", Provider::Google, "[[[\"\",\"x\"],[null,\"y\"]]]", Kind::Missing);
        row("bing", Provider::Bing, "[{\"translations\":[{\"text\":\"مرحبا\",\"to\":\"ar\"}]}]", Kind::Translated,
            u"مرحبا"_s);
        row("bing without translations", Provider::Bing, "[{\"detectedLanguage\":{}}]", Kind::Missing);
        // An empty list is judged per service: here it is Failed, while Google's empty list and
        // Yandex's empty "text" list are Missing.
        row("bing empty list", Provider::Bing, "[]", Kind::Failed);
        row("bing error object", Provider::Bing, "{\"error\":{\"code\":401000}}", Kind::Failed);
        row("bing empty translations", Provider::Bing, "[{\"translations\":[]}]", Kind::Failed);
        row("yandex", Provider::Yandex, "{\"code\":200,\"text\":[\"Hallo\",\"x\"]}", Kind::Translated, u"Hallo"_s);
        row("yandex empty text list", Provider::Yandex, "{\"code\":200,\"text\":[]}", Kind::Missing);
        row("yandex without text", Provider::Yandex, "{\"code\":200}", Kind::Missing);
        row("yandex text not a list", Provider::Yandex, "{\"text\":\"Hallo\"}", Kind::Failed);
        row("libre", Provider::Libre, "{\"translatedText\":\"Bonjour\"}", Kind::Translated, u"Bonjour"_s);
        // An object without "translatedText" is Missing whatever else it holds, even an "error"
        // member. A list instead of an object, in the next row, is Failed.
        row("libre without the field", Provider::Libre, "{\"error\":\"x\"}", Kind::Missing);
        row("libre list", Provider::Libre, "[\"Bonjour\"]", Kind::Failed);
        row("not JSON", Provider::Libre, "<html>busy</html>", Kind::Failed);
        row("cut JSON", Provider::Yandex, "{\"text\":[\"Hal", Kind::Failed);
        // The bytes FF and FE cannot occur in UTF-8, so the whole answer is rejected even though
        // its brackets and quotes match.
        row("not UTF-8", Provider::Libre, "{\"translatedText\":\"\xff\xfe\"}", Kind::Failed);
    }

    void answers()
    {
        QFETCH(int, provider);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const TranslationService::Answer answer = TranslationService::read(Provider(provider), body);
        QCOMPARE(int(answer.kind), kind);
        QCOMPARE(answer.text, text);
        // The error text is filled exactly when the kind is Failed; Missing comes without one.
        QCOMPARE(answer.error.isEmpty(), kind != int(Kind::Failed));
    }

    // The services carry the source language differently, so language_item names the item to look
    // at. Yandex puts both languages into one item, "en-ar", and only the target, "ar", for
    // "auto". Bing leaves "from" out for "auto", so that row checks "to" instead. Libre is sent
    // "en" when the source is "auto".
    void requests_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QStringList>("query_keys");
        QTest::addColumn<QString>("language_item");
        QTest::addColumn<QString>("language_value");
        QTest::addColumn<QString>("result");
        // The text holds "&", "+", "=", a space and a letter outside ASCII. Each would be damaged
        // by missing or doubled escaping in a query, and the fake's answer repeats the text, so
        // the damage would show in the result too.
        const QString t = u"B&B + café = ok"_s;
        QTest::newRow("google auto") << u"google"_s << u"auto"_s << QByteArray("GET")
                                     << QStringList{u"client"_s, u"sl"_s, u"tl"_s, u"dt"_s, u"q"_s} << u"sl"_s
                                     << u"auto"_s << QString(u"G[ar] "_s + t);
        QTest::newRow("google english") << u"google"_s << u"en"_s << QByteArray("GET")
                                        << QStringList{u"client"_s, u"sl"_s, u"tl"_s, u"dt"_s, u"q"_s} << u"sl"_s
                                        << u"en"_s << QString(u"G[ar] "_s + t);
        QTest::newRow("bing auto") << u"bing"_s << u"auto"_s << QByteArray("POST")
                                   << QStringList{u"api-version"_s, u"to"_s} << u"to"_s << u"ar"_s
                                   << QString(u"B[ar] "_s + t);
        QTest::newRow("bing english") << u"bing"_s << u"en"_s << QByteArray("POST")
                                      << QStringList{u"api-version"_s, u"from"_s, u"to"_s} << u"from"_s << u"en"_s
                                      << QString(u"B[ar] "_s + t);
        QTest::newRow("yandex auto") << u"yandex"_s << u"auto"_s << QByteArray("GET")
                                     << QStringList{u"id"_s, u"srv"_s, u"lang"_s, u"text"_s} << u"lang"_s << u"ar"_s
                                     << QString(u"Y[ar] "_s + t);
        QTest::newRow("yandex english") << u"yandex"_s << u"en"_s << QByteArray("GET")
                                        << QStringList{u"id"_s, u"srv"_s, u"lang"_s, u"text"_s} << u"lang"_s
                                        << u"en-ar"_s << QString(u"Y[ar] "_s + t);
        QTest::newRow("libre auto") << u"libre"_s << u"auto"_s << QByteArray("POST") << QStringList{} << u"source"_s
                                    << u"en"_s << QString(u"L[ar] "_s + t);
        QTest::newRow("libre french") << u"libre"_s << u"fr"_s << QByteArray("POST") << QStringList{} << u"source"_s
                                      << u"fr"_s << QString(u"L[ar] "_s + t);
    }

    // What each service is sent, as its server decodes it, and the answer read back.
    void requests()
    {
        QFETCH(QString, provider);
        QFETCH(QString, source);
        QFETCH(QByteArray, method);
        QFETCH(QStringList, query_keys);
        QFETCH(QString, language_item);
        QFETCH(QString, language_value);
        QFETCH(QString, result);
        const QString text = u"B&B + café = ok"_s;

        auto manager = make_manager();
        // Both values are set before the request because the checks below look for them in what
        // was sent: the key in a Bing header, the client id in Yandex's "id" item, where its space
        // and slash also test the escaping.
        manager->settings().set_bing_subscription_key(u"bing-key-1"_s);
        manager->settings().set_yandex_client_id(u"yandex id/2"_s);
        QCOMPARE(translate(*manager, text, source, u"ar"_s, provider), result);

        Provider service;
        // The variable has no value until from_code() succeeds; QVERIFY leaves the test otherwise,
        // so the uses below are reached with a known service.
        QVERIFY(TranslationService::from_code(provider, &service));
        const QList<TestHttpServer::Request> sent = fakes_->server(service).requests();
        // Exactly one request, so an answered translation is neither repeated nor sent ahead to
        // check the service. It also makes first() valid.
        QCOMPARE(sent.size(), 1);
        const TestHttpServer::Request &request = sent.first();
        QCOMPARE(request.method, method);
        QCOMPARE(request.path, FakeTranslationServices::path_of(service));
        QCOMPARE(request.header("User-Agent"), QByteArray("Mozilla/5.0"));
        const auto query = FakeTranslationServices::form_items(request.query);
        // Compares the names in order, so an added, missing or moved query item fails even where
        // its value is not looked at below.
        QCOMPARE(keys(query), query_keys);
        // Form encoding: spaces as "+", the reserved characters escaped.
        if (method == "GET")
            QVERIFY2(request.query.contains(u"B%26B+%2B+caf%C3%A9+%3D+ok"_s), qPrintable(request.query));

        const ordered_json body = parse(request.body);
        switch (service) {
        case Provider::Google:
            QCOMPARE(FakeTranslationServices::form_item(query, u"client"_s), u"gtx"_s);
            QCOMPARE(FakeTranslationServices::form_item(query, u"tl"_s), u"ar"_s);
            QCOMPARE(FakeTranslationServices::form_item(query, u"dt"_s), u"t"_s);
            QCOMPARE(FakeTranslationServices::form_item(query, u"q"_s), text);
            QCOMPARE(FakeTranslationServices::form_item(query, language_item), language_value);
            QVERIFY(request.body.isEmpty());
            break;
        case Provider::Bing: {
            QCOMPARE(FakeTranslationServices::form_item(query, u"api-version"_s), u"3.0"_s);
            QCOMPARE(FakeTranslationServices::form_item(query, language_item), language_value);
            QCOMPARE(FakeTranslationServices::form_item(query, u"to"_s), u"ar"_s);
            QCOMPARE(request.header("Ocp-Apim-Subscription-Key"), QByteArray("bing-key-1"));
            QVERIFY(request.header("Content-Type").startsWith("application/json"));
            // The key, the content type and the user agent, in this order.
            QStringList order;
            // Header names are case-insensitive, so they are lowered before comparing. Other
            // headers, such as those the network library adds, are skipped; only the relative
            // order of these three counts.
            for (const auto &[name, value] : request.headers) {
                const QString lower = QString::fromLatin1(name).toLower();
                if (lower == u"ocp-apim-subscription-key" || lower == u"content-type" || lower == u"user-agent")
                    order.append(lower);
            }
            QCOMPARE(order, (QStringList{u"ocp-apim-subscription-key"_s, u"content-type"_s, u"user-agent"_s}));
            QCOMPARE(request.body, QByteArray("[{\"Text\":\"B&B + café = ok\"}]"));
            break;
        }
        case Provider::Yandex:
            QCOMPARE(FakeTranslationServices::form_item(query, u"id"_s), u"yandex id/2"_s);
            QCOMPARE(FakeTranslationServices::form_item(query, u"srv"_s), u"tr-text"_s);
            QCOMPARE(FakeTranslationServices::form_item(query, language_item), language_value);
            QCOMPARE(FakeTranslationServices::form_item(query, u"text"_s), text);
            break;
        case Provider::Libre:
            // The text and the languages travel in the body alone. Its member order is fixed by
            // the byte comparison below.
            QVERIFY(request.query.isEmpty());
            QVERIFY(request.header("Content-Type").startsWith("application/json"));
            QCOMPARE(request.body, QByteArray("{\"q\":\"B&B + café = ok\",\"source\":\"") + language_value.toUtf8()
                                       + "\",\"target\":\"ar\",\"format\":\"text\"}");
            break;
        }
        // Only the first service was asked.
        for (Provider other : {Provider::Google, Provider::Bing, Provider::Yandex, Provider::Libre})
            if (other != service)
                QCOMPARE(fakes_->requests(other), 0);
    }

    // "first" is the behaviour of the chosen service and "google" that of the one tried after it;
    // in the Google rows "first" has no effect. The order under test is chosen service, then
    // Google, then the word table. A history record is expected only where a web service delivered
    // a translation.
    void fallback_chain_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<Mode>("first");
        QTest::addColumn<Mode>("google");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("google_requests");
        QTest::addColumn<int>("records");
        // The blanks at both ends show which path the text took. Google's result is built from the
        // trimmed text, Bing's and the word table's keep the blanks, hence the two spaces after
        // "B[ar]" further down.
        const QString text = u" download the video "_s;
        const QString offline = u" تحميل the فيديو "_s;
        const QString by_google = u"G[ar] download the video"_s;
        QTest::newRow("google answers") << u"google"_s << Mode::Ok << Mode::Ok << by_google << 1 << 1;
        // A refused connection does not reach the server, so it counts as 0 requests, while the
        // rows for an error status, a slow answer or garbage expect 1.
        QTest::newRow("google refused") << u"google"_s << Mode::Ok << Mode::Refuse << offline << 0 << 0;
        QTest::newRow("google error status") << u"google"_s << Mode::Ok << Mode::Status << offline << 1 << 0;
        QTest::newRow("google too slow") << u"google"_s << Mode::Ok << Mode::Slow << offline << 1 << 0;
        QTest::newRow("google garbage") << u"google"_s << Mode::Ok << Mode::Garbage << offline << 1 << 0;
        QTest::newRow("google trickles") << u"google"_s << Mode::Ok << Mode::Trickle << offline << 1 << 0;
        QTest::newRow("google answer too long") << u"google"_s << Mode::Ok << Mode::Huge << offline << 1 << 0;
        QTest::newRow("google cut short") << u"google"_s << Mode::Ok << Mode::Cut << offline << 1 << 0;
        QTest::newRow("google without translation")
            << u"google"_s << Mode::Ok << Mode::Missing << u"download the video"_s << 1 << 0;
        QTest::newRow("bing answers") << u"bing"_s << Mode::Ok << Mode::Ok << u"B[ar]  download the video "_s << 0 << 1;
        QTest::newRow("bing refuses the key") << u"bing"_s << Mode::Status << Mode::Ok << by_google << 1 << 1;
        QTest::newRow("bing garbage") << u"bing"_s << Mode::Garbage << Mode::Ok << by_google << 1 << 1;
        QTest::newRow("bing too slow") << u"bing"_s << Mode::Slow << Mode::Ok << by_google << 1 << 1;
        // An answer without a translation is not a failure: Google is not asked, the text comes
        // back with its blanks, and nothing is recorded. The corresponding Google row returns the
        // trimmed text.
        QTest::newRow("bing without translation") << u"bing"_s << Mode::Missing << Mode::Ok << text << 0 << 0;
        QTest::newRow("bing then google fail") << u"bing"_s << Mode::Status << Mode::Refuse << offline << 0 << 0;
        QTest::newRow("yandex refused") << u"yandex"_s << Mode::Refuse << Mode::Ok << by_google << 1 << 1;
        QTest::newRow("yandex then google slow") << u"yandex"_s << Mode::Garbage << Mode::Slow << offline << 1 << 0;
        QTest::newRow("libre garbage") << u"libre"_s << Mode::Garbage << Mode::Ok << by_google << 1 << 1;
        QTest::newRow("libre slow, google refused") << u"libre"_s << Mode::Slow << Mode::Refuse << offline << 0 << 0;
        QTest::newRow("libre without translation") << u"libre"_s << Mode::Missing << Mode::Ok << text << 0 << 0;
        // The code is not one that from_code() knows, so no web service is tried although all of
        // them would answer, and the word table gives the result.
        QTest::newRow("unknown provider is offline") << u"deepl"_s << Mode::Ok << Mode::Ok << offline << 0 << 0;
    }

    // One result per request, whatever fails on the way, and history only for web translations.
    void fallback_chain()
    {
        QFETCH(QString, provider);
        QFETCH(Mode, first);
        QFETCH(Mode, google);
        QFETCH(QString, result);
        QFETCH(int, google_requests);
        QFETCH(int, records);

        // Short enough that a stalled service costs little, long enough for a busy machine.
        auto manager = make_manager(2500);
        Provider service;
        // Google is left out here because its behaviour comes from its own column. For an unknown
        // code the first condition is false, so the unset variable is not read.
        if (TranslationService::from_code(provider, &service) && service != Provider::Google)
            fakes_->set(*manager, service, first);
        fakes_->set(*manager, Provider::Google, google);

        QStringList results;
        QVERIFY(manager->translate_text(u" download the video "_s, u"en"_s, u"ar"_s, provider,
                                        [&results](const QString &r) { results.append(r); }));
        QTRY_VERIFY_WITH_TIMEOUT(!results.isEmpty(), 60000);
        QCOMPARE(results.first(), result);
        // Counted before the follow-up translation below, so the number belongs to the request
        // under test alone.
        QCOMPARE(fakes_->requests(Provider::Google), google_requests);

        // A later translation's result comes after any stray second call of the first.
        fakes_->set(*manager, Provider::Google, Mode::Ok);
        // The target is not Arabic, so the word table leaves the English "play" as it is. What
        // matters is that its callback has arrived before the size is compared.
        QCOMPARE(translate(*manager, u"play"_s, u"en"_s, u"fr"_s, u"offline"_s), u"play"_s);
        QCOMPARE(results.size(), 1);
        manager->flush();
        QCOMPARE(manager->translation_history().size(), records);
        if (records)
            QCOMPARE(text_of(manager->translation_history().first()["translated"]), result);
    }

    // Failures are named on the console without the key or the client id.
    void failures_keep_secrets()
    {
        auto manager = make_manager(2500);
        manager->settings().set_bing_subscription_key(u"bing-SECRET-4711"_s);
        manager->settings().set_yandex_client_id(u"yandex-SECRET-0815"_s);
        // Has to exist before the first translation, since the messages are printed while the
        // requests fail.
        test::StdoutCapture capture;
        // Four ways to fail, each for Bing and for Yandex, while Google keeps answering. Every
        // translation must still succeed through Google, so the messages are the only trace of the
        // failures.
        for (Mode mode : {Mode::Status, Mode::Cut, Mode::Garbage, Mode::Refuse}) {
            fakes_->set(*manager, Provider::Bing, mode);
            fakes_->set(*manager, Provider::Yandex, mode);
            QCOMPARE(translate(*manager, u"hello"_s, u"en"_s, u"ar"_s, u"bing"_s), u"G[ar] hello"_s);
            QCOMPARE(translate(*manager, u"hello"_s, u"en"_s, u"ar"_s, u"yandex"_s), u"G[ar] hello"_s);
        }
        const QString console = capture.text();
        QVERIFY2(console.contains(u"⚠️ Bing Translator error: HTTP status 401"_s), qPrintable(console));
        QVERIFY2(console.contains(u"⚠️ Yandex Translate error: HTTP status 503"_s), qPrintable(console));
        // One message per failed request: four modes, four messages. A repeated attempt or a
        // second report would raise the number.
        QCOMPARE(console.count(u"⚠️ Yandex Translate error: "_s), 4);
        // Both configured values contain this word, so one search covers the key and the client
        // id. The id is part of Yandex's request URL, so an error text that quoted the URL would
        // print it.
        QVERIFY2(!console.contains(u"SECRET"_s), qPrintable(console));
    }

    // The Bing key goes to the Bing host only, never along a redirect to another.
    void key_follows_no_redirect()
    {
        auto manager = make_manager();
        manager->settings().set_bing_subscription_key(u"bing-key-9"_s);
        TestHttpServer &bing = fakes_->server(Provider::Bing);
        TestHttpServer &elsewhere = fakes_->server(Provider::Libre);
        // Status 307 tells a client to repeat the request with the same method and body. A client
        // that followed it could carry the key header to the second server, here the Libre fake on
        // its own port.
        bing.add_redirect(u"/translate"_s, elsewhere.url(u"/translate"_s).toString(), 307);
        // The redirect is handled like any other failure of the service: the chain goes on to
        // Google, and the user still gets a translation.
        QCOMPARE(translate(*manager, u"hello"_s, u"en"_s, u"ar"_s, u"bing"_s), u"G[ar] hello"_s);
        QCOMPARE(fakes_->requests(Provider::Bing), 1);
        QCOMPARE(elsewhere.request_count(u"/translate"_s), 0);
    }

    // A blank text is its own result: no request, no callback, no record.
    void blank_text_starts_nothing()
    {
        auto manager = make_manager();
        int calls = 0;
        // The false return is the only sign the caller gets. A caller that shows "busy" until its
        // callback comes must check it, because no callback follows.
        QVERIFY(!manager->translate_text(u" \n\t "_s, u"auto"_s, u"ar"_s, u"google"_s,
                                         [&calls](const QString &) { ++calls; }));
        QVERIFY(!manager->translate_text(QString(), u"auto"_s, u"ar"_s, u"bing"_s,
                                         [&calls](const QString &) { ++calls; }));
        // Anything the blank texts had posted would come before this result.
        QCOMPARE(translate(*manager, u"hi"_s, u"auto"_s, u"ar"_s, u"google"_s), u"G[ar] hi"_s);
        QCOMPARE(calls, 0);
        QCOMPARE(fakes_->requests(Provider::Google), 1);
        QCOMPARE(fakes_->requests(Provider::Bing), 0);
        // The single record is that of "hi". The blank texts would have shown up here as
        // additional entries.
        QCOMPARE(manager->translation_history().size(), 1);
    }

    // A file and texts at once, on services that answer and services that fail:
    // every request gets its result, and the file holds the list as it ends.
    void translations_at_once()
    {
        auto manager = make_manager(2500);
        // Bing's answers are useless, so its texts and all lines of the subtitle file end at
        // Google. The file and the texts thereby compete for the same service.
        fakes_->set(*manager, Provider::Bing, Mode::Garbage);
        const QString input = dir_->filePath(u"many.srt"_s);
        QByteArray content;
        for (int cue = 1; cue <= 20; ++cue)
            content += QByteArray::number(cue) + "\n00:00:01,000 --> 00:00:02,000\nline " + QByteArray::number(cue)
                       + "\n\n";
        QVERIFY(write_file(input, content));
        std::optional<std::pair<bool, QString>> outcome;
        manager->translate_subtitle_file(input, u"auto"_s, u"de"_s, u"bing"_s, {},
                                         [&outcome](const TranslationManager::FileOutcome &ended) {
                                             outcome = std::make_pair(ended.ok, ended.text);
                                         });
        QStringList results;
        const QStringList providers{u"google"_s, u"bing"_s, u"yandex"_s, u"libre"_s, u"offline"_s};
        for (int n = 0; n < 40; ++n)
            QVERIFY(manager->translate_text(u"text %1"_s.arg(n), u"en"_s, u"ar"_s, providers[n % 5],
                                            [&results](const QString &result) { results.append(result); }));
        // Both conditions are awaited together, because the file and the texts finish in no fixed
        // order. That is also why the checks below count results by content and not by position.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value() && results.size() == 40, 120000);
        QVERIFY(outcome->first);
        // Text 1 was meant for Bing (1 % 5 = 1) and came back from Google; text 2 went to Yandex.
        // A count of one shows that the result was neither lost nor delivered twice.
        QCOMPARE(results.count(u"G[ar] text 1"_s), 1);
        QCOMPARE(results.count(u"Y[ar] text 2"_s), 1);
        // The last line, blank, is kept; no line feed follows it.
        QVERIFY(FileBytes::read_all(outcome->second).endsWith("G[de] line 20\n"));
        // 20 lines and 32 texts by web services: the file keeps the last 50 of the 52.
        manager->flush();
        const QList<ordered_json> records = manager->translation_history();
        // 40 texts over 5 providers make 8 each. The offline ones leave no record, so 4 * 8 = 32
        // records come from the texts and 20 from the file's lines, and the list in memory is not
        // cut at 50.
        QCOMPARE(records.size(), 52);
        // The comparison is made on parsed values, so it tests the records and their order; the
        // exact layout is the subject of history_file_bytes().
        QVERIFY(parse(FileBytes::read_all(manager->translation_history_file())) == TranslationHistoryStore::file_value(records));
    }

    // The output is joined with plain line feeds whatever line ends the input had, and without one
    // after the last line. A byte order mark is not carried over. Blanks around a cue's text are
    // trimmed before it is translated.
    void subtitle_files_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("output_name");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QList<double>>("progress");
        // Text lines at 2, 6, 10 and 11 of 12; only 10 is a multiple of 5.
        QTest::newRow("srt") << u"film.srt"_s
                             << QByteArray("1\r\n00:00:01,000 --> 00:00:02,500\r\n  Hello there  \r\n\r\n"
                                           "2\r\n00:00:03,000 --> 00:00:04,000\r\nSecond\r\n\r\n"
                                           "3\r\n00:00:05,000 --> 00:00:06,000\r\nthird a\r\nthird b\r\n")
                             << u"film_ar.srt"_s
                             << QByteArray("1\n00:00:01,000 --> 00:00:02,500\nG[ar] Hello there\n\n"
                                           "2\n00:00:03,000 --> 00:00:04,000\nG[ar] Second\n\n"
                                           "3\n00:00:05,000 --> 00:00:06,000\nG[ar] third a\nG[ar] third b")
                             << QList<double>{10.0 / 12.0 * 100.0};
        // SubStation: only the text field of the Dialogue lines; its "\N" breaks stay breaks.
        QTest::newRow("ass") << u"show.ass"_s
                             << QByteArray("[Script Info]\nTitle: Evening show\nScriptType: v4.00+\n\n"
                                           "[V4+ Styles]\nFormat: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n"
                                           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                                           "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Good evening\\Nfriends\n"
                                           "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,not shown\n"
                                           "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Text, with a comma\n"
                                           "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,\n")
                             << u"show_ar.ass"_s
                             << QByteArray("[Script Info]\nTitle: Evening show\nScriptType: v4.00+\n\n"
                                           "[V4+ Styles]\nFormat: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n"
                                           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                                           "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,G[ar] Good evening\\Nfriends\n"
                                           "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,not shown\n"
                                           "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,G[ar] Text, with a comma\n"
                                           "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,")
                             << QList<double>{10.0 / 14.0 * 100.0};
        // WebVTT's style and comment blocks are not cue text.
        QTest::newRow("vtt with style and note") << u"styled.vtt"_s
                                                 << QByteArray("WEBVTT\n\nSTYLE\n::cue { color: yellow }\n\n"
                                                               "NOTE made for the test\nsecond note line\n\n"
                                                               "00:00:01.000 --> 00:00:02.000\nHello\n")
                                                 << u"styled_ar.vtt"_s
                                                 << QByteArray("WEBVTT\n\nSTYLE\n::cue { color: yellow }\n\n"
                                                               "NOTE made for the test\nsecond note line\n\n"
                                                               "00:00:01.000 --> 00:00:02.000\nG[ar] Hello")
                                                 << QList<double>{};
        // The byte order mark does not hide the first cue number; old Mac line ends count.
        QTest::newRow("srt with mark and CR") << u"mark.srt"_s
                                              << QByteArray("\xEF\xBB\xBF" "1\r00:00:01,000 --> 00:00:02,000\rHi\r")
                                              << u"mark_ar.srt"_s
                                              << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nG[ar] Hi")
                                              << QList<double>{};
        // The header and the cue name "intro" stay; text lines at 3 and 7 of 8 report no progress.
        QTest::newRow("vtt") << u"talk.vtt"_s
                             << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000 align:start\nHello\n\n"
                                           "intro\n00:00:03.000 --> 00:00:04.000\nWorld\n")
                             << u"talk_ar.vtt"_s
                             << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000 align:start\nG[ar] Hello\n\n"
                                           "intro\n00:00:03.000 --> 00:00:04.000\nG[ar] World")
                             << QList<double>{};
    }

    // Numbering and timings come through as they were; text lines are translated one by one.
    void subtitle_files()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, output_name);
        QFETCH(QByteArray, expected);
        QFETCH(QList<double>, progress);

        auto manager = make_manager();
        const QString input = dir_->filePath(name);
        QVERIFY(write_file(input, content));
        QList<double> reported;
        std::optional<std::pair<bool, QString>> outcome;
        manager->translate_subtitle_file(
            input, u"en"_s, u"ar"_s, u"google"_s, [&reported](double percent) { reported.append(percent); },
            [&outcome](const TranslationManager::FileOutcome &ended) {
                outcome = std::make_pair(ended.ok, ended.text);
            });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 60000);
        QVERIFY2(outcome->first, qPrintable(outcome->second));
        // On success the outcome's text is the path of the written file; on failure it is the
        // message. Hence the QVERIFY2 before this line, which prints it.
        QCOMPARE(outcome->second, dir_->filePath(output_name));
        QCOMPARE(FileBytes::read_all(outcome->second), expected);
        // The source file must come through byte for byte, with its original line ends.
        QCOMPARE(FileBytes::read_all(input), content);
        QCOMPARE(reported.size(), progress.size());
        // The sizes were compared above, so the index stays within both lists. The percentages are
        // quotients such as 10 / 12 * 100, which calls for a comparison with a tolerance.
        for (qsizetype i = 0; i < progress.size(); ++i)
            QVERIFY(qFuzzyCompare(reported[i], progress[i]));
    }

    void subtitle_failures()
    {
        auto manager = make_manager();
        // Runs one file to its end and returns whether it worked, together with the path or
        // message. The outcome is local to the call, so a result of an earlier file cannot be
        // mistaken for this one.
        const auto run = [&manager](const QString &path) {
            std::optional<std::pair<bool, QString>> outcome;
            manager->translate_subtitle_file(path, u"auto"_s, u"ar"_s, u"offline"_s, {},
                                             [&outcome](const TranslationManager::FileOutcome &ended) {
                                                 outcome = std::make_pair(ended.ok, ended.text);
                                             });
            // QTRY_VERIFY returns without a value when it fails, which does not compile in a
            // lambda that returns a pair. The inner lambda returns nothing and takes that return.
            [&] { QTRY_VERIFY(outcome.has_value()); }();
            // If no outcome came, the pair (true, empty) is returned. It fails every check below:
            // those for failures expect false, and the one for success expects a path.
            return outcome.value_or(std::make_pair(true, QString()));
        };
        QCOMPARE(run(dir_->filePath(u"missing.srt"_s)), std::make_pair(false, u"Subtitle file not found"_s));

        const QString latin1 = dir_->filePath(u"latin1.srt"_s);
        // The byte E9 is "é" in Latin-1 but an incomplete sequence in UTF-8. The file is refused
        // as a whole, and no output with damaged text is left behind.
        QVERIFY(write_file(latin1, "1\n00:00:01,000 --> 00:00:02,000\ncaf\xe9\n"));
        QVERIFY(!run(latin1).first);
        QVERIFY(!QFileInfo::exists(dir_->filePath(u"latin1_ar.srt"_s)));

        // A folder stands where the translation would go: reported, nothing else touched.
        const QString blocked = dir_->filePath(u"blocked.srt"_s);
        QVERIFY(write_file(blocked, "1\n00:00:01,000 --> 00:00:02,000\nplay\n"));
        QVERIFY(QDir(dir_->path()).mkdir(u"blocked_ar.srt"_s));
        QVERIFY(!run(blocked).first);
        QVERIFY(QFileInfo(dir_->filePath(u"blocked_ar.srt"_s)).isDir());
        QCOMPARE(FileBytes::read_all(blocked), QByteArray("1\n00:00:01,000 --> 00:00:02,000\nplay\n"));

        // A translation already there is replaced whole.
        QVERIFY(write_file(dir_->filePath(u"again_ar.srt"_s), QByteArray(5000, 'x')));
        const QString again = dir_->filePath(u"again.srt"_s);
        QVERIFY(write_file(again, "1\n00:00:01,000 --> 00:00:02,000\nplay\n"));
        QCOMPARE(run(again), std::make_pair(true, dir_->filePath(u"again_ar.srt"_s)));
        QCOMPARE(FileBytes::read_all(dir_->filePath(u"again_ar.srt"_s)), QByteArray("1\n00:00:01,000 --> 00:00:02,000\nتشغيل"));
    }

    // A service that keeps failing is left out for the rest of the file: a
    // file of many cues on dead or hanging services ends in moments, and when
    // no service answered any line nothing is written, since the word table
    // alone is no translation of a file.
    void subtitle_file_skips_failing_services_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<Mode>("bing");
        QTest::addColumn<Mode>("google");
        QTest::addColumn<int>("bing_requests");
        QTest::addColumn<int>("google_requests"); // -1: one per line
        QTest::addColumn<bool>("written");
        // One time-out is enough to leave a service out for the rest of the file, because each
        // further one would cost the full waiting time again.
        QTest::newRow("google hangs") << u"google"_s << Mode::Ok << Mode::Slow << 0 << 1 << false;
        QTest::newRow("bing and google hang") << u"bing"_s << Mode::Slow << Mode::Slow << 1 << 1 << false;
        // Quick failures get three attempts before the service is left out, for error statuses and
        // for unusable answers alike.
        QTest::newRow("google answers errors") << u"google"_s << Mode::Ok << Mode::Status << 0 << 3 << false;
        QTest::newRow("google talks nonsense") << u"google"_s << Mode::Ok << Mode::Garbage << 0 << 3 << false;
        QTest::newRow("google refused") << u"google"_s << Mode::Ok << Mode::Refuse << 0 << 0 << false;
        // Bing is dropped after its three failures, while Google translates all 100 lines. The
        // file is written although the chosen service delivered nothing.
        QTest::newRow("bing refuses the key, google answers") << u"bing"_s << Mode::Status << Mode::Ok << 3 << -1
                                                              << true;
        // The word table was the user's own choice here, so its output counts as the translation:
        // the file is written, and no web service is asked.
        QTest::newRow("offline chosen") << u"offline"_s << Mode::Status << Mode::Status << 0 << 0 << true;
    }

    void subtitle_file_skips_failing_services()
    {
        QFETCH(QString, provider);
        QFETCH(Mode, bing);
        QFETCH(Mode, google);
        QFETCH(int, bing_requests);
        QFETCH(int, google_requests);
        QFETCH(bool, written);
        constexpr int cues = 100;
        // A short time-out makes the hanging rows quick: one hanging service costs about 0.3 s and
        // two about 0.6 s, against the limit of 8 s below.
        auto manager = make_manager(300);
        fakes_->set(*manager, Provider::Bing, bing);
        fakes_->set(*manager, Provider::Google, google);
        const QString input = dir_->filePath(u"long.srt"_s);
        QByteArray content;
        for (int cue = 1; cue <= cues; ++cue)
            content += QByteArray::number(cue) + "\n00:00:01,000 --> 00:00:02,000\nplay line " + QByteArray::number(cue)
                       + "\n\n";
        QVERIFY(write_file(input, content));
        // An earlier translation of that name is replaced only by a translation.
        const QString output = dir_->filePath(u"long_ar.srt"_s);
        QVERIFY(write_file(output, "earlier"));

        std::optional<TranslationManager::FileOutcome> outcome;
        QElapsedTimer clock;
        clock.start();
        manager->translate_subtitle_file(input, u"en"_s, u"ar"_s, provider, {},
                                         [&outcome](const TranslationManager::FileOutcome &ended) { outcome = ended; });
        // Without skipping, every line would wait out its time-outs: 30 s and more.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 8000);
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(fakes_->requests(Provider::Bing), bing_requests);
        // A negative value in the table means one request per line, so it is replaced by the
        // number of cues.
        QCOMPARE(fakes_->requests(Provider::Google), google_requests < 0 ? cues : google_requests);
        QCOMPARE(outcome->text_lines, cues);
        QVERIFY(!outcome->cancelled);
        QCOMPARE(outcome->ok, written);
        QCOMPARE(outcome->word_table_only, !written);
        // The number counts lines that fell back to the word table after the web services failed.
        // With "offline" chosen it stays 0, although the table rendered every line.
        QCOMPARE(outcome->word_table_lines, written ? 0 : cues);
        if (written) {
            QCOMPARE(outcome->text, output);
            const QByteArray bytes = FileBytes::read_all(output);
            QVERIFY(bytes.startsWith("1\n00:00:01,000 --> 00:00:02,000\n"));
            QVERIFY(bytes.endsWith(provider == u"offline"_s ? "\nتشغيل line 100\n" : "\nG[ar] play line 100\n"));
        } else {
            // The previous translation must survive a run in which no service answered, so the
            // output may not be opened or emptied before it is known that there is something to
            // write.
            QCOMPARE(FileBytes::read_all(output), QByteArray("earlier"));
        }
        QCOMPARE(FileBytes::read_all(input), content);
    }

    // A service that stops answering partway: the file is written, and the
    // outcome tells how many lines only the word table rendered.
    void subtitle_file_partly_by_word_table()
    {
        auto manager = make_manager(300);
        const QString input = dir_->filePath(u"half.srt"_s);
        QByteArray content;
        for (int cue = 1; cue <= 10; ++cue)
            content += QByteArray::number(cue) + "\n00:00:01,000 --> 00:00:02,000\nplay line " + QByteArray::number(cue)
                       + "\n\n";
        QVERIFY(write_file(input, content));
        std::optional<TranslationManager::FileOutcome> outcome;
        bool switched = false;
        // The first progress comes after the third cue: from then on Google is out of reach.
        manager->translate_subtitle_file(
            input, u"en"_s, u"ar"_s, u"google"_s,
            [&](double) {
                if (!std::exchange(switched, true))
                    fakes_->set(*manager, Provider::Google, Mode::Refuse);
            },
            [&outcome](const TranslationManager::FileOutcome &ended) { outcome = ended; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        QVERIFY2(outcome->ok, qPrintable(outcome->text));
        QVERIFY(!outcome->word_table_only);
        QCOMPARE(outcome->text_lines, 10);
        // Cues 4 to 10 are seven lines. The count also depends on the progress callback running
        // before the next line is sent, or cue 4 would still reach Google.
        QCOMPARE(outcome->word_table_lines, 7);
        // The three answered lines. Later attempts are refused at the connection and therefore do
        // not appear in the server's count.
        QCOMPARE(fakes_->requests(Provider::Google), 3);
        const QByteArray bytes = FileBytes::read_all(outcome->text);
        QVERIFY(bytes.contains("\nG[ar] play line 3\n"));
        QVERIFY(bytes.contains("\nتشغيل line 4\n"));
        QVERIFY(bytes.endsWith("\nتشغيل line 10\n"));
    }

    // A cancelled file sends no further line and writes nothing, whether it
    // is still being read or a request is waiting for its answer.
    void subtitle_file_cancelled_data()
    {
        QTest::addColumn<bool>("wait_for_request");
        QTest::newRow("while the file is read") << false;
        QTest::newRow("while a request waits") << true;
    }

    void subtitle_file_cancelled()
    {
        QFETCH(bool, wait_for_request);
        auto manager = make_manager(5000);
        // With a five-second time-out the first request stays open long enough to be cancelled
        // while it waits.
        fakes_->set(*manager, Provider::Google, Mode::Slow);
        const QString input = dir_->filePath(u"stopped.srt"_s);
        QByteArray content;
        for (int cue = 1; cue <= 20; ++cue)
            content += QByteArray::number(cue) + "\n00:00:01,000 --> 00:00:02,000\nline\n\n";
        QVERIFY(write_file(input, content));
        std::optional<TranslationManager::FileOutcome> outcome;
        int outcomes = 0;
        const TranslationManager::FileRunId run = manager->translate_subtitle_file(
            input, u"en"_s, u"ar"_s, u"google"_s, {}, [&](const TranslationManager::FileOutcome &ended) {
                outcome = ended;
                ++outcomes;
            });
        // Zero is not the number of a run that was started, so a caller can keep 0 for "nothing to
        // cancel".
        QVERIFY(run != 0);
        // Without this wait, cancelling happens before the event loop has run again, while the
        // file is still being read. With it, the first line is already at the server.
        if (wait_for_request)
            QTRY_COMPARE_WITH_TIMEOUT(fakes_->requests(Provider::Google), 1, 5000);
        QVERIFY(manager->cancel_subtitle_file(run));
        // Cancelling does not call back from inside the call; the outcome is posted like any
        // other. The caller may still touch its own state after cancelling.
        QVERIFY(!outcome.has_value());
        QTRY_VERIFY(outcome.has_value());
        QVERIFY(outcome->cancelled);
        QVERIFY(!outcome->ok);
        // Once the outcome is delivered the run is over, and cancelling it again reports that
        // there was nothing to stop.
        QVERIFY(!manager->cancel_subtitle_file(run));
        // Leaves time for a second outcome or a further request to turn up before the counts are
        // checked.
        QTest::qWait(1000);
        QCOMPARE(outcomes, 1);
        QCOMPARE(fakes_->requests(Provider::Google), wait_for_request ? 1 : 0);
        QVERIFY(!QFileInfo::exists(dir_->filePath(u"stopped_ar.srt"_s)));
    }

    // A file that is slow to read (here a pipe whose writer comes late) is
    // read off the caller's thread: the call returns at once.
    void subtitle_file_read_in_the_background()
    {
        auto manager = make_manager();
        const QString input = dir_->filePath(u"piped.srt"_s);
        // Opening a named pipe for reading normally blocks until a writer opens it, which makes
        // the slow file reproducible without large data.
        QCOMPARE(::mkfifo(QFile::encodeName(input).constData(), 0600), 0);
        const QByteArray content("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
        // The path and the content are captured as copies, so the thread does not depend on the
        // locals of the test function.
        std::thread writer([path = QFile::encodeName(input), content] {
            // Three times the 500 ms allowed to the call below, so a manager that read the file on
            // the caller's thread would clearly miss the limit.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            // Gives up when nobody reads, rather than hang the test.
            int fd = -1;
            // A non-blocking open for writing fails as long as no reader has the pipe open. The
            // loop tries 200 times at 50 ms, about 10 s in all, and then gives up.
            for (int tries = 0; fd < 0 && tries < 200; ++tries) {
                fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
                if (fd < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (fd < 0)
                return;
            ::fcntl(fd, F_SETFL, 0);
            // The few dozen bytes fit into the pipe in one write. Blocking mode was restored just
            // before, and closing the descriptor afterwards gives the reader its end of file.
            [[maybe_unused]] const auto written = ::write(fd, content.constData(), size_t(content.size()));
            ::close(fd);
        });
        // A failed check returns early, and destroying a std::thread that was not joined ends the
        // process. The guard is declared after the thread, so it joins before the thread object is
        // destroyed, on every way out.
        const auto join = qScopeGuard([&writer] { writer.join(); });
        std::optional<TranslationManager::FileOutcome> outcome;
        QElapsedTimer clock;
        clock.start();
        manager->translate_subtitle_file(input, u"en"_s, u"ar"_s, u"google"_s, {},
                                         [&outcome](const TranslationManager::FileOutcome &ended) { outcome = ended; });
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        // Long enough for the writer's start delay and its retries before the translation itself.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 20000);
        QVERIFY2(outcome->ok, qPrintable(outcome->text));
        QCOMPARE(FileBytes::read_all(outcome->text), QByteArray("1\n00:00:01,000 --> 00:00:02,000\nG[ar] Hello"));
    }

    // A known extension is kept and the target code goes in front of it. ".srt" is recognised in
    // lower case only, ".vtt" and ".ssa" in capitals as well. Any other name gets
    // "_translated.srt" appended whole, without the target code. Only the end of the path counts,
    // so a folder called "subs.srt" changes nothing.
    void output_paths_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("output");
        QTest::newRow("srt") << u"/a/film.srt"_s << u"ar"_s << u"/a/film_ar.srt"_s;
        QTest::newRow("vtt") << u"/a/talk.vtt"_s << u"en"_s << u"/a/talk_en.vtt"_s;
        QTest::newRow("capital VTT") << u"/a/talk.VTT"_s << u"ar"_s << u"/a/talk_ar.VTT"_s;
        QTest::newRow("vtt, code with a slash") << u"/a/talk.vtt"_s << u"zh/tw"_s << u"/a/talk_zh_tw.vtt"_s;
        QTest::newRow("ass") << u"/a/talk.ass"_s << u"ar"_s << u"/a/talk_ar.ass"_s;
        QTest::newRow("ssa") << u"/a/old.SSA"_s << u"ar"_s << u"/a/old_ar.SSA"_s;
        QTest::newRow("other") << u"/a/talk.txt"_s << u"ar"_s << u"/a/talk.txt_translated.srt"_s;
        QTest::newRow("capital SRT") << u"/a/film.SRT"_s << u"ar"_s << u"/a/film.SRT_translated.srt"_s;
        QTest::newRow("folder named .srt") << u"/a/subs.srt/film.sub"_s << u"ar"_s
                                           << u"/a/subs.srt/film.sub_translated.srt"_s;
        QTest::newRow("folder and file") << u"/x.srt/film.srt"_s << u"fr"_s << u"/x.srt/film_fr.srt"_s;
        // Slashes in the code become underscores, so "../b" turns into ".._b" and stays part of
        // the file name. Otherwise the output could end up in another folder.
        QTest::newRow("no folder from the code") << u"/a/film.srt"_s << u"../b"_s << u"/a/film_.._b.srt"_s;
    }

    // A downloaded track's translated copy: the target code before the
    // extension, none when the track is in that language already.
    void translated_copies_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("language");
        // An empty copy path means that no copy is to be made because the track already is in the
        // target language.
        QTest::addColumn<QString>("copy");
        QTest::newRow("vtt") << u"/d/Evening clip.en.vtt"_s << u"ar"_s << u"en"_s << u"/d/Evening clip.en.ar.vtt"_s;
        QTest::newRow("srt, region") << u"/d/Talk.pt-BR.srt"_s << u"fr"_s << u"pt-BR"_s << u"/d/Talk.pt-BR.fr.srt"_s;
        QTest::newRow("same language") << u"/d/Talk.ar.vtt"_s << u"ar"_s << u"ar"_s << QString();
        // Languages are compared without regard to case, but the code read from the name is
        // returned as it is written there, "EN".
        QTest::newRow("same, other case") << u"/d/Talk.EN.vtt"_s << u"en"_s << u"EN"_s << QString();
        QTest::newRow("no code") << u"/d/Talk.vtt"_s << u"ar"_s << QString() << u"/d/Talk.ar.vtt"_s;
        // Only the part directly before the extension is considered as a language code; the
        // earlier dots belong to the title.
        QTest::newRow("dots in the title") << u"/d/Mr. Smith v1.2.en.srt"_s << u"de"_s << u"en"_s
                                           << u"/d/Mr. Smith v1.2.en.de.srt"_s;
        // Not every part between dots is a code: "final" is taken as part of the title, so the
        // language is empty and the new code follows it.
        QTest::newRow("word, not a code") << u"/d/Talk.final.vtt"_s << u"ar"_s << QString()
                                          << u"/d/Talk.final.ar.vtt"_s;
        QTest::newRow("no extension") << u"/d/subs"_s << u"ar"_s << QString() << u"/d/subs.ar"_s;
    }

    void translated_copies()
    {
        QFETCH(QString, input);
        QFETCH(QString, target);
        QFETCH(QString, language);
        QFETCH(QString, copy);
        QCOMPARE(SubtitleLines::language_of(input), language);
        QCOMPARE(SubtitleLines::translated_copy_path(input, target), copy);
    }

    // Beside the input, in the same folder, never the input.
    void output_paths()
    {
        QFETCH(QString, input);
        QFETCH(QString, target);
        QFETCH(QString, output);
        QCOMPARE(SubtitleLines::output_path(input, target), output);
    }

    // The file as other programs read it: member order, 2 spaces, Arabic as it
    // is, the time with its fraction, 100 characters, no final line break.
    void history_file_bytes()
    {
        {
            auto manager = make_manager();
            // The fraction .25 can be held exactly in a double, so it is written with two digits.
            // In UTC this second is 15:46:40 on 16 December 2025, the "datetime" expected below,
            // which drops the fraction.
            manager->set_clock([] { return 1765900000.25; });
            QCOMPARE(translate(*manager, u"  مرحبا بالعالم \n"_s, u"auto"_s, u"en"_s, u"google"_s),
                     u"G[en] مرحبا بالعالم"_s);
            // 99 letters and a character outside the BMP make 100 characters.
            const QString long_text = QString(99, u'ب') + u"😀"_s + u"tail"_s;
            manager->set_clock([] { return 1765990800.0; });
            manager->add_to_history(long_text, u"ترجمة"_s, u"ar"_s, u"fr"_s);
            // The file may lag behind the list in memory; flush() brings it up to date before its
            // bytes are read.
            manager->flush();
            const QByteArray expected = "[\n"
                                        "  {\n"
                                        "    \"original\": \"مرحبا بالعالم\",\n"
                                        "    \"translated\": \"G[en] مرحبا بالعالم\",\n"
                                        "    \"source_lang\": \"auto\",\n"
                                        "    \"target_lang\": \"en\",\n"
                                        "    \"timestamp\": 1765900000.25,\n"
                                        "    \"datetime\": \"2025-12-16 15:46:40\"\n"
                                        "  },\n"
                                        "  {\n"
                                        "    \"original\": \"" + QString(99, u'ب').toUtf8() + "😀\",\n"
                                        "    \"translated\": \"ترجمة\",\n"
                                        "    \"source_lang\": \"ar\",\n"
                                        "    \"target_lang\": \"fr\",\n"
                                        "    \"timestamp\": 1765990800.0,\n"
                                        "    \"datetime\": \"2025-12-17 17:00:00\"\n"
                                        "  }\n"
                                        "]";
            QCOMPARE(FileBytes::read_all(manager->translation_history_file()), expected);
        }
        // The first manager was destroyed with its block, so this one knows the records only from
        // the file.
        TranslationManager again(dir_->path());
        QCOMPARE(again.translation_history().size(), 2);
        QCOMPARE(text_of(again.translation_history().first()["original"]), u"مرحبا بالعالم"_s);
    }

    // The file keeps the last 50; the list in memory keeps every record of the session.
    void history_keeps_last_fifty()
    {
        {
            auto manager = make_manager();
            double now = 1765900000.0;
            // Every call moves the time on by one second, which gives each record a time of its
            // own.
            manager->set_clock([&now] { return now += 1.0; });
            for (int n = 1; n <= 51; ++n)
                manager->add_to_history(u"text %1"_s.arg(n), u"نص %1"_s.arg(n), u"en"_s, u"ar"_s);
            manager->flush();
            QCOMPARE(manager->translation_history().size(), 51);
            const ordered_json file = parse(FileBytes::read_all(manager->translation_history_file()));
            QVERIFY(file.is_array());
            QCOMPARE(int(file.size()), 50);
            // Of 51 records the oldest, "text 1", is dropped, so the file runs from "text 2" to
            // "text 51". The order is oldest first.
            QCOMPARE(text_of(file.front()["original"]), u"text 2"_s);
            QCOMPARE(text_of(file.back()["translated"]), u"نص 51"_s);
        }
        TranslationManager again(dir_->path());
        QCOMPARE(again.translation_history().size(), 50);
    }

    // Saving off: nothing is kept, not even in memory, and clearing leaves the file alone.
    void history_saving_off()
    {
        const QString file = dir_->filePath(u"translation_history.json"_s);
        QByteArray before;
        {
            auto manager = make_manager();
            manager->add_to_history(u"kept"_s, u"محفوظ"_s, u"en"_s, u"ar"_s);
            manager->flush();
            before = FileBytes::read_all(file);
            QVERIFY(before.contains("محفوظ"));

            // The flag is read at the moment of recording: the record made before stays, and those
            // after it are not taken up.
            manager->save_history_var = false;
            QCOMPARE(translate(*manager, u"hello"_s, u"en"_s, u"ar"_s, u"google"_s), u"G[ar] hello"_s);
            manager->add_to_history(u"a"_s, u"b"_s, u"en"_s, u"ar"_s);
            QCOMPARE(manager->translation_history().size(), 1);
            // Clearing works on the list in memory even with saving off. The file then still holds
            // the old record, which the next manager loads again.
            manager->clear_history();
            QVERIFY(manager->translation_history().isEmpty());
            manager->flush();
            QCOMPARE(FileBytes::read_all(file), before);
        }
        TranslationManager again(dir_->path());
        // Saving is on in a new manager, so the same clear_history() call now reaches the file and
        // leaves an empty list in it.
        QCOMPARE(again.translation_history().size(), 1);
        again.clear_history();
        again.flush();
        QCOMPARE(FileBytes::read_all(file), QByteArray("[]"));
    }

    // Three stages at which loading can fail: the text cannot be parsed, the outermost value is
    // not a list, or the list holds something other than records.
    void history_file_unusable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("[{\"original\": \"نص");
        QTest::newRow("not a list") << QByteArray("{\"original\": \"x\"}");
        QTest::newRow("list of texts") << QByteArray("[\"x\"]");
    }

    // A broken history is kept aside, reported, and the program starts with an empty one.
    void history_file_unusable()
    {
        QFETCH(QByteArray, content);
        const QString file = dir_->filePath(u"translation_history.json"_s);
        QVERIFY(write_file(file, content));
        // The history is loaded in the manager's constructor, so the capture has to start before
        // the manager is made.
        test::StdoutCapture capture;
        auto manager = make_manager();
        const QString console = capture.text();
        QVERIFY(manager->translation_history().isEmpty());
        QVERIFY2(console.contains(u"⚠️ Error loading translation history: "_s), qPrintable(console));
        // The content is kept unchanged under the added ".bad" ending, while the original name
        // holds a valid empty list again, so the next start finds nothing to complain about.
        QCOMPARE(FileBytes::read_all(file + u".bad"_s), content);
        QCOMPARE(FileBytes::read_all(file), QByteArray("[]"));
    }

    // The hosts are settings: secure by default, and every one of them on the loopback in tests.
    void hosts_are_settings()
    {
        // Made directly and not through make_manager(), which would set the hosts itself. The
        // loopback addresses checked below must come from the test environment.
        TranslationManager manager(dir_->path());
        for (Provider provider : {Provider::Google, Provider::Bing, Provider::Yandex, Provider::Libre}) {
            const char *name = TranslationService::host_setting(provider);
            const QList<const char *> names = Endpoints::names();
            // The names are plain C strings, so their characters are compared; comparing the
            // pointers would depend on where each string is stored.
            QVERIFY(std::any_of(names.cbegin(), names.cend(),
                                [name](const char *known) { return qstrcmp(known, name) == 0; }));
            QVERIFY(Endpoints::default_value(name).startsWith(u"https://"_s));
            QCOMPARE(QUrl(manager.settings().host(name)).host(), u"127.0.0.1"_s);
        }
    }

    // The services' settings: private from the first byte on, never shipped with a key, and honoured.
    void settings_file()
    {
        const QString path = dir_->filePath(QString::fromLatin1(TranslationServiceSettings::file_name));
        {
            auto manager = make_manager();
            // Constructing the manager creates the settings file, so its permissions can be
            // checked without saving anything first.
            QCOMPARE(QFileInfo(path).permissions() & others_bits, QFileDevice::Permissions());
            QCOMPARE(FileBytes::read_all(path), QByteArray("{\n"
                                                "  \"bing_subscription_key\": \"\",\n"
                                                "  \"yandex_client_id\": \"\",\n"
                                                "  \"google_translate_host\": \"\",\n"
                                                "  \"bing_translator_host\": \"\",\n"
                                                "  \"yandex_translate_host\": \"\",\n"
                                                "  \"libretranslate_host\": \"\"\n"
                                                "}"));
        }
        // A file others could read is made private when it is read; its values are used.
        ordered_json values = ordered_json::object();
        values["bing_subscription_key"] = "key-from-file";
        values["yandex_client_id"] = "id-from-file";
        values["bing_translator_host"] = fakes_->server(Provider::Bing).url(QString()).toString().toStdString();
        // Writing into the existing file keeps its private permissions, so they have to be
        // loosened explicitly in the next step for the check to mean anything.
        QVERIFY(write_file(path, bytes_of(values)));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                | QFileDevice::ReadOther));
        // Not made by make_manager(), because that would overwrite the Bing host that this test
        // reads from the file.
        TranslationManager manager(dir_->path());
        QCOMPARE(QFileInfo(path).permissions() & others_bits, QFileDevice::Permissions());
        QCOMPARE(manager.settings().bing_subscription_key(), u"key-from-file"_s);
        QCOMPARE(manager.settings().yandex_client_id(), u"id-from-file"_s);
        fakes_->set(manager, Provider::Bing, Mode::Ok);
        // An empty host means "not set": the general endpoint value applies again. The test then
        // sets the fake's address back, so that the translation below reaches it.
        manager.settings().set_host(Endpoints::bing_translator_host, QString());
        QCOMPARE(manager.settings().host(Endpoints::bing_translator_host),
                 Endpoints::value(Endpoints::bing_translator_host));
        manager.settings().set_host(Endpoints::bing_translator_host,
                                    fakes_->server(Provider::Bing).url(QString()).toString());
        QCOMPARE(translate(manager, u"x"_s, u"en"_s, u"de"_s, u"bing"_s), u"B[de] x"_s);
        // Follows the key all the way from the file through the settings into the request header.
        QCOMPARE(fakes_->server(Provider::Bing).requests().first().header("Ocp-Apim-Subscription-Key"),
                 QByteArray("key-from-file"));

        // Saving makes and keeps it private.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
        manager.settings().set_bing_subscription_key(u"new-key"_s);
        QString error;
        QVERIFY2(manager.settings().save(&error), qPrintable(error));
        QCOMPARE(QFileInfo(path).permissions() & others_bits, QFileDevice::Permissions());
        QCOMPARE(text_of(parse(FileBytes::read_all(path))["bing_subscription_key"]), u"new-key"_s);
    }

    void video_title_and_description()
    {
        auto manager = make_manager();
        manager->provider = u"bing"_s; // the tab's choice does not count here
        QVariantMap info{{u"title"_s, u"My video"_s}, {u"description"_s, u"abcdef"_s}};
        std::optional<QVariantMap> titled;
        // The result is a copy of the record with members added, so the caller keeps everything
        // else it had in there. The languages and the text for the request are taken from the
        // record and the target given here.
        manager->translate_video_title(info, u"ar"_s, [&titled](const QVariantMap &result) { titled = result; });
        QTRY_VERIFY_WITH_TIMEOUT(titled.has_value(), 60000);
        QCOMPARE(titled->value(u"title_translated"_s).toString(), u"G[ar] My video"_s);
        QCOMPARE(titled->value(u"original_title"_s).toString(), u"My video"_s);

        std::optional<QVariantMap> described;
        // The 3 limits how many characters are translated: "abcdef" is sent as "abc". The
        // description itself stays complete in the returned record.
        manager->translate_video_description(info, u"de"_s, 3,
                                             [&described](const QVariantMap &result) { described = result; });
        QTRY_VERIFY_WITH_TIMEOUT(described.has_value(), 60000);
        QCOMPARE(described->value(u"description_translated"_s).toString(), u"G[de] abc"_s);
        QCOMPARE(described->value(u"description"_s).toString(), u"abcdef"_s);
        // Covers both calls above: although "bing" is selected, the title and the description went
        // to Google.
        QCOMPARE(fakes_->requests(Provider::Bing), 0);

        // Nothing to translate: the record comes back as it was.
        std::optional<QVariantMap> untouched;
        manager->translate_video_description({{u"title"_s, u"t"_s}}, u"ar"_s, 500,
                                             [&untouched](const QVariantMap &result) { untouched = result; });
        QTRY_VERIFY(untouched.has_value());
        // Compares the whole map, so an added empty "description_translated" would fail as well.
        // The callback comes even though nothing was translated, so a caller can wait for it in
        // every case.
        QCOMPARE(*untouched, (QVariantMap{{u"title"_s, u"t"_s}}));
    }
};

// Supplies a main() with a QCoreApplication, which the event loop and the network need, and
// without any windows. The .moc file is included because a class with Q_OBJECT is defined in this
// source file itself.
QTEST_GUILESS_MAIN(TestTranslation)
#include "tst_translation.moc"
