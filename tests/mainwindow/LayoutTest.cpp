// The main window as built: every control with its designed settings,
// checked against the live window.
#include "Fakes.h"
#include "UiTest.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/QtHistoryTree.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace ps;
using ps::test::child;

namespace {

// The harness is the base, so its control exists before the window that is given it and outlives
// that window on the way out. Form_Load is not called here, so the tests see the controls as they
// are built, before the load sequence changes them.
struct Window : fake::Harness {
    MainWindow w{control};
};

// The caption of a control, or the text of a field.
QString captionOf(const QWidget* c) {
    // Push buttons, check boxes and option buttons all go through this one cast. Kinds without a
    // caption fall through to an empty string, which is what their rows in the table hold.
    if (auto* b = qobject_cast<const QAbstractButton*>(c)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(c)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(c)) return e->text();
    return {};
}

// A check box's or option button's state, a scroll bar's value; -1 for other kinds.
int valueOf(const QWidget* c) {
    // A push button is a QAbstractButton too, but it is not checkable, so it gives -1 and not 0
    // for unchecked.
    if (auto* b = qobject_cast<const QAbstractButton*>(c)) return b->isCheckable() ? int(b->isChecked()) : -1;
    if (auto* s = qobject_cast<const QScrollBar*>(c)) return s->value();
    return -1;
}

// One expected control. A null caption means that the text is not compared, while an empty one
// means that there must be none. Rows that leave out the last two members expect a control that is
// visible and enabled.
struct Control {
    const char* name;
    const char* kind;
    const char* parent;
    const char* caption;
    int value;
    int left, top, width, height;  // twips, relative to the parent
    bool visible = true;
    bool enabled = true;
};

// A twip is 1/1440 inch, so at 96 dots per inch 15 twips make one pixel. TabStrip1 with 105, 150,
// 6885, 6225 becomes 7, 10, 459, 415 in pixels. Positions count from the parent named in the row,
// so the same numbers mean different places in frmMain and in Frame1.
const Control kLayout[] = {
    {"TabStrip1", "QTabBar", "frmMain", "", -1, 105, 150, 6885, 6225},
    {"Frame1", "QFrame", "frmMain", "", -1, 240, 555, 6615, 5490},
    {"Option1(1)", "QRadioButton", "frmMain", "", 0, 1440, 1170, 240, 345},
    {"Command", "QPushButton", "frmMain", "Cancel", -1, 5745, 45, 960, 375},
    {"StatusBar1", "QStatusBar", "frmMain", "", -1, 0, 6420, 7140, 225},
    {"Option1(0)", "QRadioButton", "Frame1", "", 1, 1200, 315, 240, 345},
    {"lblHost", "QLabel", "Frame1", "Remote Host:", -1, 240, 360, 975, 255},
    {"txtHost", "QLineEdit", "Frame1", "", -1, 1470, 300, 2955, 315},
    {"lblIP", "QLabel", "Frame1", "Remote IP:", -1, 255, 720, 795, 255},
    {"txtIP", "QLineEdit", "Frame1", "", -1, 1470, 660, 2955, 315},
    {"btnExecute", "QPushButton", "Frame1", "&Ping", -1, 5505, 285, 975, 375},
    {"chkResolveDNS", "QCheckBox", "Frame1", "Resolve DNS Name(s)", 1, 4560, 720, 1905, 225},
    {"lblPackets", "QLabel", "Frame1", "Number of Packets:", -1, 240, 1245, 1935, 255},
    {"txtPackets", "QLineEdit", "Frame1", "5", -1, 2160, 1125, 840, 315},
    {"VScroll1(0)", "QScrollBar", "Frame1", "", 1, 2760, 1155, 210, 255},
    {"lblPacketSize", "QLabel", "Frame1", "Chars/Packet Size:", -1, 240, 1605, 1455, 255},
    {"txtPacketSize", "QLineEdit", "Frame1", "32", -1, 2160, 1485, 840, 315},
    {"VScroll1(1)", "QScrollBar", "Frame1", "", 0, 2760, 1515, 210, 255},
    {"lblTimeout", "QLabel", "Frame1", "Timeout (seconds):", -1, 3600, 1200, 1455, 375},
    {"txtTimeout", "QLineEdit", "Frame1", "5", -1, 5520, 1080, 840, 315},
    {"VScroll1(2)", "QScrollBar", "Frame1", "", 0, 6120, 1110, 210, 255},
    {"lblTTL", "QLabel", "Frame1", "Time To Live:", -1, 3600, 1560, 1095, 255},
    {"txtTTL", "QLineEdit", "Frame1", "255", -1, 5520, 1440, 840, 315},
    {"VScroll1(3)", "QScrollBar", "Frame1", "", 0, 6120, 1470, 210, 255},
    {"TreeView1", "QTreeView", "Frame1", "", -1, 120, 2040, 6375, 1815},
    {"ListView1", "QTreeView", "Frame1", "", -1, 120, 3945, 6390, 1455},
    {"lblTitle", "QLabel", "Frame1", "Packetscopia v1.0", -1, 1680, 120, 1275, 210},
    {"lblBy", "QLabel", "Frame1", nullptr, -1, 3840, 120, 2475, 210},
    {"lblWeb", "QLabel", "Frame1", nullptr, -1, 360, 1800, 2280, 210},
    {"lblEMail", "QLabel", "Frame1", nullptr, -1, 2880, 1800, 4350, 210},
};

}  // namespace

