#pragma once

#include <QButtonGroup>
#include <QList>
#include <QWidget>

class QGridLayout;
class QTabWidget;
class QToolButton;

namespace orvex {

struct ThemePalette;

// The captions of a notebook with more pages than its width holds, in rows
// of buttons instead of its single tab row (which would cut captions and hide
// pages behind scroll arrows). The notebook stays the one place that knows
// the pages and the current one; its own tab row is hidden, and the strip
// follows and drives it.
class SubTabStrip : public QWidget
{
    Q_OBJECT

public:
    // `per_row` captions a row.
    SubTabStrip(QTabWidget *tabs, int per_row, QWidget *parent = nullptr);

    // Makes a button for each page of the notebook, captioned as its tab.
    void rebuild();
    // Takes the notebook's tab texts again (after a language switch).
    void update_texts();
    // The colours of the scheme in use: the same as the notebook's tabs.
    void set_colours(const ThemePalette &palette, bool dark);

    QList<QToolButton *> buttons() const { return buttons_; }

private:
    void follow(int index);

    QTabWidget *tabs_;
    int per_row_;
    QGridLayout *grid_;
    QButtonGroup group_;
    QList<QToolButton *> buttons_;
};

} // namespace orvex
