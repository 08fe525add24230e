#include "tools/ToolStatus.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QRegularExpression>

namespace orvex {

ToolStatus::Part ToolStatus::ffmpeg_part(const ToolCheck &check, bool ffplay_present)
{
    switch (check.state) {
    case ToolCheck::State::Ok:
        return {orvex::tr(ffplay_present ? "ffmpeg_ffplay_installed" : "ffmpeg_no_play_installed"),
                QStringLiteral("green")};
    case ToolCheck::State::Failed:
        return {QStringLiteral("FFmpeg: ⚠️ Installed (cannot verify)"), QStringLiteral("orange")};
    case ToolCheck::State::NotFound:
    case ToolCheck::State::NonZero:
        break;
    }
    return {orvex::tr("ffmpeg_not_found"), QStringLiteral("red")};
}

QString ToolStatus::ytdlp_part(const ToolCheck &check)
{
    switch (check.state) {
    case ToolCheck::State::NotFound:
        return orvex::tr("ytdlp_not_found");
    case ToolCheck::State::Ok:
        return orvex::tr("ytdlp_installed") + QStringLiteral(" (") + TextFormat::isolate(check.output.trimmed())
               + QLatin1Char(')');
    case ToolCheck::State::NonZero:
        return orvex::tr("ytdlp_cannot_verify_version");
    case ToolCheck::State::Failed:
        break;
    }
    return orvex::tr("ytdlp_installed");
}

ToolStatus::Part ToolStatus::status_line(const ToolCheck &ffmpeg, bool ffplay_present, const ToolCheck &ytdlp)
{
    const Part first = ffmpeg_part(ffmpeg, ffplay_present);
    return {first.text + QStringLiteral(" | ") + ytdlp_part(ytdlp), first.colour};
}

QString ToolStatus::ytdlp_info_line(const ToolCheck &check, bool file_exists)
{
    if (check.state == ToolCheck::State::NotFound)
        return orvex::tr("ytdlp_not_found");
    if (!file_exists)
        return orvex::tr("ytdlp_file_not_found");
    switch (check.state) {
    case ToolCheck::State::Ok:
        return orvex::tr("ytdlp_installed_version") + QLatin1Char(' ') + TextFormat::isolate(check.output.trimmed())
               + QLatin1Char(')');
    case ToolCheck::State::NonZero:
        return orvex::tr("ytdlp_has_issues");
    case ToolCheck::State::Failed:
    case ToolCheck::State::NotFound:
        break;
    }
    return orvex::tr("ytdlp_installed_working");
}

QString ToolStatus::ffmpeg_info_line(const ToolCheck &check)
{
    switch (check.state) {
    case ToolCheck::State::NotFound:
        return orvex::tr("ffmpeg_not_found");
    case ToolCheck::State::Ok:
        return orvex::tr("ffmpeg_installed_version") + QLatin1Char(' ') + TextFormat::isolate(ffmpeg_version(check.output))
               + QLatin1Char(')');
    case ToolCheck::State::NonZero:
        return orvex::tr("ffmpeg_has_issues");
    case ToolCheck::State::Failed:
        break;
    }
    return orvex::tr("ffmpeg_installed_working");
}

QString ToolStatus::ffmpeg_version(const QString &output)
{
    static const QRegularExpression pattern(QStringLiteral(R"(ffmpeg version (\S+))"));
    const auto match = pattern.match(output);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("غير معروف");
}

} // namespace orvex
