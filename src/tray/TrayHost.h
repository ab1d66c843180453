#pragma once
// frmTray: the hidden window that owns the notification-area icon and its
// popup menu. What opening the main window and quitting mean is decided by
// its owner (AppLifecycle).
#include <QWidget>
#include <cstdint>
#include <map>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ps {

class TrayOwner {
public:
    virtual ~TrayOwner() = default;
    virtual void openMainWindow() = 0;  // show it, loading it first when not loaded
    virtual void quitProgram() = 0;     // unload the main window, then the tray host; end
};

class TrayHost : public QWidget {
    Q_OBJECT
public:
    // showIcon: whether a notification area exists to put the icon in.
    TrayHost(TrayOwner& owner, bool showIcon);
    ~TrayHost() override;

    void Form_Load();
    void Form_Unload(std::int16_t& Cancel);
    void OpenPacketscopia();
    void mnuMain_Click(std::int16_t Index);
    void pichook_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y);

    // "Open Packetscopia" is enabled exactly while the main window is not loaded.
    void setOpenEntryEnabled(bool enabled);

    // True only while one icon notification is being handled.
    bool TrayBusy = false;

    QSystemTrayIcon* trayIcon = nullptr;
    QWidget* pichook = nullptr;  // receiver of the icon's notifications
    QMenu* mnuBar = nullptr;
    std::map<int, QAction*> mnuMain;  // by index: 0, 1, 10

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onActivated(int reason);

    TrayOwner& owner_;
    bool showIcon_;
};

}  // namespace ps
