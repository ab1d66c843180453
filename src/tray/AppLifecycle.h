#pragma once
// The program's life on the desktop: the tray host and the main window,
// loading and unloading the window, and ending the program.
//
// A run lives on the stack of the main window's Execute handler and yields to
// the event loop, so the window can be closed (or "Quit" chosen) from inside
// a run, and from inside the Save As dialog. Then the run is told to stop, the
// dialog is cancelled, the window is hidden and unloaded, and it is destroyed,
// or the program ends, only once the run and the dialog have returned.
#include "tray/TrayHost.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace ps {

class RunControl;
class MainWindow;

class AppLifecycle final : public QObject, public TrayOwner {
    Q_OBJECT
public:
    // trayAvailable: a notification area exists (asked once, at start-up).
    // exitProgram ends the event loop with a status (QCoreApplication::exit).
    AppLifecycle(RunControl& control, bool trayAvailable, std::function<void(int)> exitProgram = {});
    ~AppLifecycle() override;

    // Loads the tray host, whose load shows the main window.
    void start();

    TrayHost& tray() { return *tray_; }
    // The loaded main window, or null.
    MainWindow* mainWindow() const { return main_; }
    // A closed window whose run is still unwinding, or null.
    MainWindow* closingWindow() const { return retired_.get(); }
    bool ended() const { return ended_; }

    void openMainWindow() override;
    void quitProgram() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadMainWindow();
    void unloadMainWindow();
    // The closed window still has a run or a modal loop of its own on the stack.
    bool retiredBusy() const;
    void scheduleSettle(int delayMs = 0);
    void settle();
    void finishQuit();

    RunControl& control_;
    bool trayAvailable_;
    std::function<void(int)> exit_;
    std::unique_ptr<TrayHost> tray_;
    MainWindow* main_ = nullptr;
    std::unique_ptr<MainWindow> retired_;
    bool openPending_ = false;
    bool quitPending_ = false;
    bool ended_ = false;
    QTimer settleTimer_;
};

}  // namespace ps
