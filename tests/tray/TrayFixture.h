#pragma once
// The program's life over the fake network: the tray host and the main
// window, with the end of the event loop recorded instead of taken.
#include "Fakes.h"
#include "UiTest.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/QtHistoryTree.h"
#include "mainwindow/QtResultList.h"
#include "tray/AppLifecycle.h"
#include "tray/TrayHost.h"
#include "tray/TrayMessages.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>
#include <optional>

namespace ps::test {

class Program : public ::testing::Test {
protected:
    fake::Harness h;
    std::optional<int> exitStatus;
    int exits = 0;
    std::unique_ptr<AppLifecycle> life;

    void start(bool trayAvailable = true) {
        life = std::make_unique<AppLifecycle>(h.control, trayAvailable, [this](int s) {
            exitStatus = s;
            ++exits;
        });
        life->start();
    }
    void SetUp() override { start(); }

    TrayHost& tray() { return life->tray(); }
    QAction* entry(int index) { return tray().mnuMain.at(index); }
    // A notification from the icon carrying this mouse message.
    void notify(int message) { tray().pichook_MouseMove(0, 0, float(message * tray::kTwipsPerPixelX), 0.0f); }
};

}  // namespace ps::test
