// Fuzzes the parsing of received ICMP bytes: raw packets, datagram replies
// and error-queue messages. The first byte picks the parser, the next eight
// give the request we expect, the rest is what the socket handed us.
#include "platform/linux/IcmpParse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Half the inputs get a correct ICMP checksum, so that the fuzzer gets past it.
void fixChecksum(std::vector<std::uint8_t>& icmp, std::size_t at) {
    if (icmp.size() < at + 4) return;
    icmp[at + 2] = icmp[at + 3] = 0;
    std::uint16_t sum = ps::icmp::checksum({icmp.data() + at, icmp.size() - at});
    icmp[at + 2] = std::uint8_t(sum >> 8);
    icmp[at + 3] = std::uint8_t(sum);
}

void check(const std::optional<ps::icmp::Answer>& a, std::size_t size) {
    if (a && (a->dataOffset > size || a->dataSize > size - a->dataOffset)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ps::icmp;
    if (size < 9) return 0;
    Expected e;
    std::memcpy(&e.destination, data + 1, 4);
    e.identifier = std::uint16_t(data[5] << 8 | data[6]);
    e.sequence = std::uint16_t(data[7] << 8 | data[8]);
    // Copies, so that the sanitizer sees every read past the end.
    std::vector<std::uint8_t> rest(data + 9, data + size);
    switch (data[0] % 3) {
    case 0:
        if ((data[0] & 0x80) && !rest.empty()) {
            std::size_t ihl = std::size_t(rest[0] & 0x0f) * 4;
            if (rest.size() >= 4) {
                std::size_t total = std::size_t(rest[2] << 8 | rest[3]);
                if (total <= rest.size() && total >= ihl) {
                    std::vector<std::uint8_t> icmp(rest.begin() + long(ihl), rest.begin() + long(total));
                    fixChecksum(icmp, 0);
                    std::copy(icmp.begin(), icmp.end(), rest.begin() + long(ihl));
                }
            }
        }
        check(parseRawPacket(rest, e), rest.size());
        break;
    case 1: {
        if (data[0] & 0x40) fixChecksum(rest, 0);
        std::uint32_t from = e.destination ^ (data[0] & 0x80 ? 1u : 0u);
        check(parseDatagramReply(rest, from, data[0], e), rest.size());
        break;
    }
    default: {
        // Control bytes first (their length in the first byte), then the quoted data.
        if (rest.empty()) return 0;
        std::size_t n = std::min<std::size_t>(rest[0], rest.size() - 1);
        std::vector<std::uint8_t> control(rest.begin() + 1, rest.begin() + 1 + long(n));
        std::vector<std::uint8_t> quoted(rest.begin() + 1 + long(n), rest.end());
        Ancillary anc = parseControl(control);
        std::optional<std::uint32_t> original;
        if (data[0] & 0x40) original = e.destination;
        check(parseQueuedError(anc, quoted, original, e), quoted.size());
        break;
    }
    }
    (void)statusFor(data[1], data[2]);
    return 0;
}
