#pragma once

#include "app/Platform.h"

#include <QRect>
#include <QSize>
#include <QString>

namespace orvex {

// Size and position of the main window.
class WindowPlacement
{
public:
    // The fixed size of the finished window: 700×620 on macOS and Linux, 650×580 elsewhere.
    static QSize final_size(Os os = Platform::current());
    // The size given while the window is built (macOS and Linux only), before the final one.
    static QSize construction_size() { return QSize(750, 650); }
    // A window of `size` centred on a screen of `screen` size; halves round down.
    static QRect centred(QSize size, QSize screen);
    // "WxH+X+Y", without spaces.
    static QString geometry_text(const QRect &rect);
};

} // namespace orvex
