#pragma once
// The platform services of the run logic, handed over as references.
#include "platform/IcmpEcho.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessEnd.h"
#include "platform/ReverseLookup.h"
#include "platform/SocketsLibrary.h"
#include "platform/TickCounter.h"
#include "platform/Yield.h"

namespace ps {

struct RunServices {
    IcmpEcho& icmp;
    SocketsLibrary& sockets;
    ReverseLookup& reverse;
    TickCounter& ticks;
    MessageBoxes& boxes;
    Yield& yield;
    ProcessEnd& end;
};

}  // namespace ps
