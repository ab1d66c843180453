// Loading and unloading the main window, ending the program, and closing
// while a run is in progress.
#include "TrayFixture.h"
#include "mainwindow/RoundTripWindow.h"
#include "mainwindow/RoundTripWindows.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTreeView>
#include <string>
#include <vector>

namespace ps::test {
namespace {

using Lifecycle = Program;

// Tab, option, packet count and result list are all moved off their defaults before the close, so
// a value carried over into the next window would show in the checks after the reload.
TEST_F(Lifecycle, ClosingUnloadsAndTheNextLoadStartsFromTheDefaults) {
    QPointer<MainWindow> first = life->mainWindow();
    first->TabStrip1->setCurrentIndex(1);
    first->SetOptions(1);
    first->txtPackets->setText("9");
    first->resultList()->addRow(ResultRow{"1", "OK", "127.0.0.1", "", "0"});
    first->close();
    ASSERT_FALSE(first.isNull());  // destroyed from the event loop, not inside its own close
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(life->mainWindow(), nullptr);
    EXPECT_EQ(exits, 0);  // the program lives on in the tray
    ASSERT_TRUE(waitFor([&] { return first.isNull(); }));

    // With no main window left, a left click on the tray icon loads a new one, and it does so
    // before notify returns.
    notify(tray::kLeftButtonUp);
    MainWindow* w = life->mainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->TabStrip1->currentIndex(), 0);
    EXPECT_TRUE(w->Option1[0]->isChecked());
    EXPECT_EQ(w->txtPackets->text(), "5");
    EXPECT_EQ(w->TabPackets[2], 1);
    EXPECT_EQ(topLevelCount(w->ListView1), 0);
    EXPECT_EQ(topLevelCount(w->TreeView1), 0);
    // The new window has to be attached to the same control that served the destroyed one, or its
    // runs would have nowhere to write.
    EXPECT_TRUE(h.control.attached(*w));
}

// The packet count 9 serves as a marker: a fresh load would show 5, so finding 9 after each
// restore proves that the window was kept.
TEST_F(Lifecycle, OpenRestoresAMinimizedWindowFromTheIconOrTheMenu) {
    QPointer<MainWindow> w = life->mainWindow();
    w->txtPackets->setText("9");
    for (const bool fromMenu : {false, true}) {
        w->showMinimized();
        ASSERT_TRUE(w->isMinimized());
        // Entry 0 follows the window's state: enabled while it is minimized, disabled again once
        // it is showing.
        EXPECT_TRUE(entry(0)->isEnabled()) << fromMenu;
        fromMenu ? entry(0)->trigger() : notify(tray::kLeftButtonUp);
        EXPECT_FALSE(w->isMinimized()) << fromMenu;
        EXPECT_TRUE(w->isVisible()) << fromMenu;
        EXPECT_FALSE(entry(0)->isEnabled()) << fromMenu;
        // The same window, not a new load.
        EXPECT_EQ(life->mainWindow(), w.data());
        EXPECT_EQ(w->txtPackets->text(), "9");
    }
}

// The window leaves life at once, but the exit callback comes later from the event loop, hence the
// wait before the status and the destroyed window are checked.
TEST_F(Lifecycle, QuitEndsWithStatusZeroAndRemovesTheIcon) {
    QPointer<MainWindow> w = life->mainWindow();
    entry(10)->trigger();
    EXPECT_EQ(life->mainWindow(), nullptr);
    ASSERT_TRUE(waitFor([&] { return exits == 1; })) << "exits " << exits;
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(tray().trayIcon->isVisible());
    EXPECT_EQ(h.control.operations(), nullptr);
    notify(tray::kLeftButtonUp);  // nothing opens once the program ends
    EXPECT_EQ(life->mainWindow(), nullptr);
}

// Here no window is left whose closing could lead to the exit, so Quit has to end the program by
// itself.
TEST_F(Lifecycle, QuitWithTheWindowClosed) {
    life->mainWindow()->close();
    tray().mnuMain_Click(10);
    ASSERT_TRUE(waitFor([&] { return exits == 1; })) << "exits " << exits;
    EXPECT_EQ(exitStatus, 0);
    EXPECT_FALSE(tray().trayIcon->isVisible());
}

TEST_F(Lifecycle, WithATrayTheWindowHasNoTaskBarButton) {
    const Qt::WindowFlags f = life->mainWindow()->windowFlags();
    // Window types share bits, Qt::Tool containing those of Qt::Window, so the masked value is
    // compared whole instead of testing one flag.
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
}

// A branch's round-trip window goes with the main window, closed or quit,
// and stays out of the task bar as it does.
TEST_F(Lifecycle, ClosingOrQuittingClosesTheRoundTripWindows) {
    // Close comes first because the program survives it; quit has to be the last pass.
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "close");
        // The first pass closed the window, so the second one loads it again through the icon.
        if (!life->mainWindow()) notify(tray::kLeftButtonUp);
        MainWindow* w = life->mainWindow();
        ASSERT_NE(w, nullptr);
        w->Option1[1]->click();
        w->txtIP->setText("198.18.4.2");
        w->txtPackets->setText("2");
        // One outcome for each of the two packets, a reply and a loss, so the branch has
        // round-trip data to show.
        h.icmp.outcomes = {fake::EchoOutcome::reply(198, 18, 4, 2, 0, 1, 32, 64), fake::EchoOutcome::none()};
        w->btnExecute->click();
        QPointer<RoundTripWindow> win = w->roundTrips().show("198.18.4.2 <no hostname>", "branch");
        ASSERT_TRUE(win);
        EXPECT_TRUE(win->isVisible());
        EXPECT_EQ(win->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
        if (quit) tray().mnuMain_Click(10);
        else w->close();
        // The window may be hidden and awaiting deletion or already gone; both count as closed
        // here, and the wait below requires the deletion.
        EXPECT_TRUE(!win || !win->isVisible());
        ASSERT_TRUE(waitFor([&] { return win.isNull(); }));
    }
    ASSERT_TRUE(waitFor([&] { return exits == 1; }));
}

