#include "mainwindow/HistoryModel.h"

#include <algorithm>

namespace ps {

// A node's extras (a target's totals, a tooltip) are rare: they sit apart.
struct HistoryModel::Node {
    QString key;
    QString text;
    Node* parent = nullptr;
    int row = 0;    // its position among its parent's children
    int shown = 0;  // the children that views know of: the first ones
    std::vector<std::unique_ptr<Node>> children;
    struct Extras {
        std::unique_ptr<EchoTotals> totals;
        HistoryTree::ToolTipText toolTip;
    };
    std::unique_ptr<Extras> extras;

    Extras& extra() {
        if (!extras) extras = std::make_unique<Extras>();
        return *extras;
    }
};

HistoryModel::HistoryModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {}

HistoryModel::~HistoryModel() = default;

bool HistoryModel::known(const Node* node) const {
    // A node is known to the views when every parent up to the root shows it.
    for (; node != root_.get(); node = node->parent)
        if (node->row >= node->parent->shown) return false;
    return true;
}

HistoryModel::Node* HistoryModel::add(Node* parent, const QString& key, const QString& text, bool& first) {
    if (!parent) parent = root_.get();
    const qsizetype before = index_.size();
    Node*& slot = index_[key];  // one lookup finds the key or makes its entry
    if (index_.size() == before) return nullptr;
    first = grown_.empty();
    auto node = std::make_unique<Node>();
    node->key = key;
    if (text != lastText_) lastText_ = text;
    node->text = lastText_;
    node->parent = parent;
    node->row = int(parent->children.size());
    slot = node.get();
    // Only a parent that the views know of is told of its new children; the
    // children of a node that they do not know yet come with it.
    if (parent->shown == node->row && known(parent)) grown_.push_back(parent);
    parent->children.push_back(std::move(node));
    if (index_.size() == 1) emit firstStored();
    return slot;
}

void HistoryModel::dropKeys(Node* node) {
    for (const auto& c : node->children) dropKeys(c.get());
    std::erase(grown_, node);
    index_.remove(node->key);
}

void HistoryModel::renumber(Node* parent, int from) {
    for (int i = from; i < int(parent->children.size()); ++i) parent->children[std::size_t(i)]->row = i;
}

void HistoryModel::remove(Node* node) {
    Node* parent = node->parent;
    const int row = node->row;
    const bool shown = known(node);
    if (shown) beginRemoveRows(indexOf(parent), row, row);
    dropKeys(node);
    parent->children.erase(parent->children.begin() + row);
    renumber(parent, row);
    if (shown) {
        --parent->shown;
        endRemoveRows();
    }
    if (parent->shown == int(parent->children.size())) std::erase(grown_, parent);
}

void HistoryModel::clear() {
    beginResetModel();
    root_ = std::make_unique<Node>();
    index_.clear();
    grown_.clear();
    lastText_.clear();
    endResetModel();
}

namespace {
// A node that comes to the views brings all its descendants.
void showAll(HistoryModel::Node* node);
}  // namespace

bool HistoryModel::announce() {
    std::vector<Node*> grown;
    grown.swap(grown_);
    const bool any = !grown.empty();
    for (Node* parent : grown) {
        const int first = parent->shown;
        const int last = int(parent->children.size()) - 1;
        if (last < first) continue;
        beginInsertRows(indexOf(parent), first, last);
        for (int i = first; i <= last; ++i) showAll(parent->children[std::size_t(i)].get());
        parent->shown = last + 1;
        endInsertRows();
    }
    return any;
}

namespace {
void showAll(HistoryModel::Node* node) {
    node->shown = int(node->children.size());
    for (const auto& c : node->children) showAll(c.get());
}
}  // namespace

int HistoryModel::childCount(const Node* parent) const {
    return int((parent ? parent : root_.get())->children.size());
}

const HistoryModel::Node* HistoryModel::child(const Node* parent, int row) const {
    return (parent ? parent : root_.get())->children[std::size_t(row)].get();
}

const QString& HistoryModel::text(const Node* node) { return node->text; }

const QString& HistoryModel::key(const Node* node) { return node->key; }

void HistoryModel::setToolTip(Node* node, HistoryTree::ToolTipText text) { node->extra().toolTip = std::move(text); }

QString HistoryModel::branchTotals(const Node* node) {
    for (int up = 0; node && up < 2; ++up, node = node->parent)
        if (node->extras && node->extras->totals) return node->extras->totals->text();
    return {};
}

EchoTotals& HistoryModel::totals(Node* node) {
    Node::Extras& e = node->extra();
    if (!e.totals) {
        e.totals = std::make_unique<EchoTotals>();
        // The text is made from the running sums whenever it is asked for,
        // so it is current at every line and costs nothing per line.
        e.toolTip = [totals = e.totals.get()] { return totals->text(); };
    }
    return *e.totals;
}

QModelIndex HistoryModel::indexOf(const Node* node) const {
    if (!node || node == root_.get() || !known(node)) return {};
    return createIndex(node->row, 0, const_cast<Node*>(node));
}

HistoryModel::Node* HistoryModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex HistoryModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* p = nodeOf(parent);
    if (column != 0 || row < 0 || row >= p->shown) return {};
    return createIndex(row, 0, p->children[std::size_t(row)].get());
}

QModelIndex HistoryModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) return {};
    return indexOf(static_cast<const Node*>(child.internalPointer())->parent);
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return nodeOf(parent)->shown;
}

int HistoryModel::columnCount(const QModelIndex&) const { return 1; }

bool HistoryModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const Node* n = nodeOf(index);
    if (role == Qt::DisplayRole || role == Qt::EditRole) return n->text;
    // Tooltips and totals are built when asked.
    if (role == Qt::ToolTipRole && n->extras && n->extras->toolTip) return n->extras->toolTip();
    // The tooltip reaches only a mouse: the totals are also the target's
    // description for a screen reader; Copy Totals takes them from branchTotals.
    if (role == Qt::AccessibleDescriptionRole && n->extras && n->extras->totals)
        return n->extras->totals->text();
    return {};
}

Qt::ItemFlags HistoryModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // The flag spares the view from asking a line for children it cannot have;
    // a line whose key a typed target key repeats can become a parent itself.
    // A target is never flagged: it opens before its first line arrives.
    const Node* n = nodeOf(index);
    if (n->parent != root_.get() && n->children.empty()) f |= Qt::ItemNeverHasChildren;
    return f;
}

}  // namespace ps
