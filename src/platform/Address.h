#pragma once
// An IP address of either family, passed by value across the seams.
// No Qt and no sockets here, so that the ICMP helper can use it too.
#include <array>
#include <cstdint>
#include <cstring>

namespace ps {

class Address {
public:
    enum class Family : std::uint8_t { None, V4, V6 };
    using V6Bytes = std::array<std::uint8_t, 16>;

    // No address at all: what a failed parse or an empty answer gives.
    Address() = default;

    // `networkOrder` as it sits in a sockaddr_in (first octet first in memory).
    static Address v4(std::uint32_t networkOrder) {
        Address a;
        a.family_ = Family::V4;
        std::memcpy(a.bytes_.data(), &networkOrder, 4);
        return a;
    }
    // `scope` is the interface index of a link-local address (0: none).
    static Address v6(const V6Bytes& bytes, std::uint32_t scope = 0) {
        Address a;
        a.family_ = Family::V6;
        a.bytes_ = bytes;
        a.scope_ = scope;
        return a;
    }

    Family family() const { return family_; }
    bool isNone() const { return family_ == Family::None; }
    bool isV4() const { return family_ == Family::V4; }
    bool isV6() const { return family_ == Family::V6; }

    // Network byte order; 0 unless isV4().
    std::uint32_t v4() const {
        std::uint32_t value = 0;
        if (isV4()) std::memcpy(&value, bytes_.data(), 4);
        return value;
    }
    // All 16 bytes for IPv6; the first 4 hold an IPv4 address, the rest zero.
    const V6Bytes& bytes() const { return bytes_; }
    std::uint32_t scope() const { return scope_; }

    // The same host: family and bytes. A zone tells links apart only where
    // both sides name one.
    bool sameHost(const Address& other) const {
        if (family_ != other.family_ || bytes_ != other.bytes_) return false;
        return scope_ == 0 || other.scope_ == 0 || scope_ == other.scope_;
    }

    bool operator==(const Address&) const = default;

private:
    Family family_ = Family::None;
    V6Bytes bytes_{};
    std::uint32_t scope_ = 0;
};

}  // namespace ps
