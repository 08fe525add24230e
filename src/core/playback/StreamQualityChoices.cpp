#include "playback/StreamQualityChoices.h"

#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

namespace orvex {

const QList<StreamQualityChoices::Choice> &StreamQualityChoices::choices()
{
    static const QList<Choice> list = {
        {"best_quality", "best"},
        {"worst_size", "worst"},
        {"video_only", "bestvideo"},
        {"audio_only", "bestaudio"},
    };
    return list;
}

QString StreamQualityChoices::selector_for(const QString &label)
{
    // The entry as its box shows it may carry direction marks around the catalogue text.
    const QString shown = TextFormat::plain(label);
    for (const Choice &choice : choices()) {
        if (shown == TextFormat::plain(orvex::tr(choice.key)))
            return QLatin1String(choice.selector);
    }
    return QStringLiteral("best");
}

} // namespace orvex
