#include "playback/StreamAddressLookup.h"

#include "i18n/LanguageManager.h"
#include "tools/CommandArguments.h"
#include "tools/YtdlpCommand.h"

#include <QMetaObject>
#include <QObject>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace orvex {

namespace {

// Network schemes a media address printed by "yt-dlp -g" may have. Anything
// else (a local file, a player's own pseudo-protocol, an option) is not passed on.
bool is_stream_scheme(const QString &scheme)
{
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"),  QStringLiteral("ftp"),    QStringLiteral("ftps"),
        QStringLiteral("rtmp"),  QStringLiteral("rtmps"),  QStringLiteral("rtmpe"),  QStringLiteral("rtmpt"),
        QStringLiteral("rtmpte"), QStringLiteral("rtmpts"), QStringLiteral("rtsp"),  QStringLiteral("rtsps"),
        QStringLiteral("mms"),   QStringLiteral("mmsh"),   QStringLiteral("mmst"),
    };
    return schemes.contains(scheme.toLower());
}

bool is_stream_address(const QString &line)
{
    if (line.isEmpty() || line.startsWith(u'-'))
        return false;
    const QUrl url(line, QUrl::StrictMode);
    return url.isValid() && !url.isRelative() && is_stream_scheme(url.scheme()) && !url.host().isEmpty();
}

} // namespace

QStringList StreamAddressLookup::addresses(const QString &output)
{
    QStringList found;
    const QStringList lines =
        output.trimmed().split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (!is_stream_address(line))
            return {};
        found.append(line);
    }
    return found;
}

ProcessRunner *StreamAddressLookup::start(const QString &ytdlp_path, const QString &url, const QString &format,
                                          QObject *context, std::function<void(const ProcessRunner::Result &)> done)
{
    const CommandArguments lookup = YtdlpCommand::stream_address(url, format);
    if (!lookup.ok()) {
        ProcessRunner::Result refused;
        refused.failed_to_start = true;
        refused.error = orvex::tr(lookup.error);
        QMetaObject::invokeMethod(context, [refused, done = std::move(done)] { done(refused); }, Qt::QueuedConnection);
        return nullptr;
    }
    // A program that cannot start at all may be reported before run() returns;
    // its result is then posted, so every caller hears of the end after its call.
    auto starting = std::make_shared<bool>(true);
    ProcessRunner *runner =
        ProcessRunner::run(ytdlp_path, lookup.arguments, timeout_ms, context,
                           [context, starting, done = std::move(done)](const ProcessRunner::Result &result) {
                               if (*starting) {
                                   QMetaObject::invokeMethod(context, [done, result] { done(result); },
                                                             Qt::QueuedConnection);
                                   return;
                               }
                               done(result);
                           });
    *starting = false;
    return runner;
}

} // namespace orvex
