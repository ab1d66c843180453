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
    int shown = -1;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        shown = value;
    }
};

// A paint that takes at least `ms` milliseconds, as a view with many rows does.
class SlowCounter : public Counter {
public:
    explicit SlowCounter(int ms) : ms_(ms) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms_) {
        }
        Counter::paintEvent(e);
    }

private:
    int ms_;
};

}  // namespace

// Changes the widget and yields `updates` times; checks that it painted at
// most once per `frameMs` and, once the run is over, shows its last state.
void expectPacedRepaints(PacedYield& yield, Counter& w, int updates, qint64 frameMs) {
    w.resize(100, 100);
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.paints > 0; }));
    w.paints = 0;

    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= updates; ++i) {
        w.value = i;
        w.update();
        yield.processEvents();
    }
    const qint64 ms = clock.elapsed();
    EXPECT_LE(w.paints, ms / frameMs + 2) << ms << " ms";
    // Held back, not lost: the run is over and the window catches up.
    EXPECT_TRUE(waitFor([&] { return w.shown == updates; })) << "shown " << w.shown;
}

TEST(PacedYield, RepaintsAtMostOncePerFrameAndPaintsTheLastStateLater) {
    PacedYield yield(16);
    Counter w;
    expectPacedRepaints(yield, w, 2000, 16);
}

// A paint that costs more than a frame spaces the frames out, in proportion:
// in a long run the views lay out every row at each paint.
TEST(PacedYield, FramesAreSpacedByWhatTheLastPaintCost) {
    PacedYield yield(1, 10);
    SlowCounter w(5);
    // Each paint takes at least 5 ms, so frames come at most every 50 ms.
    expectPacedRepaints(yield, w, 3000, 50);
}

// The heap tidying up after a long run's rows went can make one paint slow;
// the frames after it come as fast as their own paints allow.
TEST(PacedYield, OneSlowFrameDoesNotHoldBackTheNextOnes) {
    PacedYield yield(1, 10);
    SlowCounter slow(100);
    Counter fast;
    for (Counter* w : {static_cast<Counter*>(&slow), &fast}) {
        w->resize(100, 100);
        w->show();
    }
    ASSERT_TRUE(waitFor([&] { return slow.paints > 0 && fast.paints > 0; }));
    // A few quick frames first, then one frame with the slow paint in it.
    for (int i = 0; i < 100000 && fast.paints < 5; ++i) {
        fast.update();
        yield.processEvents();
    }
    ASSERT_GE(fast.paints, 5);
    const int slowPaints = slow.paints;
    for (int i = 0; i < 100000 && slow.paints == slowPaints; ++i) {
        slow.update();
        yield.processEvents();
    }
    ASSERT_GT(slow.paints, slowPaints);

    // Held back by that one frame, the next would come 1 s later (250 ms at
    // most); taken from the quick ones, within milliseconds.
    fast.paints = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10000000 && clock.elapsed() < 120; ++i) {
        fast.update();
        yield.processEvents();
    }
    EXPECT_GE(fast.paints, 2) << "no frame for " << clock.elapsed() << " ms after one slow paint";
}

TEST(PacedYield, EventsOtherThanRepaintsAreProcessedAtEveryYield) {
    PacedYield yield(1000);
    Counter w;
    w.show();
    int delivered = 0;
    for (int i = 1; i <= 50; ++i) {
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
    EXPECT_TRUE(waitFor([&] { return view.verticalScrollBar()->maximum() > 0; }));
    EXPECT_TRUE(waitFor([&] { return !view.visualItemRect(view.topLevelItem(0)).isEmpty(); }));
}

// Adds rows, one per yield, until the view has laid out more than it shows;
// the failure message tells how far a run got without that.
void expectRowsShowDuringARun(int frameMs) {
    PacedYield yield(frameMs);
    QTreeWidget view;
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.isVisible(); }));
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    while (view.verticalScrollBar()->maximum() == 0 && rows < 100000 && clock.elapsed() < 10000) {
        view.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::number(rows++)}));
        yield.processEvents();
    }
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0) << rows << " rows in " << clock.elapsed() << " ms";
}

// The deferred layouts are held at every yield; the paced repaint is the one
// that lays the rows out, so they show during a run that never leaves its yields.
TEST(PacedYield, ItemViewsShowNewRowsAtTheFrameDuringARun) { expectRowsShowDuringARun(1); }

// A layout held between frames comes back by itself when the frame is due:
// nothing else asks the view to repaint during a run.
TEST(PacedYield, AHeldLayoutComesBackAtTheNextFrame) { expectRowsShowDuringARun(20); }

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
        QCoreApplication::postEvent(&cancel, new QMouseEvent(QEvent::MouseButtonPress, at, cancel.mapToGlobal(at),
                                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(&cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, cancel.mapToGlobal(at),
                                                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        yield.processEvents();
        ASSERT_EQ(clicks, 2 * i - 1);
        QCoreApplication::postEvent(&cancel, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
        QCoreApplication::postEvent(&cancel, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
        yield.processEvents();
        ASSERT_EQ(clicks, 2 * i);
    }
}
