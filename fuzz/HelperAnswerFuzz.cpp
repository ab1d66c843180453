// Fuzzes the program's decoder of the ICMP helper's answers: a helper that
// went wrong, or one put in its place, may write anything. The oracle: an
// accepted answer has every field in its range, round trips that agree, and
// is the very frame its value encodes to; a frame that waits for more has
// not been given whole.
#include "platform/linux/HelperProtocol.h"

#include <cstdlib>
#include <cstring>

using namespace ps::helper;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DecodedAnswer d = decodeAnswer(Bytes(data, size));
    switch (d.status) {
    case Decode::Accepted: {
        const Answer& a = d.answer;
        if (d.size > size || d.size < kAnswerHeader) std::abort();
        if (a.kind > Kind::Failed || a.reason > kLastReason) std::abort();
        const bool sent = a.kind == Kind::Answer || a.kind == Kind::NoAnswer;
        if (sent != (a.reason == Reason::None)) std::abort();
        if (a.kind == Kind::Answer && (!isEchoStatus(a.echo.status) || (!a.echo.from.isV4() && !a.echo.from.isV6()) ||
                                       a.echo.roundTripUs / 1000 != a.echo.roundTripMs))
            std::abort();
        if (a.kind != Kind::Answer && a.echo != ps::EchoAnswer{}) std::abort();
        const auto again = encodeAnswer(a);
        if (again.size() != d.size || std::memcmp(again.data(), data, d.size) != 0) std::abort();
        break;
    }
    case Decode::NeedMore:
        if (size >= kAnswerHeader && size >= kAnswerHeader + (std::size_t(data[12]) << 8 | data[13])) std::abort();
        break;
    case Decode::Malformed: break;
    case Decode::Rejected:
    case Decode::Oversized: std::abort();  // no answer is either
    }
    return 0;
}
