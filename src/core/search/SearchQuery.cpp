/*
 * Builds the address for a search and supplies the counts and platform names it is put together
 * from, all as fixed texts without stored state.
 */
#include "search/SearchQuery.h"

namespace orvex {

QStringList SearchQuery::counts()
{
    return {QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("50"),
            QStringLiteral("100")};
}

QString SearchQuery::default_count()
{
    return QStringLiteral("10");
}

QStringList SearchQuery::platforms()
{
    return {QStringLiteral("YouTube"), QStringLiteral("SoundCloud")};
}

QString SearchQuery::default_platform()
{
    return QStringLiteral("YouTube");
}

QString SearchQuery::platform_prefix(const QString &platform)
{
    if (platform == QLatin1String("SoundCloud"))
        return QStringLiteral("scsearch");
    return QStringLiteral("ytsearch");
}

QString SearchQuery::search_address(const QString &text, const QString &count, const QString &platform)
{
    // The prefix test is case-sensitive; when it matches, count and platform play no part.
    if (text.startsWith(QLatin1String("http")))
        return text;
    // The count is inserted as given, without a check that it is a number.
    return platform_prefix(platform) + count + u':' + text;
}

} // namespace orvex
