#include "app/WidgetFactory.h"

#include <QPushButton>

namespace orvex {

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
    if (width_chars > 0)
        button->setMinimumWidth(button->fontMetrics().averageCharWidth() * width_chars);
    return button;
}

QLabel *WidgetFactory::make_label(QWidget *parent, const char *name, const char *key, const QString &style)
{
    auto *label = named(new QLabel(parent), name, key);
    label->setStyleSheet(style);
    return label;
}

} // namespace orvex