TEST(MainWindowLayout, EveryControlAsDesigned) {
    Window h;
    for (const Control& c : kLayout) {
        SCOPED_TRACE(c.name);
        QWidget* w = child<QWidget>(&h.w, c.name);
        // Looking a control up by name returns just one match, so a second widget with the same
        // name would go unnoticed without this count.
        EXPECT_EQ(h.w.findChildren<QWidget*>(c.name).size(), 1);
        // Compares the class name itself, where a qobject_cast would accept a derived class as
        // well.
        EXPECT_STREQ(w->metaObject()->className(), c.kind);
        ASSERT_TRUE(w->parentWidget());
        EXPECT_EQ(w->parentWidget()->objectName(), c.parent);
        if (c.caption) {
            EXPECT_EQ(captionOf(w), c.caption);
        }
        EXPECT_EQ(valueOf(w), c.value);
        // The division below drops remainders, so a value that is not a whole number of pixels
        // would be compared as a smaller one. The assertion stops that.
        for (int t : {c.left, c.top, c.width, c.height}) ASSERT_EQ(t % 15, 0);
        const QRect designed(c.left / 15, c.top / 15, c.width / 15, c.height / 15);
        if (QStringList{"lblTitle", "lblBy", "lblWeb", "lblEMail"}.contains(c.name)) {
            // Sized to its text: at its place, never narrower than designed.
            EXPECT_EQ(w->pos(), designed.topLeft());
            EXPECT_GE(w->width(), designed.width());
            EXPECT_GE(w->height(), designed.height());
        } else {
            EXPECT_EQ(w->geometry(), designed);
        }
        // The window is never shown in this test, so isVisible() would be false for every control.
        // isVisibleTo() tells whether the control would appear if the window did.
        EXPECT_EQ(w->isVisibleTo(&h.w), c.visible);
        EXPECT_EQ(w->isEnabled(), c.enabled);
    }
}

// The caption fills the designed width almost to the pixel; none of it may
// fall outside the space the style gives the text.
TEST(MainWindowLayout, CheckBoxShowsItsWholeCaptionAtTheDesignedSize) {
    Window h;
    QCheckBox* c = h.w.chkResolveDNS;
    // The designed 1905 by 225 twips, at 15 to the pixel.
    ASSERT_EQ(c->size(), QSize(127, 15));
    QStyleOptionButton opt;
    // initFrom() takes the state, rectangle and font metrics from the widget but not its caption,
    // so the text is set separately.
    opt.initFrom(c);
    opt.text = c->text();
    const QRect box = c->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, c);
    const QRect text = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
    EXPECT_GE(text.width(), c->fontMetrics().horizontalAdvance(c->text()));
    EXPECT_GT(text.left(), box.right());  // the caption does not run into the box
    EXPECT_LE(text.right(), c->rect().right());
    // Only the gap is narrowed: the box keeps the application style's size.
    EXPECT_EQ(box.size(), QApplication::style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, c).size());
}

TEST(MainWindowLayout, MembersAreTheNamedControls) {
    Window h;
    const std::pair<QWidget*, const char*> members[] = {
        {h.w.TabStrip1, "TabStrip1"},   {h.w.Frame1, "Frame1"},         {h.w.Option1[0], "Option1(0)"},
        {h.w.Option1[1], "Option1(1)"}, {h.w.Command, "Command"},       {h.w.StatusBar1, "StatusBar1"},
        {h.w.txtHost, "txtHost"},       {h.w.txtIP, "txtIP"},           {h.w.btnExecute, "btnExecute"},
        {h.w.VScroll1[3], "VScroll1(3)"}, {h.w.TreeView1, "TreeView1"}, {h.w.ListView1, "ListView1"},
        {h.w.lblFreeware, "lblFreeware"},
    };
    // Comparing pointers ties each member to the control of that name. Two look-alike controls
    // swapped between members, such as the option buttons, would still pass the layout table but
    // not this.
    for (const auto& [member, name] : members) EXPECT_EQ(member, h.w.findChild<QWidget*>(name)) << name;
}

