#pragma once
#include "engine/RunContext.h"
#include "names/AddressText.h"
#include <QString>
#include <vector>

namespace ps {

// Forward lookup of the host field, reverse lookup of an address text.
class HostResolution {
public:
    explicit HostResolution(RunContext& ctx) : ctx_(ctx) {}

    void vbGetHostByName();
    QString DNSLookup(const QString& IP);

    // The text an address shows in the fields, rows and lines, its zone by
    // the interface's name.
    QString AddressText(const Address& address);

    QString HostBuffer;
    // Every address the last forward lookup gave, in the resolver's order;
    // empty when the name did not resolve.
    std::vector<Address> Addresses;

private:
    RunContext& ctx_;
};

}  // namespace ps
