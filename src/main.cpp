// Builds the real services and the windows, then runs the event loop.
#include "engine/RunControl.h"
#include "platform/linux/LinuxServices.h"
#include "platform/qt/PacedYield.h"
#include "platform/qt/QtServices.h"
#include "startup/CommandLine.h"
#include "startup/DescriptorCheck.h"
#include "startup/DisplayCheck.h"
#include "icon/AppIcon.h"
#include "tray/AppLifecycle.h"
#include "tray/SingleInstance.h"

#include <QApplication>
#include <QFile>
#include <QSystemTrayIcon>
#include <cstdio>

namespace {

void nameTheProgram() {
    QCoreApplication::setApplicationName(QStringLiteral("Packetscopia"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.01"));
}

// Without a display only --help and --version can be answered.
int withoutDisplay(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    nameTheProgram();
    if (const int status = ps::handleCommandLine(app, false)) return status;
    std::fputs("Packetscopia needs a desktop: no X display (DISPLAY) or Wayland compositor (WAYLAND_DISPLAY)"
               " can be reached.\n",
               stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!ps::descriptorsEnough()) return 1;
    if (!ps::displayReachable(argc, argv)) return withoutDisplay(argc, argv);
    QApplication app(argc, argv);
    nameTheProgram();
    if (const int status = ps::handleCommandLine(app)) return status;
    QApplication::setDesktopFileName(QStringLiteral("org.packetscopia.Packetscopia"));
    QApplication::setWindowIcon(ps::packetscopiaIcon());
    // The program ends through "Quit" (or, without a notification area, by
    // closing its window), not when its last window closes.
    QApplication::setQuitOnLastWindowClosed(false);

    // A program already running on this display shows its window instead.
    ps::SingleInstance instance;
    switch (instance.start()) {
    case ps::SingleInstance::Start::HandedOver: return 0;
    case ps::SingleInstance::Start::NoAnswer:
        std::fputs("Packetscopia is already running but did not answer.\n", stderr);
        return 1;
    case ps::SingleInstance::Start::First: break;
    }

    // The ICMP helper lies at the same place relative to the program in the
    // build tree as in an installed one.
    const QString helper = QCoreApplication::applicationDirPath() + QStringLiteral("/" PACKETSCOPIA_HELPER_FROM_PROGRAM);
    ps::LinuxServices network(QFile::encodeName(helper).toStdString());
    ps::QtMessageBoxes boxes;
    ps::PacedYield yield;
    ps::ImmediateProcessEnd end;
    ps::RunControl control(
        ps::RunServices{network.icmp, network.sockets, network.reverse, network.ticks, boxes, yield, end});
    network.serve([&control] { return !control.life().alive(); });

    ps::AppLifecycle life(control, QSystemTrayIcon::isSystemTrayAvailable());
    life.start();
    QObject::connect(&instance, &ps::SingleInstance::openRequested, &life,
                     [&life] { life.tray().OpenPacketscopia(); });
    return QApplication::exec();
}