TEST(MainWindowLayout, AboutLabelsAreOneLinePlainTexts) {
    Window h;
    for (const char* name : {"lblTitle", "lblBy", "lblWeb", "lblEMail", "lblFreeware"}) {
        SCOPED_TRACE(name);
        auto* l = child<QLabel>(&h.w, name);
        EXPECT_FALSE(l->text().isEmpty());
        EXPECT_FALSE(l->text().contains('\n'));
        EXPECT_FALSE(l->text().contains('@'));
        EXPECT_FALSE(l->text().contains("http"));
        EXPECT_FALSE(l->text().contains("www"));
        // A label narrower than its size hint would cut its text off.
        EXPECT_GE(l->width(), l->sizeHint().width());  // the whole text shows
        EXPECT_GE(l->height(), l->sizeHint().height());
        EXPECT_TRUE(l->isVisibleTo(&h.w));  // the load sequence hides them
    }
}

TEST(MainWindowLayout, TabsWithTheirTooltipsAndTheFirstSelected) {
    Window h;
    auto* tabs = child<QTabBar>(&h.w, "TabStrip1");
    const std::pair<const char*, const char*> expected[] = {{"Ping", "Ping Remote Host"},
                                                            {"Trace", "Trace Routine along Network"},
                                                            {"DNS", "DNS Lookup"},
                                                            {"About", "About Packetscopia"}};
    ASSERT_EQ(tabs->count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(tabs->tabText(i), expected[i].first);
        EXPECT_EQ(tabs->tabToolTip(i), expected[i].second);
    }
    EXPECT_EQ(tabs->currentIndex(), 0);
    // selectedTab() counts from 1 and the tab bar from 0, so index 0 reads as tab 1 and, below,
    // index 3 as tab 4.
    EXPECT_EQ(h.w.selectedTab(), 1);
    tabs->setCurrentIndex(3);
    EXPECT_EQ(h.w.selectedTab(), 4);
}

TEST(MainWindowLayout, FixedWindowWithCloseBoxOnlyCaptionFontAndIcon) {
    Window h;
    EXPECT_EQ(h.w.windowTitle(), "Packetscopia");
    // Equal minimum and maximum sizes keep the user from resizing the window. The size fits the
    // layout table: the status bar is 7140 twips wide, or 476 pixels, and ends at 6420 + 225 =
    // 6645 twips, or 443 pixels.
    EXPECT_EQ(h.w.minimumSize(), QSize(476, 443));
    EXPECT_EQ(h.w.maximumSize(), QSize(476, 443));
    const Qt::WindowFlags f = h.w.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(f.testFlag(Qt::WindowMaximizeButtonHint));
    // This flag turns off the default title bar hints, so that only the buttons asked for one by
    // one appear.
    EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint));
    EXPECT_EQ(h.w.font().family(), "Arial");
    EXPECT_DOUBLE_EQ(h.w.font().pointSizeF(), 8.25);
    // 8.25 has an exact binary form, so a plain comparison is enough.
    EXPECT_EQ(h.w.txtHost->font().pointSizeF(), 8.25);  // inherited by the controls
    EXPECT_FALSE(h.w.windowIcon().isNull());
}

TEST(MainWindowLayout, SpinControlsAndOptionButtons) {
    Window h;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        QScrollBar* s = h.w.VScroll1[std::size_t(i)];
        EXPECT_EQ(s->orientation(), Qt::Vertical);
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 255);
        EXPECT_EQ(s->singleStep(), 1);
        // With a page step of 1, a click in the groove moves the value as far as a click on an
        // arrow does.
        EXPECT_EQ(s->pageStep(), 1);
        EXPECT_FALSE(s->invertedAppearance());  // the value grows downwards
    }
    // Qt's automatic exclusion works among buttons with the same parent, but one of these sits in
    // Frame1 and the other directly in the window. The window's own code has to keep exactly one
    // of them selected.
    for (QRadioButton* o : h.w.Option1) EXPECT_FALSE(o->autoExclusive());
    // Clicking the selected button leaves it selected, as in a group.
    QTest::mouseClick(h.w.Option1[0], Qt::LeftButton);
    // Without automatic exclusion Qt lets a click uncheck a selected option button, so the window
    // has to keep it checked itself.
    EXPECT_TRUE(h.w.Option1[0]->isChecked());
}

