// The window system's services as the program uses them: its message box and
// its immediate end.
#include "Fakes.h"
#include "mainwindow/MainWindow.h"
#include "platform/qt/QtServices.h"
#include "tray/AppLifecycle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ps {
namespace {

// show() blocks until the box is answered, so the test cannot look at the box from the code after
// the call. A timer does it from inside the box's own event loop, records what it finds and then
// answers.
TEST(QtMessageBoxes, ModalBoxWithTheProgramsCaptionAndOnlyOk) {
    QWidget window;
    window.show();
    struct Seen {
        QString caption, text;
        QStringList buttons;
        bool modal = false, blocks = false;
        QMessageBox::Icon icon = QMessageBox::Warning;
    };
    std::vector<Seen> seen;
    QTimer look;
    // A zero interval fires on each idle pass of the event loop. No loop runs here until show()
    // starts one, so the first look comes while show() is waiting.
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A tick may come before the box is up; it is passed over and the next one looks again.
        if (!box || !box->isVisible()) return;
        Seen s{box->windowTitle(), box->text(), {}, box->isModal(), box->windowModality() == Qt::ApplicationModal,
               box->icon()};
        for (QAbstractButton* b : box->buttons()) s.buttons << b->text();
        seen.push_back(s);
        // The copy above comes first because the click closes the box. Without an OK button the
        // box is rejected instead, so show() still returns and the checks report the failure
        // rather than hang.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
        else box->reject();
    });
    look.start();
    QtMessageBoxes boxes;
    boxes.show(QStringLiteral("WSock32.dll is not responding!"));
    // show() returned only once the box was answered.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Packetscopia");
    EXPECT_EQ(seen[0].text, "WSock32.dll is not responding!");
    EXPECT_EQ(seen[0].buttons, QStringList{"OK"});
    EXPECT_TRUE(seen[0].modal);
    EXPECT_TRUE(seen[0].blocks);  // the whole program waits for it
    EXPECT_EQ(seen[0].icon, QMessageBox::NoIcon);
}

// The program's fatal end, in a child process of its own (the test below).
TEST(ImmediateEndChild, EndsTheProgramAtOnce) {
    if (!std::getenv("PS_IMMEDIATE_END_CHILD")) GTEST_SKIP() << "run by ImmediateProcessEnd.EndsWithStatusOneAndRunsNoUnload";
    fake::Harness h;
    AppLifecycle life(h.control, false, [](int) { std::fputs("[program exit]", stdout); });
    life.start();
    life.mainWindow()->setOpenEntryEnabled = [](bool enabled) {
        if (enabled) std::fputs("[window unloaded]", stdout);
    };
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { std::fputs("[about to quit]", stdout); });
    std::atexit([] { std::fputs("[exit handlers]", stdout); });
    std::fputs("still buffered", stdout);  // no newline: still in the buffer
    ImmediateProcessEnd().endNow(1);
    std::fputs("[went on]", stdout);
}

TEST(ImmediateProcessEnd, EndsWithStatusOneAndRunsNoUnload) {
    // Keeps a child from starting children of its own.
    if (std::getenv("PS_IMMEDIATE_END_CHILD")) GTEST_SKIP() << "the child runs only its own case";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PS_IMMEDIATE_END_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ImmediateEndChild.*", "--gtest_brief=1", "--gtest_print_time=0"});
    ASSERT_TRUE(child.waitForFinished(60000));
    // A process killed by a signal would report CrashExit, so this and the status together tell a
    // deliberate end from an abort.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1);
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    // Ending with this text shows two things at once: the buffer was flushed, and nothing was
    // printed after it.
    EXPECT_TRUE(out.endsWith("still buffered")) << out.toStdString();
    for (const char* never : {"[program exit]", "[window unloaded]", "[about to quit]", "[exit handlers]", "[went on]",
                              "PASSED"})
        EXPECT_FALSE(out.contains(QLatin1String(never))) << never << "\n" << out.toStdString();
}

}  // namespace
}  // namespace ps
