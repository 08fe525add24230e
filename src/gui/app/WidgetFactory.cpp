/*
 * Builds and dresses the buttons, labels and progress bars of the tabs. The make_ functions create
 * a widget under the given parent, which owns it, and pass it through named for its object name
 * and catalogue text before styling it. Buttons are coloured in one of two ways: make_button
 * through a style sheet, paint_button through a palette and a shared style. even_button_heights
 * and make_status_line adjust widgets that already exist.
 */
#include "app/WidgetFactory.h"

#include <algorithm>

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QProgressBar>
#include <QPushButton>

namespace orvex {

// The first arg call fills %1 and %2 together, and the second puts the number into %3, the lowest
// place left. `background` goes in as written, so it must be a colour that style sheets
// understand.
QString WidgetFactory::colour_style(const char *background, int point_size, bool bold)
{
    return QStringLiteral("QPushButton { background: %1; color: white; font: %2 %3pt 'Arial'; padding: 3px 6px; }"
                          "QPushButton:disabled { background: #b0b0b0; }")
        .arg(QLatin1String(background), QLatin1String(bold ? "bold" : "normal"))
        .arg(point_size);
}

QPushButton *WidgetFactory::make_button(QWidget *parent, const char *name, const char *key, const char *background,
                                        int point_size, int width_chars)
{
    auto *button = named(new QPushButton(parent), name, key);
    button->setStyleSheet(colour_style(background, point_size));
    button->setCursor(Qt::PointingHandCursor);
    // With an average character of 7px, 20 characters give a minimum of 140px. At 0 the button
    // keeps its natural width.
    if (width_chars > 0)
        button->setMinimumWidth(button->fontMetrics().averageCharWidth() * width_chars);
    return button;
}

void WidgetFactory::paint_button(QPushButton *button, const QColor &background, int point_size)
{
    // Fusion draws buttons in their palette's colours on every platform; one
    // style object serves all such buttons.
    static QStyle *const style = [] {
        QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        if (fusion)
            fusion->setParent(qApp);
        return fusion;
    }();
    if (style)
        button->setStyle(style);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, background);
    palette.setColor(QPalette::ButtonText, Qt::white);
    // Must follow the calls without a group: those set the colour for all groups, Disabled
    // included, and would overwrite the grey.
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0xb0, 0xb0, 0xb0));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    QFont font(QStringLiteral("Arial"), point_size);
    font.setBold(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
}

QProgressBar *WidgetFactory::make_progress_bar(QWidget *parent, const char *name)
{
    auto *bar = named(new QProgressBar(parent), name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    // The filled part is drawn in the highlight colour. A palette, not a style
    // sheet: a sheet on the window would slow down every widget it holds.
    QPalette palette = bar->palette();
    // Holds until ThemeSwitcher colours the bar, which puts the scheme's own bar colour into the
    // same role.
    palette.setColor(QPalette::Highlight, QColor(0x4C, 0xAF, 0x50));
    bar->setPalette(palette);
    return bar;
}

QLabel *WidgetFactory::make_label(QWidget *parent, const char *name, const char *key, const QString &style)
{
    auto *label = named(new QLabel(parent), name, key);
    // With an empty style the label has no sheet, and ThemeSwitcher then colours it through its
    // palette alone.
    label->setStyleSheet(style);
    return label;
}

void WidgetFactory::even_button_heights(QWidget *page)
{
    const QList<QPushButton *> buttons = page->findChildren<QPushButton *>();
    int height = 0;
    // The hint depends on caption and font, so both should be set before the call. Hints of 24 and
    // 31 give both buttons a minimum of 31. It ignores minimums set earlier, so a repeated call
    // measures afresh.
    for (const QPushButton *button : buttons)
        height = std::max(height, button->sizeHint().height());
    for (QPushButton *button : buttons)
        button->setMinimumHeight(height);
}

void WidgetFactory::make_status_line(QLabel *label)
{
    label->setWordWrap(true);
    // Drops a minimum set earlier, so that the layout may narrow the label and let the text wrap.
    label->setMinimumWidth(0);
}

} // namespace orvex
