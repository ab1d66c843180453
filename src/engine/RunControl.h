#pragma once
// The Execute and Cancel handlers, the dispatch table, and the run logic of
// the process wired together: the services it was given, and the procedures
// of the window that is loaded.
#include "engine/DispatchEntry.h"
#include "engine/DnsOperation.h"
#include "engine/EchoEngine.h"
#include "engine/EchoTarget.h"
#include "engine/FormPorts.h"
#include "engine/PingOperation.h"
#include "engine/Run.h"
#include "engine/RunLife.h"
#include "engine/RunServices.h"
#include "engine/SocketsSession.h"
#include "engine/TraceOperation.h"
#include "names/HostResolution.h"
#include "results/ResultSinks.h"

#include <QString>
#include <memory>
#include <vector>

namespace ps {

// The main window as the runs see it.
struct WindowPorts {
    FormFields& fields;
    RunWindow& window;
    ResultSinks& results;
};

// The procedures that work on one window's boxes and results.
struct WindowOperations {
    WindowOperations(RunServices& services, RunLife& life, SocketsSession& session, HostResolution& names,
                     const WindowPorts& ports);
    WindowPorts ports;
    EchoEngine echo;
    EchoTarget target;
    PingOperation ping;
    TraceOperation trace;
    DnsOperation dns;
};

class RunControl {
public:
    explicit RunControl(const RunServices& services);
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // A newly loaded main window hands over its ports; its runs may go on.
    void attachWindow(const WindowPorts& ports);
    // Only the window that is attached detaches.
    void detachWindow(const RunWindow& window);
    bool attached(const RunWindow& window) const { return ops_ && &ops_->ports.window == &window; }

    void btnExecute_Click();
    void Command_Click() { life_.cancel(); }
    void UpdateStatusBar(const QString& msg);

    // The window is closing or the program quits: a run in progress leaves
    // at its next yield and touches the window no more.
    void stop() {
        if (running_) life_.stop();
    }
    // A tab switch cleared the list: the run's rows are numbered from 1 again.
    void tabChanged() { run_.RowCounter = 0; }

    // Adds or replaces the entry of `entry.tab`.
    void registerEntry(DispatchEntry entry);

    // True from the start of btnExecute_Click until it returns.
    bool running() const { return running_; }

    RunLife& life() { return life_; }
    SocketsSession& sockets() { return session_; }
    HostResolution& names() { return names_; }
    // The loaded window's procedures; null while none is loaded.
    WindowOperations* operations() { return ops_.get(); }
    // The variables of the run in progress, or of the last one.
    Run& run() { return run_; }

private:
    RunServices services_;
    RunLife life_;
    SocketsSession session_;
    HostResolution names_;
    std::unique_ptr<WindowOperations> ops_;
    // The procedures of a window detached during its run, until the run returns.
    std::unique_ptr<WindowOperations> unwinding_;
    std::vector<DispatchEntry> table_;
    Run run_;
    bool running_ = false;
};

}  // namespace ps
