#pragma once

#include <QPoint>

class QLineEdit;
class QMenu;
class QWidget;

namespace orvex {

// The right-click edit menu and the clipboard operations shared by the
// entries, text boxes and lists of every tab. They change nothing but the
// widget and the clipboard and never report an error.
class EditOperations
{
public:
    // Builds the "Cut / Copy / Paste / Select All" menu. Each entry acts on the
    // widget that has the keyboard focus when it is chosen.
    static QMenu *build_context_menu(QWidget *parent);
    // Shows that menu at a screen position.
    static void show_context_menu(QWidget *parent, const QPoint &global_pos);
    // Gives `widget` the menu on right click.
    static void install_context_menu(QWidget *widget);

    // Replaces the entry's text with the clipboard's, when it holds text.
    static void paste_to_entry(QLineEdit *entry);
    // Text box: the selection; list: the first selected item.
    static void copy_selected_text(QWidget *widget);
    static void paste_to_text(QWidget *widget);
    static void cut_selected_text(QWidget *widget);
    static void select_all_text(QWidget *widget);
};

} // namespace orvex
