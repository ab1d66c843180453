#pragma once
// The ICMP echo service: one handle, one blocking echo request at a time.
#include "platform/Address.h"
#include "platform/EchoAnswer.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace ps {

using IcmpHandle = std::uint32_t;  // 0 means "no handle"

inline constexpr std::uint32_t kEchoTimeoutMs = 2700;

class IcmpEcho {
public:
    virtual ~IcmpEcho() = default;
    // A handle for requests; 0 when none can be opened.
    virtual IcmpHandle create() = 0;
    // Sends one echo request to `destination` with the time to live `ttl`
    // and blocks until its own answer arrives or `timeoutMs` passed. The
    // answer is a reply or an ICMP error about this request; none when no
    // answer came in time or the request could not be sent.
    virtual std::optional<EchoAnswer> sendEcho(IcmpHandle handle, const Address& destination, std::uint8_t ttl,
                                               const QByteArray& payload, std::uint32_t timeoutMs) = 0;
    // Non-zero when the handle was closed, 0 for a handle that is not open.
    virtual int close(IcmpHandle handle) = 0;
};

}  // namespace ps
