/*
 * Looks up a host by name or by address, as the form's mode says, and reports the outcome as one
 * result row.
 */
#pragma once
#include "engine/DispatchEntry.h"
#include "engine/FormPorts.h"
#include "engine/Run.h"
#include "engine/RunLife.h"
#include "engine/SocketsSession.h"
#include "names/HostResolution.h"
#include "platform/TickCounter.h"
#include "results/ResultSinks.h"

namespace ps {

class DnsOperation {
public:
    DnsOperation(TickCounter& ticks, RunLife& life, SocketsSession& session, HostResolution& names,
                 FormFields& form, ResultSinks& results)
        : ticks_(ticks), life_(life), session_(session), names_(names), form_(form), results_(results) {}

    // A failed lookup still adds its row, with status "error"; a session that does not start, or a
    // run stopped meanwhile, adds none.
    void DNSFrame(Run& run);

    // This operation's entry of the run dispatcher's table.
    static DispatchEntry dispatchEntry(std::function<void()> operation) {
        return {3, QStringLiteral("Looking up Host..."), true, std::move(operation), QStringLiteral("DNS Lookup")};
    }

private:
    // Held by reference, so these must outlive the operation.
    TickCounter& ticks_;
    RunLife& life_;
    SocketsSession& session_;
    HostResolution& names_;
    FormFields& form_;
    ResultSinks& results_;
};

}  // namespace ps
