#pragma once
// One echo request's answer, as a value: what the echo service hands back.
#include "platform/Address.h"

#include <cstdint>
#include <vector>

namespace ps {

struct EchoAnswer {
    std::int32_t status = 0;         // 0 for an echo reply, else the 110xx status of an ICMP error
    Address from;                    // who answered
    std::uint32_t roundTripMs = 0;
    std::uint8_t ttl = 0;            // of the answering packet (IPv6: its hop limit)
    std::vector<std::uint8_t> data;  // the echoed bytes (empty for an error)
    std::uint32_t roundTripUs = 0;   // the same round trip, finer: roundTripMs is it divided by 1,000
    bool operator==(const EchoAnswer&) const = default;
};

}  // namespace ps
