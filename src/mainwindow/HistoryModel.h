#pragma once
// The history tree's model: keyed nodes, each with its line of text, its
// children and, for a ping's target, the totals of its request lines. A node
// is stored when it is added; the views learn of the nodes added since the
// last frame at the frame, one insertion per parent.
#include "results/HistoryTree.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

namespace ps {

class HistoryModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Node;

    explicit HistoryModel(QObject* parent = nullptr);
    ~HistoryModel() override;

    int count() const { return int(index_.size()); }
    bool contains(const QString& key) const { return index_.contains(key); }
    Node* node(const QString& key) const { return index_.value(key); }
    // Appends a node under `parent` (null: the top level); null when the key
    // is taken. True in `first` when it is the first node since the last frame.
    Node* add(Node* parent, const QString& key, const QString& text, bool& first);
    void remove(Node* node);
    void clear();
    // Tells the views of the nodes stored since the last call; false when there were none.
    bool announce();

    // The stored nodes, shown or not yet.
    int childCount(const Node* parent) const;
    const Node* child(const Node* parent, int row) const;
    static const QString& text(const Node* node);
    static const QString& key(const Node* node);
    static void setToolTip(Node* node, HistoryTree::ToolTipText text);
    // The totals of a target's request lines, made at the first one.
    static EchoTotals& totals(Node* node);
    // The totals text of the ping branch that `node` is the target or a line
    // of; empty elsewhere.
    static QString branchTotals(const Node* node);
    // The node at a valid index of the views.
    const Node* nodeAt(const QModelIndex& index) const { return nodeOf(index); }
    // The node's index for the views; invalid when they do not know it yet.
    QModelIndex indexOf(const Node* node) const;

signals:
    // The tree had no node and has one now.
    void firstStored();

public:
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    Node* nodeOf(const QModelIndex& index) const;
    void dropKeys(Node* node);
    void renumber(Node* parent, int from);
    bool known(const Node* node) const;

    std::unique_ptr<Node> root_;
    QHash<QString, Node*> index_;
    // Parents that views know of and that got children since the last frame.
    std::vector<Node*> grown_;
    QString lastText_;  // the lines of a run mostly repeat: one copy of the text
};

}  // namespace ps
