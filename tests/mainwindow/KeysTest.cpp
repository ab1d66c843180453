// The keyboard through the real window: focus, Tab order and the window's keys.
#include "WindowFixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

namespace ps::test {
namespace {

// Keys are sent to whatever widget has the application's focus, so a test moves through the window
// as a user would, and each press starts where the last one left the focus. That works only while
// the window is active, which SetUp makes sure of. One known host and a packet count of 1 keep the
// runs short.
class Keys : public LoadedWindow {
protected:
    void SetUp() override {
        LoadedWindow::SetUp();
        h.sockets.hosts["target.lab"] = {fake::address(198, 18, 3, 2)};
        w.txtPackets->setText("1");
        w.activateWindow();
        // QApplication::focusWidget() is null while none of the program's windows is active, so
        // without this wait the first presses could go to the window itself instead of a control.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    QString focusName() const { return focus() ? focus()->objectName() : QString(); }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // With nothing focused the key goes to the window, so its own key handling is still
        // reached.
        QTest::keyClick(focus() ? focus() : &w, Qt::Key(key), mods);
    }
    // Tab from the first control round the whole window and back to it.
    QStringList tabRound() {
        w.Option1[0]->setFocus(Qt::TabFocusReason);
        QStringList seen{focusName()};
        // The limit ends the loop if Tab never gets back to the first control. The longest round
        // expected below has 13 stops, so 20 presses are enough, and a chain that does not close
        // gives a list that fails the comparison.
        for (int i = 0; i < 20; ++i) {
            press(Qt::Key_Tab);
            if (focus() == w.Option1[0]) break;
            seen << focusName();
        }
        return seen;
    }
};

TEST_F(Keys, StartUpPutsTheFocusIntoTheHostField) {
    // As the program starts: loaded, then shown.
    MainWindow fresh(h.control);
    fresh.Form_Load();
    fresh.show();
    // QWidget::focusWidget() is each window's own record of its focused child, so both windows can
    // name their host field although only one of them can have the keyboard.
    EXPECT_EQ(fresh.focusWidget(), fresh.txtHost);
    EXPECT_EQ(w.focusWidget(), w.txtHost);
}

TEST_F(Keys, TabVisitsTheControlsInOrderAndSkipsTheSpinControls) {
    const QStringList settings{"txtPackets", "txtPacketSize", "txtTimeout", "txtTTL"};
    const QStringList tail{"btnExecute", "Command", "TreeView1", "ListView1", "TabStrip1"};
    // Only the enabled target field is a stop.
    EXPECT_EQ(tabRound(), QStringList({"Option1(0)", "txtHost", "Option1(1)", "chkResolveDNS"}) + settings + tail);
    QTest::mouseClick(w.Option1[1], Qt::LeftButton);
    // The click disables txtHost and enables txtIP, so one stop leaves the round and another joins
    // it after its own option button.
    EXPECT_EQ(tabRound(), QStringList({"Option1(0)", "Option1(1)", "txtIP", "chkResolveDNS"}) + settings + tail);
    // The DNS tab hides the settings and the check box.
    selectTab(3);
    EXPECT_EQ(tabRound(), QStringList({"Option1(0)", "Option1(1)", "txtIP"}) + tail);
    for (QScrollBar* s : w.VScroll1) EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
}

TEST_F(Keys, ReturnInAFieldRunsTheTabsExecute) {
    struct Case { int tab; QLineEdit* field; const char* completed; };
    const Case cases[] = {{1, w.txtHost, "  Ping completed"},       {1, w.txtTTL, "  Ping completed"},
                          {2, w.txtPackets, "  Trace completed"},   {2, w.txtHost, "  Trace completed"},
                          {3, w.txtHost, "  DNS Lookup completed"}};
    int runs = 0;
    for (const Case& c : cases) {
        selectTab(c.tab);
        w.txtHost->setText("target.lab");
        // Neighbouring cases can end with the same text, as the first two do, so a message left
        // from the case before must not count for this one.
        w.StatusBar1->clearMessage();
        for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
            c.field->setFocus();
            // Key_Enter is the key on the number pad, and Qt reports it with the keypad modifier.
            // Both forms must start a run.
            press(key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            // The expected count goes up by one for each key, so a press that starts no run, or
            // starts two, fails at once. Five cases with two keys each end at 10.
            EXPECT_EQ(h.sockets.startups, ++runs) << c.tab << " " << c.field->objectName().toStdString();
            EXPECT_EQ(w.StatusBar1->currentMessage(), c.completed);
        }
    }
    // Return elsewhere is no Execute.
    w.TreeView1->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(h.sockets.startups, runs);
}

TEST_F(Keys, ReturnDuringARunIsIgnoredAndTheFocusComesBackAfterIt) {
    for (int mode : {0, 1}) {
        QTest::mouseClick(w.Option1[mode], Qt::LeftButton);
        QLineEdit* target = mode == 0 ? w.txtHost : w.txtIP;
        target->setText(mode == 0 ? "target.lab" : "198.18.3.2");
        const int before = h.sockets.startups;
        // Runs at each yield inside the run: it presses Return in the target field and then leaves
        // the focus in the list. The focus found on the target afterwards therefore comes from the
        // end of the run and not from this hook.
        h.yield.onYield = [&](int) {
            target->setFocus();
            press(Qt::Key_Return);
            w.ListView1->setFocus();
        };
        w.btnExecute->setFocus();
        QTest::mouseClick(w.btnExecute, Qt::LeftButton);
        // The hook refers to this round's local variables, so it has to go before they do.
        h.yield.onYield = nullptr;
        // One start for the click and none for the Return presses made during the run.
        EXPECT_EQ(h.sockets.startups, before + 1) << mode;
        EXPECT_EQ(focus(), target) << mode;
    }
}

TEST_F(Keys, EscapeAnywherePressesCancel) {
    for (QWidget* where : std::initializer_list<QWidget*>{w.txtHost, w.txtTTL, w.chkResolveDNS, w.btnExecute,
                                                          w.TreeView1, w.ListView1, w.TabStrip1, w.Option1[0]}) {
        // Marks a run as started without starting one, so that Escape has something to cancel.
        h.control.life().runStarts();
        where->setFocus();
        ASSERT_EQ(focus(), where);
        press(Qt::Key_Escape);
        EXPECT_TRUE(h.control.life().cancelRequested()) << where->objectName().toStdString();
    }
}

TEST_F(Keys, CtrlTabAndCtrlPageKeysSwitchTabsAsAClickDoes) {
    // The tabs expected after each press, counting from 1 and wrapping at both ends: forward from
    // tab 1 gives 2, 3, 4, 1 and backward gives 4, 3, 2, 1. Each list ends at tab 1, where the
    // next case has to begin. Qt reports Shift+Tab as Key_Backtab, hence the key in the second
    // case.
    struct Case { int key; Qt::KeyboardModifiers mods; std::vector<int> tabs; };
    const Case cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, {2, 3, 4, 1}},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, {4, 3, 2, 1}},
        {Qt::Key_PageDown, Qt::ControlModifier, {2, 3, 4, 1}},
        {Qt::Key_PageUp, Qt::ControlModifier, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        for (int expected : c.tabs) {
            // Fills the views before each press; otherwise the checks for empty ones would pass
            // even if the switch cleared nothing.
            leaveResults();
            // The press starts in the tree and not on the tab bar, so the keys have to work for
            // the whole window.
            w.TreeView1->setFocus();
            press(c.key, c.mods);
            EXPECT_EQ(w.CurrentTab, expected) << c.key;
            // The switch empties the list and the tree, as a click does.
            EXPECT_EQ(topLevelCount(w.ListView1), 0) << c.key;
            EXPECT_EQ(h.run().RowCounter, 0) << c.key;
        }
    }
}

