#pragma once
// The four real network services of Linux in one place, for main() and the lab tests.
#include "engine/RunContext.h"
#include "platform/linux/LinuxIcmpEcho.h"
#include "platform/linux/LinuxReverseLookup.h"
#include "platform/linux/LinuxSockets.h"
#include "platform/linux/MonotonicTicks.h"

namespace ps {

struct LinuxServices {
    LinuxIcmpEcho icmp;
    LinuxSockets sockets;
    LinuxReverseLookup reverse;
    MonotonicTicks ticks;

    // Points the network part of `p` at these services; the window-system
    // services (boxes, yield, end) are left as they are.
    void install(PlatformServices& p) {
        p.icmp = &icmp;
        p.sockets = &sockets;
        p.reverse = &reverse;
        p.ticks = &ticks;
    }
};

}  // namespace ps
