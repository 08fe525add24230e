/*
 * Keeps at most one Qt translator installed on the application: a language change first removes
 * and deletes the previous one, then loads and installs a new one only for Arabic.
 */
#include "i18n/QtTranslations.h"

#include "app/Console.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace orvex {

namespace {

QPointer<QTranslator> &installed_qt_translator()
{
    // The application owns the translator as its parent; this guarded pointer turns null when the
    // translator is destroyed, so a later call never deletes it twice.
    static QPointer<QTranslator> translator;
    return translator;
}

} // namespace

QString QtTranslations::folder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtTranslations::use_language(const QString &code)
{
    QCoreApplication *application = QCoreApplication::instance();
    QPointer<QTranslator> &current = installed_qt_translator();
    if (current) {
        QCoreApplication::removeTranslator(current);
        delete current;
    }
    if (code != u"ar" || !application)
        return true;
    auto *translator = new QTranslator(application);
    if (!translator->load(QStringLiteral("qtbase_") + code, folder())) {
        Console::line(QStringLiteral("⚠️ Qt's own texts stay in English: no qtbase_") + code
                      + QStringLiteral(".qm in ") + folder());
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    current = translator;
    return true;
}

} // namespace orvex
