#pragma once

#include "TestHttpServer.h"

#include "extras/TranslationService.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <utility>

namespace orvex {
class TranslationManager;
}

namespace orvex::test {

// Loopback stand-ins for the four web translation services, each speaking its
// service's protocol on a server of its own. Each translates a text by putting
// its letter and the target language before it: Google "G[ar] text", Bing
// "B[ar] text", Yandex "Y[ar] text", LibreTranslate "L[ar] text", so a result
// tells which service made it.
class FakeTranslationServices
{
public:
    using Provider = TranslationService::Provider;

    // How a service behaves.
    enum class Mode {
        Ok,      // answers at once
        Refuse,  // its address is a closed port
        Status,  // answers 401 (Bing) or 503 (the others)
        Slow,    // answers after slow_ms
        Trickle, // sends its answer a byte every 100 ms
        Huge,    // answers more than TranslationManager::max_answer_bytes
        Garbage, // answers an HTML page
        Missing, // answers valid JSON without the translation
        Cut,     // closes the connection five bytes into its answer
    };
    static constexpr int slow_ms = 8000;

    FakeTranslationServices();
    ~FakeTranslationServices();

    TestHttpServer &server(Provider provider);
    // Aims the manager's service settings at the fake and sets its behaviour.
    void set(TranslationManager &manager, Provider provider, Mode mode);
    void set_all(TranslationManager &manager, Mode mode);
    void clear_requests();
    // How many requests the service was sent.
    int requests(Provider provider);

    static QString path_of(Provider provider);
    // The key=value pairs of a form-encoded query, in order, decoded.
    static QList<std::pair<QString, QString>> form_items(const QString &query);
    // The value of `key` in such pairs; empty when absent.
    static QString form_item(const QList<std::pair<QString, QString>> &items, const QString &key);

private:
    std::unique_ptr<TestHttpServer> servers_[4];
};

} // namespace orvex::test

Q_DECLARE_METATYPE(orvex::test::FakeTranslationServices::Mode)
