#include "options/DesktopOptions.h"

#include "i18n/LanguageManager.h"

#include <QMutex>
#include <QMutexLocker>

namespace orvex {

namespace {

QMutex &desktop_options_mutex()
{
    static QMutex mutex;
    return mutex;
}

DesktopOptions &desktop_options_in_force()
{
    static DesktopOptions options;
    return options;
}

} // namespace

DesktopOptions DesktopOptions::load()
{
    const DesktopOptions defaults;
    DesktopOptions options;
    options.keep_in_tray = lang().keep_in_tray().value_or(defaults.keep_in_tray);
    options.watch_clipboard = lang().watch_clipboard().value_or(defaults.watch_clipboard);
    return options;
}

void DesktopOptions::save(const DesktopOptions &options)
{
    lang().set_desktop_choices(options.keep_in_tray, options.watch_clipboard);
    put_in_force(options);
}

DesktopOptions DesktopOptions::in_force()
{
    QMutexLocker lock(&desktop_options_mutex());
    return desktop_options_in_force();
}

void DesktopOptions::put_in_force(const DesktopOptions &options)
{
    QMutexLocker lock(&desktop_options_mutex());
    desktop_options_in_force() = options;
}

} // namespace orvex
