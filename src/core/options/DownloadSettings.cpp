/*
 * Moves the download options between the settings behind lang() and the process: save stores them
 * first, then apply puts them in force before trying the proxy on the program's own requests, so a
 * false result undoes neither step.
 */
#include "options/DownloadSettings.h"

#include "app/Console.h"
#include "i18n/LanguageManager.h"
#include "net/NetworkProxy.h"

#include <QUrl>

namespace orvex {

DownloadOptions DownloadSettings::load()
{
    return DownloadOptions::from_json(lang().download_options());
}

bool DownloadSettings::apply(const DownloadOptions &options)
{
    DownloadOptions::put_in_force(options);
    if (NetworkProxy::apply(options.proxy))
        return true;
    Console::line(QStringLiteral("⚠️ The program's own web requests cannot go through an https:// proxy; "
                                 "they go without one (yt-dlp uses the proxy)"));
    return false;
}

bool DownloadSettings::save(const DownloadOptions &options)
{
    lang().set_download_options(options.to_json(), holds_secret(options));
    return apply(options);
}

bool DownloadSettings::holds_secret(const DownloadOptions &options)
{
    // A user name without a password does not count.
    return !options.proxy.isEmpty() && !QUrl(options.proxy).password().isEmpty();
}

} // namespace orvex
