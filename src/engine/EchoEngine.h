#pragma once
#include "engine/FormPorts.h"
#include "engine/Run.h"
#include "engine/RunLife.h"
#include "names/HostResolution.h"
#include "platform/IcmpEcho.h"
#include "results/ResultSinks.h"

#include <QString>
#include <cstdint>

namespace ps {

// Wraps the ICMP echo service and sends the requests of one ping run or of
// one trace step.
class EchoEngine {
public:
    EchoEngine(IcmpEcho& icmp, RunLife& life, HostResolution& names, FormFields& form, ResultSink& results)
        : icmp_(icmp), life_(life), names_(names), form_(form), results_(results) {}

    // How the requests of one call go out.
    struct Step {
        std::uint8_t ttl = 0;
        bool trace = false;  // one trace hop: its number is ttl - 1
    };

    void vbIcmpCreateFile(Run& run);
    // False when the run must stop (window closing, program ended).
    bool vbIcmpSendEcho(Run& run, Step step);
    void vbIcmpCloseHandle(Run& run);

    static const QString& Pattern();  // the 128-character payload pattern
    QString EchoPayload;

private:
    // One answer into its row and line, after the yield that lets the window
    // see the previous one; false when the run must stop.
    bool GetRCode(Run& run, const EchoAnswer& answer, Step step);

    IcmpEcho& icmp_;
    RunLife& life_;
    HostResolution& names_;
    FormFields& form_;
    ResultSink& results_;
};

}  // namespace ps
