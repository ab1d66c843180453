#pragma once
// The four real network services of Linux in one place, for main() and the lab tests.
#include "platform/linux/LinuxIcmpEcho.h"
#include "platform/linux/LinuxReverseLookup.h"
#include "platform/linux/LinuxSockets.h"
#include "platform/linux/MonotonicTicks.h"
#include "platform/qt/EventWait.h"

#include <functional>
#include <string>
#include <utility>

namespace ps {

struct LinuxServices {
    // Echo replies and lookups are waited for here, with the window answering.
    EventWait waits;
    LinuxIcmpEcho icmp;
    LinuxSockets sockets;
    LinuxReverseLookup reverse;
    MonotonicTicks ticks;

    // `helperPath`: the ICMP helper, for when neither kind of socket may be opened.
    explicit LinuxServices(const std::string& helperPath = {}) : icmp(LinuxIcmpEcho::Allowed::Any, helperPath) {
        icmp.setWaits(&waits);
        sockets.setWaits(&waits);
        reverse.setWaits(&waits);
    }
    LinuxServices(const LinuxServices&) = delete;
    LinuxServices& operator=(const LinuxServices&) = delete;

    // A closed window or a quit abandons the wait in progress at once: the
    // call returns as if no answer had come, and the run stops at its next check.
    void serve(std::function<bool()> stopped) { waits.setStop(std::move(stopped)); }
};

}  // namespace ps
