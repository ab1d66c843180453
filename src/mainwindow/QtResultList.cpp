#include "mainwindow/QtResultList.h"

#include "mainwindow/MainWindow.h"
#include "mainwindow/ResultColumns.h"
#include "mainwindow/ResultListModel.h"
#include "mainwindow/ResultViews.h"
#include "platform/qt/FrameClock.h"

#include <QHeaderView>
#include <QTreeView>

namespace ps {

QtResultList::QtResultList(QTreeView* view)
    : view_(view), model_(new ResultListModel(view)), columns_(new ResultColumns(view)) {
    model_->setCuts([this](int column, const QString& text) { return ResultColumns::cuts(view_, column, text); });
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSortingEnabled(false);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionsMovable(false);
    view_->header()->setSectionsClickable(false);  // as a plain list: nothing sorts
    // Several rows can be selected to copy them (Ctrl+A selects all).
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    followNewestRow(view_);
    showRowsAtFrames(view_, this, [this] { showPending(); });
}

void QtResultList::showPending() {
    const int before = model_->announced();
    model_->announce();
    // At the frame the rows are laid out and the list follows them before
    // the repaint, so that it paints the newest row.
    if (model_->announced() != before) layOutNow(view_);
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
    if (column >= model_->columnCount() || model_->caption(column) != header) {
        model_->setColumnCount(column);
        model_->setColumnCount(column + 1);
        model_->setCaption(column, header);
    }
    view_->setColumnWidth(column, twipsRounded(widthTwips));
    columns_->addColumn(twipsRounded(widthTwips));
}

void QtResultList::clearRows() {
    dropUnusedColumns();
    columns_->clearRows();
    model_->clearRows();
}

void QtResultList::dropUnusedColumns() {
    if (model_->columnCount() > columnCount_) model_->setColumnCount(columnCount_);
}

void QtResultList::addRow(const ResultRow& row) {
    dropUnusedColumns();
    if (model_->addRow(row)) FrameClock::instance().request();
    columns_->addRow(model_->rows(), model_->rows().size() - 1);
}

int QtResultList::rowCount() const { return model_->rows().size(); }

}  // namespace ps
