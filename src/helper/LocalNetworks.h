#pragma once
// The networks this host is directly connected to, asked of the kernel over
// one routing socket that is opened at the start, before the sandbox: every
// request to another host asks again, and an answer that cannot be had
// counts as "local", so that a failure never lets a request through.
#include "platform/Address.h"

namespace ps::helper {

class LocalNetworks {
public:
    // Opens the routing socket; without it every question answers true.
    LocalNetworks();
    ~LocalNetworks();
    LocalNetworks(const LocalNetworks&) = delete;
    LocalNetworks& operator=(const LocalNetworks&) = delete;

    int fd() const { return fd_; }
    // True when `a` is the network or a broadcast address (the computed one
    // or the one configured) of one of this host's IPv4 networks, or the
    // subnet-router anycast address of one of its IPv6 prefixes; true too
    // when the kernel's list cannot be read whole.
    bool refuses(const Address& a);

private:
    int fd_ = -1;
    unsigned sequence_ = 0;
};

}  // namespace ps::helper
