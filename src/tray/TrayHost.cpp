#include "tray/TrayHost.h"

#include "icon/AppIcon.h"
#include "tray/TrayMessages.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

namespace ps {

TrayHost::TrayHost(TrayOwner& owner, bool showIcon) : owner_(owner), showIcon_(showIcon) {
    setObjectName(QStringLiteral("frmTray"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowIcon(packetscopiaIcon());
    setGeometry(1515 / 15, 4560 / 15, 2700 / 15, 1335 / 15);

    pichook = new QWidget(this);
    pichook->setObjectName(QStringLiteral("pichook"));
    pichook->setGeometry(540 / 15, 480 / 15, 855 / 15, 555 / 15);

    mnuBar = new QMenu(QStringLiteral("PopupMenu"), this);
    mnuBar->setObjectName(QStringLiteral("mnuBar"));
    auto add = [this](int index, const QString& caption) {
        QAction* a = mnuBar->addAction(caption);
        if (caption == QLatin1String("-")) {
            a->setText(QString());
            a->setSeparator(true);
        }
        a->setObjectName(QStringLiteral("mnuMain(%1)").arg(index));
        connect(a, &QAction::triggered, this, [this, index] { mnuMain_Click(std::int16_t(index)); });
        mnuMain[index] = a;
    };
    add(0, QStringLiteral("Open Packetscopia"));
    add(1, QStringLiteral("-"));
    add(10, QStringLiteral("Quit"));

    trayIcon = new QSystemTrayIcon(packetscopiaIcon(), this);
    trayIcon->setToolTip(QStringLiteral("Packetscopia"));
    // A status-notifier panel shows this menu itself, exported over D-Bus. On
    // the X11 embedded icon the event filter below keeps Qt from popping it on
    // a press: there the right button's release shows it, through TrayBusy.
    trayIcon->setContextMenu(mnuBar);
    connect(trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) { onActivated(int(r)); });
    // Qt's X11 embedded icon reports a click when the button goes down; the
    // window and the menu belong to the release, so the icon's own buttons
    // are read here instead.
    qApp->installEventFilter(this);
}

TrayHost::~TrayHost() = default;

void TrayHost::Form_Load() {
    TrayBusy = false;
    // Where no notification area exists the icon is never shown, so one that
    // appears later changes nothing.
    if (showIcon_) trayIcon->show();
    hide();
    OpenPacketscopia();
}

void TrayHost::Form_Unload(std::int16_t& /*Cancel*/) { trayIcon->hide(); }

void TrayHost::OpenPacketscopia() { owner_.openMainWindow(); }

void TrayHost::mnuMain_Click(std::int16_t Index) {
    switch (Index) {
    case 0: OpenPacketscopia(); break;
    case 10: owner_.quitProgram(); break;
    default: break;
    }
}

void TrayHost::pichook_MouseMove(std::int16_t /*Button*/, std::int16_t /*Shift*/, float X, float /*Y*/) {
    const int message = tray::messageNumber(X);
    if (TrayBusy) return;
    TrayBusy = true;
    switch (message) {
    case tray::kLeftButtonUp: OpenPacketscopia(); break;
    case tray::kRightButtonUp:
        // Returns once the menu has closed, the chosen entry's handler having run.
        mnuBar->exec(QCursor::pos());
        break;
    default: break;
    }
    TrayBusy = false;
}

void TrayHost::setOpenEntryEnabled(bool enabled) { mnuMain.at(0)->setEnabled(enabled); }

bool TrayHost::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
    if (!watched->isWidgetType() || !watched->inherits("QSystemTrayIconSys")) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::MouseButton b = mouse->button();
    if (b != Qt::LeftButton && b != Qt::RightButton) return false;
    if (type == QEvent::MouseButtonRelease) {
        const bool over = static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
        if (over) {
            const int message = b == Qt::LeftButton ? tray::kLeftButtonUp : tray::kRightButtonUp;
            pichook_MouseMove(b == Qt::LeftButton ? 1 : 2, 0, float(message * tray::kTwipsPerPixelX), 0.0f);
        }
    }
    return true;
}

void TrayHost::onActivated(int reason) {
    // Only a status-notifier panel reports activations here (the embedded
    // icon's presses never reach Qt's handler). Its context request comes as
    // a D-Bus call that must be answered at once, and the panel shows the
    // exported menu itself, so it opens nothing.
    if (reason == QSystemTrayIcon::Context) return;
    const int message = tray::messageFor(QSystemTrayIcon::ActivationReason(reason));
    const std::int16_t button = message == tray::kRightButtonUp ? 2 : message == tray::kLeftButtonUp ? 1 : 0;
    pichook_MouseMove(button, 0, float(message * tray::kTwipsPerPixelX), 0.0f);
}

}  // namespace ps
