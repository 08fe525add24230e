#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace orvex {

// The web hosts the program talks to. Each is a setting: the built-in default
// can be replaced by the environment variable of the same name in capitals with
// the prefix ORVEX_ (for example ORVEX_YTDLP_RELEASE_HOST), or from code.
class Endpoints
{
public:
    // Names of the settings.
    static constexpr const char *ytdlp_release_host = "ytdlp_release_host";
    static constexpr const char *release_api_host = "release_api_host";
    static constexpr const char *ffmpeg_windows_host = "ffmpeg_windows_host";
    static constexpr const char *ffmpeg_mac_host = "ffmpeg_mac_host";
    static constexpr const char *ffmpeg_linux_host = "ffmpeg_linux_host";
    static constexpr const char *dns_resolver_host = "dns_resolver_host";
    // The site of the watch page built for a playlist entry that has only an id.
    static constexpr const char *watch_page_host = "watch_page_host";
    // The four translation services.
    static constexpr const char *google_translate_host = "google_translate_host";
    static constexpr const char *bing_translator_host = "bing_translator_host";
    static constexpr const char *yandex_translate_host = "yandex_translate_host";
    static constexpr const char *libretranslate_host = "libretranslate_host";
    // The speech service that reads texts aloud.
    static constexpr const char *speech_host = "speech_host";

    // Every setting's name.
    static QList<const char *> names();

    // The value in force: a value set from code, else the environment, else the default.
    static QString value(const char *name);
    // Sets a value from code; an empty value returns to the environment or default.
    static void set(const char *name, const QString &value);

    // The value as a base address joined with an absolute path ("/a/b").
    static QUrl url(const char *name, const QString &path);

    static QString default_value(const char *name);
};

} // namespace orvex
