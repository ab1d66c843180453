#include "mainwindow/QtResultList.h"

#include "mainwindow/MainWindow.h"
#include "mainwindow/ResultColumns.h"
#include "mainwindow/ResultViews.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace ps {
namespace {

// A row whose cut cells tell their whole text as a tooltip, worked out only
// when one is asked for. It keeps its texts as they came: storing them one
// by one as item data costs more than the rest of a row.
class RowItem final : public QTreeWidgetItem {
public:
    explicit RowItem(const QStringList& cells) : cells_(cells) {}
    QVariant data(int column, int role) const override {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return column >= 0 && column < cells_.size() ? QVariant(cells_[column]) : QVariant();
        if (role != Qt::ToolTipRole) return QTreeWidgetItem::data(column, role);
        const QString shown = text(column);
        return treeWidget() && ResultColumns::cuts(treeWidget(), column, shown) ? QVariant(shown) : QVariant();
    }
    void setData(int column, int role, const QVariant& value) override {
        if ((role != Qt::DisplayRole && role != Qt::EditRole) || column < 0)
            return QTreeWidgetItem::setData(column, role, value);
        if (column >= cells_.size()) cells_.resize(column + 1);
        cells_[column] = value.toString();
        emitDataChanged();
    }

private:
    QStringList cells_;
};

}  // namespace

QtResultList::QtResultList(QTreeWidget* view) : view_(view), columns_(new ResultColumns(view)) {
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSortingEnabled(false);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionsMovable(false);
    view_->setColumnCount(0);
    // Several rows can be selected to copy them (Ctrl+A selects all).
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    followNewestRow(view_);
}

// Every run sets the columns up again, nearly always with the same captions:
// a column whose caption stays is kept and only gets its width back, which
// spares the header a layout and its captions a fit per column and run.
void QtResultList::clearColumns() {
    columns_->clearColumns();
    columnCount_ = 0;
}

void QtResultList::addColumn(const QString& header, int widthTwips) {
    const int column = columnCount_++;
    // A shorter set leaves columns over; they go before the next rows.
    if (column >= view_->columnCount() || view_->headerItem()->text(column) != header) {
        view_->setColumnCount(column);
        view_->setColumnCount(column + 1);
        view_->headerItem()->setText(column, header);
    }
    view_->setColumnWidth(column, twipsRounded(widthTwips));
    columns_->addColumn(twipsRounded(widthTwips));
}

void QtResultList::clearRows() {
    dropUnusedColumns();
    columns_->clearRows();
    view_->clear();
}

void QtResultList::dropUnusedColumns() {
    if (view_->columnCount() > columnCount_) view_->setColumnCount(columnCount_);
}

void QtResultList::addRow(const ResultRow& row) {
    dropUnusedColumns();
    const QStringList cells{row.Number, row.Status, row.Address, row.HostName, row.Milliseconds};
    columns_->addRow(cells);
    auto* item = new RowItem(cells);
    // Rows never have children: the view need not ask each one.
    item->setFlags(item->flags() | Qt::ItemNeverHasChildren);
    view_->addTopLevelItem(item);
}

int QtResultList::rowCount() const { return view_->topLevelItemCount(); }

}  // namespace ps
