/*
 * Sits between a row store and the views with two counts: how many rows are stored, and shown_,
 * how many the views have been told of. addRow raises the first alone, announce brings the second
 * level with it, and clearRows sets both to zero. The index, row count and child queries answer
 * from shown_, so views cannot reach a stored row before its announcement. The columns are a
 * separate list that grows and shrinks at its end.
 */
#include "mainwindow/ResultListModel.h"

namespace ps {

ResultListModel::ResultListModel(QObject* parent) : QAbstractItemModel(parent) {}

bool ResultListModel::addRow(const ResultRow& row) {
    rows_.add(row);
    if (rows_.size() == 1) emit firstStored();
    // With 10 rows shown, the 11th stored row gives true and the 12th false, so the caller asks
    // for one frame per batch.
    return rows_.size() == shown_ + 1;
}

void ResultListModel::clearRows() {
    beginResetModel();
    rows_.clear();
    shown_ = 0;
    endResetModel();
}

void ResultListModel::announce() {
    if (shown_ == rows_.size()) return;
    beginInsertRows({}, shown_, rows_.size() - 1);
    // Must change between the begin and end calls: with 3 shown and 8 stored, rows 3 to 7 are
    // inserted, and views count 3 rows before and 8 after.
    shown_ = rows_.size();
    endInsertRows();
}

void ResultListModel::setColumnCount(int count) {
    const int now = int(columns_.size());
    if (count < now) {
        beginRemoveColumns({}, count, now - 1);
        columns_.resize(std::size_t(count));
        endRemoveColumns();
    } else if (count > now) {
        beginInsertColumns({}, now, count - 1);
        columns_.resize(std::size_t(count));
        endInsertColumns();
    }
}

void ResultListModel::setCaption(int column, const QString& caption) {
    columns_[std::size_t(column)].caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QModelIndex ResultListModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= shown_ || column < 0 || column >= int(columns_.size())) return {};
    return createIndex(row, column);
}

QModelIndex ResultListModel::parent(const QModelIndex&) const { return {}; }

int ResultListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int ResultListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

bool ResultListModel::hasChildren(const QModelIndex& parent) const { return !parent.isValid() && shown_ > 0; }

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
    // The store has a fixed number of cells per row, so a further column has a caption but no
    // texts.
    if (!index.isValid() || index.column() >= ResultRows::kCells) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return rows_.cell(index.row(), index.column()).toString();
    if (role == Qt::ToolTipRole && cuts_) {
        // A cut cell tells its whole text; a whole one has no tooltip.
        const QString text = rows_.cell(index.row(), index.column()).toString();
        if (cuts_(index.column(), text)) return text;
    }
    return {};
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Rows never have children: the view need not ask each one.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
    const Column& c = columns_[std::size_t(section)];
    if (role == Qt::DisplayRole) return c.caption;
    if (role == Qt::FontRole && c.font) return *c.font;
    return {};
}

// Other roles are refused with false and no signal; an invalid value under Qt::FontRole drops the
// section's own font again.
bool ResultListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return false;
    Column& c = columns_[std::size_t(section)];
    if (role == Qt::DisplayRole || role == Qt::EditRole) c.caption = value.toString();
    else if (role == Qt::FontRole) c.font = value.isValid() ? std::optional<QFont>(value.value<QFont>()) : std::nullopt;
    else return false;
    emit headerDataChanged(orientation, section, section);
    return true;
}

}  // namespace ps
