// Builds the real services and the windows, then runs the event loop.
#include "engine/Diagnostics.h"
#include "platform/qt/QtServices.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Packetscopia"));
    QApplication::setApplicationVersion(QStringLiteral("0.01"));
    QApplication::setDesktopFileName(QStringLiteral("packetscopia"));
    return 0;
}
