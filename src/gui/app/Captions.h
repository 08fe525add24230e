#pragma once

#include <QString>

class QAbstractButton;
class QGroupBox;
class QLabel;
class QWidget;

namespace orvex {

// Puts catalogue texts on widgets and registers them to follow a language
// switch, each in the way its kind needs:
// - a button, check box, radio button or group title shows its caption with
//   "&" as written (Qt would take it for a shortcut mark), and a caption that
//   mixes Arabic and Latin in the order an Arabic reader expects;
// - a label shows the text as it is;
// - a control without a caption of its own (an entry, a combo box) gets the
//   text as its accessible name, so a screen reader can say what it is for.
// Widgets that show text get no fixed accessible name: their text is their
// name, so screen readers follow its every change.
class Captions
{
public:
    static void set_caption(QAbstractButton *button, const char *key);
    static void set_caption(QGroupBox *group, const char *key);
    static void set_text(QLabel *label, const char *key);
    static void set_accessible_name(QWidget *control, const char *key);
    // A tab's label: the catalogue text with "&" as written.
    static QString tab_text(const char *key);
};

} // namespace orvex
