// Fuzzes the parsing of received ICMP bytes: raw packets, datagram replies
// and error-queue messages, and checks that every answer the parser accepts
// really belongs to the request it was told about.
//
// Input layout:
//   byte 0     bits 0-1  parser: 0 raw packet, 1 datagram reply, 2 queued error, 3 IPv6
//              bit 2     give the ICMP message a correct checksum (IPv6: a datagram socket)
//              bit 3     expected identifier taken from the packet, else bytes 5-6
//              bit 4     expected sequence taken from the packet, else bytes 7-8
//              bit 5     expected destination taken from the packet, else bytes 1-4
//              bit 6     queued error: the original destination is known
//              bit 7     the request went to 0.0.0.0 (overrides bit 5)
//   bytes 1-4  a destination (network byte order): any other host
//   bytes 5-8  identifier, sequence (big-endian)
//   then       raw:      an IPv4 packet
//              datagram: the 4-byte source address, then the ICMP message
//              queued:   the 4-byte original destination, a count n, n bytes of
//                        control messages, then the quoted ICMP header and data
//              IPv6:     as queued when bit 6 is set, with 16-byte addresses; else
//                        the 16-byte source, the hop limit, then the ICMPv6 message.
//                        The destination is 2001:db8:: with bytes 1-4 as its last 32
//                        bits, and the original destination of a queued error is
//                        known when bit 3 is set.
#include "platform/linux/IcmpParse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using Buf = std::vector<std::uint8_t>;
using ps::Address;
using ps::icmp::Answer;
using ps::icmp::Expected;

constexpr std::uint32_t kAny = 0;
const std::uint32_t kLoopback = [] {
    const std::uint8_t b[4] = {127, 0, 0, 1};
    std::uint32_t a;
    std::memcpy(&a, b, 4);
    return a;
}();

