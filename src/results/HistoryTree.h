#pragma once
#include "results/EchoTotals.h"

#include <QString>
#include <functional>

namespace ps {

// The history tree with keyed nodes. Keys are unique in the whole tree and
// compared exactly; finding one must not depend on the number of nodes.
class HistoryTree {
public:
    // A line's tooltip, built each time it is asked for.
    using ToolTipText = std::function<QString()>;

    virtual ~HistoryTree() = default;
    // Nodes of all levels.
    virtual int count() const = 0;
    virtual bool contains(const QString& key) const = 0;
    // Removes the node with `key` together with all its descendants.
    virtual void remove(const QString& key) = 0;
    // Appends a node at the end of the top level; false when the key is taken.
    virtual bool addTopLevel(const QString& key, const QString& text) = 0;
    // Appends a node as the last child of `parentKey`; false when the key is
    // taken or the parent does not exist.
    virtual bool addChild(const QString& parentKey, const QString& key, const QString& text) = 0;
    // As addChild, for a ping's request line: the line also counts in the
    // totals that its parent shows. Totals belong to the parent node and go
    // with it.
    virtual bool addEchoLine(const QString& parentKey, const QString& key, const QString& text,
                             const EchoLine& line) = 0;
    // Gives the node with `key` the tooltip `text`, in place of any before;
    // it goes with the node. False when there is no such node.
    virtual bool setToolTip(const QString& key, ToolTipText text) = 0;
    virtual void clear() = 0;
};

}  // namespace ps