// Overrides the fixture's start so that the program runs without a tray, where closing the window
// leaves no way to open it again.
class NoTray : public Program {
    void SetUp() override { start(false); }
};

TEST_F(NoTray, ClosingTheWindowEndsTheProgram) {
    MainWindow* w = life->mainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->windowFlags() & Qt::WindowType_Mask, Qt::Tool);  // keeps its task-bar button
    EXPECT_FALSE(tray().trayIcon->isVisible());
    w->close();
    ASSERT_TRUE(waitFor([&] { return exits == 1; })) << "exits " << exits;
    EXPECT_EQ(exitStatus, 0);
}

// A run that yields between its probes, as the echo engine does, and writes
// to the window after each yield that lets it go on.
class DuringARun : public Program {
protected:
    int probes = 0;
    // Counts yields that let the run go on although a stop was requested; it has to stay 0.
    int probesAfterStop = 0;
    void SetUp() override {
        Program::SetUp();
        // The scripted run is what btnExecute starts in these tests. It captures this fixture, so
        // the entry must not be run after the fixture is gone.
        h.control.registerEntry(DispatchEntry{1, "Pinging Host...", false, [this] {
                                                   RunLife& life = h.control.life();
                                                   for (int i = 0; i < 5; ++i) {
                                                       // A false result means the run has to end, so it
                                                       // returns before it touches the counters or the
                                                       // window.
                                                       if (!life.yieldToWindow()) return;
                                                       if (life.stopRequested()) ++probesAfterStop;
                                                       ++probes;
                                                       ResultLine line;
                                                       line.row = ResultRow{QString::number(i + 1), "OK",
                                                                            "127.0.0.1", "", "0"};
                                                       // The row takes the route of a run's own output,
                                                       // through the control's result port, and not
                                                       // straight into the window.
                                                       h.control.operations()->ports.results.list.add(line);
                                                   }
                                               },
                                               "Ping"});
    }
    void execute() { life->mainWindow()->btnExecute->click(); }
};

// Yield 1 passes and gives probe 1 and its row; the close inside yield 2 makes that yield return
// false, so one probe and one row remain. The window must outlive the run, since btnExecute's
// click is still on the stack.
TEST_F(DuringARun, ClosingStopsTheRunAndDestroysTheWindowAfterIt) {
    QPointer<MainWindow> w = life->mainWindow();
    QString statusAtClose;
    bool aliveAfterClose = false;
    h.yield.onYield = [&](int call) {
        if (call == 2) {
            w->close();
            // Taken after close() so that the later comparison covers just what the returning run
            // might write.
            statusAtClose = w->StatusBar1->currentMessage();
            notify(tray::kLeftButtonUp);  // opening again waits for the run to return
        }
        if (call > 2) aliveAfterClose = !w.isNull();
    };
    // The click returns only when the run has ended, so the checks below see the finished run
    // before the event loop gets to delete the window.
    execute();
    EXPECT_FALSE(h.control.running());
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(probesAfterStop, 0);
    ASSERT_FALSE(w.isNull());  // still there when the run returned
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->StatusBar1->currentMessage(), statusAtClose);  // no completion text
    EXPECT_EQ(topLevelCount(w->ListView1), 1);
    EXPECT_FALSE(aliveAfterClose);  // no yield after the close
    EXPECT_EQ(exits, 0);

    ASSERT_TRUE(waitFor([&] { return w.isNull(); }));
    ASSERT_TRUE(waitFor([&] { return life->mainWindow() != nullptr; }));  // the deferred open
    MainWindow* fresh = life->mainWindow();
    EXPECT_TRUE(h.control.attached(*fresh));
    // The stop asked of the old run must not carry over, or the first run in the new window would
    // end at once.
    EXPECT_FALSE(h.control.life().stopRequested());
    EXPECT_EQ(topLevelCount(fresh->ListView1), 0);
    EXPECT_FALSE(entry(0)->isEnabled());
}

