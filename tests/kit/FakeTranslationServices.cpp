/*
 * Answers translation requests from four local servers, one for each provider, in that provider's
 * own JSON shape. Setting a mode writes the server's address into the manager's settings and
 * installs a handler that carries the provider and mode; each request then passes through one
 * function, which either returns a scripted failure or reads the text and target language from
 * where that provider puts them and echoes them back. The small JSON helpers turn unexpected
 * shapes into empty texts, so a malformed request still gets an answer.
 */
#include "FakeTranslationServices.h"

#include "app/JsonFile.h"
#include "extras/TranslationManager.h"
#include "extras/TranslationServiceSettings.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace orvex::test {

namespace {

using Provider = FakeTranslationServices::Provider;
using Mode = FakeTranslationServices::Mode;

// The type is checked first because get<std::string>() throws on a value that is no string.
QString text_of(const ordered_json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The text member `key` of an object; empty for anything else.
QString member(const ordered_json &value, const char *key)
{
    if (!value.is_object())
        return {};
    const auto found = value.find(key);
    return found == value.end() ? QString() : text_of(*found);
}

QByteArray bytes_of(const ordered_json &value)
{
    // ordered_json keeps members in the order they were added, so the bytes are the same on every
    // run.
    const std::string text = value.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

ordered_json parse(const QByteArray &bytes)
{
    // With exceptions switched off, bad or empty input gives a discarded value. That is neither
    // array nor object, so the lookups below find nothing in it.
    return ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

ScriptedReply answer(Provider provider, Mode mode, const TestHttpServer::Request &request)
{
    ScriptedReply reply;
    reply.content_type = "application/json; charset=utf-8";
    // Modes that need nothing from the request return here. The others only adjust how the reply
    // is sent and go on to build the normal translation.
    switch (mode) {
    case Mode::Status:
        reply.status = provider == Provider::Bing ? 401 : 503;
        reply.body = "{\"error\":\"refused\"}";
        return reply;
    case Mode::Garbage:
        reply.content_type = "text/html";
        reply.body = "<html><body>Too many requests</body></html>";
        return reply;
    case Mode::Missing:
        // Each text parses as JSON and resembles its provider's answer, but the place of the
        // translation is empty or absent.
        reply.body = provider == Provider::Google ? "[]"
                     : provider == Provider::Bing ? "[{\"detectedLanguage\":{\"language\":\"en\"}}]"
                     : provider == Provider::Yandex ? "{\"code\":200,\"text\":[]}"
                                                    : "{\"detectedLanguage\":{}}";
        return reply;
    case Mode::Slow:
        reply.delay_ms = FakeTranslationServices::slow_ms;
        break;
    case Mode::Trickle:
        // Never silent for long, but never done in time either.
        reply.chunk_size = 1;
        reply.chunk_delay_ms = 100;
        break;
    case Mode::Huge:
        // The brackets and quotes add eight bytes to the filler, which puts the body just over the
        // limit.
        reply.body = "[[[\"" + QByteArray(TranslationManager::max_answer_bytes, 'x') + "\"]]]";
        return reply;
    case Mode::Cut:
        // The complete translation is still built below; only its sending is cut short.
        reply.cut_after = 5;
        break;
    case Mode::Ok:
    case Mode::Refuse:
        break;
    }
    // Google and Yandex carry everything in the query, Libre everything in the JSON body, and Bing
    // the target in the query but the text in the body.
    const auto query = FakeTranslationServices::form_items(request.query);
    const ordered_json body = parse(request.body);
    QString text;
    QString target;
    ordered_json value;
    switch (provider) {
    case Provider::Google: {
        text = FakeTranslationServices::form_item(query, u"q"_s);
        target = FakeTranslationServices::form_item(query, u"tl"_s);
        // Three segments, one without a piece: "G[ar] " + text.
        ordered_json segments = ordered_json::array();
        // For tl=ar and q=hi the first items of the segments are "G[ar] ", null and "hi". A reader
        // has to join the pieces and skip the null to get "G[ar] hi".
        segments.push_back({QString(u"G["_s + target + u"] "_s).toStdString(), "x", nullptr, nullptr, 3});
        segments.push_back({nullptr, "y"});
        segments.push_back({text.toStdString(), text.toStdString(), nullptr, nullptr, 3});
        value = ordered_json::array({segments, nullptr, "en"});
        break;
    }
    case Provider::Bing: {
        // Only the first element is read. A body of another shape gives an empty text, so the
        // answer is then just the prefix.
        text = body.is_array() && !body.empty() ? member(body[0], "Text") : QString();
        target = FakeTranslationServices::form_item(query, u"to"_s);
        ordered_json translation = ordered_json::object();
        translation["text"] = QString(u"B["_s + target + u"] "_s + text).toStdString();
        translation["to"] = target.toStdString();
        ordered_json result = ordered_json::object();
        result["translations"] = ordered_json::array({translation});
        value = ordered_json::array({result});
        break;
    }
    case Provider::Yandex: {
        text = FakeTranslationServices::form_item(query, u"text"_s);
        // Takes what follows the last hyphen: "en-ar" gives "ar", and a plain "ar" stays "ar".
        target = FakeTranslationServices::form_item(query, u"lang"_s).section(u'-', -1);
        value = ordered_json::object();
        value["code"] = 200;
        value["text"] = ordered_json::array({QString(u"Y["_s + target + u"] "_s + text).toStdString()});
        break;
    }
    case Provider::Libre: {
        text = member(body, "q");
        target = member(body, "target");
        value = ordered_json::object();
        value["translatedText"] = QString(u"L["_s + target + u"] "_s + text).toStdString();
        break;
    }
    }
    reply.body = bytes_of(value);
    return reply;
}

} // namespace

FakeTranslationServices::FakeTranslationServices()
{
    for (auto &server : servers_)
        server = std::make_unique<TestHttpServer>();
}

FakeTranslationServices::~FakeTranslationServices() = default;

TestHttpServer &FakeTranslationServices::server(Provider provider)
{
    // The enum value is the array index, so the provider values must stay within 0 to 3.
    return *servers_[int(provider)];
}

void FakeTranslationServices::set(TranslationManager &manager, Provider provider, Mode mode)
{
    const char *host = TranslationService::host_setting(provider);
    // Refuse changes the address only; the server keeps running with its handler and the requests
    // recorded so far.
    if (mode == Mode::Refuse) {
        manager.settings().set_host(host, u"http://127.0.0.1:9"_s);
        return;
    }
    TestHttpServer &fake = server(provider);
    manager.settings().set_host(host, fake.url(QString()).toString());
    fake.add_handler(path_of(provider), [provider, mode](const TestHttpServer::Request &request) {
        return answer(provider, mode, request);
    });
}

void FakeTranslationServices::set_all(TranslationManager &manager, Mode mode)
{
    // The providers are written out, so a new one has to be added here as well as to the server
    // array.
    for (Provider provider : {Provider::Google, Provider::Bing, Provider::Yandex, Provider::Libre})
        set(manager, provider, mode);
}

void FakeTranslationServices::clear_requests()
{
    for (auto &server : servers_)
        server->clear_requests();
}

int FakeTranslationServices::requests(Provider provider)
{
    return server(provider).request_count(path_of(provider));
}

QString FakeTranslationServices::path_of(Provider provider)
{
    switch (provider) {
    case Provider::Google:
        return u"/translate_a/single"_s;
    case Provider::Yandex:
        return u"/api/v1/tr.json/translate"_s;
    // These two share a path without clashing, because each provider has a server of its own.
    case Provider::Bing:
    case Provider::Libre:
        break;
    }
    return u"/translate"_s;
}

QList<std::pair<QString, QString>> FakeTranslationServices::form_items(const QString &query)
{
    const auto decode = [](QString part) {
        // Plus signs must become spaces before the percent decoding, or an encoded plus would be
        // lost too: "a+b%2Bc" gives "a b+c".
        part.replace(u'+', u' ');
        return QUrl::fromPercentEncoding(part.toLatin1());
    };
    QList<std::pair<QString, QString>> items;
    for (const QString &part : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        // Only the first equals sign splits, so "q=a=b" has the value "a=b". Without one the index
        // is -1, for which left() returns the whole part as the key.
        items.append({decode(part.left(equals)), equals < 0 ? QString() : decode(part.mid(equals + 1))});
    }
    return items;
}

QString FakeTranslationServices::form_item(const QList<std::pair<QString, QString>> &items, const QString &key)
{
    // With a repeated key the first value wins.
    for (const auto &[name, value] : items)
        if (name == key)
            return value;
    return {};
}

} // namespace orvex::test
