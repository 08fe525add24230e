#pragma once

#include <QString>
#include <QStringList>

namespace orvex {

// The organizer's type table: five categories, each with its folder inside
// the working folder and its extensions (lower case, with the leading dot).
// A file belongs to the first category whose list holds its extension, and
// to "other" when none does. Pure; callable from any thread.
class FileCategories
{
public:
    struct Category
    {
        QString key;
        QString folder;
        QStringList extensions;
    };

    // The five categories in their fixed order; "other" last, with no extensions.
    static const QList<Category> &all();
    // The category key of a file name, by its extension in lower case
    // ("clip.MP4" → "videos", "notes" → "other").
    static QString category_of(const QString &file_name);
    // The folder of a category key ("videos" → "Videos").
    static QString folder_of(const QString &key);
};

} // namespace orvex