// Quit comes in yield 3, after two full probes, so the count stays at 2. Even with events
// processed inside that yield, neither the exit nor the window's destruction may happen until the
// run has returned.
TEST_F(DuringARun, QuitEndsOnlyAfterTheRunReturns) {
    QPointer<MainWindow> w = life->mainWindow();
    bool quitBeforeReturn = false;
    h.yield.onYield = [&](int call) {
        if (call == 3) {
            tray().mnuMain_Click(10);
            QCoreApplication::processEvents();  // the rest of this yield
            quitBeforeReturn = exits > 0 || w.isNull();
        }
    };
    execute();
    EXPECT_EQ(probes, 2);
    EXPECT_FALSE(quitBeforeReturn);
    EXPECT_EQ(exits, 0);
    ASSERT_TRUE(waitFor([&] { return exits == 1; })) << "exits " << exits;
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(tray().trayIcon->isVisible());
}

// The real Ping and Trace runs over the fake network, closed or quit at one
// of their yields: they stop there, close what they opened, write nothing
// more into the window, and the window outlives them.
TEST(RealRunClosed, StopsAtTheNextYieldAndClosesWhatItOpened) {
    // One way to interrupt a run: tab counts from 1, atYield is the number of the yield that acts,
    // also from 1, and quit chooses the menu's Quit over closing the window.
    struct Case {
        int tab;
        int atYield;
        bool quit;
    };
    // Both tabs are stopped at their first yield and at later ones, by close and by quit.
    const std::vector<Case> cases{{1, 1, false}, {1, 2, false}, {1, 4, true},  {2, 1, false},
                                  {2, 3, false}, {2, 2, true},  {2, 5, true}};
    for (const Case& c : cases) {
        // A new harness for each case starts its counters at zero. It is declared before life,
        // which holds its control, and so is destroyed after it.
        fake::Harness h;
        int exits = 0;
        AppLifecycle life(h.control, true, [&exits](int) { ++exits; });
        life.start();
        QPointer<MainWindow> w = life.mainWindow();
        w->TabStrip1->setCurrentIndex(c.tab - 1);
        w->txtHost->setText("target.lab");
        w->txtPackets->setText("5");
        h.sockets.hosts["target.lab"] = {fake::address(198, 18, 3, 2)};
        // Each trace hop answers as a router on the way, so the trace goes on.
        for (int i = 0; i < 20; ++i)
            h.icmp.outcomes.push_back(c.tab == 1 ? fake::EchoOutcome::reply(198, 18, 3, 2, 0, 1, 32, 61)
                                                 : fake::EchoOutcome::reply(198, 18, 0, 1, 11013, 1, 0, 64));
        // No row count equals -1, so a case whose yield never came fails below instead of passing
        // unnoticed.
        int rowsAtClose = -1;
        std::size_t requestsAtClose = 0;
        QString statusAtClose;
        h.yield.onYield = [&](int call) {
            if (call != c.atYield) return;
            // Taken before the close, so a probe sent during or after it makes the counts differ.
            requestsAtClose = h.icmp.requests.size();
            if (c.quit) life.tray().mnuMain_Click(10);
            else w->close();
            rowsAtClose = topLevelCount(w->ListView1);
            statusAtClose = w->StatusBar1->currentMessage();
        };
        w->btnExecute->click();
        const std::string what = "tab " + std::to_string(c.tab) + " yield " + std::to_string(c.atYield) +
                                 (c.quit ? " quit" : " close");
        ASSERT_FALSE(h.control.running()) << what;
        ASSERT_FALSE(w.isNull()) << what;
        // The yield that closed the window has to be the last one; a higher count means that the
        // run went on.
        EXPECT_EQ(h.yield.calls, c.atYield) << what;
        EXPECT_EQ(h.icmp.requests.size(), requestsAtClose) << what;
        // Each handle created and each socket startup needs its matching close and cleanup, even
        // when the run is cut short.
        EXPECT_EQ(h.icmp.closes, h.icmp.creates) << what;
        EXPECT_EQ(h.sockets.cleanups, h.sockets.startups) << what;
        EXPECT_EQ(topLevelCount(w->ListView1), rowsAtClose) << what;
        EXPECT_EQ(w->StatusBar1->currentMessage(), statusAtClose) << what;
        // Holds for quit as well: the exit waits for the event loop, which has not run since the
        // run returned.
        EXPECT_EQ(exits, 0) << what;
        ASSERT_TRUE(waitFor([&] { return w.isNull(); })) << what;
        if (c.quit) {
            ASSERT_TRUE(waitFor([&] { return exits == 1; })) << what << ", exits " << exits;
        }
        EXPECT_TRUE(h.boxes.shown.isEmpty()) << what;
    }
}

// The counterpart to the closing tests: all five yields pass, giving five rows and the completion
// text that a closed run must not write.
TEST_F(DuringARun, ARunWithoutACloseKeepsTheWindow) {
    execute();
    EXPECT_EQ(probes, 5);
    EXPECT_EQ(topLevelCount(life->mainWindow()->ListView1), 5);
    EXPECT_EQ(life->mainWindow()->StatusBar1->currentMessage(), "  Ping completed");
    EXPECT_NE(life->mainWindow(), nullptr);
}

}  // namespace
}  // namespace ps::test
