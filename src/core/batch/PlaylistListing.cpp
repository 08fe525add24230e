#include "batch/PlaylistListing.h"

namespace orvex {

PlaylistListing::Result PlaylistListing::parse(const QByteArray &, const QString &)
{
    return {};
}

QString PlaylistListing::index_text(int)
{
    return {};
}

QString PlaylistListing::row_title(const QString &)
{
    return {};
}

QString PlaylistListing::info_line(const PlaylistItem &)
{
    return {};
}

QString PlaylistListing::tab_title(const QString &)
{
    return {};
}

} // namespace orvex
