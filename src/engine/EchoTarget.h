#pragma once
// The steps Ping and Trace share before their echo requests. Each returns
// false when the run ends there; the session (and handle) are closed then.
#include "engine/EchoEngine.h"
#include "engine/FormPorts.h"
#include "engine/Run.h"
#include "engine/RunLife.h"
#include "engine/RunRequest.h"
#include "engine/SocketsSession.h"
#include "names/HostResolution.h"
#include "platform/SocketsLibrary.h"
#include "results/ResultSinks.h"

namespace ps {

class EchoTarget {
public:
    EchoTarget(SocketsLibrary& sockets, RunLife& life, SocketsSession& session, HostResolution& names,
               EchoEngine& echo, FormFields& form, ResultSink& results)
        : sockets_(sockets), life_(life), session_(session), names_(names), echo_(echo), form_(form),
          results_(results) {}

    // The window closed during a box of the session start, or both target
    // fields empty (the message box).
    bool requireTarget(const RunRequest& request);
    // Name mode: resolves the host text; the address box gets the target's
    // address, or "?.?.?.?" with one "error" row and its "Host Not Found" line.
    bool resolveName(Run& run, const RunRequest& request, ResultLine::Kind kind);
    // Address mode: the target that the address box's text stands for.
    void takeTypedAddress(Run& run, const RunRequest& request);
    // Opens the ICMP handle; the window may have been closed while the box of a
    // failed open was up.
    bool openHandle(Run& run);

private:
    SocketsLibrary& sockets_;
    RunLife& life_;
    SocketsSession& session_;
    HostResolution& names_;
    EchoEngine& echo_;
    FormFields& form_;
    ResultSink& results_;
};

}  // namespace ps
