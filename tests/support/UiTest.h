#pragma once
// Helpers for tests that drive real widgets.
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QTreeView;
#include <QModelIndex>

namespace ps::test {

// Runs the event loop until `done` holds, for at most `timeoutMs`; says
// whether it held. Use as ASSERT_TRUE(waitFor([&] { return ...; })) rather
// than QTRY_*: those log a Qt Test failure gtest never sees and then return
// from the test, which passes.
[[nodiscard]] bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// Whether the cell of a top-level row shows its whole text, as an item view
// lays it out: in the column's width less a margin on either side, cut when
// the text's natural width is more.
bool cellIsWhole(const QTreeView* view, int row, int column);
// Brings the frame that is due now: the result views show every row added.
void frame();
// What a result view shows, after the frame: its top-level rows, a row's
// index, a cell's text, the children of a node.
int topLevelCount(const QTreeView* view);
QModelIndex topLevel(const QTreeView* view, int row);
QString text(const QModelIndex& index, int column = 0);
QStringList rowCells(const QTreeView* view, int row, int columns = 5);
// Runs the event loop until the window has painted again (the result list
// fits its columns then).
[[nodiscard]] bool repainted(QWidget* window);

// Finds the child of `root` with this objectName; fails the test when missing.
template <typename T>
T* child(QWidget* root, const QString& name) {
    T* w = root->findChild<T*>(name);
    if (!w) throw std::runtime_error(("no control " + name).toStdString());
    return w;
}

// Answers every modal message box that opens from now on with OK and
// records its text, until destroyed.
class BoxCloser {
public:
    BoxCloser();
    ~BoxCloser();
    QStringList texts;
    QStringList captions;

private:
    QTimer timer_;
};

}  // namespace ps::test
