#pragma once
// The sockets library: a session around each run, forward lookups, inet_addr
// and the numeric forms of IPv6.
#include "platform/Address.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

namespace ps {

// The session record filled by startup. A record no call has filled is all zero.
struct WsaData {
    std::uint16_t wVersion = 0;      // granted version: major in the low byte, minor in the high byte
    std::uint16_t wHighVersion = 0;
    char szDescription[257] = {};
    char szSystemStatus[129] = {};
    std::uint16_t iMaxSockets = 0;
    std::uint16_t iMaxUdpDg = 0;
    std::uint32_t lpVendorInfo = 0;
};

class SocketsLibrary {
public:
    virtual ~SocketsLibrary() = default;
    // 0 on success; fills `data` with the granted version.
    virtual int startup(std::uint16_t requestedVersion, WsaData& data) = 0;
    // 0 on success; -1 without an open session.
    virtual int cleanup() = 0;
    // `nameBuffer` is read up to its first NUL. No value: no host entry.
    // Otherwise the host's addresses of either family, each once, in the
    // resolver's order (the list may be empty).
    virtual std::optional<std::vector<Address>> getHostByName(const QByteArray& nameBuffer) = 0;
    // The address in network byte order; all bits set for a text it rejects.
    virtual std::uint32_t inetAddr(const QByteArray& text) = 0;
    // Whether inet_aton takes the text: the one way to tell "255.255.255.255"
    // from a text that inetAddr rejects, as both give all bits set.
    virtual bool inetAton(const QByteArray& text) = 0;
    // The IPv6 address that a numeric text stands for, embedded IPv4 forms
    // and a zone ("fe80::1%eth0") included; no address for any other text.
    virtual Address ipv6Literal(const QByteArray& text) = 0;
    // The name of the interface with index `scope`, as a zone is written;
    // empty when there is none.
    virtual QByteArray zoneName(std::uint32_t scope) = 0;
};

}  // namespace ps
