#include "download/FormatRecord.h"

#include <algorithm>

namespace orvex {

namespace {
int count_types(const QList<FormatRecord> &formats, std::initializer_list<const char *> types)
{
    return int(std::count_if(formats.begin(), formats.end(), [&](const FormatRecord &record) {
        return std::any_of(types.begin(), types.end(),
                           [&](const char *type) { return record.type == QLatin1String(type); });
    }));
}
}

int ListingResult::video_count() const
{
    return count_types(formats, {"video_only", "both"});
}

int ListingResult::audio_count() const
{
    return count_types(formats, {"audio_only"});
}

int ListingResult::image_count() const
{
    return count_types(formats, {"image"});
}

} // namespace orvex
