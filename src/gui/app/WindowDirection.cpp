#include "app/WindowDirection.h"

#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QWidget>

namespace orvex {

void WindowDirection::apply()
{
    // Set explicitly, so that loading Qt's own Arabic texts (which ask for a
    // right-to-left layout) never overrides the user's choice.
    QApplication::setLayoutDirection(lang().layout_direction());
}

void WindowDirection::keep_left_to_right(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *widget : widgets) {
        if (widget)
            widget->setLayoutDirection(Qt::LeftToRight);
    }
}

} // namespace orvex
