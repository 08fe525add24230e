/*
 * Builds the blocks of text that report on the organizer's work. Each function takes results that
 * are already there and returns translated text, without keeping state or touching the files.
 * Labels come from orvex::tr by key, TextFormat::fill puts values into their placeholders, and
 * names, paths and sizes pass through TextFormat's isolate functions before they join a line. File
 * names in the list of duplicates go through one_line_name() first, so that an odd name cannot
 * break the layout.
 */
#include "extras/OrganizerText.h"

#include "download/ByteFormat.h"
#include "extras/FileCategories.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace orvex {

namespace {

QString size_text(qint64 bytes)
{
    return TextFormat::isolate(ByteFormat::format_bytes(bytes));
}

QString file_name(const QString &path)
{
    return TextFormat::isolate(OrganizerText::one_line_name(path));
}

// Characters after which a text box starts a new line, or that it shows as nothing.
bool organizer_text_breaks(QChar c)
{
    // Tab, newline and carriage return are control characters; the line and paragraph separators
    // have categories of their own and must be named.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
           || c == QChar(0x0085);
}

// The headings of the statistics, one per category key, with their text keys.
struct Heading
{
    // Must equal the category key that the statistics were collected under: a key that differs
    // raises no error and simply shows 0.
    const char *key;
    const char *text_key;
};
// The order here is the order of the sections in statistics().
constexpr Heading statistics_headings[] = {
    {"videos", "organizer_videos_heading"},         {"audio", "organizer_audio_heading"},
    {"subtitles", "organizer_subtitles_heading"},   {"thumbnails", "organizer_thumbnails_heading"},
    {"other", "organizer_other_heading"},
};

} // namespace

QString OrganizerText::current_folder_line(const QString &folder)
{
    return orvex::tr("current_folder") + QLatin1Char(' ') + TextFormat::isolate_ltr(folder);
}

QString OrganizerText::welcome(const QString &folder)
{
    // Meant for the time before the counts are known: it closes with the "calculating" line, where
    // folder_counts() has the two numbers instead.
    return orvex::tr("organizer_welcome") + QStringLiteral("\n\n") + orvex::tr("organizer_instructions")
           + QLatin1Char('\n') + current_folder_line(folder) + QLatin1Char('\n') + orvex::tr("calculating");
}

QString OrganizerText::folder_counts(const FolderCounts &counts)
{
    // The folder comes from the counts themselves, so the path and the numbers belong together
    // even if another folder was chosen during the count.
    return orvex::tr("organizer_welcome") + QStringLiteral("\n\n") + current_folder_line(counts.download_dir)
           + QLatin1Char('\n') + orvex::tr("folder_count") + QLatin1Char(' ') + QString::number(counts.folder_count)
           + QLatin1Char('\n') + orvex::tr("file_count") + QLatin1Char(' ') + QString::number(counts.file_count)
           + QStringLiteral("\n\n") + orvex::tr("organizer_instructions");
}

QString OrganizerText::statistics(const FileStatistics &statistics)
{
    QString text = orvex::tr("file_statistics") + QStringLiteral(":\n\n");
    text += QStringLiteral("📁 ") + orvex::tr("total_files") + QStringLiteral(": ")
            + QString::number(statistics.total_files) + QLatin1Char('\n');
    text += QStringLiteral("💾 ") + orvex::tr("total_space") + QLatin1Char(' ') + size_text(statistics.total_size)
            + QStringLiteral("\n\n");
    // Each category gets its section, also one without files: value() returns 0 for a key that is
    // absent.
    for (qsizetype i = 0; i < qsizetype(std::size(statistics_headings)); ++i) {
        const QString key = QLatin1String(statistics_headings[i].key);
        // Sets an empty line between two sections, but none before the first.
        if (i > 0)
            text += QLatin1Char('\n');
        text += orvex::tr(statistics_headings[i].text_key) + QLatin1Char('\n');
        text += QStringLiteral("   • ") + orvex::tr("file_count") + QLatin1Char(' ')
                + QString::number(statistics.files_by_type.value(key)) + QLatin1Char('\n');
        text += QStringLiteral("   • ") + orvex::tr("total_space") + QLatin1Char(' ')
                + size_text(statistics.size_by_type.value(key)) + QLatin1Char('\n');
    }
    return text;
}

QString OrganizerText::started(const char *key)
{
    return QLatin1Char('\n') + orvex::tr(key) + QLatin1Char('\n');
}

