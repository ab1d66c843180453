#pragma once
// Fills the caller's reply area from a parsed answer.
#include "platform/IcmpEcho.h"
#include "platform/linux/IcmpParse.h"

#include <cstdint>

namespace ps {

// The 28-byte reply header, then as much echoed data as the area has room
// for; never more than `replySize` bytes. False, with nothing written, when
// the area cannot even hold the header.
bool writeEchoReply(void* area, std::uint32_t replySize, const icmp::Answer& answer,
                    icmp::Bytes data, std::int32_t roundTripMs);

}  // namespace ps
