/*
 * Lays a parsed ICMP answer out in the caller's buffer: a fixed header first, then whatever part
 * of the echoed data still fits behind it.
 */
#include "platform/linux/EchoReplyWriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ps {

bool writeEchoReply(void* area, std::uint32_t replySize, const icmp::Answer& answer,
                    icmp::Bytes data, std::int32_t roundTripMs) {
    if (area == nullptr || replySize < sizeof(EchoReplyHeader)) return false;
    EchoReplyHeader h;
    std::memcpy(h.address, &answer.source, 4);  // network order: first octet first
    h.status = answer.status;
    h.roundTripTime = roundTripMs;
    // The field is a signed 16-bit number, so 40000 bytes are recorded as 32767 instead of
    // wrapping to a negative size.
    h.dataSize = std::int16_t(std::min<std::size_t>(data.size(), std::numeric_limits<std::int16_t>::max()));
    h.options.ttl = answer.ttl;
    auto* out = static_cast<std::uint8_t*>(area);
    std::memcpy(out, &h, sizeof h);
    std::size_t room = replySize - sizeof h;
    std::size_t n = std::min(room, data.size());
    if (n > 0) std::memcpy(out + sizeof h, data.data(), n);
    return true;
}

}  // namespace ps
