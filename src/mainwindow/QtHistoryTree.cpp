#include "mainwindow/QtHistoryTree.h"

#include "mainwindow/HistoryModel.h"
#include "mainwindow/ResultViews.h"
#include "platform/qt/FrameClock.h"

#include <QAccessible>
#include <QScopeGuard>
#include <QTreeView>
#include <utility>

namespace ps {

namespace {
constexpr int kFrameMs = 16;

// The rows that `index` takes in the view: itself and its open descendants.
int shownRows(const QTreeView* view, const QModelIndex& index) {
    int rows = 1;
    if (view->isExpanded(index))
        for (int i = 0, end = view->model()->rowCount(index); i < end; ++i)
            rows += shownRows(view, view->model()->index(i, 0, index));
    return rows;
}

// The row of a top-level `index` among all the rows the view shows.
int shownRowOf(const QTreeView* view, const QModelIndex& index) {
    int row = 0;
    for (int i = 0; i < index.row(); ++i) row += shownRows(view, view->model()->index(i, 0));
    return row;
}
}  // namespace

QtHistoryTree::QtHistoryTree(QTreeView* view) : view_(view), model_(new HistoryModel(view)) {
    view_->setModel(model_);
    view_->setHeaderHidden(true);
    // All rows have one line of text; this keeps the view's layout cheap in a long history.
    view_->setUniformRowHeights(true);
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    followNewestRow(view_);
    showRowsAtFrames(view_, this, [this] { showPending(); });
    describeTimer_.setSingleShot(true);
    QObject::connect(&describeTimer_, &QTimer::timeout, view_, [this] { describeGrown(); });
}

int QtHistoryTree::count() const { return model_->count(); }

bool QtHistoryTree::contains(const QString& key) const { return model_->contains(key); }

void QtHistoryTree::stored(bool first) {
    if (first) FrameClock::instance().request();
}

void QtHistoryTree::showPending() {
    const bool any = model_->announce();
    const auto laidOut = qScopeGuard([this, any] {
        if (any) layOutNow(view_);
    });
    if (!reopen_) return;
    reopen_ = false;
    // Only the latest target shows its lines as they arrive; the older
    // branches stay closed until the user opens them. Open branches make
    // every change of the tree relayout all their lines.
    if (const auto* before = model_->node(opened_)) view_->collapse(model_->indexOf(before));
    if (const auto* now = model_->node(open_)) view_->expand(model_->indexOf(now));
    opened_ = open_;
}

bool QtHistoryTree::addTopLevel(const QString& key, const QString& text) {
    bool first = false;
    if (!model_->add(nullptr, key, text, first)) return false;
    open_ = key;
    reopen_ = true;
    stored(first);
    return true;
}

bool QtHistoryTree::addLine(const QString& parentKey, const QString& key, const QString& text,
                            const EchoLine* line) {
    HistoryModel::Node* parent = model_->node(parentKey);
    if (!parent) return false;
    bool first = false;
    if (!model_->add(parent, key, text, first)) return false;  // the key is taken
    if (line) {
        HistoryModel::totals(parent).add(*line);
        describeLater(parentKey);
    }
    stored(first);
    return true;
}

bool QtHistoryTree::addChild(const QString& parentKey, const QString& key, const QString& text) {
    return addLine(parentKey, key, text, nullptr);
}

bool QtHistoryTree::addEchoLine(const QString& parentKey, const QString& key, const QString& text,
                                const EchoLine& line) {
    return addLine(parentKey, key, text, &line);
}

void QtHistoryTree::describeLater(const QString& targetKey) {
    if (!QAccessible::isActive()) return;
    if (!grown_.isEmpty() && grown_ != targetKey) describeGrown();
    grown_ = targetKey;
    describeTries_ = 0;
    if (!describeTimer_.isActive()) describeTimer_.start(kFrameMs);
}

void QtHistoryTree::describeGrown() {
    const QString key = std::exchange(grown_, QString());
    const HistoryModel::Node* target = model_->node(key);
    if (!target || !view_->isVisible() || !QAccessible::isActive()) return;
    const QModelIndex index = model_->indexOf(target);
    if (index.parent().isValid()) return;
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view_);
    QAccessibleTableInterface* table = tree ? tree->tableInterface() : nullptr;
    const int row = index.isValid() ? shownRowOf(view_, index) : -1;
    QAccessibleInterface* cell = table && row >= 0 && row < table->rowCount() ? table->cellAt(row, 0) : nullptr;
    // Until the view has shown its new rows, the row may name another node,
    // or none: a few frames later it has them.
    if (!cell || cell->text(QAccessible::Name) != HistoryModel::text(target)) {
        if (++describeTries_ > 3) return;
        grown_ = key;
        describeTimer_.start(kFrameMs);
        return;
    }
    QAccessibleEvent changed(cell, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

bool QtHistoryTree::setToolTip(const QString& key, ToolTipText text) {
    HistoryModel::Node* node = model_->node(key);
    if (!node) return false;
    HistoryModel::setToolTip(node, std::move(text));
    return true;
}

void QtHistoryTree::remove(const QString& key) {
    if (HistoryModel::Node* node = model_->node(key)) model_->remove(node);
}

void QtHistoryTree::clear() {
    model_->clear();
    open_.clear();
    opened_.clear();
    reopen_ = false;
    grown_.clear();
}

}  // namespace ps
