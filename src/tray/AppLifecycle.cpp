#include "tray/AppLifecycle.h"

#include "engine/RunControl.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/RoundTripWindows.h"
#include "tray/TaskbarHint.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>

namespace ps {

AppLifecycle::AppLifecycle(RunControl& control, bool trayAvailable, std::function<void(int)> exitProgram)
    : control_(control), trayAvailable_(trayAvailable), exit_(std::move(exitProgram)) {
    if (!exit_) exit_ = [](int status) { QCoreApplication::exit(status); };
    tray_ = std::make_unique<TrayHost>(*this, trayAvailable_);
    settleTimer_.setSingleShot(true);
    connect(&settleTimer_, &QTimer::timeout, this, &AppLifecycle::settle);
}

AppLifecycle::~AppLifecycle() {
    if (main_) {
        main_->removeEventFilter(this);
        delete main_;
    }
    retired_.reset();
}

void AppLifecycle::start() { tray_->Form_Load(); }

void AppLifecycle::openMainWindow() {
    if (ended_ || quitPending_) return;
    if (retired_) {
        // A new window attaches to the run logic; never while the old run unwinds.
        if (retiredBusy()) {
            openPending_ = true;
            return;
        }
        retired_.reset();
    }
    if (!main_) loadMainWindow();
    // A window manager may minimize the window although it has no button for it.
    if (main_->isMinimized()) main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
    if (trayAvailable_) keepOutOfTaskbar(*main_);
    main_->show();
    main_->raise();
    main_->activateWindow();
}

void AppLifecycle::loadMainWindow() {
    auto w = std::make_unique<MainWindow>(control_);
    // With a notification area the program has no task-bar button; the close box stays.
    if (trayAvailable_) w->setWindowFlag(Qt::Tool, true);
    w->setOpenEntryEnabled = [this](bool enabled) { tray_->setOpenEntryEnabled(enabled); };
    // Its round-trip windows stay out of the task bar as it does.
    w->roundTrips().prepareWindow = [this](QWidget& window) {
        if (!trayAvailable_) return;
        window.setWindowFlag(Qt::Tool, true);
        keepOutOfTaskbar(window);
    };
    w->installEventFilter(this);
    main_ = w.release();
    main_->Form_Load();
}

void AppLifecycle::unloadMainWindow() {
    if (!main_) return;
    MainWindow* w = main_;
    main_ = nullptr;
    control_.stop();
    w->removeEventFilter(this);
    // The save dialog is answered "cancel" so that its loop returns and
    // nothing is written; a message box waits for its answer.
    for (QFileDialog* dialog : w->findChildren<QFileDialog*>())
        if (dialog->isVisible()) dialog->reject();
    w->hide();
    std::int16_t cancel = 0;
    w->Form_Unload(cancel);
    retired_.reset(w);
    scheduleSettle();
}

void AppLifecycle::quitProgram() {
    if (ended_) return;
    unloadMainWindow();
    quitPending_ = true;
    scheduleSettle();
}

bool AppLifecycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == main_ && event->type() == QEvent::Close) {
        event->ignore();
        unloadMainWindow();
        // Without a notification area nothing could open the window again.
        if (!trayAvailable_) quitProgram();
        return true;
    }
    // A minimized window is out of reach but for "Open Packetscopia".
    if (watched == main_ && event->type() == QEvent::WindowStateChange)
        tray_->setOpenEntryEnabled(main_->isMinimized());
    return QObject::eventFilter(watched, event);
}

void AppLifecycle::scheduleSettle(int delayMs) {
    if (!settleTimer_.isActive()) settleTimer_.start(delayMs);
}

bool AppLifecycle::retiredBusy() const {
    return retired_ && (control_.running() || retired_->inModalLoop());
}

// Runs from the event loop, never inside the closed window's own handlers,
// and destroys the window only when no loop that it opened is on the stack.
void AppLifecycle::settle() {
    if (retiredBusy()) {
        // The run returns at its next yield, a dialog once it is answered; look again shortly.
        scheduleSettle(10);
        return;
    }
    retired_.reset();
    if (quitPending_) {
        finishQuit();
        return;
    }
    if (openPending_) {
        openPending_ = false;
        openMainWindow();
    }
}

void AppLifecycle::finishQuit() {
    quitPending_ = false;
    std::int16_t cancel = 0;
    tray_->Form_Unload(cancel);
    ended_ = true;
    exit_(0);
}

}  // namespace ps
