#include "mainwindow/QtHistoryTree.h"

#include "mainwindow/ResultViews.h"

#include <QAccessible>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>
#include <utility>

namespace ps {

namespace {
constexpr int NodeType = QTreeWidgetItem::UserType + 1;
constexpr int kFrameMs = 16;

// A node of the tree, with its key. A target's node also keeps the totals of
// the request lines under it, so they go when the branch goes. A tooltip
// given with setToolTip is built when the view asks for it, and not before.
class Node final : public QTreeWidgetItem {
public:
    Node(const QString& key, const QString& text) : QTreeWidgetItem(NodeType), key(key), text_(text) {}
    const QString key;
    std::unique_ptr<EchoTotals> totals;
    HistoryTree::ToolTipText toolTip;

    // The line's text is kept as it came, rather than stored as item data.
    QVariant data(int column, int role) const override {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) return text_;
        if (role == Qt::ToolTipRole && column == 0 && toolTip) return toolTip();
        // The tooltip reaches only a mouse: the totals are also the node's
        // description for a screen reader, and what Copy Totals copies.
        if ((role == kTotalsRole || role == Qt::AccessibleDescriptionRole) && column == 0 && totals)
            return totals->text();
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override {
        if (column != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
            return QTreeWidgetItem::setData(column, role, value);
        text_ = value.toString();
        emitDataChanged();
    }

private:
    QString text_;
};

// The flag spares the view from asking a line for children it cannot have.
void setNeverHasChildren(QTreeWidgetItem* item, bool never) {
    const Qt::ItemFlags flags = item->flags();
    if (bool(flags & Qt::ItemNeverHasChildren) != never) item->setFlags(flags ^ Qt::ItemNeverHasChildren);
}

// The rows that `item` takes in the view: itself and its open descendants.
int shownRows(const QTreeWidgetItem* item) {
    int rows = 1;
    if (item->isExpanded())
        for (int i = 0; i < item->childCount(); ++i) rows += shownRows(item->child(i));
    return rows;
}

// The row of a top-level `item` among all the rows the view shows.
int shownRowOf(const QTreeWidget* view, const QTreeWidgetItem* item) {
    int row = 0;
    for (int i = 0, end = view->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)); i < end; ++i)
        row += shownRows(view->topLevelItem(i));
    return row;
}
}  // namespace

QtHistoryTree::QtHistoryTree(QTreeWidget* view) : view_(view) {
    view_->setColumnCount(1);
    view_->setHeaderHidden(true);
    // All rows have one line of text; this keeps the view's layout cheap in a long history.
    view_->setUniformRowHeights(true);
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    followNewestRow(view_);
    describeTimer_.setSingleShot(true);
    QObject::connect(&describeTimer_, &QTimer::timeout, view_, [this] { describeGrown(); });
}

QString QtHistoryTree::keyOf(const QTreeWidgetItem* item) {
    return item->type() == NodeType ? static_cast<const Node*>(item)->key : QString();
}

bool QtHistoryTree::addTopLevel(const QString& key, const QString& text) {
    const qsizetype before = index_.size();
    QTreeWidgetItem*& slot = index_[key];  // one lookup finds the key or makes its entry
    if (index_.size() == before) return false;
    auto* item = new Node(key, text);
    slot = item;
    // Only the latest target shows its lines as they arrive; the older
    // branches stay closed until the user opens them. Open branches make
    // every change of the tree relayout all their lines.
    if (open_) open_->setExpanded(false);
    view_->addTopLevelItem(item);
    item->setExpanded(true);
    open_ = item;
    return true;
}

QTreeWidgetItem* QtHistoryTree::addLine(const QString& parentKey, const QString& key, const QString& text) {
    QTreeWidgetItem* parent = index_.value(parentKey);
    if (!parent) return nullptr;
    const qsizetype before = index_.size();
    QTreeWidgetItem*& slot = index_[key];
    if (index_.size() == before) return nullptr;  // the key is taken
    auto* line = new Node(key, text);
    slot = line;
    setNeverHasChildren(line, true);
    // A line whose key a typed target key repeats can become a parent itself.
    setNeverHasChildren(parent, false);
    parent->addChild(line);
    return parent;
}

bool QtHistoryTree::addChild(const QString& parentKey, const QString& key, const QString& text) {
    return addLine(parentKey, key, text) != nullptr;
}

bool QtHistoryTree::addEchoLine(const QString& parentKey, const QString& key, const QString& text,
                                const EchoLine& line) {
    auto* parent = static_cast<Node*>(addLine(parentKey, key, text));  // every item is a Node
    if (!parent) return false;
    if (!parent->totals) {
        parent->totals = std::make_unique<EchoTotals>();
        // The text is made from the running sums whenever it is asked for,
        // so it is current at every line and costs nothing per line.
        parent->toolTip = [totals = parent->totals.get()] { return totals->text(); };
    }
    parent->totals->add(line);
    describeLater(parent);
    return true;
}

void QtHistoryTree::describeLater(QTreeWidgetItem* target) {
    if (!QAccessible::isActive()) return;
    if (grown_ && grown_ != target) describeGrown();
    grown_ = target;
    describeTries_ = 0;
    if (!describeTimer_.isActive()) describeTimer_.start(kFrameMs);
}

void QtHistoryTree::describeGrown() {
    QTreeWidgetItem* target = std::exchange(grown_, nullptr);
    if (!target || target->parent() || !view_->isVisible() || !QAccessible::isActive()) return;
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(view_);
    QAccessibleTableInterface* table = tree ? tree->tableInterface() : nullptr;
    const int row = shownRowOf(view_, target);
    QAccessibleInterface* cell = table && row < table->rowCount() ? table->cellAt(row, 0) : nullptr;
    // Until the view has laid out its new rows, the row may name another
    // node: a few frames later it has.
    if (!cell || cell->text(QAccessible::Name) != target->text(0)) {
        if (++describeTries_ > 3) return;
        grown_ = target;
        describeTimer_.start(kFrameMs);
        return;
    }
    QAccessibleEvent changed(cell, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

bool QtHistoryTree::setToolTip(const QString& key, ToolTipText text) {
    auto* node = static_cast<Node*>(index_.value(key));  // every item is a Node
    if (!node) return false;
    node->toolTip = std::move(text);
    return true;
}

void QtHistoryTree::dropKeys(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) dropKeys(item->child(i));
    if (item == open_) open_ = nullptr;
    if (item == grown_) grown_ = nullptr;
    index_.remove(keyOf(item));
}

void QtHistoryTree::remove(const QString& key) {
    QTreeWidgetItem* item = index_.value(key);
    if (!item) return;
    dropKeys(item);
    delete item;  // takes its children along and leaves the view
}

void QtHistoryTree::clear() {
    view_->clear();
    index_.clear();
    open_ = nullptr;
    grown_ = nullptr;
}

}  // namespace ps
