#pragma once
// The registered name of an address, from the system's resolver.
#include "platform/ReverseLookup.h"

namespace ps {

class LinuxReverseLookup final : public ReverseLookup {
public:
    // Empty for a text that is no address, an address without a name, or a
    // resolver failure; never the address itself.
    QByteArray getHost(QByteArray& addressText) override;
};

}  // namespace ps
