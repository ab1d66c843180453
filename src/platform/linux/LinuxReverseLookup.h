#pragma once
// The registered name of an address, from the system's resolver.
#include "platform/ReverseLookup.h"

namespace ps {

class EventWait;

class LinuxReverseLookup final : public ReverseLookup {
public:
    // Empty for a text that is no address, an address without a name, or a
    // resolver failure; never the address itself.
    QByteArray getHost(QByteArray& addressText) override;
    // Where a lookup waits for the resolver; without one it blocks. An
    // abandoned wait is an address without a name.
    void setWaits(EventWait* waits) { waits_ = waits; }

private:
    EventWait* waits_ = nullptr;
};

}  // namespace ps
