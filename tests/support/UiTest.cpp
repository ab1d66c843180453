/*
 * Lets widget tests wait for a condition, measure a cell and answer message boxes while Qt's event
 * loop runs. The repaint wait builds on the general one, and the box closer works from a timer, so
 * it acts only while some loop is running, a box's own included.
 */
#include "UiTest.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QStyle>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidget>

namespace ps::test {

bool waitFor(const std::function<bool()>& done, int timeoutMs) { return QTest::qWaitFor(done, timeoutMs); }

bool cellIsWhole(const QTreeWidget* view, int row, int column) {
    QTextLayout layout(view->topLevelItem(row)->text(column), view->font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Wide enough that nothing wraps, so the natural width covers the whole text.
    line.setLineWidth(1e6);
    layout.endLayout();
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return line.naturalTextWidth() <= view->header()->sectionSize(column) - 2 * margin;
}

bool repainted(QWidget* window) {
    bool painted = false;
    // Fires from the event loop, so the final repaint follows at least one turn of it.
    QTimer::singleShot(0, [&] { painted = true; });
    return waitFor([&] {
        window->repaint();
        return painted;
    });
}

BoxCloser::BoxCloser() {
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
