/*
 * Builds the HTTP request that each of four translation services expects and turns the body of an
 * answer into a translated text, a missing translation or a failure with its reason. Nothing is
 * sent from here and no state is kept between calls: request() fills in method, address, headers
 * and body from its arguments and the settings, and read() needs only the provider and the bytes
 * received. read() parses the JSON once and hands it to the reader for that provider, which checks
 * the shape of each value before using it. The provider given to read() must be the one the
 * request was built for, since the four answer layouts differ.
 */
#include "extras/TranslationService.h"

#include "app/Endpoints.h"
#include "extras/TranslationServiceSettings.h"

#include <nlohmann/json.hpp>

namespace orvex {

namespace {

using json = nlohmann::ordered_json;

using Answer = TranslationService::Answer;

Answer translated(const QString &text)
{
    // An empty translation of a text that was not empty is no translation.
    if (text.isEmpty())
        return {Answer::Kind::Missing, {}, {}};
    return {Answer::Kind::Translated, text, {}};
}

// For an answer that can be read but holds no translation, such as an empty Google list. A value
// of the wrong shape goes to failed() instead, which also carries a reason.
Answer missing()
{
    return {Answer::Kind::Missing, {}, {}};
}

Answer failed(const QString &error)
{
    return {Answer::Kind::Failed, {}, error};
}

// The value must be a JSON string: get<std::string>() throws on any other type, so the readers
// test is_string() first.
QString text_of(const json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The query must already be percent-encoded ASCII, as form_encode() returns it. Strict mode takes
// it as encoded and does not try to repair stray percent signs.
QUrl with_query(QUrl url, const QByteArray &query)
{
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

// Writes the JSON on one line with non-ASCII characters left as UTF-8. Invalid UTF-8 is replaced
// rather than making dump() throw.
QByteArray compact(const json &value)
{
    const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// [[["Hola","Hello",...],[" mundo"," world",...]], ...]: the first piece of every segment.
Answer read_google(const json &value)
{
    if (!value.is_array())
        return failed(QStringLiteral("the answer is not a list"));
    if (value.empty() || value[0].is_null())
        return missing();
    if (!value[0].is_array())
        return failed(QStringLiteral("the segments are not a list"));
    QString text;
    for (const json &segment : value[0]) {
        if (!segment.is_array() || segment.empty())
            return failed(QStringLiteral("a segment is not a list"));
        // A segment may have null in first place; it adds nothing and the rest is still read, so
        // ["Hola"], [null], [" mundo"] gives "Hola mundo".
        const json &piece = segment[0];
        if (piece.is_null())
            continue;
        if (!piece.is_string())
            return failed(QStringLiteral("a segment's text is not a text"));
        // Pieces are joined without a separator because they bring their own spaces.
        text += text_of(piece);
    }
    // When the list had no segments or only null pieces, the text is still empty here and the
    // answer counts as missing.
    return translated(text);
}

// [{"translations":[{"text":"Hola","to":"es"}]}]
Answer read_bing(const json &value)
{
    // The order of the tests matters: value[0] may only be touched once the value is known to be a
    // non-empty array. A top-level object ends here as a failure.
    if (!value.is_array() || value.empty() || !value[0].is_object())
        return failed(QStringLiteral("the answer is not a list of results"));
    // A result without this key is a missing translation, while an empty list under the key is a
    // failure.
    const auto translations = value[0].find("translations");
    if (translations == value[0].end())
        return missing();
    if (!translations->is_array() || translations->empty() || !(*translations)[0].is_object())
        return failed(QStringLiteral("the translations are not a list of results"));
    const auto text = (*translations)[0].find("text");
    if (text == (*translations)[0].end() || !text->is_string())
        return failed(QStringLiteral("the translation has no text"));
    return translated(text_of(*text));
}

// {"code":200,"lang":"en-es","text":["Hola"]}
Answer read_yandex(const json &value)
{
    if (!value.is_object())
        return failed(QStringLiteral("the answer is not an object"));
    const auto text = value.find("text");
    // Catching the empty list here also makes the [0] in the next test valid. The "code" value is
    // not looked at, so {"code":200} alone counts as missing.
    if (text == value.end() || (text->is_array() && text->empty()))
        return missing();
    if (!text->is_array() || !(*text)[0].is_string())
        return failed(QStringLiteral("the text is not a list of texts"));
    return translated(text_of((*text)[0]));
}

// {"translatedText":"Hola"}
Answer read_libre(const json &value)
{
    if (!value.is_object())
        return failed(QStringLiteral("the answer is not an object"));
    const auto text = value.find("translatedText");
    if (text == value.end())
        return missing();
    if (!text->is_string())
        return failed(QStringLiteral("translatedText is not a text"));
    return translated(text_of(*text));
}

} // namespace

// The match is exact and case-sensitive: "bing" is found, "Bing" is not. On false, *provider is
// left untouched, so it must not be read then.
bool TranslationService::from_code(const QString &code, Provider *provider)
{
    static const std::pair<const char *, Provider> codes[] = {
        {"google", Provider::Google}, {"bing", Provider::Bing}, {"yandex", Provider::Yandex}, {"libre", Provider::Libre}};
    for (const auto &[name, value] : codes) {
        if (code == QLatin1String(name)) {
            *provider = value;
            return true;
        }
    }
    return false;
}

QString TranslationService::name(Provider provider)
{
    switch (provider) {
    case Provider::Google:
        return QStringLiteral("Google Translate");
    case Provider::Bing:
        return QStringLiteral("Bing Translator");
    case Provider::Yandex:
        return QStringLiteral("Yandex Translate");
    case Provider::Libre:
        return QStringLiteral("LibreTranslate");
    }
    return {};
}

// Gives the key that request() passes to settings.url() to get the service's address. A value
// outside the enumerators gets Google's.
const char *TranslationService::host_setting(Provider provider)
{
    switch (provider) {
    case Provider::Google:
        return Endpoints::google_translate_host;
    case Provider::Bing:
        return Endpoints::bing_translator_host;
    case Provider::Yandex:
        return Endpoints::yandex_translate_host;
    case Provider::Libre:
        return Endpoints::libretranslate_host;
    }
    return Endpoints::google_translate_host;
}

// Keeps the order of the pairs and encodes keys and values alike: {"q", "a b+c"} becomes
// "q=a+b%2Bc". Spaces are exempt from percent-encoding and replaced afterwards; a real plus sign
// is already %2B by then, so the two cannot be confused.
QByteArray TranslationService::form_encode(const QList<std::pair<QString, QString>> &items)
{
    QByteArray query;
    for (const auto &[key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        // Letters, digits and "-._~" stay; a space becomes "+", everything else %XX.
        query += QUrl::toPercentEncoding(key, " ").replace(' ', '+');
        query += '=';
        query += QUrl::toPercentEncoding(value, " ").replace(' ', '+');
    }
    return query;
}

TranslationService::Request TranslationService::request(Provider provider, const QString &text,
                                                        const QString &source, const QString &target,
                                                        const TranslationServiceSettings &settings)
{
    // Each service is told about detection in its own way: Google gets "auto" as it stands, Bing
    // gets no "from", Yandex gets the target alone and LibreTranslate gets "en".
    const bool automatic = source == QLatin1String("auto");
    const char *host = host_setting(provider);
    const std::pair<QByteArray, QByteArray> agent{"User-Agent", user_agent};
    const std::pair<QByteArray, QByteArray> json_type{"Content-Type", "application/json"};
    Request request;
    switch (provider) {
    case Provider::Google:
        request.method = "GET";
        request.url = with_query(settings.url(host, QStringLiteral("/translate_a/single")),
                                 form_encode({{QStringLiteral("client"), QStringLiteral("gtx")},
                                              {QStringLiteral("sl"), source},
                                              {QStringLiteral("tl"), target},
                                              {QStringLiteral("dt"), QStringLiteral("t")},
                                              {QStringLiteral("q"), text}}));
        request.headers = {agent};
        break;
    case Provider::Bing: {
        QList<std::pair<QString, QString>> query{{QStringLiteral("api-version"), QStringLiteral("3.0")}};
        if (!automatic)
            query.append({QStringLiteral("from"), source});
        query.append({QStringLiteral("to"), target});
        request.method = "POST";
        request.url = with_query(settings.url(host, QStringLiteral("/translate")), form_encode(query));
        request.headers = {{"Ocp-Apim-Subscription-Key", settings.bing_subscription_key().toUtf8()}, json_type, agent};
        // Set only for Bing, whose headers contain the subscription key.
        request.carries_secret = true;
        json item = json::object();
        item["Text"] = text.toStdString();
        // One text is sent as a list of one, [{"Text":"Hello"}], which is why read_bing() looks
        // only at the first result.
        request.body = compact(json::array({item}));
        break;
    }
    case Provider::Yandex:
        request.method = "GET";
        request.url = with_query(settings.url(host, QStringLiteral("/api/v1/tr.json/translate")),
                                 form_encode({{QStringLiteral("id"), settings.yandex_client_id()},
                                              {QStringLiteral("srv"), QStringLiteral("tr-text")},
                                              {QStringLiteral("lang"), automatic ? target : QString(source + u'-' + target)},
                                              {QStringLiteral("text"), text}}));
        request.headers = {agent};
        break;
    case Provider::Libre: {
        request.method = "POST";
        request.url = settings.url(host, QStringLiteral("/translate"));
        request.headers = {json_type, agent};
        json body = json::object();
        body["q"] = text.toStdString();
        body["source"] = automatic ? std::string("en") : source.toStdString();
        body["target"] = target.toStdString();
        body["format"] = "text";
        request.body = compact(body);
        break;
    }
    }
    return request;
}

TranslationService::Answer TranslationService::read(Provider provider, const QByteArray &body)
{
    // With exceptions turned off, bad JSON yields a discarded value instead of a throw; an empty
    // body ends up there too.
    const json value = json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (value.is_discarded())
        return failed(QStringLiteral("the answer is not JSON"));
    switch (provider) {
    case Provider::Google:
        return read_google(value);
    case Provider::Bing:
        return read_bing(value);
    case Provider::Yandex:
        return read_yandex(value);
    case Provider::Libre:
        return read_libre(value);
    }
    return failed(QStringLiteral("unknown service"));
}

} // namespace orvex
