#pragma once

#include <QString>

namespace orvex {

// Compares the installed yt-dlp with the project's latest release.
class VersionCompare
{
public:
    // The version a release tag names: the tag without any of its leading "v"
    // characters ("v2024.01.01" and "vv2024.01.01" both give "2024.01.01").
    static QString latest_from_tag(const QString &tag_name);

    // An update is offered when the latest version is known and differs from
    // the installed one in any way. Versions are never ordered: a local build
    // newer than the release also counts as different.
    static bool update_offered(const QString &installed, const QString &latest);
};

} // namespace orvex
