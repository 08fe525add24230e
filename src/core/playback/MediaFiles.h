#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace orvex {

// Which files of the download folder the player menus offer, and the filters
// of their file choosers. Three lists of extensions, compared with the end of
// the lower-cased file name: the play menu's "last file" entry is enabled by
// a short list, while its newest-file choice and the new-player menu's each
// accept a longer one.
class MediaFiles
{
public:
    enum class List {
        PlayMenuEntry,   // whether the play menu's last-file entry is enabled
        PlayMenuNewest,  // the play menu's newest file
        NewPlayerNewest, // the new-player menu's newest file
    };

    static const QStringList &extensions(List list);
    static bool matches(const QString &file_name, List list);

    // The play menu's last-file entry: the folder exists and holds a file
    // with an extension of the short list. Stops at the first one found.
    static bool last_file_available(const QString &folder);

    struct Newest
    {
        bool folder_exists = false;
        QString path; // empty: no matching file
    };
    // The most recently modified file of `folder` (one level, files only)
    // with an extension of `list`. Reads the folder: call it off the UI thread.
    static Newest newest(const QString &folder, List list);

    // The file choosers' filters, in Qt's "Name (*.a *.b)" form, in menu order.
    static QStringList play_menu_filters();
    static QStringList new_player_filters();
};

} // namespace orvex
