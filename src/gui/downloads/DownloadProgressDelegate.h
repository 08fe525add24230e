#pragma once

#include <QStyledItemDelegate>

namespace orvex {

// Draws the downloads list's progress column as a bar with its percent,
// painted by the style for each visible cell: no widget per row.
class DownloadProgressDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace orvex
