// Whichever way a run ends, Execute comes back and the busy cursor goes,
// also on a window closed during the run.
#include "TrayFixture.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <algorithm>
#include <functional>

namespace ps::test {
namespace {

using RunEnds = Program;

// Needs all three signs at once. A window with only some of them is neither busy nor idle, so a
// half-restored state fails both checks.
bool busy(const MainWindow& w) {
    return !w.btnExecute->isEnabled() && w.testAttribute(Qt::WA_SetCursor) && w.cursor().shape() == Qt::BusyCursor;
}
bool idle(const MainWindow& w) { return w.btnExecute->isEnabled() && w.cursor().shape() == Qt::ArrowCursor; }

TEST_F(RunEnds, ExecuteAndCursorComeBack) {
    struct Case {
        const char* how;
        int tab;
        const char* host;
        std::function<void(fake::Harness&, MainWindow&)> setup;
    };
    const Case cases[] = {
        {"completed", 1, "target.lab", {}},
        {"no target: a box", 1, "", {}},
        {"cancelled trace", 2, "target.lab",
         [](fake::Harness& t, MainWindow& w) {
             // The number counts yields within this run, since the loop below subtracts those of
             // earlier cases; the click lands in the second yield.
             t.yield.onYield = [&w](int call) {
                 if (call == 2) w.Command->click();
             };
         }},
        {"window closed", 1, "target.lab",
         [](fake::Harness& t, MainWindow& w) {
             t.yield.onYield = [&w](int call) {
                 if (call == 2) w.close();
             };
         }},
        // Last: the fake end returns, and the run logic stays ended.
        {"fatal end", 1, "target.lab", [](fake::Harness& t, MainWindow&) { t.sockets.grantedVersion = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // The cases share one harness. A wrapper left from the previous case refers to locals that
        // are gone, and would be taken as `inner` below.
        h.yield.onYield = {};
        h.sockets.grantedVersion = 257;
        h.sockets.hosts["target.lab"] = {fake::address(198, 18, 3, 2)};
        // A case that closed its window leaves none, so the tray click opens another.
        if (!life->mainWindow()) notify(tray::kLeftButtonUp);
        QPointer<MainWindow> w = life->mainWindow();
        ASSERT_FALSE(w.isNull());
        w->TabStrip1->setCurrentIndex(c.tab - 1);
        w->SetOptions(0);  // name mode
        w->txtHost->setText(c.host);
        w->txtIP->clear();
        w->txtPackets->setText("3");
        // Must come before `inner` is copied, or the case's own hook would be lost.
        if (c.setup) c.setup(h, *w);
        std::vector<bool> busyAtYields;
        auto inner = h.yield.onYield;
        const int before = h.yield.calls;  // the fake counts on across runs
        h.yield.onYield = [&, inner, before](int call) {
            if (w) busyAtYields.push_back(busy(*w));
            // With 5 yields before this run, call 7 reaches the case's hook as 2.
            if (inner) inner(call - before);
        };
        // Samples under a box as well, so a run that stops at one still leaves something to check.
        h.boxes.onShow = [&](const QString&) {
            if (w) busyAtYields.push_back(busy(*w));
        };
        w->btnExecute->click();
        // The click returns after the run; even a window closed meanwhile must still exist here to
        // be checked.
        ASSERT_FALSE(w.isNull());
        EXPECT_FALSE(busyAtYields.empty());
        EXPECT_EQ(std::count(busyAtYields.begin(), busyAtYields.end(), false), 0);
        EXPECT_TRUE(idle(*w));
        // An open window passes at once; a closed one must be destroyed before the next case
        // starts.
        ASSERT_TRUE(waitFor([&] { return w.isNull() || life->mainWindow() == w; }));
    }
}

}  // namespace
}  // namespace ps::test
