#include "app/WindowPlacement.h"

namespace orvex {

QSize WindowPlacement::final_size(Os os)
{
    return (os == Os::Mac || os == Os::Linux) ? QSize(700, 620) : QSize(650, 580);
}

namespace {
// Floor division, also for a screen smaller than the window.
int floor_half(int value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}
}

QRect WindowPlacement::centred(QSize size, QSize screen)
{
    const int x = floor_half(screen.width()) - floor_half(size.width());
    const int y = floor_half(screen.height()) - floor_half(size.height());
    return QRect(QPoint(x, y), size);
}

QString WindowPlacement::geometry_text(const QRect &rect)
{
    return QStringLiteral("%1x%2+%3+%4").arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

} // namespace orvex
