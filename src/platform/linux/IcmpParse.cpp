#include "platform/linux/IcmpParse.h"

#include <time.h>

#include <linux/errqueue.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace ps::icmp {
namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::size_t kIcmpHeader = 8;
constexpr std::size_t kIpHeaderMin = 20;

// ICMP errors onto the IP status codes the program knows.
constexpr std::array kStatusTable = {
    StatusEntry{3, 0, 11002},   // net unreachable
    StatusEntry{3, 1, 11003},   // host unreachable
    StatusEntry{3, 2, 11004},   // protocol unreachable
    StatusEntry{3, 3, 11005},   // port unreachable
    StatusEntry{3, 4, 11009},   // fragmentation needed: packet too big
    StatusEntry{3, 5, 11012},   // source route failed: bad route
    StatusEntry{3, 6, 11002},   // destination network unknown
    StatusEntry{3, 7, 11003},   // destination host unknown
    StatusEntry{3, 8, 11003},   // source host isolated
    StatusEntry{3, 9, 11002},   // network administratively prohibited
    StatusEntry{3, 10, 11003},  // host administratively prohibited
    StatusEntry{3, 11, 11002},  // network unreachable for this type of service
    StatusEntry{3, 12, 11003},  // host unreachable for this type of service
    StatusEntry{3, 13, 11003},  // communication administratively prohibited
    StatusEntry{3, 14, 11003},  // host precedence violation
    StatusEntry{3, 15, 11003},  // precedence cutoff in effect
    StatusEntry{3, -1, 11003},  // any other unreachable
    StatusEntry{4, -1, 11016},  // source quench
    StatusEntry{11, 0, 11013},  // time to live exceeded in transit
    StatusEntry{11, 1, 11014},  // fragment reassembly time exceeded
    StatusEntry{11, -1, 11013},
    StatusEntry{12, -1, 11015}, // parameter problem (any code)
};

// ICMPv6 errors onto the same codes, each as its IPv4 counterpart maps.
constexpr std::array kStatusTable6 = {
    StatusEntry{1, 0, 11002},   // no route to destination
    StatusEntry{1, 1, 11003},   // communication administratively prohibited
    StatusEntry{1, 2, 11002},   // beyond scope of source address
    StatusEntry{1, 3, 11003},   // address unreachable
    StatusEntry{1, 4, 11005},   // port unreachable
    StatusEntry{1, 5, 11003},   // source address failed ingress/egress policy
    StatusEntry{1, 6, 11003},   // reject route to destination
    StatusEntry{1, -1, 11003},  // any other unreachable
    StatusEntry{2, -1, 11009},  // packet too big
    StatusEntry{3, 0, 11013},   // hop limit exceeded in transit
    StatusEntry{3, 1, 11014},   // fragment reassembly time exceeded
    StatusEntry{3, -1, 11013},
    StatusEntry{4, -1, 11015},  // parameter problem (any code)
};

constexpr std::uint8_t kEchoRequest6 = ICMP6_ECHO_REQUEST;
constexpr std::uint8_t kEchoReply6 = ICMP6_ECHO_REPLY;
constexpr std::size_t kIp6Header = 40;

std::optional<std::int32_t> statusIn(std::span<const StatusEntry> table, std::uint8_t type, std::uint8_t code) {
    std::optional<std::int32_t> other;
    for (const auto& e : table) {
        if (e.type != type) continue;
        if (e.code == code) return e.status;
        if (e.code < 0) other = e.status;
    }
    return other;
}

