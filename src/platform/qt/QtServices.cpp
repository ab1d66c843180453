/*
 * Shows modal message boxes, handles pending Qt events and ends the process.
 */
#include "platform/qt/QtServices.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <unistd.h>

namespace ps {

void QtMessageBoxes::show(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Packetscopia"), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void QtYield::processEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void ImmediateProcessEnd::endNow(int status) {
    // _exit does not flush stdio buffers, so pending output is written first.
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace ps