TEST_F(Keys, WheelOverTheTabsKeepsTheTabAndTheResults) {
    leaveResults();
    // The second tab, while the first is selected: a tab bar that reacted to the wheel would move
    // away from index 0.
    const QPoint overTab = w.TabStrip1->tabRect(1).center();
    const QPoint overPage(w.TabStrip1->width() / 2, w.TabStrip1->height() / 2);
    for (QPoint at : {overTab, overPage}) {
        for (int delta : {-120, 120}) {
            // A real wheel event goes to the innermost widget under the pointer, so a child at
            // that point gets it, or the tab strip itself if there is none. The position is mapped
            // to that widget to match.
            QWidget* target = w.TabStrip1->childAt(at) ? w.TabStrip1->childAt(at) : w.TabStrip1;
            const QPoint local = target->mapFrom(w.TabStrip1, at);
            QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
            EXPECT_EQ(w.TabStrip1->currentIndex(), 0);
            EXPECT_EQ(topLevelCount(w.ListView1), 1);
        }
    }
    // A click still switches.
    QTest::mouseClick(w.TabStrip1, Qt::LeftButton, Qt::NoModifier, overTab);
    // CurrentTab counts from 1 while the tab bar counts from 0, so a click on index 1 gives 2.
    EXPECT_EQ(w.CurrentTab, 2);
    EXPECT_EQ(topLevelCount(w.ListView1), 0);
}

}  // namespace
}  // namespace ps::test
