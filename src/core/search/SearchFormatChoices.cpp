/*
 * Turns parsed format records into the labelled choices of a result's panel. Each record passes
 * through choice(), which drops images, settles the type and builds the label; from_records() then
 * files the result by that type, and found_text() counts the three lists. The labels are
 * translated when they are built, so choices made earlier keep the language of that moment.
 */
#include "search/SearchFormatChoices.h"

#include "download/FormatTableParser.h"
#include "i18n/LanguageManager.h"

namespace orvex {

namespace {

// The bit rate as the quality boxes show it: "129.5kbps", "44.0kbps", or "N/A".
QString bitrate_text(const std::optional<double> &abr)
{
    // A rate of exactly 0 is treated like a missing one, so no box shows "0.0kbps".
    if (!abr || *abr == 0.0)
        return orvex::tr("bitrate_not_available");
    return FormatTableParser::decimal_text(*abr) + QStringLiteral("kbps");
}

} // namespace

std::optional<SearchFormatChoice> SearchFormatChoices::choice(const FormatRecord &record)
{
    if (record.type == QLatin1String("image"))
        return std::nullopt;

    SearchFormatChoice choice;
    choice.format_id = record.format_id;
    QString label;
    QString detail;
    if (record.type == QLatin1String("audio_only")) {
        choice.type = QStringLiteral("audio");
        label = orvex::tr("audio_only_entry");
        detail = bitrate_text(record.abr);
    } else {
        // Whatever is neither image, audio_only nor video_only ends up as combined, an unfamiliar
        // type included.
        choice.type = record.type == QLatin1String("video_only") ? QStringLiteral("video_only")
                                                                 : QStringLiteral("combined");
        label = orvex::tr(record.type == QLatin1String("video_only") ? "video_only_type" : "video_audio_type");
        choice.resolution = record.resolution;
        detail = record.resolution;
    }

    // An audio record with id 140, rate 129.5 and extension m4a gives "[ID: 140] <label> |
    // 129.5kbps | M4A"; the size part is added only when the record has one.
    choice.display_text = QStringLiteral("[ID: ") + record.format_id + QStringLiteral("] ") + label +
                          QStringLiteral(" | ") + detail + QStringLiteral(" | ") + record.ext.toUpper();
    if (!record.filesize_str.isEmpty())
        choice.display_text += QStringLiteral(" | 💾 ") + record.filesize_str;
    return choice;
}

SearchFormatChoices SearchFormatChoices::from_records(const QList<FormatRecord> &records)
{
    SearchFormatChoices choices;
    for (const FormatRecord &record : records) {
        const std::optional<SearchFormatChoice> one = choice(record);
        if (!one)
            continue;
        // Compares the type strings that choice() sets, "audio" and not the record's "audio_only",
        // so both places must change together.
        if (one->type == QLatin1String("audio"))
            choices.audio.append(*one);
        else if (one->type == QLatin1String("video_only"))
            choices.video_only.append(*one);
        else
            choices.combined.append(*one);
    }
    return choices;
}

QString SearchFormatChoices::found_text() const
{
    return orvex::tr("found_formats") + QStringLiteral(": ") + QString::number(combined.size()) + u' ' +
           orvex::tr("video_audio_format") + QStringLiteral(", ") + QString::number(video_only.size()) + u' ' +
           orvex::tr("video_only_format") + QStringLiteral(", ") + QString::number(audio.size()) + u' ' +
           orvex::tr("audio_only_format");
}

} // namespace orvex
