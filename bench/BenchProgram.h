#pragma once
// The program as main() builds it, with one window (offscreen) on the real
// network layer and an end that only records; each benchmark starts it.
#include "Fakes.h"
#include "engine/RunControl.h"
#include "mainwindow/MainWindow.h"
#include "platform/linux/LinuxServices.h"
#include "platform/qt/PacedYield.h"
#include "platform/qt/QtServices.h"

#include <QString>

namespace ps::bench {

// The echo service of the runs, which a benchmark may point at another one
// between runs.
struct SwitchedIcmp final : IcmpEcho {
    explicit SwitchedIcmp(IcmpEcho* first) : to(first) {}
    IcmpEcho* to;
    IcmpHandle create() override { return to->create(); }
    std::optional<EchoAnswer> sendEcho(IcmpHandle handle, const Address& destination, std::uint8_t ttl,
                                       const QByteArray& payload, std::uint32_t timeoutMs) override {
        return to->sendEcho(handle, destination, ttl, payload, timeoutMs);
    }
    int close(IcmpHandle handle) override { return to->close(handle); }
};

struct Program {
    LinuxServices net;
    QtMessageBoxes boxes;
    PacedYield yield;
    fake::End end;
    SwitchedIcmp icmp{&net.icmp};
    RunControl runs{RunServices{icmp, net.sockets, net.reverse, net.ticks, boxes, yield, end}};
    MainWindow window{runs};

    template <typename T>
    T* control(const char* name) { return window.findChild<T*>(QString::fromLatin1(name)); }
};

}  // namespace ps::bench
