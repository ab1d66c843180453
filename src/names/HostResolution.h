#pragma once
#include "engine/RunContext.h"
#include <QString>

namespace ps {

// Forward lookup of the host field, reverse lookup of an address text.
class HostResolution {
public:
    explicit HostResolution(RunContext& ctx) : ctx_(ctx) {}

    void vbGetHostByName();
    QString DNSLookup(const QString& IP);

    QString HostBuffer;

private:
    RunContext& ctx_;
};

// Dotted-quad text of an address in network byte order.
QString dottedQuad(std::uint32_t networkOrderAddress);

}  // namespace ps
