#include "app/Startup.h"
#include "i18n/LanguageManager.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvex Downloader Pro"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvex.DownloaderPro"));
    // The language and its settings file come before any window.
    orvex::lang();
    return orvex::Startup::run();
}
