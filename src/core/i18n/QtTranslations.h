#pragma once

#include <QString>

namespace orvex {

// Qt's own texts (the standard buttons of message boxes, the file chooser,
// the context menu of entries) in the interface language: Qt's translation
// file for Arabic is installed on the application, and taken away again for
// English, whose texts Qt has built in.
class QtTranslations
{
public:
    // Puts Qt's texts in the language `code` ("ar" or "en"), replacing the
    // ones in use. Returns false when the translation file cannot be loaded;
    // Qt's texts then stay in English.
    static bool use_language(const QString &code);

    // Where Qt's translation files are looked for: Qt's own translations folder.
    static QString folder();
};

} // namespace orvex
