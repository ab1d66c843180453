#pragma once
#include "platform/EchoAnswer.h"
#include "platform/IcmpEcho.h"
#include "results/ResultRow.h"
#include <QString>
#include <cstdint>

namespace ps {

// The request's IP options: only the time to live is ever set.
struct EchoRequestOptions {
    std::uint8_t ttl = 0;
};

// The variables one diagnostic run shares; one instance for the process.
struct RunState {
    std::int16_t NewRun = 0;
    bool CancelRequested = false;
    std::uint32_t StartTick = 0;
    std::uint32_t EndTick = 0;
    std::int16_t RowCounter = 0;
    ResultRow CurrentRow;
    bool TraceActive = false;
    std::int16_t TraceTTL = 0;
    QString ReplyAddress;
    std::uint32_t TargetAddress = 0;  // IPv4, network byte order
    // An IPv6 target travels here, beside TargetAddress, which keeps its
    // meaning; no address while the target is IPv4.
    Address TargetAddress6;
    ps::IcmpHandle IcmpHandle = 0;
    EchoRequestOptions RequestOptions;
    EchoAnswer LastReply;  // the last answer; kept until the next one replaces it

    // Where the echo requests go.
    Address destination() const { return TargetAddress6.isV6() ? TargetAddress6 : Address::v4(TargetAddress); }
};

}  // namespace ps
