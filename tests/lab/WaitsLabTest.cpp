// The window answers while a run waits for the network: a silent echo
// request, a name server that never answers, and the end of the program
// during such a wait. The name-server cases run in a child process entered
// into the lab's network under a name whose resolv.conf names a dead server.
#include "LabWindow.h"
#include "UiTest.h"

#include "Fakes.h"
#include "engine/RunControl.h"
#include "mainwindow/MainWindow.h"
#include "platform/linux/LinuxServices.h"
#include "platform/qt/PacedYield.h"
#include "platform/qt/QtServices.h"
#include "tray/AppLifecycle.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace ps;
using ps::test::waitFor;

using ps::lab::labText;

namespace {

// A 10 ms timer armed before Execute: a frozen window fires it once per
// wait. A loaded machine fires it less often, but never leaves a gap as
// long as a frozen wait does, so the check is the longest gap between the
// wait's own start and end marks.
struct Heartbeat {
    QElapsedTimer clock;
    std::vector<qint64> beats;
    QTimer timer;
    Heartbeat() {
        clock.start();
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { beats.push_back(clock.elapsed()); });
        timer.start();
    }
    qint64 mark() const { return clock.elapsed(); }
    // The longest time from `from` to `to` with no beat.
    qint64 longestGap(qint64 from, qint64 to) const {
        qint64 last = from, gap = 0;
        for (const qint64 t : beats) {
            if (t <= from || t > to) continue;
            gap = std::max(gap, t - last);
            last = t;
        }
        return std::max(gap, to - last);
    }
};

// A wait from `from` to now of at least `minMs`, during which the window
// answered: no gap in its heartbeat of a third of the wait.
void expectAnsweredDuring(const Heartbeat& beat, qint64 from, qint64 minMs) {
    const qint64 to = beat.mark();
    ASSERT_GE(to - from, minMs) << "there was no wait to answer during";
    EXPECT_LT(beat.longestGap(from, to), (to - from) / 3) << "the window froze during the " << to - from << " ms wait";
}

using View = lab::WindowView;

// The program as main() builds it, with one window and an end that only records.
struct Program {
    LinuxServices net;
    QtMessageBoxes boxes;
    PacedYield yield;
    fake::End end;
    RunControl control{lab::realServices(net, boxes, yield, end)};
    MainWindow window{control};
    View view{&window};
    test::BoxCloser closer;

    Program() {
        net.serve([this] { return !control.life().alive(); });
        window.Form_Load();
        window.show();
    }
};

// Runs `fn` once, when `ready` first holds during the run (polled by a timer).
struct During {
    QTimer poll;
    During(std::function<bool()> ready, std::function<void()> fn) {
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [this, ready, fn] {
            if (!ready()) return;
            poll.stop();
            fn();
        });
        poll.start();
    }
};

// This program again, as a child entered into the lab's network under `ns`.
struct ChildRun {
    int status = -1;
    qint64 ms = 0;
    QString output;
};
ChildRun runChild(const QString& ns, const QString& filter) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PS_LAB_CHILD", "1");
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start("ip", {"netns", "exec", ns, QCoreApplication::applicationFilePath(), "--gtest_filter=" + filter});
    ChildRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.ms = clock.elapsed();
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

bool inChild() { return std::getenv("PS_LAB_CHILD") != nullptr; }

#define PS_CHILD_ONLY()                                                              \
    do {                                                                             \
        PS_REQUIRE_LAB();                                                            \
        if (!inChild()) GTEST_SKIP() << "run in a child by the WaitsLab cases";      \
    } while (0)

#define PS_PARENT_ONLY()                                                             \
    do {                                                                             \
        PS_REQUIRE_LAB();                                                            \
        if (inChild()) GTEST_SKIP() << "the child runs only its own cases";          \
    } while (0)

}  // namespace

// ---------------------------------------------------------------- silent echo

