/*
 * Wires the engine's parts into one shared context and registers ping, trace and DNS with the run
 * dispatcher; a window's ports come and go separately.
 */
#include "engine/Diagnostics.h"

namespace ps {

Diagnostics::Diagnostics(const PlatformServices& services) {
    ctx.platform = services;
    ctx.results = &results;
    ctx.sockets = &sockets;
    ctx.names = &names;
    ctx.echo = &echo;
    ctx.replies = &replies;
    ctx.ping = &ping;
    ctx.trace = &trace;
    ctx.dns = &dns;
    ctx.run = &run;
    run.registerEntry(ping.dispatchEntry());
    run.registerEntry(trace.dispatchEntry());
    run.registerEntry(dns.dispatchEntry());
}

void Diagnostics::attachWindow(const WindowPorts& ports) {
    ctx.ui = ports;
    // A stop request left from an earlier window must not carry over.
    ctx.stopRequested = false;
    results.resetCounters();
}

void Diagnostics::detachWindow() {
    // Drops the departing window's ports from the context.
    ctx.ui = WindowPorts{};
}

}  // namespace ps
