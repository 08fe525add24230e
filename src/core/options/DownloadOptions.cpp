#include "options/DownloadOptions.h"

#include "options/FileNameTemplate.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

#include <array>

namespace orvex {

namespace {

constexpr std::array cookies_names{"none", "file", "browser"};

QMutex &in_force_mutex()
{
    static QMutex mutex;
    return mutex;
}

DownloadOptions &in_force_slot()
{
    static DownloadOptions options = DownloadOptions::none();
    return options;
}

QString string_field(const ordered_json &object, const char *name, const QString &fallback)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return fallback;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString DownloadOptions::default_template()
{
    return QStringLiteral("%(title)s.%(ext)s");
}

QString DownloadOptions::name_template() const
{
    return file_name_template.isEmpty() ? default_template() : file_name_template;
}

QStringList DownloadOptions::browsers()
{
    // The browsers yt-dlp's --cookies-from-browser knows.
    return {QStringLiteral("brave"),   QStringLiteral("chrome"), QStringLiteral("chromium"),
            QStringLiteral("edge"),    QStringLiteral("firefox"), QStringLiteral("opera"),
            QStringLiteral("safari"),  QStringLiteral("vivaldi"), QStringLiteral("whale")};
}

QString DownloadOptions::check_proxy(const QString &proxy)
{
    if (proxy.isEmpty())
        return {};
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (proxy.contains(blank))
        return QStringLiteral("options_proxy_invalid");
    const QUrl url(proxy, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("options_proxy_invalid");
    const QString scheme = url.scheme().toLower();
    const bool known = scheme == u"http" || scheme == u"https" || scheme == u"socks5" || scheme == u"socks5h";
    if (!known || url.host().isEmpty())
        return QStringLiteral("options_proxy_invalid");
    // A proxy is a host and a port: a path, query or fragment means a mistyped address.
    if ((!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment())
        return QStringLiteral("options_proxy_invalid");
    return {};
}

QString DownloadOptions::check_speed_limit(const QString &limit)
{
    if (limit.isEmpty())
        return {};
    static const QRegularExpression shape(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)([KMGkmg]?)$"));
    const QRegularExpressionMatch match = shape.match(limit);
    if (!match.hasMatch() || match.captured(1).toDouble() <= 0.0)
        return QStringLiteral("options_speed_limit_invalid");
    return {};
}

QString DownloadOptions::check_template(const QString &name_template)
{
    if (name_template.isEmpty())
        return {};
    // The name is a file name inside the download folder: no folders of its
    // own, no way out of the folder, no path of its own.
    if (name_template.contains(u'/') || name_template.contains(u'\\') || name_template.contains(QStringLiteral("..")))
        return QStringLiteral("options_template_path");
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name_template.contains(drive))
        return QStringLiteral("options_template_path");
    for (const QChar c : name_template) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("options_template_path");
    }
    // A pattern yt-dlp cannot read fails every download; "$" and "%NAME%"
    // would put an environment variable's value (a path) into the name.
    if (!FileNameTemplate::understood(name_template))
        return QStringLiteral("options_template_invalid");
    // yt-dlp names a download's pieces after the name: "<name>.f137.mp4",
    // "<name>.mp4.part", "<name>.en.vtt". Only a name that ends in the
    // extension lets the program tell which files belong to which download
    // (partial files, streams waiting for their merge, the resume).
    const QString extension = QStringLiteral(".%(ext)s");
    if (!name_template.endsWith(extension) || name_template.size() == extension.size())
        return QStringLiteral("options_template_needs_ext");
    return {};
}

QString DownloadOptions::check_cookies() const
{
    switch (cookies) {
    case Cookies::None:
        return {};
    case Cookies::File: {
        const QFileInfo info(cookies_file);
        if (cookies_file.isEmpty() || !info.isFile() || !info.isReadable())
            return QStringLiteral("options_cookies_file_missing");
        return {};
    }
    case Cookies::Browser:
        return browsers().contains(cookies_browser) ? QString() : QStringLiteral("options_cookies_browser_unknown");
    }
    return {};
}

QString DownloadOptions::check() const
{
    for (const QString &problem :
         {check_proxy(proxy), check_speed_limit(speed_limit), check_cookies(), check_template(file_name_template)}) {
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QStringList DownloadOptions::network_arguments(const QString &cookies_copy) const
{
    QStringList arguments;
    if (!proxy.isEmpty())
        arguments << QStringLiteral("--proxy") << proxy;
    if (cookies == Cookies::File && !cookies_copy.isEmpty())
        arguments << QStringLiteral("--cookies") << cookies_copy;
    else if (cookies == Cookies::Browser && !cookies_browser.isEmpty())
        arguments << QStringLiteral("--cookies-from-browser") << cookies_browser;
    return arguments;
}

QStringList DownloadOptions::download_arguments(bool ffmpeg_known) const
{
    QStringList arguments;
    if (!speed_limit.isEmpty())
        arguments << QStringLiteral("--limit-rate") << speed_limit;
    // Writing the metadata into the file is FFmpeg's work; without it yt-dlp
    // would fail the download after the last byte.
    if (embed_metadata && ffmpeg_known)
        arguments << QStringLiteral("--embed-metadata") << QStringLiteral("--embed-chapters");
    return arguments;
}

QString DownloadOptions::cookies_name(Cookies value)
{
    return QString::fromLatin1(cookies_names[std::size_t(value)]);
}

ordered_json DownloadOptions::to_json() const
{
    ordered_json value = ordered_json::object();
    value["proxy"] = proxy.toStdString();
    value["speed_limit"] = speed_limit.toStdString();
    value["cookies"] = cookies_name(cookies).toStdString();
    value["cookies_file"] = cookies_file.toStdString();
    value["cookies_browser"] = cookies_browser.toStdString();
    value["embed_metadata"] = embed_metadata;
    value["file_name_template"] = name_template().toStdString();
    return value;
}

DownloadOptions DownloadOptions::from_json(const ordered_json &value)
{
    DownloadOptions options;
    if (!value.is_object())
        return options;
    const QString proxy = string_field(value, "proxy", {});
    if (check_proxy(proxy).isEmpty())
        options.proxy = proxy;
    const QString limit = string_field(value, "speed_limit", {});
    if (check_speed_limit(limit).isEmpty())
        options.speed_limit = limit;
    options.cookies_file = string_field(value, "cookies_file", {});
    options.cookies_browser = string_field(value, "cookies_browser", {});
    const QString cookies = string_field(value, "cookies", {});
    for (std::size_t i = 0; i < cookies_names.size(); ++i) {
        if (cookies == QLatin1StringView(cookies_names[i]))
            options.cookies = Cookies(i);
    }
    // A browser the list lacks is no choice; a cookies file that has gone
    // stays chosen, so the next run says it is missing instead of going on
    // without the login.
    if (options.cookies == Cookies::Browser && !browsers().contains(options.cookies_browser))
        options.cookies = Cookies::None;
    const auto embed = value.find("embed_metadata");
    if (embed != value.end() && embed->is_boolean())
        options.embed_metadata = embed->get<bool>();
    const QString name = string_field(value, "file_name_template", {});
    if (check_template(name).isEmpty() && name != default_template())
        options.file_name_template = name;
    return options;
}

DownloadOptions DownloadOptions::none()
{
    DownloadOptions options;
    options.embed_metadata = false;
    return options;
}

DownloadOptions DownloadOptions::in_force()
{
    QMutexLocker lock(&in_force_mutex());
    return in_force_slot();
}

void DownloadOptions::put_in_force(const DownloadOptions &options)
{
    QMutexLocker lock(&in_force_mutex());
    in_force_slot() = options;
}

} // namespace orvex
