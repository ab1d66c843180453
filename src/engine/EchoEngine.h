#pragma once
#include "engine/RunContext.h"
#include <QString>

namespace ps {

// Wraps the ICMP echo service and sends the requests of one ping run or of
// one trace step.
class EchoEngine {
public:
    explicit EchoEngine(RunContext& ctx) : ctx_(ctx) {}

    void vbIcmpCreateFile();
    // False when the run must stop (window closing, program ended).
    bool vbIcmpSendEcho();
    void vbIcmpCloseHandle();

    static const QString& Pattern();  // the 128-character payload pattern
    QString EchoPayload;

private:
    RunContext& ctx_;
};

}  // namespace ps
