#pragma once

#include "app/Captions.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QString>

#include <type_traits>

class QColor;
class QProgressBar;
class QPushButton;
class QWidget;

namespace orvex {

// The tabs' widgets as the window draws them: named after their field, with
// their catalogue text following every language switch.
class WidgetFactory
{
public:
    // The widget under its field name; with a key, its catalogue text (as a
    // caption, a label's text or a control's accessible name, by its kind).
    template <typename Widget>
    static Widget *named(Widget *widget, const char *name, const char *key = nullptr)
    {
        widget->setObjectName(QString::fromLatin1(name));
        if (key) {
            if constexpr (std::is_base_of_v<QGroupBox, Widget>) {
                // Room after the title: an emoji that opens it is drawn wider than measured.
                widget->setStyleSheet(QStringLiteral("QGroupBox::title { padding-right: 12px; }"));
                Captions::set_caption(widget, key);
            } else if constexpr (std::is_base_of_v<QAbstractButton, Widget>) {
                Captions::set_caption(widget, key);
            } else if constexpr (std::is_base_of_v<QLabel, Widget>) {
                Captions::set_text(widget, key);
            } else {
                Captions::set_accessible_name(widget, key);
            }
        }
        return widget;
    }

    // White text on a colour, bold or not, at a point size; grey while disabled.
    static QString colour_style(const char *background, int point_size, bool bold = true);
    // A coloured push button with a hand cursor, at least `width_chars` characters wide.
    static QPushButton *make_button(QWidget *parent, const char *name, const char *key, const char *background,
                                    int point_size = 10, int width_chars = 0);
    // White bold text on a colour, without a style sheet: for buttons made by
    // the dozen (one per search result), where a sheet each would slow the list.
    static void paint_button(QPushButton *button, const QColor &background, int point_size);
    // A determinate 0..100 progress bar without a text, its filled part green.
    static QProgressBar *make_progress_bar(QWidget *parent, const char *name);
    static QLabel *make_label(QWidget *parent, const char *name, const char *key, const QString &style);
    // A status line that shows a long message whole: it breaks into as many
    // lines as it needs instead of running past the window's edge.
    static void make_status_line(QLabel *label);
    // Gives every push button of a page the height of its tallest one, so that
    // buttons in larger type do not stand out of their rows.
    static void even_button_heights(QWidget *page);
};

} // namespace orvex
