#pragma once
#include <cstdint>

namespace ps {

// Milliseconds since boot, modulo 2^32.
class TickCounter {
public:
    virtual ~TickCounter() = default;
    virtual std::uint32_t tickCount() = 0;
};

}  // namespace ps
