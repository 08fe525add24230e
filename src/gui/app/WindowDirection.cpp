/*
 * Puts the language's layout direction on the whole application and re-aligns the plain text boxes
 * that carry a marker property. The marker is set on the box itself by align_with_window. apply
 * finds marked boxes by walking all widgets, so no list of pointers has to be kept.
 */
#include "app/WindowDirection.h"

#include "i18n/LanguageManager.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QWidget>

namespace orvex {

namespace {

const char *const aligns_with_window_property = "orvex_aligns_with_window";

void align_box_with(QPlainTextEdit *box, Qt::LayoutDirection direction)
{
    QTextOption option = box->document()->defaultTextOption();
    // AlignAbsolute stops Qt from swapping left and right in a mirrored layout, so a right-to-left
    // direction really gives the right edge.
    option.setAlignment(Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    box->document()->setDefaultTextOption(option);
}

} // namespace

void WindowDirection::apply()
{
    // Set explicitly, so that loading Qt's own Arabic texts (which ask for a
    // right-to-left layout) never overrides the user's choice.
    QApplication::setLayoutDirection(lang().layout_direction());
    const QList<QWidget *> widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        auto *box = qobject_cast<QPlainTextEdit *>(widget);
        if (box && box->property(aligns_with_window_property).toBool())
            align_box_with(box, box->layoutDirection());
    }
}

void WindowDirection::align_with_window(QPlainTextEdit *box)
{
    box->setProperty(aligns_with_window_property, true);
    align_box_with(box, box->layoutDirection());
}

void WindowDirection::keep_left_to_right(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *widget : widgets) {
        if (widget)
            widget->setLayoutDirection(Qt::LeftToRight);
    }
}

} // namespace orvex
