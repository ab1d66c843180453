#include "platform/qt/PacedYield.h"
#include "platform/qt/FrameClock.h"
#include "UiTest.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWidget>
#include <gtest/gtest.h>

using ps::FrameClock;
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

// A view that counts its layouts, and those that its timers made.
class LayoutCounter : public QTreeWidget {
public:
    int layouts = 0;
    int byTimer = 0;
    void doItemsLayout() override {
        ++layouts;
        QTreeWidget::doItemsLayout();
    }

protected:
    void timerEvent(QTimerEvent* e) override {
        const int before = layouts;
        QTreeWidget::timerEvent(e);
        byTimer += layouts - before;
    }
};

// The frame clock on a clock of the test's, for as long as it lives.
struct FakeClock {
    qint64 ms = 0;
    FakeClock() {
        FrameClock::instance().deliver();  // none pending from before
        FrameClock::instance().setClock([this] { return ms; });
    }
    ~FakeClock() { FrameClock::instance().setClock(nullptr); }
};

void showAndWait(QWidget& w) {
    w.resize(200, 100);
    w.show();
    ASSERT_TRUE(waitFor([&] { return w.isVisible(); }));
}

}  // namespace

// A frame comes at the first yield at or after its interval from the first
// request since the last frame, however many requests came in between.
TEST(PacedYield, AFrameComesAtTheYieldWhenItIsDue) {
    PacedYield yield;
    FakeClock clock;
    QObject owner;
    std::vector<qint64> frames;
    FrameClock::instance().subscribe(&owner, [&] { frames.push_back(clock.ms); });
    for (clock.ms = 0; clock.ms < 100; ++clock.ms) {
        if (clock.ms % 40 < 20) FrameClock::instance().request();  // rows for 20 ms, then none for 20
        yield.processEvents();
    }
    const qint64 interval = FrameClock::kIntervalMs;
        // The request at the frame's own time starts the next interval after it.
    EXPECT_EQ(frames, (std::vector<qint64>{interval, 2 * interval + 1, 40 + interval, 40 + 2 * interval + 1,
                                           80 + interval}));
}

TEST(PacedYield, OtherWidgetsPaintAtTheYieldThatHandlesTheirUpdate) {
    PacedYield yield;
    FakeClock clock;
    QTreeWidget paced;
    FrameClock::instance().pace(&paced);
    Counter w;
    showAndWait(w);
    ASSERT_TRUE(waitFor([&] { return w.paints > 0; }));
    FrameClock::instance().request();  // a frame is pending all along
    for (int i = 1; i <= 50; ++i) {
        w.value = i;
        w.update();
        yield.processEvents();
        ASSERT_EQ(w.shown, i);
    }
}

TEST(PacedYield, EventsAreProcessedAtEveryYield) {
    PacedYield yield;
    FakeClock clock;
    FrameClock::instance().request();
    Counter w;
    w.show();
    int delivered = 0;
    for (int i = 1; i <= 50; ++i) {
        QMetaObject::invokeMethod(&w, [&] { ++delivered; }, Qt::QueuedConnection);
        yield.processEvents();
        ASSERT_EQ(delivered, i);
    }
}

// A paced view's deferred-layout timer waits during the yields for the
// pending frame, while an unpaced view's fires at the yield. Both views paint
// nothing here: a repaint, which is not held, would lay them out itself.
TEST(PacedYield, APacedViewsLayoutTimerWaitsForTheFrame) {
    PacedYield yield;
    FakeClock clock;
    LayoutCounter paced, plain;
    FrameClock::instance().pace(&paced);
    for (QTreeWidget* view : {&paced, &plain}) {
        showAndWait(*view);
        view->addTopLevelItem(new QTreeWidgetItem(QStringList{"row"}));
        view->setUpdatesEnabled(false);
    }
    yield.processEvents();
    paced.byTimer = plain.byTimer = 0;
    FrameClock::instance().request();
    for (int i = 0; i < 100; ++i) {
        for (QTreeWidget* view : {&paced, &plain}) {
            view->addTopLevelItem(new QTreeWidgetItem(QStringList{"row"}));
        }
        yield.processEvents();
    }
    EXPECT_GE(plain.byTimer, 90) << "the plain view's timer fired at the yields";
    EXPECT_EQ(paced.byTimer, 0) << "the paced view's timer waited";
    paced.byTimer = 0;
    clock.ms = FrameClock::kIntervalMs;
    yield.processEvents();  // the frame
    yield.processEvents();  // the layout it let go
    EXPECT_EQ(paced.byTimer, 1);
}

// Without a pending frame nothing waits, and outside a yield nothing at all.
TEST(PacedYield, WithoutAFrameOrOutsideAYieldNothingWaits) {
    PacedYield yield;
    FakeClock clock;
    QTreeWidget view;
    FrameClock::instance().pace(&view);
    showAndWait(view);
    for (int i = 0; i < 100; ++i) {
        view.addTopLevelItem(new QTreeWidgetItem(QStringList{"row"}));
        yield.processEvents();
    }
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
    view.clear();
    FrameClock::instance().request();
    for (int i = 0; i < 100; ++i) view.addTopLevelItem(new QTreeWidgetItem(QStringList{"row"}));
    EXPECT_TRUE(waitFor([&] { return view.verticalScrollBar()->maximum() > 0; }));
}

TEST(PacedYield, NothingWaitsWhileAModalBoxIsOpen) {
    PacedYield yield;
    FakeClock clock;
    QTreeWidget view;
    FrameClock::instance().pace(&view);
    showAndWait(view);
    QDialog box;
    box.setModal(true);
    box.show();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == &box; }));
    FrameClock::instance().request();
    for (int i = 0; i < 100; ++i) {
        view.addTopLevelItem(new QTreeWidgetItem(QStringList{"row"}));
        yield.processEvents();
    }
    EXPECT_TRUE(waitFor([&] { return view.verticalScrollBar()->maximum() > 0; }));
}

TEST(PacedYield, ClicksAndKeysAreHandledAtTheYield) {
    PacedYield yield;
    FakeClock clock;
    FrameClock::instance().request();
    QPushButton cancel(QStringLiteral("Cancel"));
    cancel.resize(80, 30);
    cancel.show();
    ASSERT_TRUE(waitFor([&] { return cancel.isVisible(); }));
    int clicks = 0;
    QObject::connect(&cancel, &QPushButton::clicked, [&] { ++clicks; });
    const QPointF at(10, 10);
    for (int i = 1; i <= 5; ++i) {
        cancel.update();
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
