#pragma once

#include <initializer_list>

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
};

} // namespace orvex
