#include "downloads/DownloadListModel.h"

#include "downloads/DownloadQueue.h"
#include "i18n/LanguageManager.h"
#include "i18n/TextFormat.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace orvex {

namespace {

// The catalogue keys of the columns' headings, in column order.
constexpr const char *download_list_column_keys[] = {
    "downloads_column_title", "downloads_column_state", "downloads_column_progress", "downloads_column_size",
    "downloads_column_speed", "downloads_column_eta",   "downloads_column_folder",
};
static_assert(std::size(download_list_column_keys) == DownloadListModel::ColumnCount);

// A clip's range, as it follows the title: " (0:01:05–0:02:10)"; empty for a whole video.
QString download_list_clip(const DownloadRecord &record)
{
    if (record.clip.whole())
        return QString();
    return QStringLiteral(" (") + TextFormat::isolate(record.clip.display_text()) + u')';
}

QString download_list_title(const DownloadRecord &record)
{
    // A row added before its title was known shows its address until yt-dlp names the file.
    const QString title =
        record.title.trimmed().isEmpty() ? TextFormat::isolate_ltr(record.url) : TextFormat::isolate(record.title);
    return title + download_list_clip(record);
}

// The reason's first line: yt-dlp's error line, or the transfer's.
QString download_list_reason(const DownloadRecord &record)
{
    return record.error.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
}

} // namespace

DownloadListModel::DownloadListModel(DownloadQueue &queue, QObject *parent)
    : QAbstractTableModel(parent),
      queue_(queue),
      rows_(queue.count())
{
    connect(&queue_, &DownloadQueue::rows_added, this, &DownloadListModel::on_rows_added);
    connect(&queue_, &DownloadQueue::row_about_to_be_removed, this, &DownloadListModel::on_row_about_to_be_removed);
    connect(&queue_, &DownloadQueue::row_removed, this, &DownloadListModel::on_row_removed);
    connect(&queue_, &DownloadQueue::row_changed, this, &DownloadListModel::on_row_changed);
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int DownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

quint64 DownloadListModel::id_at(int row) const
{
    return row >= 0 && row < rows_ && row < queue_.count() ? queue_.at(row).id : 0;
}

QString DownloadListModel::state_text(DownloadRecord::State state)
{
    using State = DownloadRecord::State;
    switch (state) {
    case State::Waiting:
        return orvex::tr("downloads_state_waiting");
    case State::Fetching:
        return orvex::tr("downloads_state_fetching");
    case State::Downloading:
        return orvex::tr("downloads_state_downloading");
    case State::Merging:
        return orvex::tr("downloads_state_merging");
    case State::Paused:
        return orvex::tr("downloads_state_paused");
    case State::Completed:
        return orvex::tr("downloads_state_completed");
    case State::Failed:
        return orvex::tr("downloads_state_failed");
    case State::Cancelled:
        return orvex::tr("downloads_state_cancelled");
    }
    return QString();
}

QString DownloadListModel::percent_text(double percent)
{
    const double value = std::isfinite(percent) ? std::clamp(percent, 0.0, 100.0) : 0.0;
    // One decimal while it moves; whole numbers as they are ("100%", not "100.0%").
    const bool whole = std::floor(value) == value;
    return QString::number(value, 'f', whole ? 0 : 1) + QLatin1Char('%');
}

QString DownloadListModel::cell_text(const DownloadRecord &record, Column column)
{
    switch (column) {
    case TitleColumn:
        return download_list_title(record);
    case StateColumn: {
        const QString reason = download_list_reason(record);
        if (record.state == DownloadRecord::State::Failed && !reason.isEmpty())
            return TextFormat::fill(orvex::tr("downloads_failed_reason"),
                                    {{QStringLiteral("reason"), TextFormat::isolate(reason)}});
        return state_text(record.state);
    }
    case ProgressColumn:
        return TextFormat::isolate(percent_text(record.state == DownloadRecord::State::Completed ? 100.0
                                                                                                 : record.percent));
    case SizeColumn:
        return TextFormat::isolate(record.size);
    case SpeedColumn:
        // Figures of a download that no longer runs would be stale.
        return record.running() ? TextFormat::isolate(record.speed) : QString();
    case EtaColumn:
        return record.running() ? TextFormat::isolate(record.eta) : QString();
    case FolderColumn: {
        // The folder's own name, which a narrow column still shows; the whole
        // path is the cell's tooltip.
        const QString name = QFileInfo(QDir::cleanPath(record.folder)).fileName();
        return TextFormat::isolate(name.isEmpty() ? QDir::toNativeSeparators(record.folder) : name);
    }
    case ColumnCount:
        break;
    }
    return QString();
}

QString DownloadListModel::tool_tip(const DownloadRecord &record)
{
    const QString reason = download_list_reason(record);
    if (record.state == DownloadRecord::State::Failed && !reason.isEmpty())
        return TextFormat::fill(orvex::tr("downloads_failed_reason"),
                                {{QStringLiteral("reason"), TextFormat::isolate(reason)}});
    QStringList lines;
    if (!record.title.trimmed().isEmpty())
        lines << TextFormat::isolate(record.title) + download_list_clip(record);
    lines << TextFormat::isolate_ltr(record.url);
    return lines.join(QLatin1Char('\n'));
}

QString DownloadListModel::column_title(Column column)
{
    if (column < 0 || column >= ColumnCount)
        return QString();
    return orvex::tr(download_list_column_keys[column]);
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || index.row() >= queue_.count() || index.column() >= ColumnCount)
        return QVariant();
    const DownloadRecord &record = queue_.at(index.row());
    const auto column = Column(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cell_text(record, column);
    case Qt::ToolTipRole:
        return column == FolderColumn ? TextFormat::isolate_ltr(QDir::toNativeSeparators(record.folder))
                                      : tool_tip(record);
    case Qt::TextAlignmentRole:
        if (column == ProgressColumn || column == SizeColumn || column == SpeedColumn || column == EtaColumn)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeading | Qt::AlignVCenter);
    case PercentRole:
        return record.state == DownloadRecord::State::Completed ? 100.0 : std::clamp(record.percent, 0.0, 100.0);
    case StateRole:
        return int(record.state);
    case IdRole:
        return QVariant::fromValue(record.id);
    default:
        return QVariant();
    }
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return column_title(Column(section));
}

void DownloadListModel::retranslate()
{
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (rows_ > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows_ - 1, ColumnCount - 1));
}

void DownloadListModel::on_rows_added(int first, int last)
{
    // The queue adds at its end: the rows the view has not been told of yet
    // are the ones from rows_ on.
    Q_UNUSED(first);
    Q_UNUSED(last);
    const int now = queue_.count();
    if (now <= rows_)
        return;
    beginInsertRows(QModelIndex(), rows_, now - 1);
    rows_ = now;
    endInsertRows();
}

void DownloadListModel::on_row_about_to_be_removed(int row)
{
    if (row < 0 || row >= rows_)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    removing_ = true;
}

void DownloadListModel::on_row_removed(int)
{
    if (!removing_)
        return;
    removing_ = false;
    --rows_;
    endRemoveRows();
}

void DownloadListModel::on_row_changed(int row)
{
    if (row < 0 || row >= rows_)
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

} // namespace orvex