TEST(WaitsLab, TraceIntoSilenceAnswersAndStopsOnCancelAfterTheWaitingProbe) {
    PS_PARENT_ONLY();
    Program p;
    const QString silent = labText("LAB_SILENT_ADDR");
    p.view.tab(2);
    p.view.target(false, silent, false);
    Heartbeat beat;
    // Hops 1 and 2 answer at once; the third probe waits 2.7 s for nothing.
    qint64 thirdProbe = -1;
    During cancel([&] { return p.view.rows().size() >= 2; },
                  [&] {
                      thirdProbe = beat.mark();
                      p.view.control<QPushButton>("Command")->click();
                  });
    p.view.execute();
    ASSERT_GE(thirdProbe, 0) << "the third probe was never waited for";
    expectAnsweredDuring(beat, thirdProbe, 2000);
    const auto rows = p.view.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList{"1", "OK", labText("LAB_R2_ADDR")}));
    EXPECT_EQ(rows[1].mid(0, 3), (QStringList{"2", "OK", labText("LAB_R3_ADDR")}));
    EXPECT_EQ(rows[2], (QStringList{"3", "timeout", "?.?.?.?", "<unknown>", "0"}));
    EXPECT_EQ(p.view.tree().mid(3), QStringList{"  Hop # 03 Timeout"});
    EXPECT_TRUE(p.closer.texts.isEmpty());
}

// The tab switch empties the list, the tree and the row counter while the
// request still waits: its row is the first of the emptied list.
TEST(WaitsLab, TabSwitchDuringASilentPingClearsBeforeTheRow) {
    PS_PARENT_ONLY();
    Program p;
    const QString silent = labText("LAB_SILENT_ADDR");
    p.view.tab(1);
    p.view.target(false, silent, false);
    p.view.control<QLineEdit>("txtHost")->setText("quiet");
    p.view.packets(2);
    Heartbeat beat;
    // After the first timeout row, during the second wait.
    During click([&] { return p.view.rows().size() == 1; }, [&] { p.view.tab(2); });
    const qint64 start = beat.mark();
    p.view.execute();
    expectAnsweredDuring(beat, start, 4000);
    const auto rows = p.view.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (QStringList{"1", "timeout", silent, "quiet", "0"}));
    EXPECT_EQ(p.view.tree(), (QStringList{"quiet (" + silent + ")", "  Timeout"}));
}

// ---------------------------------------------------------------- dead name server

TEST(WaitsLab, DeadNameServer) {
    PS_PARENT_ONLY();
    const ChildRun r = runChild(labText("LAB_DEAD_DNS_NS"), "WaitsDeadDns.*");
    EXPECT_EQ(r.status, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains("[  PASSED  ] 2 tests")) << r.output.toStdString();
}

TEST(WaitsDeadDns, ForwardLookupsAnswerMeanwhile) {
    PS_CHILD_ONLY();
    const QString name = labText("LAB_NXDOMAIN_NAME");
    for (const int tab : {1, 2, 3}) {
        SCOPED_TRACE(tab);
        Program p;
        p.view.tab(tab);
        p.view.target(true, name, false);
        Heartbeat beat;
        const qint64 start = beat.mark();
        p.view.execute();
        // The resolver gives up after a second, unless the name server answered after all.
        expectAnsweredDuring(beat, start, 900);
        EXPECT_EQ(p.view.control<QLineEdit>("txtIP")->text(), "?.?.?.?");
        const auto rows = p.view.rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].mid(0, 4), (QStringList{"1", "error", "?.?.?.?", name}));
        const QString line = tab == 3 ? name + " (?.?.?.?)" : name + " (?.?.?.?) Host Not Found";
        EXPECT_EQ(p.view.tree().join('|'), tab == 3 ? line : name + " (?.?.?.?)|  " + line);
        EXPECT_TRUE(p.closer.texts.isEmpty());
    }
}

