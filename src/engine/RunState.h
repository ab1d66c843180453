#pragma once
#include "platform/IcmpEcho.h"
#include "results/ResultRow.h"
#include <QString>
#include <cstdint>

namespace ps {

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
    std::uint32_t TargetAddress = 0;  // network byte order
    ps::IcmpHandle IcmpHandle = 0;
    ps::RequestOptions RequestOptions;
    ReplyArea LastReply;  // LastReply.reply is the record the program reads
};

}  // namespace ps
