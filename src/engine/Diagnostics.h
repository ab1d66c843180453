#pragma once
// The run logic of the process: the run variables and every component,
// wired together. The main window attaches its ports while it is loaded.
#include "engine/DnsOperation.h"
#include "engine/EchoEngine.h"
#include "engine/PingOperation.h"
#include "engine/ReplyInterpreter.h"
#include "engine/RunContext.h"
#include "engine/RunControl.h"
#include "engine/TraceOperation.h"
#include "names/HostResolution.h"
#include "names/SocketsSession.h"
#include "results/ResultsPresenter.h"

namespace ps {

class Diagnostics {
public:
    explicit Diagnostics(const PlatformServices& services);
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    // A newly loaded main window hands over its ports; its node counters start at 0.
    void attachWindow(const WindowPorts& ports);
    void detachWindow();

    RunContext ctx;
    ResultsPresenter results{ctx};
    SocketsSession sockets{ctx};
    HostResolution names{ctx};
    EchoEngine echo{ctx};
    ReplyInterpreter replies{ctx};
    PingOperation ping{ctx};
    TraceOperation trace{ctx};
    DnsOperation dns{ctx};
    RunControl run{ctx};
};

}  // namespace ps
