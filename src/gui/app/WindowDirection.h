#pragma once

#include <initializer_list>

class QPlainTextEdit;
class QWidget;

namespace orvex {

// The direction the window is laid out in. In Arabic the whole program is
// mirrored (labels on the right of their fields, lists and grids reading from
// the right, the tab order with them) unless the user keeps the left-to-right
// layout; in English it is left to right. Set on the application, so dialogs
// and message boxes follow too.
//
// Widgets that hold an address, a path, a date or a number read from the left
// in either direction: they are kept left to right inside a mirrored window.
// Progress bars and sliders mirror with the window, as in programs written
// for right-to-left readers.
class WindowDirection
{
public:
    // Lays the application out in the direction of the current language.
    static void apply();
    static void keep_left_to_right(std::initializer_list<QWidget *> widgets);
    // A plain text box lines its paragraphs up at the left edge whatever the
    // window's direction; a box that reports in the window's language
    // (registered here) lines them up at the reading start of the window.
    static void align_with_window(QPlainTextEdit *box);
};

} // namespace orvex
