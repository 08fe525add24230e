#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// The address a search runs on: a site search such as "ytsearch10:cats", or an
// address typed into the search box, passed on unchanged.
class SearchQuery
{
public:
    // The result counts offered ("5" ... "100") and the one chosen at start ("10").
    static QStringList counts();
    static QString default_count();
    // The platforms offered ("YouTube", "SoundCloud") and the one chosen at start.
    static QStringList platforms();
    static QString default_platform();
    // "ytsearch" for "YouTube", "scsearch" for "SoundCloud", "ytsearch" for anything else.
    static QString platform_prefix(const QString &platform);
    // Text that begins with "http": the text itself; otherwise the platform's
    // prefix, the count, ":" and the text ("ytsearch10:cats").
    static QString search_address(const QString &text, const QString &count, const QString &platform);
};

} // namespace orvex
