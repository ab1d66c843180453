#pragma once
// The program as main() builds it, with one window (offscreen) on the real
// network layer and an end that only records; each benchmark starts it.
#include "Fakes.h"
#include "engine/Diagnostics.h"
#include "mainwindow/MainWindow.h"
#include "platform/linux/LinuxServices.h"
#include "platform/qt/PacedYield.h"
#include "platform/qt/QtServices.h"

#include <QString>

namespace ps::bench {

struct Program {
    LinuxServices net;
    QtMessageBoxes boxes;
    PacedYield yield;
    fake::End end;
    Diagnostics diag{services()};
    MainWindow window{diag};

    PlatformServices services() {
        PlatformServices p;
        net.install(p);
        p.boxes = &boxes;
        p.yield = &yield;
        p.end = &end;
        return p;
    }
    template <typename T>
    T* control(const char* name) { return window.findChild<T*>(QString::fromLatin1(name)); }
};

}  // namespace ps::bench
