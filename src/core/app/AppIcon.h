#pragma once

#include "app/Platform.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

namespace orvex {

// Where the window icon comes from: a list of sources tried in order, and the
// icon drawn on the spot when none of them works.
class AppIcon
{
public:
    struct Source
    {
        enum class Kind { Embedded, File };
        Kind kind = Kind::File;
        QString path;
        // Empty: the image is used at its own size.
        QSize resize_to;
    };

    struct Plan
    {
        QList<Source> sources;
        bool set_icon = true; // false: this system gets no icon
        QSize fallback_size;
        QPoint fallback_text_pos;
    };

    struct Places
    {
        bool packaged = false;
        QString unpack_dir; // empty when the program unpacks nothing
        QString executable_dir;
        QString program_dir;
    };

    // The sources for a system, in the order they are tried. Files are listed
    // whether or not they exist; a missing one simply fails to load.
    static Plan plan(Os os, const Places &places);

    // A square of blue (52, 152, 219) with "OD" in white, its top-left corner at `text_pos`.
    static QImage draw_fallback(QSize size, QPoint text_pos);

    // Loads an icon file; a null image when it cannot be read.
    static QImage load(const Source &source);
};

} // namespace orvex
