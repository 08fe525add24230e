/*
 * Sorts file names into a fixed table of categories by extension, and maps a category key to its
 * folder name. Both lookups scan the same table from the top and fall back to the last entry, so
 * every name and every key gets an answer.
 */
#include "extras/FileCategories.h"

#include <QFileInfo>

namespace orvex {

// Built on the first call and kept until the program ends, so the reference stays valid; C++ makes
// that first call safe across threads.
const QList<FileCategories::Category> &FileCategories::all()
{
    static const QList<Category> categories = {
        {QStringLiteral("videos"), QStringLiteral("Videos"),
         {QStringLiteral(".mp4"), QStringLiteral(".avi"), QStringLiteral(".mkv"), QStringLiteral(".mov"),
          QStringLiteral(".wmv"), QStringLiteral(".flv"), QStringLiteral(".webm"), QStringLiteral(".3gp"),
          QStringLiteral(".m4v")}},
        {QStringLiteral("audio"), QStringLiteral("Audio"),
         {QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".flac"), QStringLiteral(".aac"),
          QStringLiteral(".ogg"), QStringLiteral(".wma"), QStringLiteral(".m4a"), QStringLiteral(".opus")}},
        {QStringLiteral("subtitles"), QStringLiteral("Subtitles"),
         {QStringLiteral(".srt"), QStringLiteral(".vtt"), QStringLiteral(".ass"), QStringLiteral(".ssa")}},
        {QStringLiteral("thumbnails"), QStringLiteral("Thumbnails"),
         {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".gif"),
          QStringLiteral(".webp")}},
        {QStringLiteral("other"), QStringLiteral("Other"), {}},
    };
    return categories;
}

QString FileCategories::category_of(const QString &file_name)
{
    // The extension is what follows the last dot of the name, the dot included;
    // a name that only begins with a dot (".profile") has none.
    const QString name = QFileInfo(file_name).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers no dot (-1), a leading dot only (0) and a trailing dot ("notes."). For "a.tar.gz" the
    // dot is at 5, so the extension is ".gz", which no list holds.
    if (dot <= 0 || dot == name.size() - 1)
        return QStringLiteral("other");
    const QString extension = name.mid(dot).toLower();
    for (const Category &category : all()) {
        if (category.extensions.contains(extension))
            return category.key;
    }
    return QStringLiteral("other");
}

// The match is exact, case included; an unknown key gives the same folder as "other".
QString FileCategories::folder_of(const QString &key)
{
    for (const Category &category : all()) {
        if (category.key == key)
            return category.folder;
    }
    return QStringLiteral("Other");
}

} // namespace orvex