TEST(MainWindowLayout, ControlsInFrontWhereTheyOverlap) {
    Window h;
    h.w.show();
    // Each of these shares space with another control in the table. Option1(1), for one, belongs
    // to the window but lies inside Frame1's area, so a change in the order of creation or
    // stacking could cover it.
    for (QWidget* front : {static_cast<QWidget*>(h.w.Option1[1]), static_cast<QWidget*>(h.w.Command),
                           static_cast<QWidget*>(h.w.txtHost), static_cast<QWidget*>(h.w.VScroll1[2])}) {
        SCOPED_TRACE(front->objectName().toStdString());
        const QPoint centre = front->mapTo(&h.w, front->rect().center());
        // childAt() returns the frontmost widget at a point, which is also the one a mouse click
        // there would reach.
        EXPECT_EQ(h.w.childAt(centre), front);
    }
}

TEST(MainWindowLayout, PortsReadAndWriteTheControls) {
    Window h;
    const std::pair<Field, QLineEdit*> fields[] = {
        {Field::Host, h.w.txtHost},       {Field::IP, h.w.txtIP},           {Field::Packets, h.w.txtPackets},
        {Field::PacketSize, h.w.txtPacketSize}, {Field::Timeout, h.w.txtTimeout}, {Field::TTL, h.w.txtTTL}};
    for (const auto& [f, edit] : fields) {
        // Each field gets a text made from its own name, such as "xtxtHost", so two ports
        // connected to each other's fields would show.
        h.w.setText(f, "x" + edit->objectName());
        EXPECT_EQ(edit->text(), "x" + edit->objectName());
        EXPECT_EQ(h.w.text(f), edit->text());
    }
    EXPECT_TRUE(h.w.nameMode());
    h.w.Option1[0]->setChecked(false);
    EXPECT_FALSE(h.w.nameMode());
    EXPECT_TRUE(h.w.resolveDns());
    h.w.chkResolveDNS->setChecked(false);
    EXPECT_FALSE(h.w.resolveDns());
    // The window's ports replace the harness' fakes.
    EXPECT_TRUE(h.control.attached(h.w));
}

TEST(MainWindowLayout, StatusTextStaysUntilReplaced) {
    Window h;
    h.w.show();
    EXPECT_TRUE(h.w.StatusBar1->currentMessage().isEmpty());
    h.w.setStatusText("  Ping completed");
    // A status tip sent to a child travels up through its parents, as it does when the pointer
    // rests on a control. The window must not let it replace the message in the status bar.
    QStatusTipEvent tip(QStringLiteral("a status tip"));
    QApplication::sendEvent(h.w.txtHost, &tip);
    QApplication::processEvents();
    EXPECT_EQ(h.w.StatusBar1->currentMessage(), "  Ping completed");
}

TEST(MainWindowLayout, ButtonsRunTheHandlers) {
    Window h;
    int runs = 0;
    // Tab 1 is selected at the start, so an entry registered under 1 is the one Execute runs. The
    // counter stands in for a real ping.
    h.control.registerEntry(DispatchEntry{1, "Testing...", true, [&] { ++runs; }, "Test"});
    h.w.show();
    QTest::mouseClick(h.w.btnExecute, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The message is built from the entry's last text, "Test", with two spaces before it and "
    // completed" after it.
    EXPECT_EQ(h.w.StatusBar1->currentMessage(), "  Test completed");
    // Puts the control into a running state without a run, so the click on Command has something
    // to cancel.
    h.control.life().runStarts();
    QTest::mouseClick(h.w.Command, Qt::LeftButton);
    EXPECT_TRUE(h.control.life().cancelRequested());
}

TEST(MainWindowLayout, ClosedWindowDetachesItsPorts) {
    fake::Harness h;
    {
        // The inner scope destroys the window while the harness and its control live on, which
        // lets the control be examined afterwards.
        MainWindow w(h.control);
        ASSERT_NE(h.control.operations(), nullptr);
        // Matching addresses show that the control points into the window's own results object.
        // Those pointers would dangle once the window is gone, so its destruction has to leave
        // operations() null.
        EXPECT_EQ(&h.control.operations()->ports.results, &w.results());
    }
    EXPECT_EQ(h.control.operations(), nullptr);
}
