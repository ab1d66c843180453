// The tray host: its menu, the icon's notifications and TrayBusy.
#include "TrayFixture.h"

#include <QApplication>
#include <QTabBar>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <vector>

namespace ps::test {
namespace {

struct Notification {
    // Position in twips: the message number times the twips per pixel, so 514 at 15 arrives as
    // 7710.
    double x;
    double twipsPerPixel;
    int message;
};

TEST(TrayMessages, NumberFromThePosition) {
    // The whole multiples must come back exactly; the last three cases fix the rounding. 7717.5 /
    // 15 = 514.5 goes down to 514, while 7732.5 / 15 = 515.5 goes up to 516, so always rounding
    // halves up would fail the first of these.
    const std::vector<Notification> cases{
        {514 * 15, 15, 514},  {517 * 15, 15, 517}, {513 * 15, 15, 513}, {512 * 15, 15, 512},
        {514 * 12, 12, 514},  // another screen's twips per pixel
        {7717.5, 15, 514},    // 514.5: a half goes to the even neighbour
        {7732.5, 15, 516},    // 515.5
        {7712, 15, 514},      // 514.13
    };
    for (const Notification& n : cases) EXPECT_EQ(tray::messageNumber(n.x, n.twipsPerPixel), n.message) << n.x;
}

TEST(TrayMessages, ActivationsStandForReleasedButtons) {
    EXPECT_EQ(tray::messageFor(QSystemTrayIcon::Trigger), 514);
    EXPECT_EQ(tray::messageFor(QSystemTrayIcon::Context), 517);
    // These activations need only differ from the number that opens the window; what they do map
    // to is left open.
    EXPECT_NE(tray::messageFor(QSystemTrayIcon::DoubleClick), 514);
    EXPECT_NE(tray::messageFor(QSystemTrayIcon::MiddleClick), 514);
    EXPECT_NE(tray::messageFor(QSystemTrayIcon::Unknown), 517);
}

using Tray = Program;

TEST_F(Tray, HostIsHiddenAndOwnsIconAndMenu) {
    EXPECT_EQ(tray().objectName(), "frmTray");
    EXPECT_EQ(tray().windowTitle(), "Form1");
    EXPECT_FALSE(tray().isVisible());
    EXPECT_EQ(tray().trayIcon->toolTip(), "Packetscopia");
    EXPECT_FALSE(tray().trayIcon->icon().isNull());
    EXPECT_EQ(tray().trayIcon->contextMenu(), tray().mnuBar);  // what a status-notifier panel shows
    EXPECT_EQ(tray().mnuBar->title(), "PopupMenu");
    const QList<QAction*> actions = tray().mnuBar->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->objectName(), "mnuMain(0)");
    EXPECT_EQ(actions[0]->text(), "Open Packetscopia");
    EXPECT_EQ(actions[1]->objectName(), "mnuMain(1)");
    EXPECT_TRUE(actions[1]->isSeparator());
    // The number in the name is the index that entry() takes, not the place in the menu: this
    // action is third in the list but is numbered 10.
    EXPECT_EQ(actions[2]->objectName(), "mnuMain(10)");
    EXPECT_EQ(actions[2]->text(), "Quit");
}

TEST_F(Tray, StartUpShowsTheMainWindowWithOpenDisabled) {
    MainWindow* w = life->mainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(entry(0)->isEnabled());
    EXPECT_TRUE(entry(10)->isEnabled());
    EXPECT_TRUE(tray().trayIcon->isVisible());
}

TEST_F(Tray, OnlyTheLeftReleaseOpensTheWindow) {
    // The fixture has already opened the window, so it is closed first; otherwise an unwanted
    // opening could not be seen.
    life->mainWindow()->close();
    ASSERT_EQ(life->mainWindow(), nullptr);
    // 517 is left out because it shows the menu, and notify() would then wait until something
    // closed it.
    for (int m : {512, 513, 515, 516, 520}) {
        notify(m);
        EXPECT_EQ(life->mainWindow(), nullptr) << m;
    }
    notify(514);
    ASSERT_NE(life->mainWindow(), nullptr);
    EXPECT_TRUE(life->mainWindow()->isVisible());
    EXPECT_FALSE(entry(0)->isEnabled());
    EXPECT_FALSE(tray().TrayBusy);
}

TEST_F(Tray, LeftReleaseOnAnOpenWindowKeepsItAsItIs) {
    MainWindow* w = life->mainWindow();
    // The changed tab and text would be lost if the window were loaded again, which comparing
    // pointers alone could miss should the new window get the same address.
    w->TabStrip1->setCurrentIndex(1);
    w->txtHost->setText("localhost");
    notify(514);
    EXPECT_EQ(life->mainWindow(), w);
    EXPECT_EQ(w->TabStrip1->currentIndex(), 1);
    EXPECT_EQ(w->txtHost->text(), "localhost");
}

TEST_F(Tray, RightReleaseShowsTheMenuAndIgnoresNestedNotifications) {
    life->mainWindow()->close();
    int shows = 0;
    QObject::connect(tray().mnuBar, &QMenu::aboutToShow, [&shows] { ++shows; });
    // Starts false, so the expectation below also proves that the callback ran while the menu was
    // up.
    bool busyInside = false;
    bool openInside = true;
    // Queued before the notification because notify(517) returns only when the menu has closed;
    // the menu's own event loop runs this callback.
    QTimer::singleShot(0, [&] {
        busyInside = tray().TrayBusy;
        openInside = tray().mnuBar->isVisible();
        notify(517);  // moving over the icon while the menu is open
        notify(514);
        // Ends the menu's loop; without it notify(517) would not return.
        tray().mnuBar->hide();
    });
    notify(517);
    EXPECT_TRUE(busyInside);
    EXPECT_TRUE(openInside);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(life->mainWindow(), nullptr);  // the nested left release was ignored
    EXPECT_FALSE(tray().TrayBusy);
    // The same message that was ignored inside the menu works once TrayBusy is clear.
    notify(514);
    EXPECT_NE(life->mainWindow(), nullptr);
}

// A status-notifier panel's calls arrive as activations, inside a D-Bus call
// that waits for its answer: a click opens the window, a context request
// opens nothing (the panel shows the exported menu itself).
TEST_F(Tray, PanelActivationsOpenTheWindowAndNeverAMenu) {
    life->mainWindow()->close();
    int shows = 0;
    QObject::connect(tray().mnuBar, &QMenu::aboutToShow, [&shows] { ++shows; });
    QMenu* menu = tray().mnuBar;
    // With the menu as context, a timer still pending when the fixture is destroyed is dropped
    // instead of touching a dead menu.
    QTimer::singleShot(0, menu, [menu] { menu->hide(); });  // a nested menu loop would end here
    emit tray().trayIcon->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(shows, 0);
    EXPECT_EQ(life->mainWindow(), nullptr);
    EXPECT_FALSE(tray().TrayBusy);
    emit tray().trayIcon->activated(QSystemTrayIcon::Trigger);
    ASSERT_NE(life->mainWindow(), nullptr);
    EXPECT_TRUE(life->mainWindow()->isVisible());
    EXPECT_EQ(shows, 0);
}

TEST_F(Tray, ChosenEntryHasRunWhenTheMenuReturns) {
    life->mainWindow()->close();
    // The click needs the menu on screen, so it is also queued to run inside the menu's loop.
    QTimer::singleShot(0, [this] {
        QMenu* m = tray().mnuBar;
        QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(entry(0)).center());
    });
    notify(517);
    // No events are processed after notify() returns, so the entry's action must already have run
    // by then.
    EXPECT_NE(life->mainWindow(), nullptr);
    EXPECT_FALSE(tray().mnuBar->isVisible());
}

TEST_F(Tray, OpenEntryIsEnabledExactlyWhileTheWindowIsNotLoaded) {
    // Each round starts with the window open and ends by reopening it through the entry, which
    // shows that the enabled state follows repeated loads and closes.
    for (int round = 0; round < 3; ++round) {
        ASSERT_NE(life->mainWindow(), nullptr);
        EXPECT_FALSE(entry(0)->isEnabled());
        life->mainWindow()->close();
        EXPECT_EQ(life->mainWindow(), nullptr);
        EXPECT_TRUE(entry(0)->isEnabled());
        entry(0)->trigger();
    }
    tray().mnuMain_Click(0);  // already open: still one window, entry still off
    EXPECT_FALSE(entry(0)->isEnabled());
    // 1 is the separator and 5 has no entry in the menu; both must leave the window open and not
    // end the program.
    tray().mnuMain_Click(1);
    tray().mnuMain_Click(5);
    EXPECT_NE(life->mainWindow(), nullptr);
    EXPECT_EQ(exits, 0);
}

}  // namespace
}  // namespace ps::test
