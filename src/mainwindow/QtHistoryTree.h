#pragma once
// The history tree over the TreeView1 view. Keys live in an index of our
// own, so finding, adding and removing a node does not grow with the tree.
// A node is stored when it is added; the view shows it at the next frame,
// or at once when the user reaches for the tree.
#include "results/HistoryTree.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QTreeView;

namespace ps {

class HistoryModel;

class QtHistoryTree final : public QObject, public HistoryTree {
public:
    explicit QtHistoryTree(QTreeView* view);

    int count() const override;
    bool contains(const QString& key) const override;
    void remove(const QString& key) override;
    bool addTopLevel(const QString& key, const QString& text) override;
    bool addChild(const QString& parentKey, const QString& key, const QString& text) override;
    bool addEchoLine(const QString& parentKey, const QString& key, const QString& text,
                     const EchoLine& line) override;
    bool setToolTip(const QString& key, ToolTipText text) override;
    void clear() override;

    HistoryModel* model() const { return model_; }
    // Shows the nodes stored since the last frame.
    void showPending();

private:
    bool addLine(const QString& parentKey, const QString& key, const QString& text, const EchoLine* line);
    void stored(bool first);
    // A screen reader hears that a branch's totals changed, at most once a
    // frame however fast its lines come.
    void describeLater(const QString& targetKey);
    void describeGrown();

    QTreeView* view_;
    HistoryModel* model_;  // owned by the view
    // The one target whose lines are shown as they come is the latest one
    // added; the view opens it at the frame and closes the one before.
    QString open_;
    QString opened_;
    bool reopen_ = false;  // a target came since the last frame
    QString grown_;        // the target whose totals changed since the last frame
    QTimer describeTimer_;
    int describeTries_ = 0;
};

}  // namespace ps
