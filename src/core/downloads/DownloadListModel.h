#pragma once

#include "downloads/DownloadRecord.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>

namespace orvex {

class DownloadQueue;

// The downloads list as a table for a view: one row per row of the queue, in
// its order, following the queue's signals. The model keeps no copy of the
// rows; it reads them from the queue whenever the view asks, so a list of
// thousands costs nothing but what is on screen.
//
// Texts come from the catalogue in the language in use; numbers, sizes,
// titles and folders stand apart in directional isolates so that they keep
// their order inside an Arabic row.
class DownloadListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        TitleColumn,
        StateColumn,
        ProgressColumn,
        SizeColumn,
        SpeedColumn,
        EtaColumn,
        FolderColumn,
        ColumnCount,
    };

    enum Role {
        // The row's percent, 0 to 100, as a double (the progress column's bar).
        PercentRole = Qt::UserRole + 1,
        // The row's DownloadRecord::State, as an int.
        StateRole,
        // The row's id in the queue, as a quint64.
        IdRole,
    };

    explicit DownloadListModel(DownloadQueue &queue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    DownloadQueue &queue() const { return queue_; }
    // The id of the row; 0 when there is no such row.
    quint64 id_at(int row) const;

    // The name of a state in the language in use.
    static QString state_text(DownloadRecord::State state);
    // What a cell of the row shows.
    static QString cell_text(const DownloadRecord &record, Column column);
    // The row's tooltip: a failed row's reason; otherwise the title and the address.
    static QString tool_tip(const DownloadRecord &record);
    // The percent as the progress column writes it ("45.3%", "100%").
    static QString percent_text(double percent);
    // The heading of a column in the language in use.
    static QString column_title(Column column);

    // The language changed: every heading and cell is read again.
    void retranslate();

private:
    void on_rows_added(int first, int last);
    void on_row_about_to_be_removed(int row);
    void on_row_removed(int row);
    void on_row_changed(int row);

    DownloadQueue &queue_;
    // The rows the view has been told of. The queue holds its new rows before
    // it says so, and a view must never see more rows than it was told of.
    int rows_ = 0;
    // A removal announced to the view and not yet done.
    bool removing_ = false;
};

} // namespace orvex