std::uint16_t get16(Bytes b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

std::uint32_t getAddr(Bytes b, std::size_t at) {
    std::uint32_t a;
    std::memcpy(&a, b.data() + at, 4);
    return a;  // kept in network byte order
}

// The IPv4 header at the front of `b`: its length, or none when it is not one.
std::optional<std::size_t> ipHeaderLength(Bytes b) {
    if (b.size() < kIpHeaderMin || (b[0] >> 4) != 4) return std::nullopt;
    std::size_t ihl = std::size_t(b[0] & 0x0f) * 4;
    if (ihl < kIpHeaderMin || ihl > b.size()) return std::nullopt;
    return ihl;
}

// The quoted original of an ICMP error (IP header + at least 8 bytes): our echo request?
bool quotesOurRequest(Bytes inner, const Expected& e) {
    auto ihl = ipHeaderLength(inner);
    if (!ihl || inner.size() < *ihl + kIcmpHeader) return false;
    if (inner[9] != IPPROTO_ICMP || getAddr(inner, 16) != e.destination) return false;
    Bytes echo = inner.subspan(*ihl);
    return echo[0] == kEchoRequest && get16(echo, 4) == e.identifier && get16(echo, 6) == e.sequence;
}

// The echo's source is the target's address; an echo to 0.0.0.0 reaches this
// host, and the kernel answers it from the loopback address.
bool fromTarget(std::uint32_t source, const Expected& e) {
    return source == e.destination || (e.destination == htonl(INADDR_ANY) && source == htonl(INADDR_LOOPBACK));
}

Address fromSockaddr(const sockaddr_in6& sa) {
    Address::V6Bytes b;
    std::memcpy(b.data(), &sa.sin6_addr, 16);
    return Address::v6(b, sa.sin6_scope_id);
}

bool sameBytes(Bytes b, std::size_t at, const Address& a) {
    return a.isV6() && std::memcmp(b.data() + at, a.bytes().data(), 16) == 0;
}

// An echo to the unspecified address reaches this host, and the kernel
// answers it from the loopback address, as 0.0.0.0 from 127.0.0.1.
bool fromTarget6(const Address& source, const Expected6& e) {
    static const Address any = Address::v6({});
    static const Address loopback = Address::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    if (!source.isV6()) return false;
    return source.sameHost(e.destination) || (e.destination.sameHost(any) && source.sameHost(loopback));
}

// The invoking packet that an ICMPv6 error carries: our echo request? Our
// requests carry no extension headers, so the echo header follows at once.
bool quotesOurRequest6(Bytes inner, const Expected6& e) {
    if (inner.size() < kIp6Header + kIcmpHeader || (inner[0] >> 4) != 6) return false;
    if (inner[6] != IPPROTO_ICMPV6 || !sameBytes(inner, 24, e.destination)) return false;
    Bytes echo = inner.subspan(kIp6Header);
    return echo[0] == kEchoRequest6 && get16(echo, 4) == e.identifier && get16(echo, 6) == e.sequence;
}

// An IP_RECVERR or IPV6_RECVERR record: the error into `a`, and the
// offender's address that follows it, when the record holds one.
template <typename Sockaddr>
std::optional<Sockaddr> readError(Ancillary& a, Bytes data) {
    if (data.size() < sizeof(sock_extended_err)) return std::nullopt;
    sock_extended_err ee;
    std::memcpy(&ee, data.data(), sizeof ee);
    a.hasError = true;
    a.errOrigin = ee.ee_origin;
    a.errType = ee.ee_type;
    a.errCode = ee.ee_code;
    if (data.size() < sizeof ee + sizeof(Sockaddr)) return std::nullopt;
    Sockaddr off;
    std::memcpy(&off, data.data() + sizeof ee, sizeof off);
    return off;
}

}  // namespace

std::span<const StatusEntry> statusTable() { return kStatusTable; }

std::optional<std::int32_t> statusFor(std::uint8_t type, std::uint8_t code) {
    return statusIn(kStatusTable, type, code);
}

std::uint16_t checksum(Bytes data) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < data.size(); i += 2) sum += get16(data, i);
    if (i < data.size()) sum += std::uint32_t(data[i]) << 8;
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return std::uint16_t(~sum);
}

std::vector<std::uint8_t> echoRequest(std::uint16_t identifier, std::uint16_t sequence, Bytes payload) {
    std::vector<std::uint8_t> m(kIcmpHeader + payload.size(), 0);
    m[0] = kEchoRequest;
    m[4] = std::uint8_t(identifier >> 8);
    m[5] = std::uint8_t(identifier);
    m[6] = std::uint8_t(sequence >> 8);
    m[7] = std::uint8_t(sequence);
    if (!payload.empty()) std::memcpy(m.data() + kIcmpHeader, payload.data(), payload.size());
    std::uint16_t sum = checksum(m);
    m[2] = std::uint8_t(sum >> 8);
    m[3] = std::uint8_t(sum);
    return m;
}

