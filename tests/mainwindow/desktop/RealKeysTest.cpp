// Keys and clicks as the X server delivers them (Xvfb, xdotool), not as
// synthetic events: the window over the fake network.
#include "WindowFixture.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace ps::test {
namespace {

class RealInput : public LoadedWindow {
protected:
    void SetUp() override {
        LoadedWindow::SetUp();
        h.sockets.hosts["target.lab"] = {fake::address(198, 18, 3, 2)};
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // Runs xdotool; the events it makes arrive through the event loop.
    static bool xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }
    static bool key(const QStringList& keys) { return xdotool(QStringList{"key", "--clearmodifiers"} + keys); }
    static bool clickOn(QWidget* c) {
        const QPoint at = c->mapToGlobal(c->rect().center());
        return xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    }
};

TEST_F(RealInput, CtrlShiftTabGoesToThePreviousTabAndCtrlTabToTheNext) {
    const struct { const char* keys; std::vector<int> tabs; } cases[] = {
        {"ctrl+shift+Tab", {4, 3, 2, 1}},
        {"ctrl+Tab", {2, 3, 4, 1}},
    };
    for (const auto& c : cases)
        for (int tab : c.tabs) {
            ASSERT_TRUE(key({c.keys}));
            EXPECT_TRUE(waitFor([&] { return w.CurrentTab == tab; })) << c.keys << " to " << tab;
        }
}

TEST_F(RealInput, EscapeOnAboutLeavesATraceGoingAndCancelsItWhereCancelIsShown) {
    selectTab(2);
    w.txtHost->setText("target.lab");
    bool cancelledOnAbout = true, cancelledAfter = false;
    std::size_t probesAtCancel = 0;
    h.yield.onYield = [&](int call) {
        if (call != 1) return;
        selectTab(4);
        // The Escape is delivered before the Ctrl+Tab that leaves About.
        if (!key({"Escape", "ctrl+Tab"}) || !waitFor([&] { return w.CurrentTab == 1; })) return;
        cancelledOnAbout = h.control.life().cancelRequested();
        ASSERT_TRUE(w.Command->isVisible());
        if (!key({"Escape"})) return;
        cancelledAfter = waitFor([&] { return h.control.life().cancelRequested(); });
        probesAtCancel = h.icmp.requests.size();
    };
    w.btnExecute->click();
    h.yield.onYield = nullptr;
    EXPECT_FALSE(cancelledOnAbout);
    EXPECT_TRUE(cancelledAfter);
    // The trace ended at the cancel (the probe under way still went out), long before its last hop.
    EXPECT_LE(h.icmp.requests.size(), probesAtCancel + 1);
    EXPECT_LT(h.icmp.requests.size(), 10u);
}

TEST_F(RealInput, AClickOnAnOptionsLabelClicksTheOption) {
    const struct { QLabel* label; QRadioButton* option; QLineEdit* field; } cases[] = {
        {w.lblIP, w.Option1[1], w.txtIP},
        {w.lblHost, w.Option1[0], w.txtHost},
    };
    for (const auto& c : cases) {
        w.ListView1->setFocus();
        ASSERT_TRUE(clickOn(c.label));
        EXPECT_TRUE(waitFor([&] { return c.option->isChecked() && QApplication::focusWidget() == c.field; }))
            << c.label->objectName().toStdString();
        EXPECT_EQ(w.nameMode(), c.option == w.Option1[0]);
    }
}

}  // namespace
}  // namespace ps::test