QString OrganizerText::organized(const FileOrganizer::OrganizeResult &result)
{
    // A key missing from the counts reads as 0. The result's ok, stopped and error are not looked
    // at here, so the text is the same for a run that ended early.
    const auto count = [&](const char *key) { return QString::number(result.counts.value(QLatin1String(key))); };
    return orvex::tr("files_organized") + QStringLiteral("\n\n") + QStringLiteral("📹 ") + orvex::tr("video")
           + QStringLiteral(": ") + count("videos") + QStringLiteral("\n🎵 ") + orvex::tr("audio") + QStringLiteral(": ")
           + count("audio") + QLatin1Char('\n') + orvex::tr("organizer_subtitles_heading") + QLatin1Char(' ')
           + count("subtitles") + QLatin1Char('\n') + orvex::tr("organizer_thumbnails_heading") + QLatin1Char(' ')
           + count("thumbnails") + QLatin1Char('\n') + orvex::tr("organizer_other_heading") + QLatin1Char(' ')
           + count("other") + QLatin1Char('\n');
}

QString OrganizerText::duplicates(const QList<DuplicatePair> &pairs)
{
    if (pairs.isEmpty())
        return orvex::tr("no_duplicates") + QLatin1Char('\n');
    QString text = TextFormat::fill(orvex::tr("duplicates_found"), {{QStringLiteral("count"), pairs.size()}})
                   + QStringLiteral("\n\n");
    // Each pair adds the size of one file, the copy that could go, since the original would stay.
    qint64 wasted = 0;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const DuplicatePair &pair = pairs[i];
        wasted += pair.size;
        // Goes on instead of leaving the loop, because the total covers the pairs that are not
        // listed too. If listed_pairs were 2, pairs of 10, 20 and 30 bytes would give two entries,
        // a line for 1 more and a total of 60.
        if (i >= listed_pairs)
            continue;
        text += orvex::tr("duplicate_original") + QLatin1Char(' ') + file_name(pair.original) + QLatin1Char('\n');
        text += orvex::tr("duplicate_copy") + QLatin1Char(' ') + file_name(pair.duplicate) + QLatin1Char('\n');
        text += QStringLiteral("💾 ") + orvex::tr("size") + QStringLiteral(": ") + size_text(pair.size)
                + QStringLiteral("\n\n");
    }
    // With exactly listed_pairs pairs everything has been listed, and the line is left out.
    if (pairs.size() > listed_pairs)
        text += TextFormat::fill(orvex::tr("more_duplicates"), {{QStringLiteral("count"), int(pairs.size() - listed_pairs)}})
                + QStringLiteral("\n\n");
    return text + orvex::tr("total_wasted_space") + QLatin1Char(' ') + size_text(wasted) + QLatin1Char('\n');
}

QString OrganizerText::organize_failed(const QString &error)
{
    return TextFormat::fill(orvex::tr("organize_failed"), {{QStringLiteral("error"), TextFormat::isolate(error)}})
           + QLatin1Char('\n');
}

QString OrganizerText::one_line_name(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // The usual case: a name without such characters is returned as it is, its backslashes not
    // doubled.
    if (std::none_of(name.cbegin(), name.cend(), organizer_text_breaks))
        return name;
    QString shown;
    shown.reserve(name.size() + 8);
    for (const QChar c : name) {
        if (c == u'\\')
            shown += QStringLiteral("\\\\");
        else if (c == u'\n')
            shown += QStringLiteral("\\n");
        else if (c == u'\r')
            shown += QStringLiteral("\\r");
        else if (c == u'\t')
            shown += QStringLiteral("\\t");
        else if (organizer_text_breaks(c))
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

QString OrganizerText::cleaned(int removed)
{
    // A count of 0 gets a sentence of its own instead of a filled-in zero.
    if (removed > 0)
        return TextFormat::fill(orvex::tr("folders_deleted"), {{QStringLiteral("count"), removed}}) + QLatin1Char('\n');
    return orvex::tr("no_empty_folders") + QLatin1Char('\n');
}

QString OrganizerText::folder_changed(const QString &folder)
{
    // Paths take isolate_ltr, here as in current_folder_line(), while file names and sizes take
    // isolate.
    return QStringLiteral("✅ Folder changed to: ") + TextFormat::isolate_ltr(folder) + QLatin1Char('\n');
}

} // namespace orvex