TEST(WaitsDeadDns, TraceWithHopNamesAnswersAndStopsOnCancel) {
    PS_CHILD_ONLY();
    Program p;
    const QString target = labText("LAB_TARGET_ADDR");
    p.view.tab(2);
    p.view.target(false, target, true);
    Heartbeat beat;
    qint64 firstHop = -1;
    // Cancel once the first hop's own lookup is under way.
    const QString firstHopAddress = labText("LAB_R2_ADDR");
    During cancel([&] {
        return p.control.run().traceTtl == 2 && p.control.run().replyAddress == firstHopAddress;
    },
                  [&] {
                      firstHop = beat.mark();
                      p.view.control<QPushButton>("Command")->click();
                  });
    p.view.execute();
    ASSERT_GE(firstHop, 0) << "the first hop was never waited for";
    expectAnsweredDuring(beat, firstHop, 200);
    const auto rows = p.view.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].mid(0, 4), (QStringList{"1", "OK", labText("LAB_R2_ADDR"), "<no hostname>"}));
    EXPECT_EQ(p.view.control<QLineEdit>("txtHost")->text(), QString());
}

// ---------------------------------------------------------------- stuck name server

// The program's life as main() builds it; the lookup would take ten seconds.
struct Desktop {
    LinuxServices net;
    QtMessageBoxes boxes;
    PacedYield yield;
    ImmediateProcessEnd end;
    RunControl control{lab::realServices(net, boxes, yield, end)};
    AppLifecycle life;

    explicit Desktop(bool tray) : life(control, tray) {
        net.serve([this] { return !control.life().alive(); });
        life.start();
    }
    // Starts a lookup of a name the dead server is asked for, from the event loop.
    void startLookup() {
        View v{life.mainWindow()};
        v.tab(3);
        v.target(true, labText("LAB_NXDOMAIN_NAME"), false);
        QTimer::singleShot(0, v.control<QPushButton>("btnExecute"), &QPushButton::click);
    }
};

TEST(WaitsLab, StuckNameServer) {
    PS_PARENT_ONLY();
    const QString ns = labText("LAB_STUCK_DNS_NS");
    // Closed after half a second, without a notification area: the program
    // ends long before the resolver would give up (two attempts of 5 s).
    const ChildRun closed = runChild(ns, "WaitsStuckDns.ClosingTheWindowEndsTheProgram");
    EXPECT_EQ(closed.status, 0) << closed.output.toStdString();
    EXPECT_TRUE(closed.output.contains("[  PASSED  ] 1 test")) << closed.output.toStdString();
    EXPECT_LT(closed.ms, 4000) << closed.output.toStdString();

    const ChildRun reopened = runChild(ns, "WaitsStuckDns.OpenRightAfterACloseOpensAFreshWindow");
    EXPECT_EQ(reopened.status, 0) << reopened.output.toStdString();
    EXPECT_TRUE(reopened.output.contains("[  PASSED  ] 1 test")) << reopened.output.toStdString();
    EXPECT_LT(reopened.ms, 4000) << reopened.output.toStdString();
}

TEST(WaitsStuckDns, ClosingTheWindowEndsTheProgram) {
    PS_CHILD_ONLY();
    Desktop d(false);
    d.startLookup();
    QPointer<MainWindow> w = d.life.mainWindow();
    QTimer::singleShot(500, w, &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(d.control.running());
}

TEST(WaitsStuckDns, OpenRightAfterACloseOpensAFreshWindow) {
    PS_CHILD_ONLY();
    Desktop d(true);
    d.startLookup();
    QPointer<MainWindow> first = d.life.mainWindow();
    QTimer::singleShot(500, first, [&] {
        first->close();
        d.life.tray().mnuMain_Click(0);  // "Open Packetscopia"
    });
    ASSERT_TRUE(waitFor(
        [&] {
            return d.life.mainWindow() != nullptr && d.life.mainWindow() != first.data() &&
                   d.life.mainWindow()->isVisible();
        },
        3000));
    ASSERT_NE(d.life.mainWindow(), nullptr);
    EXPECT_TRUE(d.life.mainWindow()->isVisible());
    EXPECT_FALSE(d.control.running());
    View fresh{d.life.mainWindow()};
    EXPECT_TRUE(fresh.rows().empty());
    EXPECT_TRUE(fresh.control<QPushButton>("btnExecute")->isEnabled());
}
