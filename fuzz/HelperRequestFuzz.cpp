// Fuzzes the ICMP helper's request decoder, whose input anyone on the
// machine may write. The oracle: an accepted request lies within the bounds
// and encodes back to the very bytes it came from; a rejected one gets an
// error answer, so that nothing is sent for it. The answer decoder of the
// program's side gets the same bytes.
#include "platform/linux/HelperProtocol.h"

#include <cstdlib>
#include <cstring>

using namespace ps::helper;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, size);
    const DecodedRequest d = decodeRequest(input);
    switch (d.status) {
    case Decode::Accepted: {
        if (checkBounds(d.request) != Reason::None) std::abort();
        if (d.request.payload.size() > kMaxPayload || d.request.ttl == 0) std::abort();
        if (d.request.timeoutMs < kMinTimeoutMs || d.request.timeoutMs > kMaxTimeoutMs) std::abort();
        if (!isUnicast(d.request.destination)) std::abort();
        const auto again = encodeRequest(d.request);
        if (again.size() != d.size || d.size > size || std::memcmp(again.data(), data, d.size) != 0) std::abort();
        break;
    }
    case Decode::Rejected: {
        if (d.reason == Reason::None || d.size > size || d.size > kMaxRequestFrame) std::abort();
        const auto answer = decodeAnswer(encodeAnswer(Answer{Kind::Rejected, d.reason, {}}));
        if (answer.status != Decode::Accepted || answer.answer.kind != Kind::Rejected ||
            answer.answer.reason != d.reason)
            std::abort();
        break;
    }
    case Decode::NeedMore:
        if (size >= kMaxRequestFrame) std::abort();  // a whole frame would fit: it must have been decided
        break;
    case Decode::Malformed:
    case Decode::Oversized: break;
    }
    const DecodedAnswer a = decodeAnswer(input);
    if (a.status == Decode::Accepted && a.size > size) std::abort();
    return 0;
}
