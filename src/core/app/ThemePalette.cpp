#include "app/ThemePalette.h"

namespace orvex {

namespace {

QColor colour(const char *name)
{
    return QColor(QLatin1String(name));
}

} // namespace

ThemePalette ThemePalette::dark()
{
    ThemePalette p;
    p.main_background = colour("#1e1e1e");
    p.secondary_background = colour("#2d2d2d");
    p.main_text = colour("#ffffff");
    p.entry_background = colour("#3d3d3d");
    p.entry_text = colour("#ffffff");
    p.button_background = colour("#4a4a4a");
    p.button_text = colour("#ffffff");
    p.highlight = colour("#3498db");
    p.highlight_text = colour("#3498db");
    // White on #3498db reads at 3.2:1; on this deeper shade of it at 5.3:1.
    p.selected_tab = colour("#2471a3");
    p.selected_tab_text = colour("#ffffff");
    p.progress_bar = colour("#4CAF50");
    p.progress_trough = colour("#2d2d2d");
    p.scroll_handle = colour("#4a4a4a");
    p.scroll_trough = colour("#2d2d2d");
    p.tab_background = colour("#4a4a4a");
    p.tab_text = colour("#ffffff");
    return p;
}

ThemePalette ThemePalette::light()
{
    ThemePalette p;
    p.main_background = colour("#f0f0f0");
    p.secondary_background = colour("#f8f9fa");
    p.main_text = colour("#000000");
    p.entry_background = colour("#ffffff");
    p.entry_text = colour("#000000");
    p.button_background = colour("#e1e1e1");
    p.button_text = colour("#000000");
    p.highlight = colour("#3498db");
    // #3498db on the light background reads at 2.8:1; this shade of it at 5.8:1.
    p.highlight_text = colour("#1f618d");
    p.selected_tab = colour("#f0f0f0");
    p.selected_tab_text = colour("#000000");
    p.progress_bar = colour("#4CAF50");
    p.progress_trough = colour("#e6e6e6");
    p.scroll_handle = colour("#c1c1c1");
    p.scroll_trough = colour("#f0f0f0");
    p.tab_background = colour("#e1e1e1");
    p.tab_text = colour("#000000");
    return p;
}

} // namespace orvex
