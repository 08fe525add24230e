#include "tools/TempFileRules.h"

namespace orvex {

namespace {

bool ends_with(const QString &name, const char *suffix)
{
    return name.endsWith(QLatin1StringView(suffix), Qt::CaseSensitive);
}

bool starts_with(const QString &name, const char *prefix)
{
    return name.startsWith(QLatin1StringView(prefix), Qt::CaseSensitive);
}

bool has(const QString &name, const char *part, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return name.contains(QLatin1StringView(part), cs);
}

} // namespace

bool TempFileRules::matches_rule(const QString &name, int rule)
{
    switch (rule) {
    case 1:
        return ends_with(name, ".part") || ends_with(name, ".ytdl");
    case 2:
        return starts_with(name, "playlist_") && ends_with(name, ".txt");
    case 3:
        return starts_with(name, "tmp") || starts_with(name, "temp");
    case 4:
        // Case-insensitive containment is the same as containment in the lower-cased name.
        return (has(name, "orvex", Qt::CaseInsensitive) || has(name, "download", Qt::CaseInsensitive))
               && (ends_with(name, ".tmp") || ends_with(name, ".temp"));
    case 5:
        return starts_with(name, "ffmpeg") && ends_with(name, ".tmp");
    case 6:
        return has(name, ".part") || has(name, ".temp");
    default:
        return false;
    }
}

int TempFileRules::matching_rule(const QString &name)
{
    for (int rule = 1; rule <= rule_count; ++rule) {
        if (matches_rule(name, rule))
            return rule;
    }
    return 0;
}

bool TempFileRules::rule_applies(int rule, Scope scope)
{
    if (rule < 1 || rule > rule_count)
        return false;
    return scope == Scope::Own || (rule != 3 && rule != 6);
}

bool TempFileRules::is_temporary(const QString &name, Scope scope, const QDateTime &modified, const QDateTime &now)
{
    // Every rule is tried, not only the first match: "temp_download.tmp" meets rule 3
    // (not allowed outside the own folder) and rule 4 (allowed everywhere).
    for (int rule = 1; rule <= rule_count; ++rule) {
        if (rule_applies(rule, scope) && matches_rule(name, rule))
            return true;
    }
    if (scope != Scope::Own || !modified.isValid() || !now.isValid())
        return false;
    return modified.secsTo(now) > max_age_seconds;
}

} // namespace orvex
