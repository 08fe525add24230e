#include "app/Endpoints.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace orvex {

namespace {
QMutex endpoints_mutex;
QHash<QString, QString> overrides;
}

QString Endpoints::default_value(const char *name)
{
    static const QHash<QString, QString> defaults{
        {QString::fromLatin1(ytdlp_release_host), QStringLiteral("https://github.com")},
        {QString::fromLatin1(release_api_host), QStringLiteral("https://api.github.com")},
        {QString::fromLatin1(ffmpeg_windows_host), QStringLiteral("https://www.gyan.dev")},
        {QString::fromLatin1(ffmpeg_mac_host), QStringLiteral("https://evermeet.cx")},
        {QString::fromLatin1(ffmpeg_linux_host), QStringLiteral("https://johnvansickle.com")},
        {QString::fromLatin1(dns_resolver_host), QStringLiteral("8.8.8.8")},
        {QString::fromLatin1(watch_page_host), QStringLiteral("https://www.youtube.com")},
        {QString::fromLatin1(google_translate_host), QStringLiteral("https://translate.googleapis.com")},
        {QString::fromLatin1(bing_translator_host), QStringLiteral("https://api.cognitive.microsofttranslator.com")},
        {QString::fromLatin1(yandex_translate_host), QStringLiteral("https://translate.yandex.net")},
        {QString::fromLatin1(libretranslate_host), QStringLiteral("https://libretranslate.com")},
        {QString::fromLatin1(speech_host), QStringLiteral("https://translate.google.com")},
    };
    return defaults.value(QString::fromLatin1(name));
}

QList<const char *> Endpoints::names()
{
    return {ytdlp_release_host, release_api_host, ffmpeg_windows_host, ffmpeg_mac_host, ffmpeg_linux_host,
            dns_resolver_host, watch_page_host, google_translate_host, bing_translator_host,
            yandex_translate_host, libretranslate_host, speech_host};
}

QString Endpoints::value(const char *name)
{
    const QString key = QString::fromLatin1(name);
    {
        QMutexLocker locker(&endpoints_mutex);
        const auto it = overrides.constFind(key);
        if (it != overrides.constEnd())
            return it.value();
    }
    const QByteArray env_name = "ORVEX_" + QByteArray(name).toUpper();
    const QString from_env = qEnvironmentVariable(env_name.constData());
    if (!from_env.isEmpty())
        return from_env;
    return default_value(name);
}

void Endpoints::set(const char *name, const QString &value)
{
    QMutexLocker locker(&endpoints_mutex);
    if (value.isEmpty())
        overrides.remove(QString::fromLatin1(name));
    else
        overrides.insert(QString::fromLatin1(name), value);
}

QUrl Endpoints::url(const char *name, const QString &path)
{
    QString base = value(name);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + path);
}

} // namespace orvex