std::uint16_t be16(const Buf& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
std::uint32_t addr(const Buf& b, std::size_t at) {
    std::uint32_t a;
    std::memcpy(&a, b.data() + at, 4);
    return a;
}

void fixChecksum(Buf& b, std::size_t from, std::size_t to) {
    if (to > b.size() || from + 4 > to) return;
    b[from + 2] = b[from + 3] = 0;
    const std::uint16_t sum = ps::icmp::checksum({b.data() + from, to - from});
    b[from + 2] = std::uint8_t(sum >> 8);
    b[from + 3] = std::uint8_t(sum);
}

// The IPv4 header at `at`: its length, when there is a whole one.
std::optional<std::size_t> ipHeader(const Buf& b, std::size_t at) {
    if (b.size() < at + 20 || (b[at] >> 4) != 4) return std::nullopt;
    const std::size_t ihl = std::size_t(b[at] & 0x0f) * 4;
    if (ihl < 20 || at + ihl > b.size()) return std::nullopt;
    return ihl;
}

// What a raw packet says about the request it answers.
struct Claim {
    std::optional<std::uint32_t> destination;
    std::optional<std::uint16_t> identifier, sequence;
};

Claim rawClaim(const Buf& p) {
    Claim c;
    auto ihl = ipHeader(p, 0);
    if (!ihl || p.size() < *ihl + 8) return c;
    const std::size_t icmp = *ihl;
    if (p[icmp] == 0) {
        c.destination = addr(p, 12);
        c.identifier = be16(p, icmp + 4);
        c.sequence = be16(p, icmp + 6);
        return c;
    }
    const std::size_t inner = icmp + 8;
    auto innerIhl = ipHeader(p, inner);
    if (!innerIhl) return c;
    c.destination = addr(p, inner + 16);
    if (p.size() >= inner + *innerIhl + 8) {
        c.identifier = be16(p, inner + *innerIhl + 4);
        c.sequence = be16(p, inner + *innerIhl + 6);
    }
    return c;
}

[[noreturn]] void misattributed() { std::abort(); }
void require(bool ok) {
    if (!ok) misattributed();
}

bool fromTarget(std::uint32_t source, const Expected& e) {
    return source == e.destination || (e.destination == kAny && source == kLoopback);
}

// An accepted raw packet: an echo reply to our identifier, sequence and
// destination, or an ICMP error that quotes exactly our request.
void checkRaw(const Buf& p, const Expected& e, const Answer& a) {
    auto ihl = ipHeader(p, 0);
    require(ihl && p[9] == 1);
    const std::size_t total = be16(p, 2);
    require(total <= p.size() && total >= *ihl + 8);
    require(a.dataOffset <= p.size() && a.dataSize <= p.size() - a.dataOffset);
    require(a.source == addr(p, 12) && a.ttl == p[8]);
    const std::size_t icmp = *ihl;
    if (p[icmp] == 0) {
        require(a.status == 0 && be16(p, icmp + 4) == e.identifier && be16(p, icmp + 6) == e.sequence);
        require(fromTarget(a.source, e));
        require(a.dataOffset == icmp + 8 && a.dataSize == total - icmp - 8);
        return;
    }
    require(a.status != 0 && ps::icmp::statusFor(p[icmp], p[icmp + 1]) == a.status && a.dataSize == 0);
    const std::size_t inner = icmp + 8;
    auto innerIhl = ipHeader(p, inner);
    require(innerIhl && inner + *innerIhl + 8 <= total);
    require(p[inner + 9] == 1 && addr(p, inner + 16) == e.destination);
    const std::size_t quoted = inner + *innerIhl;
    require(p[quoted] == 8 && be16(p, quoted + 4) == e.identifier && be16(p, quoted + 6) == e.sequence);
}

Address v6At(const Buf& b, std::size_t at) {
    Address::V6Bytes bytes;
    std::memcpy(bytes.data(), b.data() + at, 16);
    return Address::v6(bytes);
}

bool fromTarget6(const Address& source, const ps::icmp::Expected6& e) {
    static const Address any = Address::v6({});
    static const Address loopback = Address::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    return source == e.destination || (e.destination == any && source == loopback);
}

// An accepted ICMPv6 message: an echo reply with our sequence from the target
// (and our identifier on a raw socket), or, on a raw socket only, an error
// whose invoking packet is exactly our request.
void checkIcmp6(const Buf& m, const Address& from, std::uint8_t hops, const ps::icmp::Expected6& e,
                ps::icmp::Socket6 kind, const ps::icmp::Answer6& a) {
    require(m.size() >= 8 && a.source == from && a.hopLimit == hops);
    require(a.dataOffset <= m.size() && a.dataSize <= m.size() - a.dataOffset);
    if (m[0] == 129) {
        require(a.status == 0 && be16(m, 6) == e.sequence && fromTarget6(from, e));
        require(kind == ps::icmp::Socket6::Datagram || be16(m, 4) == e.identifier);
        require(a.dataOffset == 8 && a.dataSize == m.size() - 8);
        return;
    }
    require(kind == ps::icmp::Socket6::Raw && a.dataSize == 0);
    require(a.status != 0 && ps::icmp::statusFor6(m[0], m[1]) == a.status);
    require(m.size() >= 8 + 40 + 8 && (m[8] >> 4) == 6 && m[8 + 6] == 58);
    require(v6At(m, 8 + 24) == e.destination);
    const std::size_t quoted = 8 + 40;
    require(m[quoted] == 128 && be16(m, quoted + 4) == e.identifier && be16(m, quoted + 6) == e.sequence);
}

void fuzzIcmp6(std::uint8_t flags, const std::uint8_t* head, Buf rest) {
    using namespace ps::icmp;
    const bool ownId = flags & 0x08, ownSeq = flags & 0x10, ownDest = flags & 0x20, toAny = flags & 0x80;
    Address::V6Bytes other{0x20, 0x01, 0x0d, 0xb8};
    std::memcpy(other.data() + 12, head + 1, 4);
    Expected6 e{Address::v6(other), std::uint16_t(head[5] << 8 | head[6]), std::uint16_t(head[7] << 8 | head[8])};
    if (flags & 0x40) {
        if (rest.size() < 17) return;
        const Address originalAddr = v6At(rest, 0);
        const std::size_t n = std::min<std::size_t>(rest[16], rest.size() - 17);
        Buf control(rest.begin() + 17, rest.begin() + 17 + long(n));
        Buf quoted(rest.begin() + 17 + long(n), rest.end());
        std::optional<Address> original;
        if (ownId) original = originalAddr;
        if (ownDest) e.destination = originalAddr;
        if (ownSeq && quoted.size() >= 8) e.sequence = be16(quoted, 6);
        const Ancillary anc = parseControl(control);
        if (auto a = parseQueuedError6(anc, quoted, original, e)) {
            require(anc.hasError && anc.offender6 && a->source == *anc.offender6);
            require(statusFor6(anc.errType, anc.errCode) == a->status && a->status != 0);
            require(quoted.size() >= 8 && quoted[0] == 128 && be16(quoted, 6) == e.sequence);
            require(!original || *original == e.destination);
            require(a->dataSize == 0);
        }
        return;
    }
    if (rest.size() < 17) return;
    const Address from = v6At(rest, 0);
    const std::uint8_t hops = rest[16];
    Buf m(rest.begin() + 17, rest.end());
    const Socket6 kind = (flags & 0x04) ? Socket6::Datagram : Socket6::Raw;
    if (m.size() >= 8 && m[0] == 129) {
        if (ownId) e.identifier = be16(m, 4);
        if (ownSeq) e.sequence = be16(m, 6);
        if (ownDest) e.destination = from;
    } else if (m.size() >= 8 + 40 + 8) {
        if (ownId) e.identifier = be16(m, 8 + 40 + 4);
        if (ownSeq) e.sequence = be16(m, 8 + 40 + 6);
        if (ownDest) e.destination = v6At(m, 8 + 24);
    }
    if (toAny) e.destination = Address::v6({});
    if (auto a = parseIcmp6(m, from, hops, e, kind)) checkIcmp6(m, from, hops, e, kind, *a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ps::icmp;
    if (size < 9) return 0;
    const std::uint8_t flags = data[0];
    const bool fix = flags & 0x04, ownId = flags & 0x08, ownSeq = flags & 0x10, ownDest = flags & 0x20;
    const bool toAny = flags & 0x80;
    std::uint32_t other;
    std::memcpy(&other, data + 1, 4);
    Expected e{other, std::uint16_t(data[5] << 8 | data[6]), std::uint16_t(data[7] << 8 | data[8])};
    // Copies, so that the sanitizer sees every read past the end.
    Buf rest(data + 9, data + size);

    switch (flags & 0x03) {
    case 3:
        fuzzIcmp6(flags, data, std::move(rest));
        break;
    case 1: {
        if (rest.size() < 4) return 0;
        const std::uint32_t from = addr(rest, 0);
        Buf icmp(rest.begin() + 4, rest.end());
        if (fix) fixChecksum(icmp, 0, icmp.size());
        if (ownSeq && icmp.size() >= 8) e.sequence = be16(icmp, 6);
        if (ownDest) e.destination = from;
        if (toAny) e.destination = kAny;
        const std::uint8_t ttl = data[5];
        if (auto a = parseDatagramReply(icmp, from, ttl, e)) {
            require(icmp.size() >= 8 && icmp[0] == 0 && be16(icmp, 6) == e.sequence && fromTarget(from, e));
            require(a->source == from && a->status == 0 && a->ttl == ttl);
            require(a->dataOffset == 8 && a->dataSize == icmp.size() - 8);
        }
        break;
    }
    case 2: {
        if (rest.size() < 5) return 0;
        const std::uint32_t originalAddr = addr(rest, 0);
        const std::size_t n = std::min<std::size_t>(rest[4], rest.size() - 5);
        Buf control(rest.begin() + 5, rest.begin() + 5 + long(n));
        Buf quoted(rest.begin() + 5 + long(n), rest.end());
        std::optional<std::uint32_t> original;
        if (flags & 0x40) original = originalAddr;
        if (ownDest) e.destination = originalAddr;
        if (ownSeq && quoted.size() >= 8) e.sequence = be16(quoted, 6);
        const Ancillary anc = parseControl(control);
        if (auto a = parseQueuedError(anc, quoted, original, e)) {
            // The kernel matched the socket; the sequence and the destination are ours to check.
            require(anc.hasError && anc.offender && a->source == *anc.offender);
            require(statusFor(anc.errType, anc.errCode) == a->status && a->status != 0);
            require(quoted.size() >= 8 && quoted[0] == 8 && be16(quoted, 6) == e.sequence);
            require(!original || *original == e.destination);
            require(a->dataSize == 0);
        }
        break;
    }
    default: {
        if (fix) {
            if (auto ihl = ipHeader(rest, 0))
                fixChecksum(rest, *ihl, std::min<std::size_t>(be16(rest, 2), rest.size()));
        }
        const Claim c = rawClaim(rest);
        if (ownId && c.identifier) e.identifier = *c.identifier;
        if (ownSeq && c.sequence) e.sequence = *c.sequence;
        if (ownDest && c.destination) e.destination = *c.destination;
        if (toAny) e.destination = kAny;
        if (auto a = parseRawPacket(rest, e)) checkRaw(rest, e, *a);
        break;
    }
    }
    return 0;
}
