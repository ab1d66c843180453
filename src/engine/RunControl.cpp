#include "engine/RunControl.h"

#include <algorithm>

namespace ps {

WindowOperations::WindowOperations(RunServices& services, RunLife& life, SocketsSession& session,
                                   HostResolution& names, const WindowPorts& ports)
    : ports(ports),
      echo(services.icmp, life, names, ports.fields, ports.results),
      target(services.sockets, life, session, names, echo, ports.fields, ports.results),
      ping(session, names, target, echo, ports.fields, ports.results),
      trace(services.sockets, life, session, names, target, echo, ports.fields, ports.results),
      dns(services.ticks, life, session, names, ports.fields, ports.results) {}

RunControl::RunControl(const RunServices& services)
    : services_(services),
      life_(services_.yield, services_.end, services_.boxes),
      session_(services_.sockets, life_),
      names_(services_.sockets, services_.reverse, services_.ticks) {
    registerEntry(PingOperation::dispatchEntry([this] { ops_->ping.PingFrame(run_); }));
    registerEntry(TraceOperation::dispatchEntry([this] { ops_->trace.TraceFrame(run_); }));
    registerEntry(DnsOperation::dispatchEntry([this] { ops_->dns.DNSFrame(run_); }));
}

void RunControl::attachWindow(const WindowPorts& ports) {
    ops_ = std::make_unique<WindowOperations>(services_, life_, session_, names_, ports);
    life_.windowAttached();
}

void RunControl::detachWindow(const RunWindow& window) {
    if (!attached(window)) return;
    // A run on the stack still returns through these procedures.
    if (running_) unwinding_ = std::move(ops_);
    ops_.reset();
}

void RunControl::btnExecute_Click() {
    // One run at a time: a run started from one of this run's yields would
    // reset the variables of this one underneath it.
    if (running_) return;
    if (!ops_) return;  // no window loaded
    running_ = true;
    // The window outlives its run: it is destroyed only once the run returned.
    const WindowPorts ports = ops_->ports;
    ports.window.runStarted();

    const int tab = ports.window.selectedTab();
    ports.results.list.SetupListView();
    life_.runStarts();
    ports.results.beginRun();
    run_ = Run{};

    QString name;
    const auto entry = std::find_if(table_.begin(), table_.end(), [tab](const DispatchEntry& e) { return e.tab == tab; });
    if (entry != table_.end()) {
        // The operation may register entries itself; keep what this run needs.
        const DispatchEntry current = *entry;
        name = current.name;
        UpdateStatusBar(current.startMessage);
        if (current.repaint) ports.window.repaintNow();
        if (current.operation) current.operation();
    }

    // A window that closed during the run is gone: nothing more to write.
    if (life_.alive()) UpdateStatusBar(QStringLiteral("  ") + name + QStringLiteral(" completed"));
    running_ = false;
    // Also after a close or a fatal end: the window may still be on screen.
    if (attached(ports.window)) ports.window.runEnded();
    unwinding_.reset();
}

void RunControl::UpdateStatusBar(const QString& msg) {
    if (ops_) ops_->ports.window.setStatusText(msg);
}

void RunControl::registerEntry(DispatchEntry entry) {
    const auto same = std::find_if(table_.begin(), table_.end(),
                                   [&entry](const DispatchEntry& e) { return e.tab == entry.tab; });
    if (same != table_.end()) *same = std::move(entry);
    else table_.push_back(std::move(entry));
}

}  // namespace ps
