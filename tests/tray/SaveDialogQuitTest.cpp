// Quit and a close of the window while Save As waits in its file dialog: the
// dialog is cancelled first, nothing is written, and the window is destroyed
// (or the program ends) only once the dialog's loop has returned.
#include "TrayFixture.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace ps::test {
namespace {

enum class Act { QuitEntry, QuitInIconMenu, QueuedClose };

struct DialogCase {
    const char* name;
    Act act;
    bool tray;
    bool ends;  // the program ends; otherwise only the window goes
};

class SaveDialogOpen : public Program, public ::testing::WithParamInterface<DialogCase> {
protected:
    void SetUp() override { start(GetParam().tray); }

    void act(MainWindow* w) {
        switch (GetParam().act) {
        case Act::QuitEntry: entry(10)->trigger(); break;  // as a status-notifier panel's menu does
        case Act::QuitInIconMenu:
            // The embedded icon's menu runs its own loop inside the dialog's.
            QTimer::singleShot(0, &tray(), [this] {
                tray().mnuBar->setActiveAction(entry(10));
                QTest::keyClick(tray().mnuBar, Qt::Key_Return);
            });
            notify(tray::kRightButtonUp);
            break;
        case Act::QueuedClose: QMetaObject::invokeMethod(w, &QWidget::close, Qt::QueuedConnection); break;
        }
    }
};

TEST_P(SaveDialogOpen, EndsCleanlyAndWritesNothing) {
    const DialogCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));  // where the suggested name would land
    QPointer<MainWindow> w = life->mainWindow();
    w->resultList()->addRow(ResultRow{"1", "OK", "127.0.0.1", "", "0"});

    bool acted = false;
    bool windowAliveAfterDialog = false;
    QString chosen = "not asked";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (acted || !qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) return;
        acted = true;
        act(w);
    });
    poll.start(10);
    w->saveDialog = [&](QWidget* parent, const QString& name, const QString& filter) {
        chosen = askSaveFileName(parent, name, filter);  // the real dialog
        windowAliveAfterDialog = !w.isNull();
        return chosen;
    };
    QTimer guard;  // a hang fails the test instead of blocking it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    });
    guard.start(10000);
    w->listMenu()->saveAction()->trigger();
    poll.stop();

    EXPECT_TRUE(guard.isActive()) << "the dialog stayed open";
    EXPECT_TRUE(acted);
    EXPECT_TRUE(chosen.isEmpty()) << chosen.toStdString();
    EXPECT_TRUE(windowAliveAfterDialog);
    ASSERT_TRUE(waitFor([&] { return w.isNull(); }));
    if (c.ends) {
        ASSERT_TRUE(waitFor([&] { return exits == 1; })) << "exits " << exits;
        EXPECT_EQ(exitStatus, 0);
    } else {
        EXPECT_EQ(exits, 0);
        notify(tray::kLeftButtonUp);  // the window opens again
        EXPECT_NE(life->mainWindow(), nullptr);
    }
    EXPECT_TRUE(h.boxes.shown.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QDir::setCurrent(cwd);
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, SaveDialogOpen,
                         ::testing::Values(DialogCase{"QuitFromTheMenuEntry", Act::QuitEntry, true, true},
                                           DialogCase{"QuitInTheIconMenu", Act::QuitInIconMenu, true, true},
                                           DialogCase{"QueuedClose", Act::QueuedClose, true, false},
                                           DialogCase{"QueuedCloseWithoutATray", Act::QueuedClose, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A failed save's box is a loop of the window too: Quit under it waits for
// the answer, as it does under a run's box.
using SaveFailureBox = Program;

TEST_F(SaveFailureBox, QuitUnderItWaitsForTheAnswer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPointer<MainWindow> w = life->mainWindow();
    w->resultList()->addRow(ResultRow{"1", "OK", "127.0.0.1", "", "0"});
    w->saveDialog = [&](QWidget*, const QString&, const QString&) { return dir.filePath("missing/results.csv"); };
    bool goneUnderTheBox = true;
    h.boxes.onShow = [&](const QString&) {
        entry(10)->trigger();
        QCoreApplication::processEvents();  // the box's loop runs what is due
        goneUnderTheBox = w.isNull() || exits > 0;
    };
    w->listMenu()->saveAction()->trigger();
    ASSERT_EQ(h.boxes.shown.size(), 1);
    EXPECT_FALSE(goneUnderTheBox);
    ASSERT_TRUE(waitFor([&] { return exits == 1; })) << "exits " << exits;
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(w.isNull());
}

}  // namespace
}  // namespace ps::test
