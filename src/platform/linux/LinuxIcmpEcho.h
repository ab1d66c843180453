#pragma once
// ICMP echo over Linux sockets: an unprivileged datagram ICMP socket where
// ping_group_range allows it, else a raw socket where the process may open
// one (root, CAP_NET_RAW), else the ICMP helper, which holds that one
// capability so that this process never does.
// ICMPv6 the same way; a handle opens its ICMPv6 socket at its first IPv6
// request, and a helper serves both families.
#include "platform/IcmpEcho.h"

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ps {

class EventWait;
class IcmpHelperClient;

class LinuxIcmpEcho final : public IcmpEcho {
public:
    enum class SocketKind { None, Datagram, Raw, Helper };
    // Which kinds create() may open, in this order; tests pin one. The
    // helper is tried only where a path to it is given.
    enum class Allowed { Any, DatagramThenRaw, DatagramOnly, RawOnly, HelperOnly };

    explicit LinuxIcmpEcho(Allowed allowed = Allowed::Any, std::string helperPath = {});
    ~LinuxIcmpEcho() override;
    LinuxIcmpEcho(const LinuxIcmpEcho&) = delete;
    LinuxIcmpEcho& operator=(const LinuxIcmpEcho&) = delete;

    IcmpHandle create() override;
    std::optional<EchoAnswer> sendEcho(IcmpHandle handle, const Address& destination, std::uint8_t ttl,
                                       const QByteArray& payload, std::uint32_t timeoutMs) override;
    int close(IcmpHandle handle) override;

    // The kind of socket behind a handle; None for a handle that is not open.
    SocketKind kindOf(IcmpHandle handle) const;
    // The same for the handle's ICMPv6 socket; None until one was opened.
    SocketKind kindOf6(IcmpHandle handle) const;
    // The helper's process behind a handle; -1 for another kind.
    pid_t helperPid(IcmpHandle handle) const;
    // Where a request waits for its answer; without one it blocks.
    void setWaits(EventWait* waits) { waits_ = waits; }

private:
    struct Socket {
        int fd = -1;
        SocketKind kind = SocketKind::None;
        bool v6 = false;
        std::uint16_t identifier = 0;  // raw only; the kernel picks it for datagram sockets
        std::uint16_t sequence = 0;
        std::shared_ptr<IcmpHelperClient> helper;
    };
    // A socket of the kinds allowed, for IPv4 or IPv6; fd -1 when none opens.
    Socket open(bool v6) const;
    // The handle's socket for `target`'s family, opened on first use; null
    // when there is none.
    Socket* socketFor(IcmpHandle handle, const Address& target);
    // One message read from the socket; an answer when it was ours.
    std::optional<EchoAnswer> readOne(Socket& s, bool errorQueue, const Address& target,
                                      std::int64_t sentRealNs, std::int64_t sentMonoNs, bool& drained);
    void drainStale(Socket& s);

    Allowed allowed_;
    std::string helperPath_;
    std::map<IcmpHandle, Socket> sockets_;
    std::map<IcmpHandle, Socket> sockets6_;  // opened by the first IPv6 request of a handle
    IcmpHandle nextKey_ = 1;
    std::vector<std::uint8_t> buffer_;
    EventWait* waits_ = nullptr;
};

}  // namespace ps
