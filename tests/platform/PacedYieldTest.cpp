/*
 * Runs busy loops that call PacedYield::processEvents() and checks which events get through:
 * repaints are held to the frame rate, while queued calls, clicks and keys arrive at each yield.
 * The constructor argument is the frame length in milliseconds, and each test picks it for its
 * purpose: 1 or 16 lets frames come due during the run, 100000 outlasts the test. Outside a yield,
 * or with a modal dialog open, repaints must arrive in spite of such a long frame. Tests first
 * wait until their window has been painted or is visible where its start-up events would blur the
 * result.
 */
#include "platform/qt/PacedYield.h"
#include "UiTest.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

using ps::PacedYield;
using ps::test::waitFor;

namespace {

// Counts its paints and remembers the value shown by the last one.
class Counter : public QWidget {
public:
    int value = 0;
    // Starts at -1, which no test sets as a value, so a match proves that a paint took place.
    int shown = -1;
    int paints = 0;

protected:
    // Reads the value at paint time, not at update(), so several updates merged into one paint
    // show the latest state.
    void paintEvent(QPaintEvent*) override {
        ++paints;
        shown = value;
    }
};

}  // namespace

TEST(PacedYield, RepaintsAtMostOncePerFrameAndPaintsTheLastStateLater) {
    PacedYield yield(16);
    Counter w;
    w.resize(100, 100);
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.paints > 0; }));
    // Paints caused by show() must not count against the limit below.
    w.paints = 0;

    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 2000; ++i) {
        w.value = i;
        w.update();
        yield.processEvents();
    }
    const qint64 ms = clock.elapsed();
    // A run of 80 ms may paint 80 / 16 + 2 = 7 times. The 2 leaves room for a paint right at the
    // start and for the part of a frame that the integer division drops.
    EXPECT_LE(w.paints, ms / 16 + 2) << ms << " ms";
    // Held back, not lost: the run is over and the window catches up.
    EXPECT_TRUE(waitFor([&] { return w.shown == 2000; })) << "shown " << w.shown;
}

TEST(PacedYield, EventsOtherThanRepaintsAreProcessedAtEveryYield) {
    PacedYield yield(1000);
    Counter w;
    w.show();
    int delivered = 0;
    for (int i = 1; i <= 50; ++i) {
        // A queued call is posted as an event even on the same thread, so the lambda can't run
        // before the yield. The exact count then shows that none is left for a later turn.
        QMetaObject::invokeMethod(&w, [&] { ++delivered; }, Qt::QueuedConnection);
        yield.processEvents();
        ASSERT_EQ(delivered, i);
    }
}

TEST(PacedYield, OutsideAYieldNothingIsHeldBack) {
    PacedYield yield(100000);
    Counter w;
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.paints > 0; }));
    // This yield comes first so that any holding back that outlived it would make the waits below
    // time out.
    yield.processEvents();
    for (int i = 1; i <= 3; ++i) {
        w.value = i;
        w.update();
        ASSERT_TRUE(waitFor([&] { return w.shown == i; })) << "shown " << w.shown << ", set " << i;
    }
}

TEST(PacedYield, NothingIsHeldBackWhileAModalBoxIsOpen) {
    PacedYield yield(100000);
    Counter w;
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.paints > 0; }));
    QDialog box;
    box.setModal(true);
    box.show();
    // Yields start only once Qt reports the dialog as the active modal widget, since that is the
    // state under test.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == &box; }));
    for (int i = 1; i <= 3; ++i) {
        w.value = i;
        w.update();
        yield.processEvents();
        ASSERT_TRUE(waitFor([&] { return w.shown == i; })) << "shown " << w.shown << ", set " << i;
    }
}

TEST(PacedYield, ItemViewsStillLayOutTheirRows) {
    PacedYield yield(16);
    QTreeWidget view;
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.isVisible(); }));
    for (int i = 0; i < 1000; ++i) {
        view.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(i)}));
        yield.processEvents();
    }
    // The scroll range stays 0 until rows are laid out; 1000 of them can't fit into a height of
    // 100 pixels.
    EXPECT_TRUE(waitFor([&] { return view.verticalScrollBar()->maximum() > 0; }));
    EXPECT_TRUE(waitFor([&] { return !view.visualItemRect(view.topLevelItem(0)).isEmpty(); }));
}

// The deferred layouts are held at every yield; the paced repaint is the one
// that lays the rows out, so they show during a run that never leaves its yields.
TEST(PacedYield, ItemViewsShowNewRowsAtTheFrameDuringARun) {
    PacedYield yield(1);
    QTreeWidget view;
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.isVisible(); }));
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    // The loop ends at the first layout that overflows the view. No waitFor is used here, as it
    // would leave the yields and let the layout happen outside them. The limits on rows and time
    // turn a layout that never comes into a failed check instead of a hang.
    while (view.verticalScrollBar()->maximum() == 0 && rows < 100000 && clock.elapsed() < 10000) {
        view.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(rows++)}));
        yield.processEvents();
    }
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0) << rows << " rows in " << clock.elapsed() << " ms";
}

TEST(PacedYield, ClicksAndKeysAreHandledAtTheYieldWhileRepaintsAreHeld) {
    PacedYield yield(100000);
    QPushButton cancel(QStringLiteral("Cancel"));
    cancel.resize(80, 30);
    cancel.show();
    ASSERT_TRUE(waitFor([&] { return cancel.isVisible(); }));
    int clicks = 0;
    QObject::connect(&cancel, &QPushButton::clicked, [&] { ++clicks; });
    const QPointF at(10, 10);
    for (int i = 1; i <= 5; ++i) {
        cancel.update();  // a repaint is pending, and held, at every yield
        // postEvent takes ownership of the heap event and only queues it, so press and release are
        // both handled inside the next yield.
        QCoreApplication::postEvent(&cancel, new QMouseEvent(QEvent::MouseButtonPress, at, cancel.mapToGlobal(at),
                                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        // The buttons argument is the state after the event, hence NoButton once the left one is
        // up.
        QCoreApplication::postEvent(&cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, cancel.mapToGlobal(at),
                                                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        yield.processEvents();
        // Each turn adds one click by mouse and then one by Space: in turn 3 the count is 5 here
        // and 6 after the keys.
        ASSERT_EQ(clicks, 2 * i - 1);
        QCoreApplication::postEvent(&cancel, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
        QCoreApplication::postEvent(&cancel, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
        yield.processEvents();
        ASSERT_EQ(clicks, 2 * i);
    }
}
