#include "app/ClickableLabel.h"

#include <QMouseEvent>

namespace orvex {

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && on_click)
        on_click();
    QLabel::mouseReleaseEvent(event);
}

} // namespace orvex