std::optional<Answer> parseRawPacket(Bytes packet, const Expected& e) {
    auto ihl = ipHeaderLength(packet);
    if (!ihl || packet[9] != IPPROTO_ICMP) return std::nullopt;
    std::size_t total = get16(packet, 2);
    if (total > packet.size() || total < *ihl + kIcmpHeader) return std::nullopt;
    Bytes icmp = packet.subspan(*ihl, total - *ihl);
    if (checksum(icmp) != 0) return std::nullopt;

    const std::uint32_t source = getAddr(packet, 12);
    const std::uint8_t ttl = packet[8];
    const std::uint8_t type = icmp[0];
    if (type == kEchoReply) {
        // The kernel hands every raw socket every reply: only ours counts.
        if (get16(icmp, 4) != e.identifier || get16(icmp, 6) != e.sequence) return std::nullopt;
        if (!fromTarget(source, e)) return std::nullopt;
        return Answer{source, 0, ttl, *ihl + kIcmpHeader, icmp.size() - kIcmpHeader};
    }
    auto status = statusFor(type, icmp[1]);
    if (!status || !quotesOurRequest(icmp.subspan(kIcmpHeader), e)) return std::nullopt;
    return Answer{source, *status, ttl, *ihl + kIcmpHeader, 0};
}

std::optional<Answer> parseDatagramReply(Bytes icmp, std::uint32_t from, std::uint8_t ttl, const Expected& e) {
    if (icmp.size() < kIcmpHeader || icmp[0] != kEchoReply || checksum(icmp) != 0) return std::nullopt;
    // The kernel matched the identifier; a late reply to an earlier request
    // and a reply from someone else are still ours to drop.
    if (get16(icmp, 6) != e.sequence || !fromTarget(from, e)) return std::nullopt;
    return Answer{from, 0, ttl, kIcmpHeader, icmp.size() - kIcmpHeader};
}

Ancillary parseControl(Bytes control) {
    Ancillary a;
    const std::size_t header = CMSG_ALIGN(sizeof(cmsghdr));
    std::size_t at = 0;
    while (at + sizeof(cmsghdr) <= control.size()) {
        cmsghdr h;
        std::memcpy(&h, control.data() + at, sizeof h);
        if (h.cmsg_len < header || h.cmsg_len > control.size() - at) break;
        Bytes data = control.subspan(at + header, h.cmsg_len - header);
        const bool hops = (h.cmsg_level == SOL_IP && h.cmsg_type == IP_TTL) ||
                          (h.cmsg_level == SOL_IPV6 && h.cmsg_type == IPV6_HOPLIMIT);
        if (hops && data.size() >= sizeof(int)) {
            int ttl;
            std::memcpy(&ttl, data.data(), sizeof ttl);
            if (ttl >= 0 && ttl <= 255) a.ttl = std::uint8_t(ttl);
        } else if (h.cmsg_level == SOL_SOCKET && h.cmsg_type == SCM_TIMESTAMPNS && data.size() >= sizeof(timespec)) {
            timespec ts;
            std::memcpy(&ts, data.data(), sizeof ts);
            if (ts.tv_sec >= 0 && ts.tv_nsec >= 0 && ts.tv_nsec < 1000000000 && ts.tv_sec < (std::int64_t(1) << 33))
                a.stampNs = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        } else if (h.cmsg_level == SOL_IP && h.cmsg_type == IP_RECVERR) {
            a.offender.reset();
            auto off = readError<sockaddr_in>(a, data);
            if (off && off->sin_family == AF_INET) a.offender = off->sin_addr.s_addr;
        } else if (h.cmsg_level == SOL_IPV6 && h.cmsg_type == IPV6_RECVERR) {
            a.offender6.reset();
            auto off = readError<sockaddr_in6>(a, data);
            if (off && off->sin6_family == AF_INET6) a.offender6 = fromSockaddr(*off);
        }
        at += CMSG_ALIGN(h.cmsg_len);
    }
    return a;
}

std::optional<Answer> parseQueuedError(const Ancillary& c, Bytes quoted,
                                       std::optional<std::uint32_t> originalDestination, const Expected& e) {
    if (!c.hasError || c.errOrigin != SO_EE_ORIGIN_ICMP || !c.offender) return std::nullopt;
    auto status = statusFor(c.errType, c.errCode);
    if (!status) return std::nullopt;
    if (originalDestination && *originalDestination != e.destination) return std::nullopt;
    // The quoted header is the request as the kernel sent it, identifier included.
    if (quoted.size() < kIcmpHeader || quoted[0] != kEchoRequest || get16(quoted, 6) != e.sequence)
        return std::nullopt;
    return Answer{*c.offender, *status, c.ttl.value_or(0), 0, 0};
}

