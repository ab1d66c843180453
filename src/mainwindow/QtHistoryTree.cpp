#include "mainwindow/QtHistoryTree.h"

#include "mainwindow/HistoryModel.h"
#include "mainwindow/ResultViews.h"
#include "platform/qt/FrameClock.h"

#include <QScopeGuard>
#include <QTreeView>

namespace ps {

QtHistoryTree::QtHistoryTree(QTreeView* view) : view_(view), model_(new HistoryModel(view)) {
    view_->setModel(model_);
    view_->setHeaderHidden(true);
    // All rows have one line of text; this keeps the view's layout cheap in a long history.
    view_->setUniformRowHeights(true);
    view_->setRootIsDecorated(false);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    followNewestRow(view_);
    showRowsAtFrames(view_, this, [this] { showPending(); });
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
    if (line) HistoryModel::totals(parent).add(*line);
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
}

}  // namespace ps
