// Tabs and per-tab settings through the real window.
#include "WindowFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <vector>

namespace ps::test {
namespace {

using Tabs = LoadedWindow;

// The four texts stand in the order packets, packet size, timeout, TTL, the same order in which
// settingsTexts() reads the fields. The two lists differ only in the first text, so on an
// untouched window the packets field alone tells tab 1 from tab 2.
const QStringList kPing{"5", "32", "5", "255"};
const QStringList kTrace{"1", "32", "5", "255"};

struct Route {
    // Tab numbers here count from 1. An empty list means the window stays on the tab that
    // Form_Load selects, which is tab 1.
    std::vector<int> tabs;  // selected one after the other, after start-up
    QStringList shown;
};

// Tabs 3 and 4 have no settings of their own, so the routes over them check that tabs 1 and 2
// still get their values afterwards. In {2, 4, 2} the packets field must read 1 at the end, not
// the 5 of start-up.
TEST_F(Tabs, EachTabShowsItsOwnValues) {
    const std::vector<Route> routes{
        {{}, kPing},           {{2}, kTrace},          {{2, 1}, kPing},    {{3, 1}, kPing},
        {{4, 1}, kPing},       {{2, 3, 1}, kPing},     {{1, 2, 3, 2}, kTrace}, {{2, 4, 2}, kTrace},
    };
    for (const Route& r : routes) {
        // Each route gets a window of its own, so the tab and the field texts left by the previous
        // route cannot decide the result.
        MainWindow fresh(h.control);
        fresh.Form_Load();
        for (int t : r.tabs) fresh.TabStrip1->setCurrentIndex(t - 1);
        const QStringList shown{fresh.txtPackets->text(), fresh.txtPacketSize->text(), fresh.txtTimeout->text(),
                                fresh.txtTTL->text()};
        // back() on an empty vector is undefined, so the message names tab 1 for the route without
        // switches.
        EXPECT_EQ(shown, r.shown) << "after " << r.tabs.size() << " switches ending on "
                                  << (r.tabs.empty() ? 1 : r.tabs.back());
    }
}

// Each tab gets an edit in a different field, so a value kept for the wrong tab shows at once: the
// 10 belongs to tab 1 alone, the 9 to tab 2 alone. The detour over tab 3 before the last check
// shows that leaving a tab without settings does not overwrite those of tab 2.
TEST_F(Tabs, TypedValuesComeBackPerTab) {
    w.txtPackets->setText("10");
    selectTab(2);
    EXPECT_EQ(settingsTexts(), kTrace);
    w.txtTimeout->setText("9");
    selectTab(1);
    EXPECT_EQ(settingsTexts(), (QStringList{"10", "32", "5", "255"}));
    selectTab(3);
    selectTab(2);
    EXPECT_EQ(settingsTexts(), (QStringList{"1", "32", "9", "255"}));
}

struct Typed {
    QString typed;
    QString restored;   // the field after leaving the tab and coming back
    int scroll;         // the spin control then
    std::int16_t slot;  // what the tab kept
};

// Leaving tab 1 reads the text into TabPackets[1], and coming back writes that number to the field
// and the scroll bar. For "abc" the slot gets 0, and on return the spin rule makes it 1 in both.
// For "&H1F" the slot gets 1 * 16 + 15 = 31.
TEST_F(Tabs, TypedTextIsReadAsItsLeadingNumber) {
    const std::vector<Typed> cases{
        {"abc", "1", 1, 0},          // no number: 0, lifted by the spin rule
        {"", "1", 1, 0},
        {"12abc", "12", 12, 12},
        {"7.5", "8", 8, 8},          // halves go to the even neighbour
        {"6.5", "6", 6, 6},
        {" 4 2", "42", 42, 42},      // blanks count nowhere
        {"&H1F", "31", 31, 31},
        {"1E2", "100", 100, 100},
        {"5d2", "5", 5, 5},          // only E starts an exponent
        {"\r9", "1", 1, 0},          // a carriage return is not passed over
        {"255", "255", 255, 255},
        // Outside the spin range: the text stays, the scroll bar rests at the
        // nearer end without rewriting it.
        {"300", "300", 255, 300},
        {"-3", "-3", 0, -3},
        // Outside the 16-bit slot: kept at the nearer end of it.
        {"40000", "32767", 255, 32767},
        {"-1E9", "-32768", 0, -32768},
    };
    for (const Typed& c : cases) {
        w.txtPackets->setText(c.typed);
        selectTab(2);
        // The slot is read while tab 2 is shown, before the return to tab 1 has restored anything.
        // That is why a 0 can be expected here although the field shows 1 later.
        EXPECT_EQ(w.TabPackets[1], c.slot) << c.typed.toStdString();
        selectTab(1);
        EXPECT_EQ(w.txtPackets->text(), c.restored) << c.typed.toStdString();
        EXPECT_EQ(w.VScroll1[0]->value(), c.scroll) << c.typed.toStdString();
    }
}

// A negative value leaves the spin control at 0 without the spin rule; a 0
// restored next must still be lifted to 1, though the value does not change.
TEST_F(Tabs, ZeroIsLiftedAfterANegativeValue) {
    // Tab 2 will not do here: it restores its own packets value of 1 and so moves the bar off 0.
    // With tabs 3 and 4 the bar is still at 0 when the 0 read from "abc" arrives, and a QScrollBar
    // set to the value it already has emits no valueChanged.
    for (int away : {3, 4}) {  // tabs that restore nothing of their own
        w.txtPackets->setText("-3");
        selectTab(away);
        selectTab(1);
        // The rest of the round proves nothing unless the bar really rests at 0, so this is an
        // assertion.
        ASSERT_EQ(w.VScroll1[0]->value(), 0);
        w.txtPackets->setText("abc");
        selectTab(away);
        selectTab(1);
        EXPECT_EQ(w.txtPackets->text(), "1") << away;
        EXPECT_EQ(w.VScroll1[0]->value(), 1) << away;
    }
}

// The bar itself can stand at 0, as negative values show, so a step down from 1 needs the spin
// rule to end at 1 again. At the other end 255 is the last value. Each end is also left by one
// step inwards, to 2 and to 254, which shows that the arrows still work there.
TEST_F(Tabs, SpinArrowsDeliverOneTo255) {
    QScrollBar* packets = w.VScroll1[0];
    QScrollBar* ttl = w.VScroll1[3];
    selectTab(2);  // packets 1
    ASSERT_EQ(packets->value(), 1);
    packets->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the upper arrow
    EXPECT_EQ(packets->value(), 1);
    EXPECT_EQ(w.txtPackets->text(), "1");
    packets->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w.txtPackets->text(), "2");

