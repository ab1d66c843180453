#pragma once
#include "names/AddressText.h"
#include "platform/ReverseLookup.h"
#include "platform/SocketsLibrary.h"
#include "platform/TickCounter.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace ps {

// What a forward lookup found.
struct HostLookup {
    // Every address the name has, in the resolver's order; empty when the
    // name did not resolve.
    std::vector<Address> addresses;
    // The name's first IPv4 address, else its first IPv6 one; no address
    // when the name did not resolve.
    Address target;
    bool found() const { return !target.isNone(); }
};

// What a reverse lookup found, and the ticks around it.
struct ReverseName {
    QString name;  // empty when the address has none
    std::uint32_t startTick = 0;
    std::uint32_t endTick = 0;
};

// Forward lookup of a host text, reverse lookup of an address text.
class HostResolution {
public:
    HostResolution(SocketsLibrary& sockets, ReverseLookup& reverse, TickCounter& ticks)
        : sockets_(sockets), reverse_(reverse), ticks_(ticks) {}

    // `goOn` is asked after each lookup's wait: a run that was stopped
    // meanwhile asks no more, and what was found does not count.
    HostLookup vbGetHostByName(const QString& hostText, const std::function<bool()>& goOn);
    ReverseName DNSLookup(const QString& IP);

    // The text an address shows in the fields, rows and lines, its zone by
    // the interface's name.
    QString AddressText(const Address& address);

    QString HostBuffer;

private:
    SocketsLibrary& sockets_;
    ReverseLookup& reverse_;
    TickCounter& ticks_;
};

}  // namespace ps
