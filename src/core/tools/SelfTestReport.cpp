#include "tools/SelfTestReport.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QStringList>

namespace orvex {

QString SelfTestReport::text(const Facts &facts)
{
    const QString sep = QStringLiteral(": ");
    QStringList lines;
    lines << orvex::tr("starting_test") << QString();
    lines << QStringLiteral("✅ ") + orvex::tr("operating_system") + sep + TextFormat::isolate(facts.system_name);
    lines << (facts.ytdlp_known ? QStringLiteral("✅ yt-dlp: Found")
                                : QString(QStringLiteral("❌ ") + orvex::tr("ytdlp") + sep + orvex::tr("not_found")));
    lines << (facts.ffmpeg_known ? QString(QStringLiteral("✅ ") + orvex::tr("ffmpeg") + sep + orvex::tr("found"))
                                 : QString(QStringLiteral("❌ ") + orvex::tr("ffmpeg") + sep + orvex::tr("not_found")));

    bool icon_works = true;
    if (facts.icon_held)
        lines << QStringLiteral("🔍 ") + orvex::tr("icon") + sep + orvex::tr("embedded_exe");
    else if (facts.packaged)
        lines << QStringLiteral("🔍 Icon: Embedded in EXE");
    else if (!facts.icon_ico_path.isEmpty())
        lines << QStringLiteral("✅ ") + orvex::tr("icon") + sep + orvex::tr("file_exists") + QStringLiteral(" (")
                     + TextFormat::isolate_ltr(facts.icon_ico_path) + QLatin1Char(')');
    else {
        lines << QStringLiteral("❌ ") + orvex::tr("icon") + sep + orvex::tr("file_not_found");
        icon_works = false;
    }
    if (icon_works)
        lines << QStringLiteral("✅ ") + orvex::tr("icon") + sep + orvex::tr("working_properly");

    lines << QStringLiteral("✅ ") + orvex::tr("resume_download") + sep + orvex::tr("enabled");
    lines << (facts.background_option
                  ? QString(QStringLiteral("✅ ") + orvex::tr("background_download") + sep + orvex::tr("available"))
                  : QString(QStringLiteral("⚠️ ") + orvex::tr("background_download") + sep
                            + orvex::tr("not_available")));
    if (facts.download_folder_exists) {
        lines << QStringLiteral("✅ ") + orvex::tr("download_folder") + sep + orvex::tr("exists");
        lines << (facts.download_folder_entries
                      ? QString(QStringLiteral("📁 ") + orvex::tr("file_count") + sep
                                + QString::number(*facts.download_folder_entries))
                      : QString(QStringLiteral("⚠️ ") + orvex::tr("cannot_read_folder")));
    } else {
        lines << QStringLiteral("❌ ") + orvex::tr("download_folder") + sep + orvex::tr("not_found");
    }
    lines << QStringLiteral("✅ ") + orvex::tr("dark_mode") + sep + orvex::tr("available") + QStringLiteral(" (")
                 + orvex::tr("current") + sep + orvex::tr(facts.dark_theme ? "dark" : "light") + QLatin1Char(')');
    lines << QStringLiteral("✅ ") + orvex::tr("bilingual_support") + sep + orvex::tr("available");
    lines << QStringLiteral("🌐 ") + orvex::tr("current_language") + sep
                 + orvex::tr(facts.language == QLatin1String("ar") ? "arabic" : "english");
    lines << QString() << QString(40, QLatin1Char('='));
    lines << QStringLiteral("✅ ") + orvex::tr("test_completed");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace orvex
