#include "app/Startup.h"
#include "desktop/InstanceServer.h"
#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvex Downloader Pro"));
    // The desktop entry this program belongs to (window grouping, notifications).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvex.DownloaderPro"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVEX_VERSION));

    // OrvexDownloaderPro [address]: the address opens in the Download tab,
    // in this copy or in the one already running.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Downloads videos and audio with yt-dlp and FFmpeg."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("A video, playlist or channel address to open."),
                                 QStringLiteral("[address]"));
    parser.process(application);

    // The language and its settings file come before any window.
    orvex::lang();
    return orvex::Startup::run(orvex::InstanceServer::usable_addresses(parser.positionalArguments()));
}