    ASSERT_EQ(ttl->value(), 255);
    ttl->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the lower arrow
    EXPECT_EQ(ttl->value(), 255);
    EXPECT_EQ(w.txtTTL->text(), "255");
    ttl->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(w.txtTTL->text(), "254");
}

TEST_F(Tabs, TypingLeavesTheSpinControlWhereItWas) {
    ASSERT_EQ(w.VScroll1[0]->value(), 5);
    // With the old text selected, the keys replace the 5 instead of being added to it.
    w.txtPackets->selectAll();
    QTest::keyClicks(w.txtPackets, "100");
    ASSERT_EQ(w.txtPackets->text(), "100");
    EXPECT_EQ(w.VScroll1[0]->value(), 5);
    // The step counts from the bar's own value, not from the typed text: 5 + 1 gives 6, and the
    // 100 is overwritten.
    w.VScroll1[0]->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w.txtPackets->text(), "6");
}

// Two positions are passed during the drag, so a write on each move would show as 40 or 64 before
// the release. Letting go delivers just the last one.
TEST_F(Tabs, DraggingTheScrollBoxWritesTheFieldOnlyWhenLetGo) {
    QScrollBar* size = w.VScroll1[1];
    ASSERT_EQ(w.txtPacketSize->text(), "32");
    size->setSliderDown(true);
    size->setSliderPosition(40);
    size->setSliderPosition(64);
    EXPECT_EQ(w.txtPacketSize->text(), "32");
    size->setSliderDown(false);
    EXPECT_EQ(w.txtPacketSize->text(), "64");
}

// What each tab shows inside the window (1 Ping, 2 Trace, 3 DNS, 4 About).
struct Shown {
    // This is the object name by which child() finds the widget. For control arrays the index in
    // brackets is part of the name.
    const char* name;
    // The flag for tab n is at index n - 1.
    std::array<bool, 4> onTab;
};

TEST_F(Tabs, EachTabShowsItsControls) {
    const std::vector<Shown> table{
        {"btnExecute", {true, true, true, false}},     {"Command", {true, true, true, false}},
        {"lblPackets", {true, true, false, false}},    {"txtPackets", {true, true, false, false}},
        {"lblPacketSize", {true, true, false, false}}, {"txtPacketSize", {true, true, false, false}},
        {"lblTimeout", {true, true, false, false}},    {"txtTimeout", {true, true, false, false}},
        {"lblTTL", {true, true, false, false}},        {"txtTTL", {true, true, false, false}},
        {"VScroll1(0)", {true, true, false, false}},   {"VScroll1(1)", {true, true, false, false}},
        {"VScroll1(2)", {true, true, false, false}},   {"VScroll1(3)", {true, true, false, false}},
        {"lblHost", {true, true, true, false}},        {"txtHost", {true, true, true, false}},
        {"lblIP", {true, true, true, false}},          {"txtIP", {true, true, true, false}},
        {"Option1(0)", {true, true, true, false}},     {"Option1(1)", {true, true, true, false}},
        {"TreeView1", {true, true, true, false}},      {"ListView1", {true, true, true, false}},
        {"chkResolveDNS", {true, true, false, false}}, {"lblTitle", {false, false, false, true}},
        {"lblBy", {false, false, false, true}},        {"lblWeb", {false, false, false, true}},
        {"lblEMail", {false, false, false, true}},     {"lblFreeware", {false, false, false, true}},
        {"TabStrip1", {true, true, true, true}},       {"Frame1", {true, true, true, true}},
        {"StatusBar1", {true, true, true, true}},
    };
    // There is no fourth entry because tab 4 has no caption of its own, so this must not be
    // indexed on that tab.
    const std::array<QString, 3> caption{"&Ping", "&Trace", "&Lookup"};
    QString lastCaption;
    // Forwards and back again, so every tab is also reached from another one.
    for (int tab : {1, 2, 3, 4, 3, 2, 1, 4, 1}) {
        selectTab(tab);
        for (const Shown& s : table) {
            // isVisibleTo asks whether the widget would show if the window did, so the answer does
            // not depend on the window being on screen.
            EXPECT_EQ(child<QWidget>(&w, s.name)->isVisibleTo(&w), s.onTab[tab - 1]) << s.name << " on tab " << tab;
        }
        // About hides the button and leaves its caption.
        if (tab != 4) lastCaption = caption[tab - 1];
        // On tab 4 the expected text is that of the tab before it: "&Lookup" when coming from 3,
        // "&Ping" when coming from 1. The round starts on tab 1, so lastCaption is filled before
        // tab 4 is reached.
        EXPECT_EQ(w.btnExecute->text(), lastCaption) << tab;
    }
}