std::span<const StatusEntry> statusTable6() { return kStatusTable6; }

std::optional<std::int32_t> statusFor6(std::uint8_t type, std::uint8_t code) {
    return statusIn(kStatusTable6, type, code);
}

std::vector<std::uint8_t> echoRequest6(std::uint16_t identifier, std::uint16_t sequence, Bytes payload) {
    std::vector<std::uint8_t> m(kIcmpHeader + payload.size(), 0);
    m[0] = kEchoRequest6;
    m[4] = std::uint8_t(identifier >> 8);
    m[5] = std::uint8_t(identifier);
    m[6] = std::uint8_t(sequence >> 8);
    m[7] = std::uint8_t(sequence);
    if (!payload.empty()) std::memcpy(m.data() + kIcmpHeader, payload.data(), payload.size());
    return m;
}

std::optional<Answer6> parseIcmp6(Bytes icmp, const Address& from, std::uint8_t hopLimit, const Expected6& e,
                                  Socket6 kind) {
    if (icmp.size() < kIcmpHeader || !from.isV6()) return std::nullopt;
    const std::uint8_t type = icmp[0];
    if (type == kEchoReply6) {
        if (kind == Socket6::Raw && get16(icmp, 4) != e.identifier) return std::nullopt;
        if (get16(icmp, 6) != e.sequence || !fromTarget6(from, e)) return std::nullopt;
        return Answer6{from, 0, hopLimit, kIcmpHeader, icmp.size() - kIcmpHeader};
    }
    // A datagram socket's errors come on its error queue, never here.
    if (kind != Socket6::Raw) return std::nullopt;
    auto status = statusFor6(type, icmp[1]);
    if (!status || !quotesOurRequest6(icmp.subspan(kIcmpHeader), e)) return std::nullopt;
    return Answer6{from, *status, hopLimit, kIcmpHeader, 0};
}

std::optional<Answer6> parseQueuedError6(const Ancillary& c, Bytes quoted, std::optional<Address> originalDestination,
                                         const Expected6& e) {
    if (!c.hasError || c.errOrigin != SO_EE_ORIGIN_ICMP6 || !c.offender6) return std::nullopt;
    auto status = statusFor6(c.errType, c.errCode);
    if (!status) return std::nullopt;
    if (originalDestination && !originalDestination->sameHost(e.destination)) return std::nullopt;
    // The quoted header is the request as the kernel sent it, identifier included.
    if (quoted.size() < kIcmpHeader || quoted[0] != kEchoRequest6 || get16(quoted, 6) != e.sequence)
        return std::nullopt;
    return Answer6{*c.offender6, *status, c.ttl.value_or(0), 0, 0};
}

RoundTrip roundTripOf(std::int64_t ns) {
    constexpr std::int64_t kMaxUs = std::numeric_limits<std::uint32_t>::max();
    const std::int64_t us = std::clamp<std::int64_t>(ns / 1000, 0, kMaxUs);
    return RoundTrip{std::uint32_t(us / 1000), std::uint32_t(us)};
}

namespace {
EchoAnswer answerValue(std::int32_t status, const Address& from, std::uint8_t ttl, std::size_t dataOffset,
                       std::size_t dataSize, Bytes parsed, RoundTrip roundTrip) {
    EchoAnswer out;
    out.status = status;
    out.from = from;
    out.roundTripMs = roundTrip.ms;
    out.roundTripUs = roundTrip.us;
    out.ttl = ttl;
    if (dataOffset < parsed.size()) {
        Bytes data = parsed.subspan(dataOffset, std::min(dataSize, parsed.size() - dataOffset));
        out.data.assign(data.begin(), data.end());
    }
    return out;
}
}  // namespace

EchoAnswer toEchoAnswer(const Answer& a, Bytes parsed, RoundTrip roundTrip) {
    return answerValue(a.status, Address::v4(a.source), a.ttl, a.dataOffset, a.dataSize, parsed, roundTrip);
}

EchoAnswer toEchoAnswer(const Answer6& a, Bytes parsed, RoundTrip roundTrip) {
    return answerValue(a.status, a.source, a.hopLimit, a.dataOffset, a.dataSize, parsed, roundTrip);
}

}  // namespace ps::icmp
