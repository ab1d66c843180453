#pragma once
// The history tree over the TreeView1 widget. Keys live in an index of our
// own, so finding, adding and removing a node does not grow with the tree.
#include "results/HistoryTree.h"

#include <QHash>
#include <QString>
#include <QTimer>

class QTreeWidget;
class QTreeWidgetItem;

namespace ps {

class QtHistoryTree final : public HistoryTree {
public:
    explicit QtHistoryTree(QTreeWidget* view);

    int count() const override { return int(index_.size()); }
    bool contains(const QString& key) const override { return index_.contains(key); }
    void remove(const QString& key) override;
    bool addTopLevel(const QString& key, const QString& text) override;
    bool addChild(const QString& parentKey, const QString& key, const QString& text) override;
    bool addEchoLine(const QString& parentKey, const QString& key, const QString& text,
                     const EchoLine& line) override;
    bool setToolTip(const QString& key, ToolTipText text) override;
    void clear() override;

    // The item of `key`, or null.
    QTreeWidgetItem* item(const QString& key) const { return index_.value(key); }
    // The key of an item of this tree.
    static QString keyOf(const QTreeWidgetItem* item);

private:
    void dropKeys(QTreeWidgetItem* item);
    // A screen reader hears that a branch's totals changed, at most once a
    // frame however fast its lines come.
    void describeLater(QTreeWidgetItem* target);
    void describeGrown();
    // Appends a line under `parentKey`; returns the parent, or null when the
    // key is taken or there is no such parent.
    QTreeWidgetItem* addLine(const QString& parentKey, const QString& key, const QString& text);

    QTreeWidget* view_;
    QHash<QString, QTreeWidgetItem*> index_;
    // The one target whose lines are shown: the latest one added.
    QTreeWidgetItem* open_ = nullptr;
    QTreeWidgetItem* grown_ = nullptr;  // whose totals changed since the last frame
    QTimer describeTimer_;
    int describeTries_ = 0;
};

}  // namespace ps
