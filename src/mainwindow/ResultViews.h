#pragma once
// What the result list and the history tree offer beyond showing results:
// following the newest row, and a context menu that copies the rows as text
// or saves them to a file.
#include "mainwindow/HistoryModel.h"

#include <QObject>
#include <QString>
#include <functional>

class QAbstractItemView;
class QAction;
class QMenu;
class QPoint;
class QTreeView;
class QWidget;

namespace ps {

class ResultListModel;

// Keeps the newest row in sight while the view rests at its end; a user who
// scrolled up to read stays where he is. It acts when the view lays out its
// rows, which happens with its repaint, not at every added row.
void followNewestRow(QAbstractItemView* view);

// The view shows rows that its model stores at the frames: `show` tells the
// view of the rows stored since the last one. It runs at each frame, and
// before the user's keys, clicks, wheel or context menu reach the view, so
// that they act on every row. The view's layout is paced to the frames.
void showRowsAtFrames(QAbstractItemView* view, QObject* owner, std::function<void()> show);

// Lays the view out now if it waits for a layout, as its repaint would first.
void layOutNow(QAbstractItemView* view);

// Asks for the file to save to; an empty name when the user cancelled.
using SaveDialog = std::function<QString(QWidget* parent, const QString& suggestedName, const QString& filter)>;
// The file dialog, which asks before it replaces a file.
QString askSaveFileName(QWidget* parent, const QString& suggestedName, const QString& filter);

class ResultsMenu final : public QObject {
public:
    enum class Kind {
        List,  // rows of cells: tab-separated text, CSV file
        Tree,  // nodes: indented text, also in the file
    };
    // `view` shows one of the two models; the texts come from the model's
    // store, so they hold every row, shown yet or not. `dialog` is read when
    // Save As is chosen, so it can be replaced later. The owner destroys the
    // menu before the view.
    ResultsMenu(QTreeView* view, Kind kind, const SaveDialog& dialog,
                std::function<void(const QString&)> showBox);

    QMenu* menu() const { return menu_; }
    QAction* copyAction() const { return copy_; }
    QAction* copyAllAction() const { return copyAll_; }
    // The tree's "Copy Totals"; null for the list.
    QAction* copyTotalsAction() const { return copyTotals_; }
    QAction* saveAction() const { return save_; }
    // The tree's "Show Round Trips", set by addBranchEntry; null before.
    QAction* branchAction() const { return branch_; }
    // A tree entry after Copy Totals for the branch of the selected node:
    // enabled when `available` says so of the branch's target key; `run`
    // gets the key and the target node's text.
    void addBranchEntry(const QString& text, std::function<bool(const QString& targetKey)> available,
                        std::function<void(const QString& targetKey, const QString& targetText)> run);
    // True while Save As runs its dialog or its failure box: a modal loop of
    // the window is on the stack, so the window must not be destroyed.
    bool saving() const { return saving_ > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void showAt(const QPoint& viewportPos);
    QString selectionText() const;
    QString allText() const;
    // The totals of the selected ping target, or of the target of the selected line.
    QString totalsText() const;
    // The target node of the selected node's branch; null when none is selected.
    const HistoryModel::Node* selectedTarget() const;
    QByteArray fileContents() const;
    void saveAs();

    QTreeView* view_;
    Kind kind_;
    const ResultListModel* rows_ = nullptr;  // for a list
    const HistoryModel* nodes_ = nullptr;    // for a tree
    const SaveDialog& dialog_;
    std::function<void(const QString&)> showBox_;
    QMenu* menu_;
    QAction* copy_;
    QAction* copyAll_;
    QAction* copyTotals_ = nullptr;
    QAction* save_;
    QAction* branch_ = nullptr;
    std::function<bool(const QString&)> branchAvailable_;
    int saving_ = 0;
};

}  // namespace ps
