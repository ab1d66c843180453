#pragma once
// Milliseconds since boot (suspended time included), modulo 2^32.
#include "platform/TickCounter.h"

namespace ps {

class MonotonicTicks final : public TickCounter {
public:
    std::uint32_t tickCount() override;
};

}  // namespace ps
