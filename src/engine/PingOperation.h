#pragma once
#include "engine/DispatchEntry.h"
#include "engine/EchoEngine.h"
#include "engine/EchoTarget.h"
#include "engine/FormPorts.h"
#include "engine/Run.h"
#include "engine/SocketsSession.h"
#include "names/HostResolution.h"
#include "results/ResultSinks.h"

namespace ps {

class PingOperation {
public:
    PingOperation(SocketsSession& session, HostResolution& names, EchoTarget& target, EchoEngine& echo,
                  FormFields& form, ResultSinks& results)
        : session_(session), names_(names), target_(target), echo_(echo), form_(form), results_(results) {}

    void PingFrame(Run& run);

    // This operation's entry of the run dispatcher's table.
    static DispatchEntry dispatchEntry(std::function<void()> operation) {
        return {1, QStringLiteral("Pinging Host..."), false, std::move(operation), QStringLiteral("Ping")};
    }

private:
    SocketsSession& session_;
    HostResolution& names_;
    EchoTarget& target_;
    EchoEngine& echo_;
    FormFields& form_;
    ResultSinks& results_;
};

}  // namespace ps
