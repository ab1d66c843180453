#pragma once
// Hand-made IPv4/ICMP packets for the parser tests.
#include "platform/linux/IcmpParse.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ps::test {

using Packet = std::vector<std::uint8_t>;

inline std::uint32_t ip(const char* text) { return inet_addr(text); }

inline Address ip6(const char* text, std::uint32_t scope = 0) {
    Address::V6Bytes b{};
    inet_pton(AF_INET6, text, b.data());
    return Address::v6(b, scope);
}

inline void put16(Packet& p, std::size_t at, std::uint16_t v) {
    p[at] = std::uint8_t(v >> 8);
    p[at + 1] = std::uint8_t(v);
}

inline void setChecksum(Packet& icmp) {
    put16(icmp, 2, 0);
    put16(icmp, 2, icmp::checksum(icmp));
}

inline Packet icmpMessage(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq,
                          const Packet& body) {
    // Sized once: growing a short vector by insert() trips GCC 12's
    // -Warray-bounds at -O3, a false positive.
    Packet m(8 + body.size(), 0);
    m[0] = type;
    m[1] = code;
    put16(m, 4, id);
    put16(m, 6, seq);
    std::copy(body.begin(), body.end(), m.begin() + 8);
    setChecksum(m);
    return m;
}

inline Packet ipv4(std::uint32_t src, std::uint32_t dst, std::uint8_t ttl, std::uint8_t proto, const Packet& body) {
    Packet p(20 + body.size(), 0);
    p[0] = 0x45;
    put16(p, 2, std::uint16_t(20 + body.size()));
    p[8] = ttl;
    p[9] = proto;
    std::memcpy(&p[12], &src, 4);
    std::memcpy(&p[16], &dst, 4);
    std::copy(body.begin(), body.end(), p.begin() + 20);
    return p;
}

inline Packet bytes(const char* text) { return Packet(text, text + std::strlen(text)); }

// The IPv6 header of a packet that carries `body` (no extension headers).
inline Packet ipv6(const Address& src, const Address& dst, std::uint8_t hopLimit, std::uint8_t next,
                   const Packet& body) {
    Packet p(40 + body.size(), 0);
    p[0] = 0x60;
    put16(p, 4, std::uint16_t(body.size()));
    p[6] = next;
    p[7] = hopLimit;
    std::memcpy(&p[8], src.bytes().data(), 16);
    std::memcpy(&p[24], dst.bytes().data(), 16);
    std::copy(body.begin(), body.end(), p.begin() + 40);
    return p;
}

// An ICMPv6 message as a socket hands it over (the checksum is the kernel's).
inline Packet icmp6Message(std::uint8_t type, std::uint8_t code, std::uint16_t id, std::uint16_t seq,
                           const Packet& body) {
    Packet m = icmpMessage(type, code, id, seq, body);
    put16(m, 2, 0);
    return m;
}

// An ICMPv6 error quoting `original`, as much of it as fits as routers send it.
inline Packet icmp6Error(std::uint8_t type, std::uint8_t code, const Packet& original) {
    return icmp6Message(type, code, 0, 0, original);
}

// An ICMP error quoting `original` (its IP header and first 8 bytes of payload).
inline Packet icmpError(std::uint8_t type, std::uint8_t code, const Packet& original) {
    Packet quoted(original.begin(), original.begin() + std::min<std::size_t>(original.size(), 28));
    return icmpMessage(type, code, 0, 0, quoted);
}

}  // namespace ps::test
