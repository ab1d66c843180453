#include "mainwindow/QtHistoryTree.h"

#include "mainwindow/ResultViews.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>

namespace ps {

namespace {
constexpr int KeyRole = Qt::UserRole;

// A node of the tree. A target's node also keeps the totals of the request
// lines under it, so they go when the branch goes. A tooltip given with
// setToolTip is built when the view asks for it, and not before.
class Node final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    std::unique_ptr<EchoTotals> totals;
    HistoryTree::ToolTipText toolTip;

    QVariant data(int column, int role) const override {
        if (role == Qt::ToolTipRole && column == 0 && toolTip) return toolTip();
        return QTreeWidgetItem::data(column, role);
    }
};
}  // namespace

QtHistoryTree::QtHistoryTree(QTreeWidget* view) : view_(view) {
    view_->setColumnCount(1);
    view_->setHeaderHidden(true);
    // All rows have one line of text; this keeps the view's layout cheap in a long history.
    view_->setUniformRowHeights(true);
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    followNewestRow(view_);
}

QString QtHistoryTree::keyOf(const QTreeWidgetItem* item) { return item->data(0, KeyRole).toString(); }

QTreeWidgetItem* QtHistoryTree::make(const QString& key, const QString& text) {
    auto* item = new Node(QStringList{text});
    item->setData(0, KeyRole, key);
    index_.insert(key, item);
    return item;
}

bool QtHistoryTree::addTopLevel(const QString& key, const QString& text) {
    if (index_.contains(key)) return false;
    QTreeWidgetItem* item = make(key, text);
    // Only the latest target shows its lines as they arrive; the older
    // branches stay closed until the user opens them. Open branches make
    // every change of the tree relayout all their lines.
    if (open_) open_->setExpanded(false);
    view_->addTopLevelItem(item);
    item->setExpanded(true);
    open_ = item;
    return true;
}

bool QtHistoryTree::addChild(const QString& parentKey, const QString& key, const QString& text) {
    if (index_.contains(key)) return false;
    QTreeWidgetItem* parent = index_.value(parentKey);
    if (!parent) return false;
    parent->addChild(make(key, text));
    return true;
}

bool QtHistoryTree::addEchoLine(const QString& parentKey, const QString& key, const QString& text,
                                const EchoLine& line) {
    if (!addChild(parentKey, key, text)) return false;
    auto* parent = static_cast<Node*>(index_.value(parentKey));  // every item is made by make()
    if (!parent->totals) parent->totals = std::make_unique<EchoTotals>();
    parent->totals->add(line);
    // Kept as the item's tooltip at once, so the totals are there when asked
    // for, whoever asks.
    parent->setToolTip(0, parent->totals->text());
    return true;
}

bool QtHistoryTree::setToolTip(const QString& key, ToolTipText text) {
    auto* node = static_cast<Node*>(index_.value(key));  // every item is made by make()
    if (!node) return false;
    node->toolTip = std::move(text);
    return true;
}

void QtHistoryTree::dropKeys(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) dropKeys(item->child(i));
    if (item == open_) open_ = nullptr;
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
}

}  // namespace ps
