#pragma once

#include <QObject>
#include <QPalette>

class QWidget;

namespace orvex {

struct ThemePalette;

// Colours the window in the dark or the light scheme. A switch recolours every
// widget below the window by its kind, and a button by the words and emojis of
// its current text (ButtonColours). While the dark scheme is on, widgets that
// appear later (result cards, list rows, dialogs and message boxes) and
// widgets whose tab gives them a new style sheet take it too.
//
// A widget with a style sheet of its own keeps it, with the scheme's colours
// written after it; one without takes the colours through its palette, which
// costs far less where many widgets come at once.
class ThemeSwitcher : public QObject
{
    Q_OBJECT

public:
    explicit ThemeSwitcher(QWidget *root, QObject *parent = nullptr);
    ~ThemeSwitcher() override;

    bool dark() const { return dark_; }
    // Switches the scheme and recolours the window and everything in it.
    void set_dark(bool dark);
    // Recolours `widget` and everything inside it in the current scheme.
    void apply_colors(QWidget *widget);

    // The window palette of a scheme.
    static QPalette palette_for(bool dark);

Q_SIGNALS:
    void scheme_changed(bool dark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // `keep_own_colour`: a label keeps a text colour of its own sheet that
    // reads well on the scheme's background.
    void apply_one(QWidget *widget, const ThemePalette &palette, bool keep_own_colour = false);
    void set_sheet(QWidget *widget, const QString &override_sheet);
    bool ours(const QWidget *widget) const;

    QWidget *root_;
    bool dark_ = false;
    // Generation of the scheme: a widget coloured in an older one is coloured again.
    int generation_ = 0;
};

} // namespace orvex