TEST_F(Tabs, AboutLabelsMoveIntoPlace) {
    // The places are checked only once About is selected, since that is when they have to hold.
    // The numbers below are in twips, with one left edge of 350 for all five labels.
    selectTab(4);
    const std::vector<std::pair<const char*, int>> tops{
        {"lblTitle", 600}, {"lblBy", 900}, {"lblWeb", 2000}, {"lblEMail", 2300}, {"lblFreeware", 3000}};
    for (const auto& [name, top] : tops)
        EXPECT_EQ(child<QLabel>(&w, name)->pos(), QPoint(twips(350), twips(top))) << name;
}

// All twelve ordered pairs of different tabs are tried. Pairs of equal tabs are left out because
// selecting the shown tab is no switch and must keep the results.
TEST_F(Tabs, EveryRealSwitchEmptiesListAndTree) {
    for (int from = 1; from <= 4; ++from) {
        for (int to = 1; to <= 4; ++to) {
            if (from == to) continue;
            selectTab(from);
            // The results are put in after the move to the starting tab, as that move may be a
            // switch itself and would empty them before the one under test.
            leaveResults();
            selectTab(to);
            EXPECT_EQ(topLevelCount(w.ListView1), 0) << from << "->" << to;
            EXPECT_EQ(topLevelCount(w.TreeView1), 0) << from << "->" << to;
            EXPECT_EQ(w.historyTree()->count(), 0) << from << "->" << to;
            EXPECT_EQ(h.run().RowCounter, 0) << from << "->" << to;
        }
    }
}

TEST_F(Tabs, SelectingTheShownTabChangesNothing) {
    leaveResults();
    w.txtPackets->setText("77");
    // The handler is called directly because setCurrentIndex with the current index emits no
    // signal and would never reach it.
    w.TabStrip1_Click();
    EXPECT_EQ(topLevelCount(w.ListView1), 1);
    EXPECT_EQ(w.historyTree()->count(), 2);
    EXPECT_EQ(h.run().RowCounter, 3);
    // The slot still holds the 5 from loading: typed text is stored when the tab is left, and here
    // it was not left.
    EXPECT_EQ(w.TabPackets[1], 5);
    EXPECT_EQ(w.txtPackets->text(), "77");
}

TEST_F(Tabs, LoadStartsFromTheDefaults) {
    EXPECT_EQ(w.CurrentTab, 1);
    EXPECT_EQ(w.TabStrip1->currentIndex(), 0);
    EXPECT_EQ(settingsTexts(), kPing);
    EXPECT_EQ((std::array<int, 4>{w.VScroll1[0]->value(), w.VScroll1[1]->value(), w.VScroll1[2]->value(),
                                  w.VScroll1[3]->value()}),
              (std::array<int, 4>{5, 32, 5, 255}));
    // The slot of tab 2 is already filled at load, before that tab has been shown.
    EXPECT_EQ(w.TabPackets[2], 1);
    EXPECT_TRUE(w.TreeView1->rootIsDecorated());
    EXPECT_EQ(w.ListView1->model()->columnCount(), 5);
}

TEST_F(Tabs, LoadAndUnloadSwitchTheTrayEntry) {
    // Declared before the window, whose callback holds a reference to it, so it is destroyed after
    // the window.
    std::vector<bool> calls;
    MainWindow other(h.control);
    // The callback has to be set before Form_Load, since loading makes the first of the two
    // expected calls: false on load, true on unload.
    other.setOpenEntryEnabled = [&calls](bool e) { calls.push_back(e); };
    other.Form_Load();
    std::int16_t cancel = 0;
    other.Form_Unload(cancel);
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(cancel, 0);
}

}  // namespace
}  // namespace ps::test
