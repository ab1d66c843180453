/*
 * Reads and drives real Qt widgets for tests. Counting or indexing top-level rows first delivers
 * the due frame, so rows still waiting for it are in the model when it is asked; the row and cell
 * helpers get this by going through topLevel, while text reads an index as it stands. Waiting
 * spins the event loop, and the box closer works from a timer inside whichever loop is running.
 */
#include "UiTest.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <QTreeView>

#include "platform/qt/FrameClock.h"

namespace ps::test {

bool waitFor(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

void frame() { FrameClock::instance().deliver(); }

int topLevelCount(const QTreeView* view) {
    frame();
    return view->model()->rowCount();
}

QModelIndex topLevel(const QTreeView* view, int row) {
    frame();
    return view->model()->index(row, 0);
}

QString text(const QModelIndex& index, int column) { return index.siblingAtColumn(column).data().toString(); }

QStringList rowCells(const QTreeView* view, int row, int columns) {
    QStringList out;
    const QModelIndex at = topLevel(view, row);
    for (int c = 0; c < columns; ++c) out << text(at, c);
    return out;
}

bool cellIsWhole(const QTreeView* view, int row, int column) {
    QTextLayout layout(text(topLevel(view, row), column), view->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A width no text reaches keeps it all on one line, so naturalTextWidth is that of the whole
    // text.
    line.setLineWidth(1e6);
    layout.endLayout();
    // With a style margin of 2 this gives 3 a side, so a 100-pixel column holds 94 pixels of text.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return line.naturalTextWidth() <= view->header()->sectionSize(column) - 2 * margin;
}

bool repainted(QWidget* window) {
    bool painted = false;
    // The flag is set only from the event loop, so the wait ends with a repaint made after pending
    // events had a turn.
    QTimer::singleShot(0, [&] { painted = true; });
    return waitFor([&] {
        window->repaint();
        return painted;
    });
}

BoxCloser::BoxCloser() {
    // Interval 0 fires on each pass of the loop, including the nested loop of a modal box that
    // blocks its caller.
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            texts << box->text();
            captions << box->windowTitle();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->accept();
        }
    });
    timer_.start();
}

BoxCloser::~BoxCloser() { timer_.stop(); }

}  // namespace ps::test
