#include "tools/VersionCompare.h"

namespace orvex {

QString VersionCompare::latest_from_tag(const QString &tag_name)
{
    qsizetype first = 0;
    while (first < tag_name.size() && tag_name.at(first) == QLatin1Char('v'))
        ++first;
    return tag_name.mid(first);
}

bool VersionCompare::update_offered(const QString &installed, const QString &latest)
{
    return !latest.isEmpty() && latest != installed;
}

} // namespace orvex
