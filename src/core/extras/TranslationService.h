#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace orvex {

class TranslationServiceSettings;

// The four web translation services: how a request to each is made and how
// its answer is read. Pure; callable from any thread.
class TranslationService
{
public:
    enum class Provider { Google, Bing, Yandex, Libre };

    // Every request names this user agent.
    static constexpr const char *user_agent = "Mozilla/5.0";

    struct Request
    {
        QByteArray method; // "GET" or "POST"
        QUrl url;
        // In the order they are sent.
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The request carries a secret in a header (the Bing key): it follows
        // no redirect to another host.
        bool carries_secret = false;
    };

    // What an answer of status 200 (or any other below 400) holds.
    struct Answer
    {
        enum class Kind {
            Translated, // `text` is the translation
            Missing,    // valid JSON without the translation: the text stays as it was
            Failed,     // not JSON, or of a shape the translation cannot be read from (`error`)
        };
        Kind kind = Kind::Failed;
        QString text;
        QString error;
    };

    // "google", "bing", "yandex", "libre"; nothing else names a web service.
    static bool from_code(const QString &code, Provider *provider);
    // The service's name in console lines ("Google Translate").
    static QString name(Provider provider);
    // The host setting of the service (Endpoints).
    static const char *host_setting(Provider provider);

    // The request for `text` from `source` ("auto" lets the service detect it) into `target`.
    static Request request(Provider provider, const QString &text, const QString &source, const QString &target,
                           const TranslationServiceSettings &settings);
    static Answer read(Provider provider, const QByteArray &body);

    // A query string as an HTML form sends it: UTF-8, percent-encoded, a space as "+".
    static QByteArray form_encode(const QList<std::pair<QString, QString>> &items);
};

} // namespace orvex
