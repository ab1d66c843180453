/*
 * Runs one route trace from start to finish: it opens the sockets session, takes the target from
 * the form, then sends echo probes with a time to live rising from 2 to at most 255, until the
 * target answers, the run is cancelled or a step fails.
 */
#pragma once
#include "engine/DispatchEntry.h"
#include "engine/EchoEngine.h"
#include "engine/EchoTarget.h"
#include "engine/FormPorts.h"
#include "engine/Run.h"
#include "engine/RunLife.h"
#include "engine/SocketsSession.h"
#include "names/HostResolution.h"
#include "platform/SocketsLibrary.h"
#include "results/ResultSinks.h"

namespace ps {

class TraceOperation {
public:
    TraceOperation(SocketsLibrary& sockets, RunLife& life, SocketsSession& session, HostResolution& names,
                   EchoTarget& target, EchoEngine& echo, FormFields& form, ResultSinks& results)
        : sockets_(sockets), life_(life), session_(session), names_(names), target_(target), echo_(echo),
          form_(form), results_(results) {}

    void TraceFrame(Run& run);

    // This operation's entry of the run dispatcher's table.
    static DispatchEntry dispatchEntry(std::function<void()> operation) {
        return {2, QStringLiteral("Tracing Route..."), false, std::move(operation), QStringLiteral("Trace")};
    }

private:
    // The collaborators are held by reference and not owned, so each must outlive this object.
    SocketsLibrary& sockets_;
    RunLife& life_;
    SocketsSession& session_;
    HostResolution& names_;
    EchoTarget& target_;
    EchoEngine& echo_;
    FormFields& form_;
    ResultSinks& results_;
};

}  // namespace ps
