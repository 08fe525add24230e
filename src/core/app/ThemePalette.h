#pragma once

#include <QColor>

namespace orvex {

// The colours of the window's two schemes, by the role they play.
struct ThemePalette
{
    QColor main_background;
    QColor secondary_background;
    QColor main_text;
    QColor entry_background;
    QColor entry_text;
    QColor button_background;
    QColor button_text;
    // Selected rows and marks.
    QColor highlight;
    // The selected tab, and its caption.
    QColor selected_tab;
    QColor selected_tab_text;
    // Text drawn in the highlight colour (path lines): the highlight itself
    // where it reads well on the main background, a deeper shade where not.
    QColor highlight_text;
    QColor progress_bar;
    QColor progress_trough;
    QColor scroll_handle;
    QColor scroll_trough;
    QColor tab_background;
    QColor tab_text;

    static ThemePalette dark();
    static ThemePalette light();
    static ThemePalette of(bool dark) { return dark ? ThemePalette::dark() : ThemePalette::light(); }
};

} // namespace orvex
