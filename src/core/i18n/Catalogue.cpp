/*
 * Turns the JSON text data into three linked structures: a hash from key to its two texts, a list
 * of keys in file order, and a hash from Arabic text to English. builtin() feeds the embedded
 * resource through from_json() once and shares the result; look-ups then only read. Bad data is
 * reported but does not stop the program, which goes on with the entries that could be read.
 */
#include "i18n/Catalogue.h"

#include "app/Console.h"

#include <QFile>

#include <nlohmann/json.hpp>

namespace orvex {

const Catalogue &Catalogue::builtin()
{
    // The static local runs the lambda on the first call only, and C++ makes concurrent first
    // calls wait for it. A missing resource yields an empty catalogue, in which every look-up
    // fails.
    static const Catalogue catalogue = [] {
        QFile file(QStringLiteral(":/orvex/i18n/catalogue.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            Console::line(QStringLiteral("❌ The text catalogue is missing from the program"));
            return Catalogue();
        }
        QString error;
        Catalogue loaded = from_json(file.readAll(), &error);
        if (!error.isEmpty())
            Console::line(QStringLiteral("❌ The text catalogue cannot be read: ") + error);
        return loaded;
    }();
    return catalogue;
}

// `error` is written only on trouble and never cleared, so pass an empty string to tell success
// from failure. Text that does not parse gives an empty catalogue.
Catalogue Catalogue::from_json(const QByteArray &json, QString *error)
{
    Catalogue catalogue;
    try {
        const auto doc = nlohmann::ordered_json::parse(json.constBegin(), json.constEnd());
        if (!doc.is_object()) {
            if (error)
                *error = QStringLiteral("not a JSON object");
            return catalogue;
        }
        for (const auto &[key, value] : doc.items()) {
            const QString name = QString::fromStdString(key);
            if (!value.is_object() || !value.contains("ar") || !value.contains("en") || !value["ar"].is_string()
                || !value["en"].is_string()) {
                if (error)
                    *error = QStringLiteral("entry without both texts: ") + name;
                // One bad entry is skipped and the rest still load; with several, `error` names
                // the last.
                continue;
            }
            Entry entry{QString::fromStdString(value["ar"].get<std::string>()),
                        QString::fromStdString(value["en"].get<std::string>())};
            if (!catalogue.entries_.contains(name))
                catalogue.keys_.append(name);
            catalogue.entries_.insert(name, std::move(entry));
        }
    } catch (const nlohmann::json::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
    }
    // The first key of a text in the data file's order answers for it.
    for (auto key = catalogue.keys_.crbegin(); key != catalogue.keys_.crend(); ++key) {
        const Entry &entry = catalogue.entries_[*key];
        catalogue.english_by_arabic_.insert(entry.ar, entry.en);
    }
    return catalogue;
}

QString Catalogue::english_of(const QString &arabic) const
{
    return english_by_arabic_.value(arabic);
}

// The pointer leads into the hash, so it is valid only while this catalogue lives and is not
// changed.
const Catalogue::Entry *Catalogue::find(QStringView key) const
{
    const auto it = entries_.constFind(key.toString());
    return it == entries_.constEnd() ? nullptr : &it.value();
}

} // namespace orvex
