#include "downloads/DownloadActivityText.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QtMath>

#include <algorithm>

namespace orvex {

bool DownloadActivityText::busy(int running, double percent)
{
    return running > 0 && percent >= 0;
}

QString DownloadActivityText::in_order(const QString &run)
{
    // Only an Arabic text needs it; an English title stays free of invisible marks.
    return lang().current_language() == QLatin1String("ar") ? TextFormat::isolate(run) : run;
}

QString DownloadActivityText::count_text(int running)
{
    return in_order(QString::number(running));
}

QString DownloadActivityText::whole_percent_text(double percent)
{
    // Whole percents, rounded down: 100% only once every running download is at its end.
    return in_order(QString::number(qFloor(std::clamp(percent, 0.0, 100.0))) + QLatin1Char('%'));
}

QString DownloadActivityText::window_title(int running, double percent)
{
    if (!busy(running, percent))
        return orvex::tr("app_title");
    return TextFormat::fill(orvex::tr("downloads_window_title"),
                            {{QStringLiteral("count"), count_text(running)},
                             {QStringLiteral("percent"), whole_percent_text(percent)},
                             {QStringLiteral("title"), orvex::tr("app_title")}});
}

QString DownloadActivityText::tab_caption(int running, double percent)
{
    if (!busy(running, percent))
        return orvex::tr("tab_downloads");
    return TextFormat::fill(orvex::tr("tab_downloads_busy"), {{QStringLiteral("count"), count_text(running)},
                                                              {QStringLiteral("percent"), whole_percent_text(percent)}});
}

QString DownloadActivityText::short_tab_caption(int running, double percent)
{
    if (!busy(running, percent))
        return orvex::tr("tab_downloads");
    return TextFormat::fill(orvex::tr("tab_downloads_busy_short"),
                            {{QStringLiteral("count"), count_text(running)},
                             {QStringLiteral("percent"), whole_percent_text(percent)}});
}

QString DownloadActivityText::tab_description(int running, double percent)
{
    if (!busy(running, percent))
        return QString();
    return TextFormat::fill(orvex::tr("downloads_busy_description"),
                            {{QStringLiteral("count"), count_text(running)},
                             {QStringLiteral("percent"), whole_percent_text(percent)}});
}

QString DownloadActivityText::tray_tooltip(int running, double percent)
{
    const QString name = orvex::tr("tray_tooltip_idle");
    if (!busy(running, percent))
        return name;
    return name + u'\n' + tab_description(running, percent);
}

} // namespace orvex
