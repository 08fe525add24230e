#include "downloads/DownloadProgressDelegate.h"

#include "downloads/DownloadListModel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <cmath>

namespace orvex {

void DownloadProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // The cell's background first (the selection and the alternate rows), as for any cell.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget *view = option.widget;
    QStyle *style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

    const double percent = index.data(DownloadListModel::PercentRole).toDouble();
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(3, 3, -3, -3);
    bar.state = option.state | QStyle::State_Horizontal;
    bar.direction = option.direction;
    bar.fontMetrics = option.fontMetrics;
    bar.palette = option.palette;
    // The filled part in the window's progress green, the text in the cell's colour.
    bar.palette.setColor(QPalette::Highlight, QColor(0x4C, 0xAF, 0x50));
    bar.palette.setColor(QPalette::HighlightedText, option.palette.color(QPalette::Text));
    bar.minimum = 0;
    bar.maximum = 1000;
    bar.progress = int(std::lround(std::clamp(percent, 0.0, 100.0) * 10));
    bar.text = index.data(Qt::DisplayRole).toString();
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, view);
}

} // namespace orvex
