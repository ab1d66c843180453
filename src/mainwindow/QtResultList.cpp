#include "mainwindow/QtResultList.h"

#include "mainwindow/MainWindow.h"
#include "mainwindow/ResultViews.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace ps {

QtResultList::QtResultList(QTreeWidget* view) : view_(view) {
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

void QtResultList::clearColumns() { view_->setColumnCount(0); }

void QtResultList::addColumn(const QString& header, int widthTwips) {
    const int column = view_->columnCount();
    view_->setColumnCount(column + 1);
    view_->headerItem()->setText(column, header);
    view_->setColumnWidth(column, twipsRounded(widthTwips));
}

void QtResultList::clearRows() { view_->clear(); }

void QtResultList::addRow(const ResultRow& row) {
    auto* item = new QTreeWidgetItem(
        QStringList{row.Number, row.Status, row.Address, row.HostName, row.Milliseconds});
    // Rows never have children: the view need not ask each one.
    item->setFlags(item->flags() | Qt::ItemNeverHasChildren);
    view_->addTopLevelItem(item);
}

int QtResultList::rowCount() const { return view_->topLevelItemCount(); }

}  // namespace ps
